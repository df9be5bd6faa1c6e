// The streams are taken from the end of the image backwards, and their chunks are read in ascending
// batches that lie within the open volumes, so that each volume is needed once. Chunks that lie
// before the next stream's header wait for it, because that stream may share them.

#include "imaging/image/archive_check.h"

#include <deque>
#include <set>

#include "imaging/image/job_queue.h"
#include "imaging/image/random_access_stream.h"
#include "imaging/resizer/factory.h"

namespace resizer {
namespace {

// The check counts what it has read as every data step does, in sectors.
constexpr uint64_t kReportedSector = 512;

uint64_t SectorsOf(uint64_t bytes) { return (bytes + kReportedSector - 1) / kReportedSector; }

struct StreamEntry {
  Extent header;
  uint32_t item;
};

std::vector<StreamEntry> ListStreams(const ImageList& list) {
  std::vector<StreamEntry> streams;
  for (uint32_t index = 0; index < list.items.size(); ++index) {
    if (const auto* partition = list.Find<PartitionItem>(index)) {
      if (partition->extents.stream.empty()) ThrowImageCorrupted();
      streams.push_back({partition->extents.stream, index});
    } else if (const auto* disk = list.Find<DiskItem>(index); disk && !disk->stream.empty()) {
      streams.push_back({disk->stream, index});
    }
  }
  std::ranges::stable_sort(streams, {}, &StreamEntry::header);
  return streams;
}

class ArchiveChecker {
 public:
  ArchiveChecker(ImageFile& file, const ImageList& list, std::vector<StreamEntry> streams,
                 const CancelFlag* cancel, const ProgressCallback& progress)
      : file_(file),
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
    progress_.Set(SectorsOf(file_size_));
  }

 private:
  struct PendingChunk {
    Extent extent;
    const ChunkFormat* format;
    std::optional<MD5::Digest> hash;
  };

  void CheckLastStream() {
    ThrowIfCanceled(cancel_);
    const StreamEntry entry = streams_.back();
    streams_.pop_back();
    if (const auto* partition = list_.Find<PartitionItem>(entry.item)) {
      CheckPartition(*partition);
    } else {
      CheckDisk(*list_.Find<DiskItem>(entry.item));
    }
    ReadChunksFrom(streams_.empty() ? 0 : streams_.back().header.offset);
  }

  void CheckDisk(const DiskItem& item) {
    const StreamMetadata stream = ReadDiskMetadata(file_, item.stream);
    if (stream.format.sector_size != item.description.sector_size ||
        std::ranges::any_of(stream.chunks, &Extent::empty)) {
      ThrowImageCorrupted();
    }
    AddChunks(stream, {});
  }

  void CheckPartition(const PartitionItem& item) {
    CheckStoredDescription(item);
    StreamMetadata stream = ReadPartitionMetadata(file_, item.extents.stream);
    if (stream.format.sector_size != item.partition.sector_size) ThrowImageCorrupted();
    if (stream.random_access) {
      if (walked_headers_.insert(item.extents.stream.offset).second) {
        CheckRandomAccess(item, std::move(stream));
      }
      return;
    }
    std::vector<MD5::Digest> hashes;
    if (!item.extents.hashes.empty()) hashes = ReadChunkHashes(file_, item.extents.hashes, stream);
    ReadChangeTable(file_, item.extents.change_table);
    AddChunks(stream, hashes);
  }

  void AddChunks(const StreamMetadata& stream, std::span<const MD5::Digest> hashes) {
    const ChunkFormat* format = &formats_.emplace_back(stream.format);
    auto next_hash = hashes.begin();
    for (const Extent chunk : stream.chunks) {
      if (chunk.empty()) continue;
      pending_.push_back({chunk, format});
      if (!hashes.empty()) pending_.back().hash = *next_hash++;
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
        ChunkDecoder& decoder = NextDecoder(*chunk.format);
        file_.ReadAt(chunk.extent.offset, decoder.Begin(*chunk.format, 0, chunk.extent.size));
        if (chunk.hash) decoder.ExpectHash(*chunk.hash);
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
      queue_.emplace(job_size_, &ChunkDecoder::ThrowIfBad);
    }
    return queue_->Next();
  }

