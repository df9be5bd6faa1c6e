#include "imaging/image/volume_backup.h"

#include <numeric>

#include "disks/holders/zeroed_reads.h"
#include "imaging/resizer/operations.h"
#include "imaging/volume/number_array.h"

namespace resizer {

// Moves the sectors. The blocks go in windows of whole chunks, in ascending order unless the
// snapshot asks for one out of turn.
class VolumeBackup::Copier {
 public:
  Copier(VolumeBackup& backup, OutputStream& stream, const ProgressCallback& progress)
      : backup_(backup),
        snapshot_(backup.snapshot_),
        stream_(stream),
        progress_(progress),
        total_(CountSectors()),
        window_blocks_(std::lcm(stream.metadata().format.sectors_per_chunk(),
                                uint64_t{backup.block_sectors_}) /
                       backup.block_sectors_),
        copied_windows_(DivideRoundingUp(backup.block_count_, window_blocks_)),
        most_sectors_a_read_(MostSectorsARead()) {
    // What is counted has been read and stored, not only handed over to a chunk's job.
    stream_.SetStoredCallback([this](uint64_t sectors) { Advance(sectors); });
  }

  void Run() {
    if (progress_) progress_(0, total_);
    for (const Area& area : backup_.extra_areas_) CopyArea(area);
    for (uint64_t window = NextWindow(0); window < copied_windows_.size();) {
      CopyWindow(PendingWindow().value_or(window));
      window = NextWindow(window);
    }
    // What lies behind the blocks in windows that held none of them.
    for (const Area& area : backup_.areas_behind_) {
      ForEachPartBehind(area, [&](uint64_t window, const Area& part) {
        if (window >= copied_windows_.size() || !copied_windows_.Test(window)) CopyArea(part);
      });
    }
  }

  // Once the stream has stored its last chunk.
  void CheckComplete() const {
    if (copied_ != total_) ThrowInternal("number of backed up sectors differs from counted");
  }

 private:
  uint64_t CountSectors() const {
    if (backup_.raw()) return backup_.partition().partition_sectors;
    uint64_t sectors = backup_.used_.Count() * backup_.block_sectors_;
    for (const Area& area : backup_.extra_areas_) sectors += area.end - area.begin;
    for (const Area& area : backup_.areas_behind_) sectors += area.end - area.begin;
    return sectors;
  }

  // Whole blocks, as many as the snapshot moves at once.
  uint64_t MostSectorsARead() const {
    const uint64_t block_size = uint64_t{backup_.block_sectors_} * stream_.sector_size();
    const uint64_t blocks = snapshot_.GetMaxTransfer() / block_size;
    if (blocks == 0) ThrowInternal("snapshot transfers are too small");
    return blocks * backup_.block_sectors_;
  }

  // The first one from `window` on that is still to be copied.
  uint64_t NextWindow(uint64_t window) const {
    for (;; ++window) {
      if (!backup_.raw()) {
        const uint64_t block = backup_.used_.FindNthSet(window * window_blocks_, 0);
        if (block == Bitmap::kNotFound) return copied_windows_.size();
        window = block / window_blocks_;
      }
      if (!copied_windows_.Test(window)) return window;
    }
  }

  std::optional<uint64_t> PendingWindow() const {
    snapshot_volume::Pending pending;
    if (!snapshot_.GetPending(pending)) Throw(ErrorCode::kSnapshotFailed);
    if (pending.volume == nullptr) return std::nullopt;
    if (pending.sector < backup_.first_block_sector_) ThrowInternal("start sector is too small");

    const uint64_t block = (pending.sector - backup_.first_block_sector_) / backup_.block_sectors_;
    const bool wanted = backup_.raw() ? block < backup_.block_count_ : backup_.used_.Test(block);
    if (!wanted || copied_windows_.Test(block / window_blocks_)) {
      ThrowInternal("start sector is not in uncopied area");
    }
    return block / window_blocks_;
  }

  void CopyWindow(uint64_t window) {
    copied_windows_.SetBit(window);
    const uint64_t first = window * window_blocks_;
    if (backup_.raw()) {
      const Area area = backup_.SectorsOf(first, first + window_blocks_);
      CopyArea({area.begin, std::min(area.end, total_)});
      return;
    }
    ForEachSetRun(backup_.used_, first, first + window_blocks_,
                  [&](uint64_t begin, uint64_t end) { CopyArea(backup_.SectorsOf(begin, end)); });
    // A chunk is written once, so an area behind the blocks goes with the window that it shares.
    for (const Area& area : backup_.areas_behind_) {
      ForEachPartBehind(area, [&](uint64_t in_window, const Area& part) {
        if (in_window == window) CopyArea(part);
      });
    }
  }

