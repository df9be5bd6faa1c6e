// The disk that whole roads are tried on: FAT32 and NTFS as primary partitions, ext3 and swap as
// logical ones, all aligned to 1 MiB as today's tools leave them.
#pragma once

#include "support/disk_images.h"

namespace support {

inline constexpr uint64_t kSampleDiskSize = 300 * kMiB;

std::vector<PartitionContent> SamplePartitions(uint64_t seed = 1);

// The partitions that are not extended ones, in the order of their start.
std::vector<PartitionEntry> DataPartitions(const Path& disk);

// Whether the table is sound, and the disk has exactly these volumes in this order, clean and with
// their files, wherever they lie and however large they are.
testing::AssertionResult DiskHolds(const Path& disk, const std::vector<PartitionContent>& expected);

// Adds files to a partition of `disk`, and to `content`, which describes it.
void AddFilesToPartition(const Path& disk, PartitionContent& content, const FileTree& files);

}  // namespace support
