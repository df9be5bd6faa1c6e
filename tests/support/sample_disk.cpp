/*
 * Describes a partitioned sample disk and checks a disk image against such a description. A
 * PartitionContent joins a table entry to the volume and files expected in it; an extended
 * partition has no volume. DiskHolds reads the table afresh and pairs partitions with expected
 * volumes by order, not by position, so a disk whose partitions were moved or resized can still
 * match.
 */
#include "support/sample_disk.h"

#include <algorithm>

namespace support {
namespace {

constexpr uint64_t kSectorsPerMiB = kMiB / 512;

// Converts MiB to sectors of 512 bytes, 2048 to the MiB: AtMiB(101, 80, ...) starts at sector
// 206848 and has 163840 sectors.
PartitionEntry AtMiB(uint64_t start, uint64_t size, uint8_t type, bool active = false) {
  return {start * kSectorsPerMiB, size * kSectorsPerMiB, type, active};
}

bool IsExtended(const PartitionEntry& entry) { return entry.type == 0x05 || entry.type == 0x0F; }

testing::AssertionResult HoldsSwap(const Path& disk, const PartitionEntry& entry) {
  return CommandSucceeds({"blkid", "--probe", "--match-types", "swap", "--offset",
                          std::to_string(entry.start * 512), disk});
}

}  // namespace

std::vector<PartitionContent> SamplePartitions(uint64_t seed) {
  return {{AtMiB(1, 100, 0x0C, true), VolumeType::kFat32, SeededTree(seed, 20)},
          {AtMiB(101, 80, 0x07), VolumeType::kNtfs, FlatTree(SeededTree(seed + 1, 8))},
          {AtMiB(181, 119, 0x05)},
          {AtMiB(182, 100, 0x83), VolumeType::kExt3, SeededTree(seed + 2, 20)},
          {AtMiB(283, 17, 0x82), VolumeType::kSwap}};
}

std::vector<PartitionEntry> DataPartitions(const Path& disk) {
  std::vector<PartitionEntry> entries = ReadPartitionTable(disk);
  std::erase_if(entries, IsExtended);
  std::ranges::sort(entries, {}, &PartitionEntry::start);
  return entries;
}

testing::AssertionResult DiskHolds(const Path& disk,
                                   const std::vector<PartitionContent>& expected) {
  // The verdict is searched for an English phrase, so the locale is fixed.
  const std::string verdict = OutputOf({"env", "LC_ALL=C", "sfdisk", "--verify", disk});
  if (verdict.find("No errors detected") == verdict.npos) {
    return testing::AssertionFailure() << verdict;
  }
  std::vector<PartitionContent> volumes = expected;
  // DataPartitions leaves out extended partitions, so they must go from the expected list as well,
  // or the counts would differ: the sample's 5 entries become 4. The rest must be listed by
  // ascending start.
  std::erase_if(volumes, [](const PartitionContent& content) { return !content.volume; });
  const std::vector<PartitionEntry> entries = DataPartitions(disk);
  if (entries.size() != volumes.size()) {
    return testing::AssertionFailure() << "the table is " << testing::PrintToString(entries);
  }
  for (size_t index = 0; index < entries.size(); ++index) {
    const PartitionContent& volume = volumes[index];
    // Swap has no files to compare, so its signature is enough.
    auto result = volume.volume == VolumeType::kSwap
                      ? HoldsSwap(disk, entries[index])
                      : PartitionHolds(disk, entries[index], *volume.volume, volume.tree);
    if (!result) return result << " in " << entries[index];
  }
  return testing::AssertionSuccess();
}

// Works on a copy of the partition and puts it back. `content` must have a volume and the entry's
// present place on the disk; its tree is updated last, and a file of the same name is replaced
// there.
void AddFilesToPartition(const Path& disk, PartitionContent& content, const FileTree& files) {
  const ScratchDir folder;
  ExtractPartition(disk, content.entry, folder / "volume");
  AddFiles(folder / "volume", *content.volume, files);
  ReplacePartition(disk, content.entry, folder / "volume");
  for (const auto& [name, bytes] : files) content.tree[name] = bytes;
}

}  // namespace support
