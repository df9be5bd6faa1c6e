// A GPT disk that is copied sector for sector onto a larger disk keeps its alternate header and
// array where the old disk ended, among what is now free space: tools that trust the alternate read
// garbage there, and the disk's new end is not usable. This moves them to the new end.
#include <algorithm>

#include "disks/gpt/gpt_partitions.h"
#include "disks/mbr/mbr_table.h"
#include "runtime/base/aligned_buffer.h"
#include "runtime/base/byte_reader.h"

namespace Fdisk::Gpt {

namespace {

constexpr uint64_t kWholeDisk = 0xFFFFFFFF;
constexpr uint64_t kPrimaryLba = 1;
constexpr uint64_t kPrimaryArrayLba = 2;
// What an MBR entry can count.
constexpr uint64_t kLargestEntry = 0xFFFFFFFF;

// The protective entry of an MBR, where it starts behind the MBR and covers a disk of `sectors`
// (or as much of it as an entry can count).
Mbr::Entry* CoveringEntry(Mbr::TableTail& tail, uint64_t sectors) {
  const uint64_t covered = std::min(sectors - 1, kLargestEntry);
  for (Mbr::Entry& entry : tail.entries) {
    if (entry.type == Mbr::kProtective && entry.start == kPrimaryLba && entry.count == covered) {
      return &entry;
    }
  }
  return nullptr;
}

bool HasProtectiveEntry(const Mbr::TableTail& tail) {
  return tail.signature == Mbr::TableTail::kSignature &&
         std::ranges::any_of(
             tail.entries, [](const Mbr::Entry& entry) { return entry.type == Mbr::kProtective; });
}

GptHeader AlternateOf(const GptHeader& primary, uint32_t array_sectors) {
  GptHeader alternate = primary;
  alternate.MyLBA = primary.AlternateLBA;
  alternate.AlternateLBA = primary.MyLBA;
  alternate.PartitionEntryLBA = alternate.MyLBA - array_sectors;
  UpdateHeaderCrc(alternate);
  return alternate;
}

ErrorRef WriteHeader(SimpleDisk& disk, const GptHeader& header) {
  AlignedBuffer sector(disk.sector_size());
  StoreRecord(sector.span(), 0, header);
  return disk.Write(header.MyLBA, sector.span());
}

ErrorRef WriteArray(SimpleDisk& disk, uint64_t lba, ConstByteSpan array) {
  AlignedBuffer aligned(array.size());
  std::ranges::copy(array, aligned.begin());
  return disk.Write(lba, aligned.span());
}

}  // namespace

ErrorRef GptPartitions::FitCopiedTable(SimpleDisk& disk, uint64_t copied_sectors) {
  if (copied_sectors < 3 || copied_sectors > disk.sector_count()) return NoError;
  AlignedBuffer mbr(disk.sector_size());
  if (ErrorRef error = disk.Read(0, mbr.span())) return error;
  Mbr::TableTail tail = LoadRecord<Mbr::TableTail>(mbr.span(), Mbr::kTailOffset);
  if (disk.sector_size() != Mbr::kSectorSize || !HasProtectiveEntry(tail)) return NoError;

  // The table as it was on the disk that was copied.
  ContiguousDisk copied(disk, 0, copied_sectors);
  const GptPartitions old(copied, kPrimaryLba, kWholeDisk);
  GptHeader primary{};
  GptHeader alternate{};
  Bytes array;
  const bool primary_sound = old.ReadHeader(kPrimaryLba, primary) && old.ReadArray(primary, array);
  const uint64_t old_alternate_lba =
      primary_sound ? primary.AlternateLBA.value() : copied.last_sector();
  Bytes alternate_array;
  const bool alternate_sound = old.ReadHeader(old_alternate_lba, alternate) &&
                               old.ReadArray(alternate, alternate_array) &&
                               (!primary_sound || alternate_array == array);
  if (!primary_sound && !alternate_sound) return NoError;

  const uint64_t last = disk.last_sector();
  if (!primary_sound) {
    array = std::move(alternate_array);
    primary = alternate;
    primary.MyLBA = kPrimaryLba;
    primary.PartitionEntryLBA = kPrimaryArrayLba;
  }
  const uint32_t array_sectors = static_cast<uint32_t>(array.size() / disk.sector_size());
  const bool moves = last != old_alternate_lba;
  if (!moves && primary_sound && alternate_sound) return NoError;

  primary.HeaderSize = GptHeader::kSize;
  primary.AlternateLBA = last;
  if (moves) {
    primary.LastUsableLBA = std::max<uint64_t>(primary.LastUsableLBA, last - array_sectors - 1);
  }
  UpdateHeaderCrc(primary);
  const GptHeader alternate_now = AlternateOf(primary, array_sectors);

  // The new alternate reaches the medium before the primary names it, and the old one goes last:
  // a stop on the way leaves a sound copy that the primary, old or new, points at.
  if (ErrorRef error = WriteArray(disk, alternate_now.PartitionEntryLBA, array)) return error;
  if (ErrorRef error = WriteHeader(disk, alternate_now)) return error;
  if (ErrorRef error = disk.Flush()) return error;
  if (!primary_sound) {
    // Built where the standard keeps it, which must lie before the partitions.
    if (kPrimaryArrayLba + array_sectors > primary.FirstUsableLBA) {
      Log("Gpt primary cannot be rebuilt before the first usable sector");
    } else if (ErrorRef error = WriteArray(disk, primary.PartitionEntryLBA, array)) {
      return error;
    } else if (ErrorRef error = WriteHeader(disk, primary)) {
      return error;
    }
  } else if (moves) {
    if (ErrorRef error = WriteHeader(disk, primary)) return error;
  }
  if (!moves) return disk.Flush();

  // Inside what is now free space, where a reader that looks for a header must not find one,
  // sound or damaged. The primary keeps it out of the partitions, or it is the sound alternate.
  if (old_alternate_lba < alternate_now.PartitionEntryLBA) {
    if (ErrorRef error = disk.Write(old_alternate_lba, AlignedBuffer(disk.sector_size()).span())) {
      return error;
    }
  }
  if (Mbr::Entry* entry = CoveringEntry(tail, copied_sectors)) {
    entry->count = static_cast<uint32_t>(std::min(last, kLargestEntry));
    Mbr::EncodeChs(entry->last_chs, std::min(last, kLargestEntry), disk.geometry());
    StoreRecord(mbr.span(), Mbr::kTailOffset, tail);
    if (ErrorRef error = disk.Write(0, mbr.span())) return error;
  }
  return disk.Flush();
}

}  // namespace Fdisk::Gpt
