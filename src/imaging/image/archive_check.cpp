// The streams are taken from the end of the image backwards, and their chunks are read in ascending
// batches that lie within the open volumes, so that each volume is needed once. Chunks that lie
// before the next stream's header wait for it, because that stream may share them.
//
// A set read past a volume file that is missing, foreign or cut is checked as far as it can be
// without that file: what lies in it, and a stream whose header lies in it, are passed over, and
// nothing asks for it. The caller names the file and the points that need it.

#include "imaging/image/archive_check.h"

#include <deque>
#include <set>

#include "imaging/image/disk_stream.h"
#include "imaging/image/image_stream.h"
#include "imaging/image/item_faults.h"
#include "imaging/image/job_queue.h"
#include "imaging/image/random_access_stream.h"
#include "imaging/media/media_request.h"
#include "imaging/media/volume_problems.h"
#include "imaging/resizer/factory.h"
#include "texts/imaging_errors.h"

namespace resizer {
namespace {

// The check counts what it has read as every data step does, in sectors.
constexpr uint64_t kReportedSector = 512;

uint64_t SectorsOf(uint64_t bytes) { return (bytes + kReportedSector - 1) / kReportedSector; }

struct StreamEntry {
  Extent header;
  uint32_t item;
};

// A disk's count of saved sectors, which its stream gainsays.
[[noreturn]] void RefuseSavedSectors(const DiskItem& disk) {
  RefuseValue(Said(texts::kItemSavedSectorsDisagree, uint64_t{disk.description.saved_sectors}));
}

std::vector<StreamEntry> ListStreams(const ImageList& list) {
  std::vector<StreamEntry> streams;
  for (uint32_t index = 0; index < list.items.size(); ++index) {
    if (const auto* partition = list.Find<PartitionItem>(index)) {
      if (partition->extents.stream.empty()) {
        CheckItem(list, index, [] { RefuseValue(Said(texts::kItemStreamMissing)); });
      }
      streams.push_back({partition->extents.stream, index});
    } else if (const auto* disk = list.Find<DiskItem>(index)) {
      if (disk->stream.empty() != (disk->description.saved_sectors == 0)) {
        CheckItem(list, index, [&] { RefuseSavedSectors(*disk); });
      }
      if (!disk->stream.empty()) streams.push_back({disk->stream, index});
    }
  }
  std::ranges::stable_sort(streams, {}, &StreamEntry::header);
  return streams;
}

// Whether the restore would complete the stored volume: of the item's type and within its sectors.
bool HasStoredVolume(const PartitionItem& item) {
  return !item.description.sector_by_sector && item.partition.type != FsType::kNone;
}

// Null where the boot sector or superblock in `stream` agrees with the item.
ErrorRef StoredVolumeDiffers(const PartitionItem& item, Fdisk::SimpleDisk& stream) {
  if (!HasStoredVolume(item)) return {};
  return CatchErrors([&] {
    const std::unique_ptr<FSProcessor> processor = CreateFSProcessor(item.partition.type);
    processor->SetPlacement({.device = &stream,
                             .sector_size = item.partition.sector_size,
                             .partition_sectors = item.partition.fs_sectors});
    processor->ReadSuperblock();
    PartitionParameters stored;
    processor->GetPartitionInformation(stored);
    if (stored.fs_sectors > item.partition.fs_sectors) ThrowImageCorrupted();
  });
}

[[noreturn]] void RefuseStoredVolume(const PartitionItem& item, const ErrorRef& differs) {
  RefuseValue(Said(texts::kItemVolumeDisagrees, uint64_t{item.partition.fs_sectors}), differs);
}

[[noreturn]] void RefuseSectorSize(uint32_t stored, uint32_t streamed) {
  RefuseValue(Said(texts::kItemSectorSizeDisagrees, uint64_t{stored}, uint64_t{streamed}));
}

// The sectors of a partition that its stream's first chunk holds, from the partition's first on;
// those that were not stored read as zeros. A read beyond them is noted, since only more of the
// stream could answer it.
class StreamHead final : public Fdisk::SimpleDisk {
 public:
  StreamHead(const ChunkDecoder& chunk, const ChunkFormat& format, uint32_t start_offset,
             uint32_t fs_sectors)
      : held_(format.sectors_per_chunk() - start_offset), bytes_(held_ * format.sector_size) {
    sector_size_ = format.sector_size;
    last_sector_ = std::max(fs_sectors, 1U) - 1;
    chunk.ForEachSectorRun(
        start_offset, format.sectors_per_chunk(), [&](uint64_t first, ConstByteSpan run) {
          std::ranges::copy(
              run, bytes_.begin() + static_cast<ptrdiff_t>((first - start_offset) * sector_size_));
        });
  }

