// Partitioned disk images, made and read by sfdisk.
#pragma once

#include <functional>
#include <optional>

#include "support/volumes.h"

namespace support {

struct PartitionEntry {
  uint64_t start = 0;  // In sectors, as is the size.
  uint64_t size = 0;
  uint8_t type = 0;
  bool active = false;

  bool operator==(const PartitionEntry&) const = default;
};

std::ostream& operator<<(std::ostream& stream, const PartitionEntry& entry);

struct PartitionContent {
  PartitionEntry entry;
  std::optional<VolumeType> volume = {};  // None for an extended or unformatted partition.
  FileTree tree = {};
  Command options = {};
};

// Makes a sparse disk of `size` bytes with an MBR. A partition that lies inside an earlier extended
// one becomes a logical partition. Give each disk of one machine a signature of its own.
void MakeDisk(const Path& image, uint64_t size, uint32_t signature,
              const std::vector<PartitionContent>& partitions);

// The partitions, extended ones included, in the order of their numbers.
std::vector<PartitionEntry> ReadPartitionTable(const Path& image);
// Whether sfdisk finds no fault in the partition table and has nothing to warn of.
testing::AssertionResult SfdiskIsClean(const Path& image);

// The options of the formatting tool with which a disk's partition is made: FAT and NTFS record
// where their partition starts.
Command OptionsFor(const PartitionContent& partition);

// Copies a partition into an image of its own, for the tools that take no offset; and back.
void ExtractPartition(const Path& disk, const PartitionEntry& entry, const Path& volume);
void ReplacePartition(const Path& disk, const PartitionEntry& entry, const Path& volume);
// Lets `edit` change the partition's volume, copied into an image of its own, and puts it back.
void EditPartition(const Path& disk, const PartitionEntry& entry,
                   const std::function<void(const Path& volume)>& edit);
// Runs debugfs's `commands`, a line each, writing on the ext2/ext3 volume of the partition.
void EditExtPartition(const Path& disk, const PartitionEntry& entry, const std::string& commands);

// Whether the partition passes its checker and holds exactly `expected`.
testing::AssertionResult PartitionHolds(const Path& disk, const PartitionEntry& entry,
                                        VolumeType type, const FileTree& expected);

}  // namespace support