  // The parts of `area` in each window, with that window.
  template <typename Visit>
  void ForEachPartBehind(const Area& area, Visit visit) const {
    for (uint64_t begin = area.begin; begin < area.end;) {
      const uint64_t window = backup_.WindowOf(begin, window_blocks_);
      const uint64_t end =
          std::min(area.end, backup_.SectorsOf(0, (window + 1) * window_blocks_).end);
      visit(window, Area{begin, end});
      begin = end;
    }
  }

  // The sectors are read straight into the chunks: by the chunk's own job where the snapshot can
  // hand the read over, so that reading needs no order, and otherwise here.
  void CopyArea(const Area& area) {
    const uint32_t sector_size = stream_.sector_size();
    stream_.WriteFrom(area.begin, area.end - area.begin, [&](uint64_t sector, ByteSpan room) {
      while (!room.empty()) {
        const uint64_t count = std::min<uint64_t>(room.size() / sector_size, most_sectors_a_read_);
        const ByteSpan piece = room.first(count * sector_size);
        if (const auto read = snapshot_.HandOverRead(sector, count)) {
          stream_.ReadLater(piece, sector, *read);
        } else {
          backup_.ReadSectors(sector, piece);
        }
        room = room.subspan(count * sector_size);
        sector += count;
        ThrowIfCanceled(backup_.partition().cancel_flag);
      }
    });
  }

  void Advance(uint64_t sectors) {
    constexpr uint64_t kReports = 100;
    const uint64_t step = std::max<uint64_t>(total_ / kReports, 1);
    const uint64_t before = std::exchange(copied_, copied_ + sectors);
    if (progress_ && (copied_ / step != before / step || copied_ == total_)) {
      progress_(copied_, total_);
    }
  }