  ErrorRef IoOp(Fdisk::IoCode code, uint64_t first_sector, void* buffer, uint64_t count) override {
    if (code != Fdisk::IoCode::kRead || first_sector > held_ || count > held_ - first_sector) {
      read_beyond_ = true;
      return make_error(Fdisk::DeviceError::kOutsideDevice);
    }
    if (buffer != nullptr) {
      std::copy_n(bytes_.begin() + static_cast<ptrdiff_t>(first_sector * sector_size_),
                  count * sector_size_, static_cast<uint8_t*>(buffer));
    }
    return {};
  }

  bool read_beyond() const { return read_beyond_; }

 private:
  uint64_t held_;
  Bytes bytes_;
  bool read_beyond_ = false;
};

class ArchiveChecker {
 public:
  ArchiveChecker(ImageFile& file, const ImageList& list, std::vector<StreamEntry> streams,
                 const CancelFlag* cancel, const ProgressCallback& progress)
      : file_(file),
        volumes_(file),
        list_(list),
        streams_(std::move(streams)),
        cancel_(cancel),
        file_size_(file.Size()),
        low_water_(file_size_),
        progress_(progress, SectorsOf(file_size_)) {}

  void Run() {
    const ErrorRef error = CatchErrors([&] {
      while (!streams_.empty()) CheckLastStream();
    });
    // A fault in a chunk that was read earlier comes first.
    if (queue_ && !error.Is(ErrorCode::kCanceled)) queue_->Drain();
    ThrowIfError<Error>(error);
    // The count stands for what the stream holds: the copy of a boot area reads that many sectors.
    for (const SavedSectors& disk : disks_) {
      if (!disk.passed_over && disk.counted != disk.item->description.saved_sectors) {
        CheckItem(list_, disk.index, [&] { RefuseSavedSectors(*disk.item); });
      }
    }
    progress_.Set(SectorsOf(file_size_));
  }

 private:
  // A partition whose first sectors a chunk holds, to be compared with its item once it is read.
  struct StreamStart {
    uint32_t index;
    const PartitionItem* item;
    uint32_t start_offset;
  };

  // What a disk's stream holds, counted chunk by chunk.
  struct SavedSectors {
    uint32_t index;
    const DiskItem* item;
    StreamMetadata stream;
    uint64_t counted = 0;
    bool passed_over = false;  // Some of its chunks lie where they cannot be read.
  };

  struct DiskChunk {
    SavedSectors* disk;
    uint32_t index;
  };

  // What the chunk is to be compared with once it is read.
  struct Comparisons {
    std::vector<StreamStart> starts;
    std::vector<DiskChunk> disk_chunks;

    void Add(const Comparisons& other) {
      starts.insert(starts.end(), other.starts.begin(), other.starts.end());
      disk_chunks.insert(disk_chunks.end(), other.disk_chunks.begin(), other.disk_chunks.end());
    }
  };

  struct PendingChunk {
    Extent extent;
    const ChunkFormat* format;
    std::optional<MD5::Digest> hash;
    Comparisons comparisons;
    std::vector<uint32_t> owners;  // The items whose streams hold it.
  };

  struct Posted {
    const ChunkFormat* format = nullptr;
    Comparisons comparisons;
    Extent extent;
    std::vector<uint32_t> owners;
  };