  std::unique_ptr<RandomAccessStream> OpenTree(const PartitionItem& item, StreamMetadata header) {
    return std::make_unique<RandomAccessStream>(BlockStorage(file_, list_.storage_block_size),
                                                std::move(header), item.partition.fs_sectors);
  }

  // The earlier state whose blocks `stream` shares, if that is a random-access stream too.
  std::unique_ptr<RandomAccessStream> OpenBase(uint32_t index, const RandomAccessStream& stream) {
    if (index == 0) return nullptr;
    const auto* item = list_.Find<PartitionItem>(index);
    if (item == nullptr || std::ranges::count(streams_, index, &StreamEntry::item) == 0) {
      ThrowImageCorrupted();
    }
    StreamMetadata header = ReadPartitionMetadata(file_, item->extents.stream);
    if (!header.random_access) return nullptr;
    const RandomAccessLayout& layout = *header.random_access;
    if (header.format != stream.format() || layout.chunk_count != stream.layout().chunk_count ||
        layout.slots_per_chunk != stream.layout().slots_per_chunk ||
        layout.root == stream.layout().root) {
      ThrowImageCorrupted();
    }
    return OpenTree(*item, std::move(header));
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

  // Chunks in sequential form and shared ones are left to the streams that stored them.
  void CheckRandomAccess(const PartitionItem& item, StreamMetadata header) {
    const auto stream = OpenTree(item, std::move(header));
    const auto base = OpenBase(item.description.base_item, *stream);
    IndexTree& index = stream->index();
    uint64_t bytes_read = 0;
    for (uint32_t chunk = 0; (chunk = index.NextStored(chunk)) < stream->GetChunkCount(); ++chunk) {
      ThrowIfCanceled(cancel_);
      const std::vector<uint32_t> blocks = index.Find(chunk).blocks;
      if (blocks.empty() || (base && IsShared(blocks, base->index().Find(chunk).blocks))) continue;

      // More than the file holds means that blocks are used twice.
      const uint64_t size = uint64_t{list_.storage_block_size} * blocks.size();
      if ((bytes_read += size) > file_size_) ThrowImageCorrupted();
      ChunkDecoder& decoder = NextDecoder(stream->format());
      stream->ReadStoredChunk(chunk,
                              decoder.Begin(stream->format(), chunk, stream->GetChunkSize(chunk)));
      low_water_ -= std::min(low_water_, size);
      progress_.Set(SectorsOf(file_size_ - low_water_));
      queue_->Post();
    }
  }

  ImageFile& file_;
  const ImageList& list_;
  std::vector<StreamEntry> streams_;  // Still to be checked.
  const CancelFlag* cancel_;
  const uint64_t file_size_;
  uint64_t low_water_;  // What lies behind this has been checked, more or less.
  Progress progress_;
  std::deque<ChunkFormat> formats_;
  std::vector<PendingChunk> pending_;  // Sorted and without overlaps.
  std::set<uint64_t> walked_headers_;
  size_t job_size_ = 0;
  std::optional<JobQueue<ChunkDecoder>> queue_;
};

}  // namespace

void CheckStoredDescription(const PartitionItem& item) {
  const ErrorRef refused = CatchErrors([&] {
    const FsType type = item.description.sector_by_sector ? FsType::kNone : item.partition.type;
    CreateFSProcessor(type)->SetPartitionInformation(item.partition);
  });
  if (refused) ThrowCausedBy(ErrorCode::kImageCorrupted, refused);
}

void CheckArchive(ImageFile& file, const ImageList& list, const CancelFlag* cancel,
                  const ProgressCallback& progress) {
  std::vector<StreamEntry> streams = ListStreams(list);
  if (!streams.empty()) ArchiveChecker(file, list, std::move(streams), cancel, progress).Run();
}

}  // namespace resizer
