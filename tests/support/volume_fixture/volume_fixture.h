// For the tests of file-system processors: a disk to put volumes on and to take them off again.
#pragma once

#include "imaging/resizer/operations.h"
#include "imaging/volume/errors.h"
#include "support/errors.h"
#include "support/test_disk.h"
#include "support/volumes.h"

namespace support {

constexpr uint32_t MiBSectors(double mib) { return mib * kMiB / kDefaultSectorSize; }

// A partition whose file system has yet to be detected.
resizer::PartitionParameters PartitionOn(Fdisk::SimpleDisk& disk, uint32_t start, uint32_t sectors);
resizer::PartitionParameters WholeDisk(Fdisk::SimpleDisk& disk);

resizer::FormatParameters WithLabel(std::string_view label, resizer::FormatParameters rest = {});

// It starts out full of noise, so that a sector that should have been written and was not shows.
class NoisyDisk {
 public:
  explicit NoisyDisk(uint32_t sectors);

  FileDisk& device() { return device_; }
  const Path& path() const { return path_; }

  resizer::PartitionParameters Partition(uint32_t start, uint32_t sectors) {
    return PartitionOn(device_, start, sectors);
  }
  resizer::PartitionParameters Put(const Path& image, uint32_t start);
  // A file with the sectors of the partition, valid until the next call.
  Path Extract(const resizer::PartitionParameters& partition) const;

  // From now on, a write that leaves the partition fails.
  void ConfineWritesTo(const resizer::PartitionParameters& partition);

  // Writes just the sectors of `image` that a backup would hold, and completes them as a restore
  // does.
  resizer::PartitionParameters Restore(const Path& image, uint32_t start,
                                       bool skip_swap_files = false);

 private:
  ScratchDir scratch_;
  Path path_;
  FileDisk device_;
};

// The checker is content, and the volume holds exactly these files.
testing::AssertionResult IsCleanAndHolds(const Path& image, VolumeType type, const FileTree& tree);

// Files "PREFIX0", "PREFIX1", ... that total about `total` bytes, of sizes up to `largest`.
FileTree NumberedFiles(const std::string& prefix, size_t total, size_t largest);

}  // namespace support