  void CheckLastStream() {
    ThrowIfCanceled(cancel_);
    const StreamEntry entry = streams_.back();
    streams_.pop_back();
    const auto* partition = list_.Find<PartitionItem>(entry.item);
    if (partition && !CannotBeRead(partition->extents)) {
      CheckPartition(entry.item, *partition);
    } else if (const auto* disk = list_.Find<DiskItem>(entry.item);
               disk && !volumes_.In(disk->stream)) {
      CheckDisk(entry.item, *disk);
    }
    ReadChunksFrom(streams_.empty() ? 0 : streams_.back().header.offset);
  }

  // Whether a record that the partition's stream is found by lies where it cannot be read.
  bool CannotBeRead(const PartitionExtents& extents) {
    return volumes_.In(extents.stream) || volumes_.In(extents.hashes) ||
           volumes_.In(extents.change_table);
  }

  void CheckDisk(uint32_t index, const DiskItem& item) {
    SavedSectors& disk = CheckItem(list_, index, [&]() -> SavedSectors& {
      SavedSectors& saved = disks_.emplace_back(index, &item, ReadDiskMetadata(file_, item.stream));
      const StreamMetadata& stream = saved.stream;
      if (stream.format.sector_size != item.description.sector_size) {
        RefuseSectorSize(item.description.sector_size, stream.format.sector_size);
      }
      // Each stored chunk holds a sector at least, and none more than its records. Only a disk
      // with saved sectors counts as backed up whole.
      const uint64_t count = item.description.saved_sectors;
      if (std::ranges::any_of(stream.chunks, &Extent::empty) || count < stream.chunks.size() ||
          count > uint64_t{stream.format.blocks_per_chunk} * stream.chunks.size()) {
        RefuseSavedSectors(item);
      }
      return saved;
    });
    AddChunks(disk.stream, {}, index, nullptr, &disk);
  }

  void CheckPartition(uint32_t index, const PartitionItem& item) {
    StreamMetadata stream = CheckItem(list_, index, [&] {
      CheckStoredDescription(file_, item);
      StreamMetadata header = ReadPartitionMetadata(file_, item.extents.stream);
      if (header.format.sector_size != item.partition.sector_size) {
        RefuseSectorSize(item.partition.sector_size, header.format.sector_size);
      }
      return header;
    });
    if (stream.random_access) {
      // Its blocks, and those of the states that it is based on, lie before its header, and are
      // found only through its tree: it is checked where all of that can be read.
      if (volumes_.AnyUpTo(item.extents.stream.offset)) return;
      if (walked_headers_.insert(item.extents.stream.offset).second) {
        CheckRandomAccess(index, item, std::move(stream));
      }
      return;
    }
    std::vector<MD5::Digest> hashes = CheckItem(list_, index, [&] {
      std::vector<MD5::Digest> read;
      if (!item.extents.hashes.empty()) read = ReadChunkHashes(file_, item.extents.hashes, stream);
      ReadChangeTable(file_, item.extents.change_table);
      return read;
    });
    AddChunks(stream, hashes, index, &item);
  }

  // `owner` is the index of the item whose stream it is.
  void AddChunks(const StreamMetadata& stream, std::span<const MD5::Digest> hashes, uint32_t owner,
                 const PartitionItem* item = nullptr, SavedSectors* disk = nullptr) {
    const ChunkFormat* format = &formats_.emplace_back(stream.format);
    auto next_hash = hashes.begin();
    for (size_t index = 0; index < stream.chunks.size(); ++index) {
      const Extent chunk = stream.chunks[index];
      if (chunk.empty()) continue;
      pending_.push_back({chunk, format, std::nullopt, {}, {owner}});
      if (!hashes.empty()) pending_.back().hash = *next_hash++;
      // The boot sector or superblock lies in the first chunk.
      if (index == 0 && item && HasStoredVolume(*item)) {
        pending_.back().comparisons.starts.push_back({owner, item, stream.start_offset});
      }
      if (disk) {
        pending_.back().comparisons.disk_chunks.push_back({disk, static_cast<uint32_t>(index)});
      }
    }
    std::ranges::sort(pending_, {}, &PendingChunk::extent);

    size_t kept = 0;
    for (const PendingChunk& chunk : pending_) {
      if (kept != 0 && chunk.extent.offset < pending_[kept - 1].extent.end()) {
        MergeShared(pending_[kept - 1], chunk);
      } else {
        pending_[kept++] = chunk;
      }
    }
    pending_.resize(kept);
  }