  VolumeBackup& backup_;
  snapshot_volume& snapshot_;
  OutputStream& stream_;
  const ProgressCallback& progress_;
  const uint64_t total_;
  uint64_t copied_ = 0;
  const uint64_t window_blocks_;
  Bitmap copied_windows_;
  const uint64_t most_sectors_a_read_;
};

void VolumeBackup::ReadSectors(uint64_t first_sector, ByteSpan buffer) {
  disks::ZeroedReadWatch watch;
  if (const ErrorRef error = snapshot_.Read(first_sector, buffer)) {
    ThrowCausedBy(snapshot_.IsDataValid() ? ErrorCode::kRead : ErrorCode::kSnapshotFailed, error);
  }
  if (watch.Take() != 0) TakeUnchangedFromBase(first_sector, buffer);
}

// The read put zeros in place of sectors that it could not read. Where the volume's records say
// that a block is as the base has it, the base's data stands for those sectors: a point never
// holds less than its base. A sector that the base holds as zeros too stays so, and is named.
void VolumeBackup::TakeUnchangedFromBase(uint64_t first_sector, ByteSpan buffer) {
  if (!read_base_ || unchanged_.empty() || raw()) return;
  const uint32_t sector_size = snapshot_.sector_size();
  Bytes base(sector_size);
  for (uint64_t index = 0; index < buffer.size() / sector_size; ++index) {
    const uint64_t sector = first_sector + index;
    if (sector < first_block_sector_) continue;
    const uint64_t block = (sector - first_block_sector_) / block_sectors_;
    if (block >= unchanged_.size() || !unchanged_.Test(block)) continue;
    const ByteSpan read = buffer.subspan(index * sector_size, sector_size);
    if (std::ranges::any_of(read, [](uint8_t byte) { return byte != 0; })) continue;
    // A base that cannot be read leaves the zeros, which are named as any others.
    if (CatchErrors([&] { read_base_(sector, base); })) continue;
    if (std::ranges::all_of(base, [](uint8_t byte) { return byte == 0; })) continue;
    std::ranges::copy(base, read.begin());
    taken_from_base_.push_back(sector);
  }
}

VolumeBackup::VolumeBackup(snapshot_volume& snapshot, const PartitionParameters& partition,
                           const FsDescription& description,
                           const BackupImageBuilder::Parameters& parameters, bool may_reread)
    : snapshot_(snapshot), parameters_(parameters), item_{partition, description} {
  CheckSnapshot(may_reread);
  if (item_.partition.type == FsType::kNone || item_.partition.read_error) {
    item_.description.sector_by_sector = true;
  }
  FindUsedSectors();
}

PartitionParameters VolumeBackup::OnSnapshot() const {
  PartitionParameters bound = item_.partition;
  bound.device = &snapshot_;
  bound.start_sector = 0;
  bound.partition_sectors = std::min<uint64_t>(snapshot_.sector_count(), bound.partition_sectors);
  return bound;
}

// Takes what was read through the snapshot, but stays at the partition's real place.
void VolumeBackup::TakeOver(PartitionParameters reading) {
  reading.device = item_.partition.device;
  reading.start_sector = item_.partition.start_sector;
  reading.partition_sectors = item_.partition.partition_sectors;
  reading.placement_tag = item_.partition.placement_tag;
  item_.partition = std::move(reading);
}

void VolumeBackup::CheckSnapshot(bool may_reread) {
  PartitionParameters& partition = item_.partition;
  if (!snapshot_.IsConsistent()) {
    partition.valid = false;
    return;
  }
  uint64_t identity = 0;
  if (!snapshot_.GetIdentity(identity)) Throw(ErrorCode::kSnapshotFailed);
  if (identity != partition.change_stamp) partition.valid = false;
  if (partition.valid || partition.read_error || !may_reread) return;

  // Any other failure stays in the record, and the partition is then stored sector by sector.
  PartitionParameters reading = OnSnapshot();
  const ErrorRef error = ReadFileSystemStructures(reading);
  if (error.Is(ErrorCode::kCanceled)) throw Error(error);
  TakeOver(std::move(reading));
}

void VolumeBackup::FindUsedSectors() {
  PartitionParameters reading = OnSnapshot();
  if (raw()) reading.type = FsType::kNone;
  NumberArray boundaries;
  ReadSnapshotBitmap(reading, boundaries, used_, parameters_.leave_out_special_files);

  if (raw()) {
    block_sectors_ = std::max(snapshot_.GetSectorsPerUnit(), 1U);
    block_count_ = DivideRoundingUp(item_.partition.partition_sectors, block_sectors_);
  } else {
    block_sectors_ = reading.block_size;
    block_count_ = used_.size();
    first_block_sector_ = boundaries.Get(boundaries.size() - 1);
    for (uint32_t index = 0; index + 1 < boundaries.size(); index += 2) {
      const Area area = {boundaries.Get(index), boundaries.Get(index + 1)};
      (area.end <= first_block_sector_ ? extra_areas_ : areas_behind_).push_back(area);
    }
  }
  if (!snapshot_.Begin(first_block_sector_, block_sectors_, block_count_,
                       raw() ? nullptr : &used_)) {
    Throw(ErrorCode::kSnapshotFailed);
  }

  // A file system that is stored sector by sector keeps its own description.
  if (!item_.partition.valid && reading.type == item_.partition.type) TakeOver(std::move(reading));
  item_.partition.sector_size = snapshot_.sector_size();
}

// Turns the previous table into the present one.
Bitmap VolumeBackup::FindUnchangedBlocks(ChangeTable& changes) const {
  Bitmap unchanged;
  const bool wanted =
      !raw() && parameters_.make_change_table && parameters_.point_kind != PointKind::kFull;
  const auto compare = [&] {
    GetChangedBlocks(OnSnapshot(), changes.items, changes.digests, unchanged);
  };
  // The table only saves reading, so the backup can do without it.
  if (!wanted || CatchErrors(compare)) {
    changes = {};
    return {};
  }
  return unchanged;
}

VolumeBackup::Area VolumeBackup::SectorsOf(uint64_t first_block, uint64_t end_block) const {
  return {first_block_sector_ + first_block * block_sectors_,
          first_block_sector_ + end_block * block_sectors_};
}

uint64_t VolumeBackup::WindowOf(uint64_t sector, uint64_t window_blocks) const {
  return (sector - first_block_sector_) / block_sectors_ / window_blocks;
}

// Only a hint, which spares a live snapshot from preserving these sectors.
void VolumeBackup::PassOver(const Area& area) {
  std::ignore = snapshot_.IoOp(Fdisk::IoCode::kRead, area.begin, nullptr, area.end - area.begin);
}

void VolumeBackup::KeepUnchangedChunks(OutputStream& stream, const Bitmap& unchanged) {
  const StreamMetadata& previous = stream.metadata();
  const uint64_t chunk_sectors = previous.format.sectors_per_chunk();
  const uint64_t first_position = uint64_t{first_block_sector_} + previous.start_offset;
  // A block that lies in two chunks cannot be left out for one of them.
  if (unchanged.empty() || chunk_sectors % block_sectors_ != 0) return;
  if (first_position % chunk_sectors != 0) return;

  const uint64_t chunk_blocks = chunk_sectors / block_sectors_;
  const uint64_t first_slot = first_position / chunk_sectors;
  // The base holds no area behind the blocks that the volume's records could vouch for.
  const auto holds_area = [&](uint64_t slot) {
    return std::ranges::any_of(areas_behind_, [&](const Area& area) {
      const uint64_t begin = area.begin + previous.start_offset;
      const uint64_t end = area.end + previous.start_offset;
      return begin < (slot + 1) * chunk_sectors && slot * chunk_sectors < end;
    });
  };
  for (uint64_t slot = first_slot; slot < previous.chunks.size(); ++slot) {
    const uint64_t first = (slot - first_slot) * chunk_blocks;
    const uint64_t end = std::min(first + chunk_blocks, used_.size());
    if (previous.chunks[slot].empty() || first >= end || used_.Count(first, end) == 0) continue;
    if (holds_area(slot)) continue;

    bool all_unchanged = true;
    ForEachSetRun(used_, first, end, [&](uint64_t begin, uint64_t run_end) {
      all_unchanged = all_unchanged && unchanged.Count(begin, run_end) == run_end - begin;
    });
    if (!all_unchanged) continue;
    stream.KeepChunk(slot);
    ForEachSetRun(used_, first, end,
                  [&](uint64_t begin, uint64_t run_end) { PassOver(SectorsOf(begin, run_end)); });
    used_.SetRange(first, end, false);
  }
}

PartitionItem VolumeBackup::Run(StreamWrapper& output, PreviousBackup previous,
                                const ProgressCallback& progress) {
  item_.description.base_item = previous.item;
  ChangeTable changes = std::move(previous.changes);
  Bitmap unchanged = FindUnchangedBlocks(changes);
  unchanged_ = unchanged;
  read_base_ = std::move(previous.read_base);
  if (!snapshot_.IsReady()) Throw(ErrorCode::kSnapshotFailed);

  OutputStream stream(output, std::move(previous), parameters_.point_kind != PointKind::kFull);
  stream.SetRereader([this](uint64_t sector, ByteSpan room) { ReadSectors(sector, room); });
  KeepUnchangedChunks(stream, std::exchange(unchanged, {}));
  uint64_t gap_begin = 0;
  for (const Area& area : extra_areas_) {
    if (gap_begin < area.begin) PassOver({gap_begin, area.begin});
    gap_begin = area.end;
  }
  if (gap_begin < first_block_sector_) PassOver({gap_begin, first_block_sector_});

  Copier copier(*this, stream, progress);
  copier.Run();
  used_ = {};
  item_.extents = stream.Finish(changes);
  copier.CheckComplete();
  item_.partition.device = nullptr;
  item_.partition.cancel_flag = nullptr;
  return std::move(item_);
}

uint32_t SectorsPerChunk(const BackupImageBuilder::Parameters& parameters, uint32_t sector_size) {
  // Half the limit, which leaves room for the numbers in a disk's records.
  const uint64_t size = std::min<uint64_t>(parameters.chunk_size, ChunkFormat::kMaxDataSize / 2);
  return std::max<uint64_t>(size / sector_size, 1);
}

uint32_t ChunkSlotCount(uint32_t partition_sectors, const ChunkFormat& format) {
  // One more for the remainder, and one for the start offset.
  const uint64_t slots = partition_sectors / format.sectors_per_chunk() + 2;
  if (slots > kMaxChunkSlots) throw NotEnoughMemory();
  return slots;
}

PreviousBackup DummyPreviousBackup(const PartitionParameters& partition,
                                   const FsDescription& description,
                                   const BackupImageBuilder::Parameters& parameters) {
  const uint32_t target_sectors = SectorsPerChunk(parameters, partition.sector_size);
  uint32_t block_sectors = std::max(partition.block_size, 1U);
  while (block_sectors > target_sectors) {
    block_sectors = block_sectors % 2 == 0 ? block_sectors / 2 : 1;
  }
  const ChunkFormat format = {.sector_size = partition.sector_size,
                              .sectors_per_block = block_sectors,
                              .blocks_per_chunk = target_sectors / block_sectors,
                              .level = parameters.compression_level};

  const uint64_t first_block = description.sector_by_sector ? 0 : FirstDataSector(partition);
  const uint32_t start_offset = RoundUp(first_block, format.sectors_per_chunk()) - first_block;
  return {.stream = {.format = format, .start_offset = start_offset},
          .slot_count = ChunkSlotCount(partition.partition_sectors, format)};
}

}  // namespace resizer
