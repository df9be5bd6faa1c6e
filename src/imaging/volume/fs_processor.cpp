/*
 * Carries the part of imaging, formatting and resizing that does not depend on the file system: it
 * keeps the placement and the counters, moves sectors, and gives defaults for operations that a
 * derived class may leave out. SetPlacement comes first, since alignment tests divide by the
 * sector size and transfers go through the device it stores. Callers number sectors or blocks from
 * the start of the partition; transfers check the range, add the start sector in 64 bits and turn
 * a device error into a thrown one. Writes end in WritePartitionSectors, which keeps the count
 * behind progress, the final copy check and the watch on another partition.
 */
#include "imaging/volume/fs_processor.h"

#include <algorithm>

#include "imaging/volume/errors.h"
#include "imaging/volume/runs.h"
#include "imaging/volume/snapshot_volume.h"
#include "platform/random.h"
#include "runtime/base/arithmetic.h"

namespace resizer {

FSProcessor::FSProcessor() { platform::FillRandom(identifier_); }

// The snapshot has to begin before the reading, so that the reading already goes through it. It
// covers all blocks from sector 0, without a bitmap of used ones and without asking whether the
// snapshot is ready.
void FSProcessor::ReadForSnapshot() {
  PrepareSnapshot(/*check_ready=*/false, 0, block_size_, blocks_, nullptr);
  ReadControlStructures(ReadMode::kFull, nullptr);
}

void FSProcessor::UpdateBootRecord(const FormatParameters&) {}

void FSProcessor::PrepareToGrow() {}

void FSProcessor::ApplyVolumeLabel(const FormatParameters&) { Throw(ErrorCode::kUnableToSetLabel); }

void FSProcessor::GetPartitionInformation(PartitionParameters& information) const {
  // Assigns the whole structure, so members not named here return to their defaults. An override
  // that filled in its own members before calling this would lose them.
  information = {
      .device = device_,
      .sector_size = sector_size_,
      .start_sector = start_sector_,
      .partition_sectors = partition_sectors_,
      .placement_tag = placement_tag_,
      .cancel_flag = cancel_flag_,
      .type = GetType(),
      .state_flags = state_flags_,
      .boot_count_given = boot_count_given_,
      .fs_sectors = fs_sectors_,
      .block_size = block_size_,
      .blocks = blocks_,
      .free_blocks = free_blocks_,
      .label = label_,
      .identifier = identifier_,
      .file_bytes = file_bytes_,
      .bad_blocks = bad_blocks_,
      .files = files_,
      .directories = directories_,
      .kept_damage = kept_damage_,
      .damage_of_entries = entries_damage_,
  };
}

// Takes over what describes the volume, not where it lies: device, start sector, partition size,
// tag and cancel flag stay as SetPlacement left them.
void FSProcessor::SetPartitionInformation(const PartitionParameters& information) {
  sector_size_ = information.sector_size;
  state_flags_ = information.state_flags;
  boot_count_given_ = information.boot_count_given;
  fs_sectors_ = information.fs_sectors;
  block_size_ = information.block_size;
  blocks_ = information.blocks;
  free_blocks_ = information.free_blocks;
  label_ = information.label;
  identifier_ = information.identifier;
  file_bytes_ = information.file_bytes;
  bad_blocks_ = information.bad_blocks;
  files_ = information.files;
  directories_ = information.directories;
  // Tested after the members are assigned, so a throw leaves the rejected values behind. Bad and
  // free blocks are counted apart and must fit together: of 100 blocks, 10 bad and 90 free pass,
  // 10 bad and 91 free do not.
  if (sector_size_ == 0 || fs_sectors_ == 0 || block_size_ == 0 || blocks_ == 0 ||
      !RangeFits(bad_blocks_, free_blocks_, blocks_)) {
    ThrowInternal("invalid generic partition information");
  }
}

// Without digests no block can be claimed as unchanged. All three results are emptied, so nothing
// from the previous image survives in them.
void FSProcessor::GetChangedMetadata(Bitmap& items, DigestArray& digests,
                                     Bitmap& unchanged_blocks) {
  items.Resize(0);
  digests.clear();
  unchanged_blocks.Resize(0);
}

void FSProcessor::GetAreaBoundaries(NumberArray& boundaries) { boundaries.Init(1, 0); }

std::vector<UnreadRecordSector> FSProcessor::NameUnreadRecords(std::span<const uint64_t>) {
  return {};
}

// Both processors are taken by value, so a refused merge still destroys them.
std::unique_ptr<FSProcessor> FSProcessor::Merge(std::unique_ptr<FSProcessor>,
                                                std::unique_ptr<FSProcessor>,
                                                const std::optional<std::u16string>&) {
  Throw(ErrorCode::kMergeImpossible);
}

void FSProcessor::SetPlacement(Placement placement) {
  // A dry run has no device to ask, so it must bring its sector size. Where both are given they
  // must agree, because buffer lengths and sector numbers are converted with this one value. Both
  // tests come before the first assignment, so a refused placement changes nothing.
  if (placement.sector_size == 0) {
    if (!placement.device) ThrowInternal("sector size not specified");
    placement.sector_size = placement.device->sector_size();
  } else if (placement.device && placement.device->sector_size() != placement.sector_size) {
    ThrowInternal("sector size does not match in SetPlacement");
  }
  device_ = placement.device;
  sector_size_ = placement.sector_size;
  start_sector_ = placement.start_sector;
  // Until a boot record or superblock gives a size, the file system is taken to fill the
  // partition; this lets the first reads pass the range check.
  partition_sectors_ = fs_sectors_ = placement.partition_sectors;
  cancel_flag_ = placement.cancel_flag;
  progress_ = std::move(placement.progress);
  placement_tag_ = placement.tag;
  boot_sector_from_copy_ = placement.boot_sector_from_copy;
  boot_count_given_ = placement.boot_count_given;
}

void FSProcessor::ForceBlockSize(const FormatParameters& parameters) {
  if (GetType() != FsType::kNone) ThrowInternal("block size can be forced for FS NONE only");
  // Zero means that no size was chosen and becomes one sector, which also keeps the division below
  // valid. The division rounds down: 1003 sectors in blocks of 8 give 125 blocks, and the last 3
  // sectors belong to none.
  block_size_ = std::max<uint32_t>(parameters.BlockSize, 1);
  blocks_ = fs_sectors_ / block_size_;
}

bool FSProcessor::IsAligned(ConstByteSpan buffer) const {
  return reinterpret_cast<uintptr_t>(buffer.data()) % sector_size_ == 0 &&
         buffer.size() % sector_size_ == 0;
}

void FSProcessor::CheckCancel() const {
  if (cancel_enabled_ && cancel_flag_ && *cancel_flag_) Throw(ErrorCode::kCanceled);
}

// Takes a bare pointer and a count because TouchSectors passes null for the buffer, and a span
// could not carry a length then.
void FSProcessor::Read(uint32_t first, uint8_t* buffer, uint64_t count) const {
  if (!RangeFits(first, count, fs_sectors_)) ThrowInternal("attempt to read outside partition");
  // Widened before adding: a partition at sector 4000000000 read at 500000000 lies at 4500000000,
  // beyond 32 bits.
  const uint64_t sector = uint64_t{start_sector_} + first;
  if (const ErrorRef error = device_->IoOp(Fdisk::IoCode::kRead, sector, buffer, count)) {
    ThrowCausedBy(ErrorCode::kRead, error);
  }
  CheckCancel();
}

void FSProcessor::ReadSectors(uint32_t first, ByteSpan buffer) const {
  if (!IsAligned(buffer)) ThrowInternal("unaligned read");
  Read(first, buffer.data(), buffer.size() / sector_size_);
}

AlignedBuffer FSProcessor::LoadSectors(uint32_t first, uint32_t count) const {
  // Widened first as well: 8388608 sectors of 512 bytes are 4 GiB, which a 32-bit product would
  // turn into 0.
  AlignedBuffer buffer(size_t{count} * sector_size_);
  ReadSectors(first, buffer);
  return buffer;
}

void FSProcessor::TouchSectors(uint32_t first, uint32_t count) const {
  Read(first, nullptr, count);
}

void FSProcessor::WriteSectors(uint32_t first, ConstByteSpan buffer) {
  // Narrower than the test in WritePartitionSectors: with a file system of 1000 sectors in a
  // partition of 1024, sector 1010 is refused here and accepted there. A length that is no whole
  // number of sectors is rounded down here and caught by the alignment test there.
  if (!RangeFits(first, buffer.size() / sector_size_, fs_sectors_)) {
    ThrowInternal("attempt to write outside partition");
  }
  WritePartitionSectors(first, buffer);
}

void FSProcessor::WritePartitionSectors(uint32_t first, ConstByteSpan buffer) {
  const uint64_t count = buffer.size() / sector_size_;
  // Either size may be the larger one, since a boot record can count more sectors than the
  // partition holds.
  if (!RangeFits(first, count, std::max(fs_sectors_, partition_sectors_))) {
    ThrowInternal("attempt to write outside partition");
  }
  if (!IsAligned(buffer)) ThrowInternal("unaligned write");
  // Counted first: a write that fails may still have changed some of its sectors.
  sectors_written_ += count;
  const uint64_t device_first = uint64_t{start_sector_} + first;
  // Both ranges exclude their end. With 100 to 200 watched, one sector written at 99 does not
  // count, two do. Noted before the write for the same reason as the count above.
  if (watched_ && device_first < watched_->second && watched_->first < device_first + count) {
    wrote_watched_ = true;
  }
  if (const ErrorRef error = device_->Write(device_first, buffer)) {
    ThrowCausedBy(ErrorCode::kWrite, error);
  }
  CheckCancel();
}

void FSProcessor::ReadBlockList(std::span<const uint32_t> blocks, ByteSpan buffer) const {
  // Blocks 5, 6, 7, 20 make two transfers: three blocks from index 0 of the buffer, then one from
  // index 3.
  ForEachRun(blocks, [&](size_t index, size_t count) {
    const uint64_t first = uint64_t{blocks[index]} * block_size_;
    // Must be tested while still 64 bits wide, because ReadSectors takes a 32-bit number: block
    // 536870912 of 8 sectors starts at 4294967296, which would be cut to sector 0 and read the
    // wrong data.
    if (first > fs_sectors_) ThrowInternal("attempt to read outside partition");
    ReadSectors(first, buffer.subspan(index * block_bytes(), count * block_bytes()));
  });
}

void FSProcessor::ReadSectorsInOrder(std::span<const Fdisk::SectorRun> runs,
                                     const Fdisk::SectorPieces& take) const {
  std::vector<Fdisk::SectorRun> on_device;
  on_device.reserve(runs.size());
  uint64_t end = 0;
  for (const Fdisk::SectorRun& run : runs) {
    if (run.count == 0) continue;
    // All runs are tested before the device is asked for anything. A run may start exactly where
    // the last one ended, but not earlier; empty runs are dropped untested.
    if (!RangeFits(run.first, run.count, fs_sectors_) || run.first < end) {
      ThrowInternal("attempt to read outside partition");
    }
    end = run.first + run.count;
    on_device.push_back({start_sector_ + run.first, run.count});
  }
  const auto pieces = [&](uint64_t sector, ConstByteSpan bytes) {
    // Turns the device's number back into one of the partition: with a start of 63, device sector
    // 163 is handed on as 100. The cancel flag is tested once the piece has been delivered.
    take(sector - start_sector_, bytes);
    CheckCancel();
  };
  if (const ErrorRef error = device_->ReadRuns(on_device, pieces)) {
    ThrowCausedBy(ErrorCode::kRead, error);
  }
}

void FSProcessor::ReadBlocksInOrder(std::span<const uint32_t> blocks,
                                    const BlockPieces& take) const {
  // Each run, and where it starts in the list.
  std::vector<Fdisk::SectorRun> runs;
  std::vector<size_t> starts;
  ForEachRun(blocks, [&](size_t index, size_t count) {
    runs.push_back({uint64_t{blocks[index]} * block_size_, uint64_t{count} * block_size_});
    starts.push_back(index);
  });
  // A device may hand over pieces that cut a block: such a block is put together here.
  const size_t block = block_bytes();
  AlignedBuffer whole(block, AlignedBuffer::Unzeroed{});
  // These two live across the calls for single pieces. A run is a whole number of blocks, so a
  // block begun in one run is completed before the next run starts.
  size_t gathered = 0;
  size_t run = 0;
  ReadSectorsInOrder(runs, [&](uint64_t sector, ConstByteSpan bytes) {
    while (run < runs.size() && sector >= runs[run].first + runs[run].count) ++run;
    if (run == runs.size() || sector < runs[run].first) ThrowInternal("a piece outside the runs");
    size_t offset = (sector - runs[run].first) * sector_size_;
    const auto index = [&] { return starts[run] + offset / block; };
    while (!bytes.empty()) {
      // Taken for the rest of a block already begun, and for a tail too short to be one. With
      // blocks of 4096 bytes, a piece of 3072 is kept, and the first 1024 bytes of the next piece
      // complete it.
      if (gathered != 0 || offset % block != 0 || bytes.size() < block) {
        const size_t part = std::min(block - gathered, bytes.size());
        std::copy_n(bytes.begin(), part, whole.span().begin() + static_cast<ptrdiff_t>(gathered));
        gathered += part;
        offset += part;
        bytes = bytes.subspan(part);
        if (gathered == block) {
          gathered = 0;
          // The offset has already moved past the completed block, so the quotient names the one
          // after it.
          take(index() - 1, whole.span());
        }
        continue;
      }
      // Whole blocks go on without a copy: of 10000 bytes, 8192 are passed directly and 1808 go
      // round again to be gathered.
      const size_t part = bytes.size() / block * block;
      take(index(), bytes.first(part));
      offset += part;
      bytes = bytes.subspan(part);
    }
  });
}

void FSProcessor::ExpectBlocks(std::span<const uint32_t> blocks) const {
  std::vector<uint64_t> sectors;
  sectors.reserve(blocks.size());
  for (const uint32_t block : blocks) {
    // This only announces reads, so a block that starts past the end is left out instead of
    // throwing; reading it would be what fails.
    if (uint64_t{block} * block_size_ < fs_sectors_) {
      sectors.push_back(start_sector_ + uint64_t{block} * block_size_);
    }
  }
  device_->ExpectReads(sectors, block_size_);
}

void FSProcessor::WriteBlockList(std::span<const uint32_t> blocks, ConstByteSpan buffer) {
  ForEachRun(blocks, [&](size_t index, size_t count) {
    const uint64_t first = uint64_t{blocks[index]} * block_size_;
    if (first > fs_sectors_) ThrowInternal("attempt to write outside partition");
    WriteSectors(first, buffer.subspan(index * block_bytes(), count * block_bytes()));
  });
  ReportProgress();
}

void FSProcessor::SetSectorsToCopy(uint32_t sectors) {
  // Reported at once, so that the callback learns the new total before the next write.
  sectors_to_copy_ = sectors;
  ReportProgress();
}

void FSProcessor::ReportProgress() const {
  if (progress_) progress_(sectors_written_, sectors_to_copy_);
}

void FSProcessor::CheckCopiedCount() const {
  // The count includes every write made through this processor, so the announced total has to
  // include control structures as well as copied data.
  if (sectors_written_ != sectors_to_copy_) {
    ThrowInternal("number of copied sectors differs from counted");
  }
}

void FSProcessor::WatchWritesInto(const FSProcessor& other) {
  // Covers the whole partition of the other, not just its file system, and is fixed now: a later
  // placement of the other does not move it.
  watched_.emplace(other.start_sector_, uint64_t{other.start_sector_} + other.partition_sectors_);
}

bool FSProcessor::IsOnSameDevice(const FSProcessor& other) const {
  // Two dry runs both have a null device, and that does not make them neighbours.
  return device_ && device_ == other.device_;
}

bool FSProcessor::Overlaps(const FSProcessor& other) const {
  // Compares file systems, not partitions, with the ends excluded: one at 100 with 100 sectors
  // does not overlap one that starts at 200.
  return IsOnSameDevice(other) &&
         start_sector_ < uint64_t{other.start_sector_} + other.fs_sectors_ &&
         other.start_sector_ < uint64_t{start_sector_} + fs_sectors_;
}

uint32_t FSProcessor::GetGeometry() const {
  const ChsAddress& largest = device_->geometry();
  // The device gives its largest address. Heads count from 0 and need the one added, sectors count
  // from 1 and do not: head 254 and sector 63 give 0x00FF003F.
  return (largest.head + 1u) << 16 | largest.sector;
}

void FSProcessor::CopyFileCounters(const FSProcessor& source) {
  files_ = source.files_;
  directories_ = source.directories_;
  file_bytes_ = source.file_bytes_;
}

void FSProcessor::AddFileCounters(const FSProcessor& other) {
  // Sums on top of what is there, and a new processor already counts one directory;
  // CopyFileCounters replaces that one instead.
  files_ += other.files_;
  directories_ += other.directories_;
  file_bytes_ += other.file_bytes_;
}

void FSProcessor::PrepareSnapshot(bool check_ready, uint32_t first_sector, uint32_t block_size,
                                  uint32_t blocks, const Bitmap* used_blocks) const {
  auto* snapshot = dynamic_cast<snapshot_volume*>(device_);
  // The cast also yields null for a dry run, so that too ends as a failed snapshot. The order
  // matters: Begin is called only on a snapshot that exists and has passed the readiness test,
  // where one was asked for.
  if (!snapshot || (check_ready && !snapshot->IsReady()) ||
      !snapshot->Begin(first_sector, block_size, blocks, used_blocks)) {
    Throw(ErrorCode::kSnapshotFailed);
  }
}

std::optional<uint32_t> FSProcessor::GetSnapshotValue() const {
  auto* snapshot = dynamic_cast<snapshot_volume*>(device_);
  snapshot_volume::Pending pending;
  if (snapshot && !snapshot->GetPending(pending)) Throw(ErrorCode::kSnapshotFailed);
  if (!pending.volume) return std::nullopt;
  // A sector pending for another volume would mean nothing in this one's numbering, so it is an
  // error and not a value.
  if (pending.volume != device_) Throw(ErrorCode::kSnapshotFailed);
  return pending.sector;
}

std::span<const uint64_t> FSProcessor::GetSnapshotList() const {
  auto* snapshot = dynamic_cast<snapshot_volume*>(device_);
  return snapshot ? snapshot->GetOpenFilePositions() : std::span<const uint64_t>();
}

}  // namespace resizer