  // Chunks overlap only by being one and the same.
  static void MergeShared(PendingChunk& kept, const PendingChunk& other) {
    if (kept.extent != other.extent || *kept.format != *other.format ||
        (kept.hash && other.hash && kept.hash != other.hash)) {
      ThrowImageCorrupted();
    }
    if (other.hash) kept.hash = other.hash;
    kept.comparisons.Add(other.comparisons);
    kept.owners.insert(kept.owners.end(), other.owners.begin(), other.owners.end());
  }

  void ReadChunksFrom(uint64_t lowest_offset) {
    while (!pending_.empty() && pending_.back().extent.offset >= lowest_offset) {
      const Extent last = pending_.back().extent;
      // The last chunk belongs to the batch even if it begins in a volume that is not open.
      const uint64_t bound =
          std::clamp(file_.StartOfOpenRange(last.end() - 1), lowest_offset, last.offset);
      const auto batch = std::ranges::lower_bound(
          pending_, bound, {}, [](const PendingChunk& chunk) { return chunk.extent.offset; });
      low_water_ = batch->extent.offset;
      for (const PendingChunk& chunk : std::span(batch, pending_.end())) {
        progress_.Set(SectorsOf(file_size_ - last.end() + chunk.extent.offset - low_water_));
        if (volumes_.In(chunk.extent)) {
          for (const auto& [disk, index] : chunk.comparisons.disk_chunks) disk->passed_over = true;
          continue;
        }
        ChunkDecoder& decoder = NextDecoder(*chunk.format);
        file_.ReadAt(chunk.extent.offset, decoder.Begin(*chunk.format, 0, chunk.extent.size));
        if (chunk.hash) decoder.ExpectHash(*chunk.hash);
        posted_.push_back({chunk.format, chunk.comparisons, chunk.extent, chunk.owners});
        queue_->Post();
      }
      pending_.erase(batch, pending_.end());
    }
  }

  ChunkDecoder& NextDecoder(const ChunkFormat& format) {
    ThrowIfCanceled(cancel_);
    // Larger chunks need a shorter queue.
    if (format.working_size() > job_size_) {
      if (queue_) queue_->Drain();
      job_size_ = format.working_size();
      queue_.emplace(job_size_, [this](const ChunkDecoder& chunk) { Finish(chunk); });
    }
    return queue_->Next();
  }

  // Takes the chunks in the order of posting.
  void Finish(const ChunkDecoder& chunk) {
    const Posted posted = std::move(posted_.front());
    posted_.pop_front();
    if (const ErrorRef bad = CatchErrors([&] { chunk.ThrowIfBad(); })) {
      throw Error(OfChunk(posted, bad));
    }
    for (const auto& [disk, index] : posted.comparisons.disk_chunks) {
      const SavedRun run = ReadSavedRun(chunk, disk->stream, index);
      // A disk saved for its tables alone has its boot area: the sectors from 0 on, and no others.
      const DiskDescription& description = disk->item->description;
      if (description.tables_only && run.last >= description.saved_sectors) {
        CheckItem(list_, disk->index, [] { RefuseValue(Said(texts::kItemTablesOnlyDisagrees)); });
      }
      disk->counted += run.count;
    }
    for (const auto& [index, item, start_offset] : posted.comparisons.starts) {
      StreamHead head(chunk, *posted.format, start_offset, item->partition.fs_sectors);
      // What the first chunk cannot tell, the restore will.
      const ErrorRef differs = StoredVolumeDiffers(*item, head);
      if (differs && !head.read_beyond()) {
        CheckItem(list_, index, [&] { RefuseStoredVolume(*item, differs); });
      }
    }
  }

