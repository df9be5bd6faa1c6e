/*
 * Saves disks and volumes to the output as they are read, collects their descriptions in list_,
 * and writes that list behind the data on Close. The first item added begins a point, and the
 * items after it belong to it until the next point. KeepDamageOfVolume and NoteTakenFromBase rely
 * on that order when they search backwards from the end of the list. Sectors taken from earlier
 * points gather in from_bases_ during the backup, and Close subtracts them from the zeros that it
 * records. Errors thrown on the way come back to the caller as an ErrorRef.
 */
#include "imaging/image/builder_imp.h"

#include "imaging/image/disk_stream.h"
#include "imaging/image/snapshot_emulation.h"
#include "imaging/image/volume_backup.h"
#include "imaging/volume/errors.h"
#include "platform/clock.h"
#include "runtime/utilities/random_bytes.h"

namespace resizer {
namespace {

// Shared by the builders of the process. It is read when a point begins, so a later change leaves
// that point as it is.
constinit std::atomic<bool> record_time_zone = false;

// Sorted, with those that overlap or touch joined, and without the empty ones.
std::vector<SectorRange> MergeRanges(std::span<const SectorRange> ranges) {
  std::vector<SectorRange> sorted(ranges.begin(), ranges.end());
  std::ranges::sort(sorted, {}, &SectorRange::start);
  // Widened before the addition, since start plus count can exceed 32 bits.
  const auto end_of = [](const SectorRange& range) { return uint64_t{range.start} + range.count; };

  std::vector<SectorRange> merged;
  for (const SectorRange& range : sorted) {
    if (range.count == 0) continue;
    if (end_of(range) > UINT32_MAX) ThrowInternal("too many sectors");
    // Ranges that touch are joined: {0, 63} and {63, 10} become {0, 73}. The maximum below matters
    // where a range lies inside the one before it: {0, 100} and {10, 5} stay {0, 100}.
    if (merged.empty() || range.start > end_of(merged.back())) {
      merged.push_back(range);
    } else {
      merged.back().count = std::max(end_of(merged.back()), end_of(range)) - merged.back().start;
    }
  }
  return merged;
}

}  // namespace

// One hour east of UTC gives -3600.
int32_t TimeZoneBias() { return -platform::ZoneAt(platform::UnixTime()).seconds_east; }

BackupImageBuilderImp::BackupImageBuilderImp(std::unique_ptr<o_file> file, uint64_t position)
    : file_(std::move(file)), output_(*file_, position) {}

bool BackupImageBuilderImp::SetPassword(ConstByteSpan password) {
  // An empty password therefore removes the one set before. For another, the salt must be filled
  // before md5_crypt works on the verifier.
  list_.verifier.reset();
  if (!password.empty()) {
    RandomBytes(list_.verifier.emplace().salt);
    md5_crypt(*list_.verifier, password);
  }
  return true;
}

ErrorRef BackupImageBuilderImp::SetComment(std::string_view text) {
  return CatchErrors([&] { list_.comment = NormalizeComment(text); });
}

ErrorRef BackupImageBuilderImp::Close() {
  return CatchErrors([&] {
    output_.ThrowIfFailed();
    // Adds to list_, so it must run before the list is written.
    KeepZerosOfPoint();
    WriteImageList(output_, list_);
    output_.Flush();
  });
}

// A sector that the new point refers to in a base holds what the base holds there: zeros too,
// where the base lacked it. Those that hold data after all are told apart where they are named.
void BackupImageBuilderImp::KeepZerosOfPoint() {
  std::vector<ZeroedSectors> zeros = ZerosOfBases();
  if (zeroed_source_) std::ranges::move(zeroed_source_(), std::back_inserter(zeros));
  // What the point took from a base is no zeros of its own.
  zeros = WithoutSectors(JoinZeroedSectors(std::move(zeros)), from_bases_);
  // Searched from the back, so that the zeros go to the newest point of the list, not to an
  // earlier one.
  const auto point = std::ranges::find_if(list_.items.rbegin(), list_.items.rend(), [](auto& item) {
    return std::holds_alternative<PointItem>(item);
  });
  if (zeros.empty() || point == list_.items.rend()) return;
  const PointId& identity = std::get<PointItem>(*point).identity;
  // A record already kept under this identity gives way, so that the point does not end up with
  // two.
  std::erase_if(list_.zeroed, [&](const PointZeros& kept) { return kept.point == identity; });
  list_.zeroed.push_back({identity, JoinZeroedSectors(std::move(zeros))});
}

void BackupImageBuilderImp::BeginPoint() {
  output_.ThrowIfFailed();
  if (point_begun_) return;
  PointItem point = {.time = static_cast<uint32_t>(platform::UnixTime()),
                     .kind = parameters_.point_kind};
  // With the flag, the time stays in UTC and the zone is stored in minutes: one hour east gives
  // -60. Without it, the time itself is shifted to local time, here by adding 3600 seconds, and
  // the zone is left unset.
  if (RecordTimeZoneFlag()) {
    point.zone = TimeZoneBias() / 60;
  } else {
    point.time -= TimeZoneBias();
  }
  // The records of zeros and damage in list_ find their point by this identity, not by its place
  // in the list.
  RandomBytes(point.identity);
  list_.items.push_back(std::move(point));
  point_begun_ = true;
}

PreviousBackup BackupImageBuilderImp::CreatePreviousBackup(const PartitionParameters& partition,
                                                           const FsDescription& description) {
  return DummyPreviousBackup(partition, description, parameters_);
}

ErrorRef BackupImageBuilderImp::BackupHardDisk(const DiskDescription& description,
                                               Fdisk::SimpleDisk& disk,
                                               std::span<const SectorRange> ranges,
                                               const CancelFlag* cancel,
                                               const ProgressCallback& progress) {
  return CatchErrors([&] {
    // Readers would refuse the whole item table, with every earlier point in it.
    if (description.geometry.sector == 0 || description.last_sector == UINT32_MAX) {
      ThrowInternal("invalid disk geometry in BackupHardDisk");
    }
    // Comes after the check, so that a refused geometry begins no point. If saving fails later,
    // the point stays in the list and the next item joins it.
    BeginPoint();
    list_.items.push_back(SaveSectors(description, disk, ranges, cancel, progress));
  });
}

DiskItem BackupImageBuilderImp::SaveSectors(DiskDescription description, Fdisk::SimpleDisk& disk,
                                            std::span<const SectorRange> ranges,
                                            const CancelFlag* cancel,
                                            const ProgressCallback& callback) {
  description.saved_sectors = 0;
  // Without ranges the item is the description alone, and the sector sizes are not compared.
  if (ranges.empty()) return {std::move(description)};
  const uint32_t sector_size = disk.sector_size();
  if (description.sector_size != sector_size) {
    ThrowInternal("sector size does not match in BackupHardDisk");
  }

  const std::vector<SectorRange> merged = MergeRanges(ranges);
  // The joined ranges do not overlap and end within 32 bits, so their sum fits in 32 bits as well.
  // Summing the caller's ranges could count a sector twice.
  for (const SectorRange& range : merged) description.saved_sectors += range.count;
  const ChunkFormat format = {.sector_size = sector_size,
                              .blocks_per_chunk = SectorsPerChunk(parameters_, sector_size),
                              .level = parameters_.compression_level};
  // The extra one makes room for a last chunk that is not full: 1000 sectors at 128 per chunk give
  // 7 + 1 = 8.
  const uint32_t chunks = description.saved_sectors / format.blocks_per_chunk + 1;
  DiskOutputStream stream(output_, format, std::min(chunks, kMaxChunkSlots));
  Progress progress(callback, description.saved_sectors);

  constexpr uint32_t kSectorsPerRead = 63;  // One track.
  AlignedBuffer buffer(kSectorsPerRead * sector_size);
  for (SectorRange rest : merged) {
    while (rest.count != 0) {
      // A range of 100 sectors is read as 63 and then 37.
      const uint32_t count = std::min(rest.count, kSectorsPerRead);
      const ByteSpan piece = buffer.span().first(count * sector_size);
      if (const ErrorRef error = disk.Read(rest.start, piece)) {
        ThrowCausedBy(ErrorCode::kRead, error);
      }
      stream.AddSectors(rest.start, piece);
      rest = {rest.start + count, rest.count - count};
      progress.Add(count);
      // Checked after each piece, so a cancel waits for one read at most. The exception leaves
      // before Finish, and no item enters the list.
      ThrowIfCanceled(cancel);
    }
  }
  return {std::move(description), stream.Finish()};
}

ErrorRef BackupImageBuilderImp::AddHideMode(HideMode mode) {
  return CatchErrors([&] {
    BeginPoint();
    list_.items.push_back(HideModeItem{mode});
  });
}

ErrorRef BackupImageBuilderImp::BackupPartition(const PartitionParameters& partition,
                                                const FsDescription& description,
                                                const ProgressCallback& progress) {
  if (partition.device == nullptr) return MakeError(ErrorCode::kSnapshotFailed);
  // Must outlive the call below, which reads the volume through it.
  SnapshotEmulation snapshot(partition);
  return BackupVolume(&snapshot, partition, description, progress);
}

ErrorRef BackupImageBuilderImp::BackupVolume(snapshot_volume* snapshot,
                                             const PartitionParameters& partition,
                                             const FsDescription& description,
                                             const ProgressCallback& progress) {
  return CatchErrors([&] {
    if (snapshot == nullptr) Throw(ErrorCode::kSnapshotFailed);
    if (partition.candidate_types != 0) ThrowInternal("file system not detected before backup");
    BeginPoint();
    VolumeBackup backup(*snapshot, partition, description, parameters_, !HasFileInfo());
    PreviousBackup previous = CreatePreviousBackup(backup.partition(), backup.description());
    list_.items.push_back(backup.Run(output_, std::move(previous), progress));
    NoteTakenFromBase(partition, backup.taken_from_base());
    // Expects the item just saved at the back of the list, so nothing may be added in between.
    KeepDamageOfVolume();
  });
}

// The volume just saved, where its file system was read with damage: the point keeps what its
// reading named, for later runs to name again. Of one saved sector by sector for that damage, its
// own record keeps only the code, and the point the words with the place where the reading met it.
void BackupImageBuilderImp::KeepDamageOfVolume() {
  const auto& item = std::get<PartitionItem>(list_.items.back());
  const PartitionParameters& read = item.partition;
  const bool raw = item.description.sector_by_sector;
  const bool boot_copy = IsFat(read.type) && (read.state_flags & fs_state::kBootSectorFromCopy);
  // A volume saved sector by sector is recorded if its read error is damage of the volume. Another
  // is recorded if its reading left words or its FAT boot sector came from the copy, even when
  // there are no words.
  if (raw ? !IsVolumeDamage(read.read_error) : read.kept_damage.empty() && !boot_copy) return;
  uint32_t partition = 0;
  // Starts before the volume itself and counts the volumes between it and its point, so numbers
  // begin at 0. In a point holding a disk and two volumes, the second volume gets 1, as disks are
  // not counted.
  auto point = list_.items.rbegin() + 1;
  for (; point != list_.items.rend() && !std::holds_alternative<PointItem>(*point); ++point) {
    if (std::holds_alternative<PartitionItem>(*point)) ++partition;
  }
  if (point == list_.items.rend()) ThrowInternal("partition without a point");
  const PointId& identity = std::get<PointItem>(*point).identity;
  std::vector<PointDamage>& points = raw ? list_.read_errors : list_.kept_damage;
  auto kept = std::ranges::find(points, identity, &PointDamage::point);
  // One record serves all damaged volumes of a point. It is created for the first, and later ones
  // are added to it.
  if (kept == points.end()) kept = points.insert(kept, PointDamage{.point = identity});
  if (raw) {
    kept->volumes.push_back(
        {.partition = partition, .whole = KeptDamageWords(read.read_error.GetText().View())});
    return;
  }
  kept->volumes.push_back({.partition = partition,
                           .fat_boot_sector_copy = boot_copy,
                           .whole = KeptDamageWords(read.kept_damage),
                           .in_entries = KeptDamageWords(read.damage_of_entries)});
}

// By the disk that the partition follows in the list, as the zeros are kept.
void BackupImageBuilderImp::NoteTakenFromBase(const PartitionParameters& partition,
                                              const std::vector<uint64_t>& taken) {
  if (taken.empty()) return;
  // Stays 0 for a volume that has no disk item before it in its point.
  uint32_t disk = 0;
  for (auto item = list_.items.rbegin(); item != list_.items.rend(); ++item) {
    if (std::holds_alternative<PointItem>(*item)) break;
    if (const auto* held = std::get_if<DiskItem>(&*item)) {
      disk = held->description.number;
      break;
    }
  }
  for (const uint64_t sector : taken) {
    // The taken sectors count from the start of the partition, the zeros from the start of the
    // disk. Sector 5 of a partition that starts at 2048 is recorded as 2053.
    const ZeroedSectors taken_sector = {disk, partition.start_sector + sector, 1};
    from_bases_.push_back(taken_sector);
    if (base_data_note_) base_data_note_(taken_sector);
  }
}

}  // namespace resizer

ErrorRef CreateBuilder(std::unique_ptr<o_file> output,
                       std::unique_ptr<BackupImageBuilder>& builder) {
  using namespace resizer;
  // Done first, so that the caller holds no builder after a failure.
  builder.reset();
  return CatchErrors([&] {
    if (!output) Throw(ErrorCode::kWrite);
    if (output->failed()) ThrowCausedBy(ErrorCode::kWrite, output->last_error());
    builder = std::make_unique<BackupImageBuilderImp>(std::move(output), 0);
  });
}

void SetRecordTimeZoneFlag(bool record) { resizer::record_time_zone = record; }

bool RecordTimeZoneFlag() { return resizer::record_time_zone; }