  // Damage in a chunk, said of the earliest item whose stream holds it, which is the one that
  // stored it, with the file that it lies in and the points that need it.
  ErrorRef OfChunk(const Posted& posted, const ErrorRef& bad) {
    if (!bad.Is(ErrorCode::kImageCorrupted) || posted.owners.empty()) return bad;
    std::set<uint32_t> points;
    for (const uint32_t owner : posted.owners) points.insert(PointNumberOf(list_, owner));
    Processor::String numbers;
    for (const uint32_t point : points) {
      if (!numbers.isEmpty()) numbers.append(u", ");
      numbers.append(Said(texts::kNumber, point));
    }
    const auto [name, position] = VolumePlace(posted.extent.offset);
    const Processor::String value =
        name.empty()
            ? Said(texts::kItemChunkDamagedAt, posted.extent.offset, points.size(), numbers)
            : Said(texts::kItemChunkDamagedIn, Processor::String(name), position, points.size(),
                   numbers);
    return OfItem(list_, *std::ranges::min_element(posted.owners), ValueRefused(value, bad));
  }

  // The volume file that holds the byte of the stream at `offset`, and the byte's place in it;
  // no name where the image is no set of volumes.
  std::pair<std::u16string, uint64_t> VolumePlace(uint64_t offset) {
    std::pair<std::u16string, uint64_t> place;
    // Only the name is lost where the medium cannot tell it.
    std::ignore = CatchErrors([&] {
      backupmedia::VolumeProblems::Place found =
          backupmedia::VolumeProblems([this](FileRequest& request) {
            return file_.Query(request);
          }).PlaceOf(offset);
      place = {std::move(found.name), found.position};
    });
    return place;
  }

  std::unique_ptr<RandomAccessStream> OpenTree(const PartitionItem& item, StreamMetadata header) {
    return std::make_unique<RandomAccessStream>(BlockStorage(file_, list_.storage_block_size),
                                                std::move(header), item.partition.fs_sectors);
  }

  // The earlier state whose blocks `stream` shares, if that is a random-access stream too.
  std::unique_ptr<RandomAccessStream> OpenBase(uint32_t index, const RandomAccessStream& stream) {
    if (index == 0) return nullptr;
    std::unique_ptr<RandomAccessStream> base;
    const ErrorRef refused = CatchErrors([&] {
      const auto* item = list_.Find<PartitionItem>(index);
      if (item == nullptr || std::ranges::count(streams_, index, &StreamEntry::item) == 0) {
        ThrowImageCorrupted();
      }
      StreamMetadata header = ReadPartitionMetadata(file_, item->extents.stream);
      if (!header.random_access) return;
      const RandomAccessLayout& layout = *header.random_access;
      if (header.format != stream.format() || layout.chunk_count != stream.layout().chunk_count ||
          layout.slots_per_chunk != stream.layout().slots_per_chunk ||
          layout.root == stream.layout().root) {
        ThrowImageCorrupted();
      }
      base = OpenTree(*item, std::move(header));
    });
    if (refused.Is(ErrorCode::kImageCorrupted)) {
      RefuseValue(Said(texts::kItemBaseDisagrees), refused);
    }
    ThrowIfError<Error>(refused);
    return base;
  }

  // A chunk has all its blocks in common with the base's, or none.
  static bool IsShared(std::span<const uint32_t> blocks, std::span<const uint32_t> base) {
    size_t common = 0;
    for (size_t slot = 0; slot < std::min(blocks.size(), base.size()); ++slot) {
      common += IndexTree::BlockOf(blocks[slot]) == IndexTree::BlockOf(base[slot]);
    }
    if (common != 0 && common != std::max(blocks.size(), base.size())) ThrowImageCorrupted();
    return common != 0;
  }

  // The chunks that the stream stored itself, and the bytes of each; chunks in sequential form and
  // shared ones are left to the streams that stored them.
  std::vector<std::pair<uint32_t, uint64_t>> OwnChunks(uint32_t item_index,
                                                       const PartitionItem& item,
                                                       RandomAccessStream& stream) {
    return CheckItem(list_, item_index, [&] {
      CheckStoredVolume(item, stream);
      const auto base = OpenBase(item.description.base_item, stream);
      IndexTree& index = stream.index();
      std::vector<std::pair<uint32_t, uint64_t>> chunks;
      uint64_t bytes = 0;
      for (uint32_t chunk = 0; (chunk = index.NextStored(chunk)) < stream.GetChunkCount();
           ++chunk) {
        ThrowIfCanceled(cancel_);
        const std::vector<uint32_t> blocks = index.Find(chunk).blocks;
        if (blocks.empty() || (base && IsShared(blocks, base->index().Find(chunk).blocks))) {
          continue;
        }
        // More than the file holds means that blocks are used twice.
        const uint64_t size = uint64_t{list_.storage_block_size} * blocks.size();
        if ((bytes += size) > file_size_) ThrowImageCorrupted();
        chunks.emplace_back(chunk, size);
      }
      return chunks;
    });
  }

  void CheckRandomAccess(uint32_t item_index, const PartitionItem& item, StreamMetadata header) {
    const auto stream = OpenTree(item, std::move(header));
    for (const auto& [chunk, size] : OwnChunks(item_index, item, *stream)) {
      ThrowIfCanceled(cancel_);
      ChunkDecoder& decoder = NextDecoder(stream->format());
      stream->ReadStoredChunk(chunk,
                              decoder.Begin(stream->format(), chunk, stream->GetChunkSize(chunk)));
      low_water_ -= std::min(low_water_, size);
      progress_.Set(SectorsOf(file_size_ - low_water_));
      posted_.push_back({});
      queue_->Post();
    }
  }

  ImageFile& file_;
  ImageFile::Volumes volumes_;
  const ImageList& list_;
  std::vector<StreamEntry> streams_;  // Still to be checked.
  const CancelFlag* cancel_;
  const uint64_t file_size_;
  uint64_t low_water_;  // What lies behind this has been checked, more or less.
  Progress progress_;
  std::deque<ChunkFormat> formats_;
  std::vector<PendingChunk> pending_;  // Sorted and without overlaps.
  std::set<uint64_t> walked_headers_;
  std::deque<SavedSectors> disks_;
  std::deque<Posted> posted_;  // Of the chunks in the queue, in their order.
  size_t job_size_ = 0;
  std::optional<JobQueue<ChunkDecoder>> queue_;
};

}  // namespace

void CheckStoredValues(const PartitionItem& item) {
  const PartitionParameters& partition = item.partition;
  const bool raw = item.description.sector_by_sector;
  const ErrorRef refused = CatchErrors([&] {
    CreateFSProcessor(raw ? FsType::kNone : partition.type)->SetPartitionInformation(partition);
  });
  if (refused) RefuseValue(Said(texts::kItemFsParametersDisagree), refused);
  // No processor reads a file system larger than its partition, and the restore writes one in
  // place only where the target holds it.
  if (partition.fs_sectors > partition.partition_sectors) {
    RefuseValue(Said(texts::kItemFsBeyondPartition, uint64_t{partition.fs_sectors}));
  }
}

void CheckStoredDescription(ImageFile& file, const PartitionItem& item) {
  CheckStoredValues(item);
  // A partition stored sector by sector has all of its chunks, from the start of the first; only a
  // file system's blocks are placed off the start of a chunk, and leave some out.
  if (item.description.sector_by_sector) {
    const StreamMetadata stream = ReadPartitionMetadata(file, item.extents.stream);
    if (stream.start_offset != 0 ||
        (!stream.random_access && std::ranges::any_of(stream.chunks, &Extent::empty))) {
      RefuseValue(Said(texts::kItemRawStreamIncomplete));
    }
  }
}

void CheckStoredVolume(const PartitionItem& item, Fdisk::SimpleDisk& stream) {
  if (ErrorRef differs = StoredVolumeDiffers(item, stream)) RefuseStoredVolume(item, differs);
}

void CheckArchive(ImageFile& file, const ImageList& list, const CancelFlag* cancel,
                  const ProgressCallback& progress) {
  std::vector<StreamEntry> streams = ListStreams(list);
  if (!streams.empty()) ArchiveChecker(file, list, std::move(streams), cancel, progress).Run();
  if (list.zero_map_damaged) ThrowImageCorrupted();
}

}  // namespace resizer
