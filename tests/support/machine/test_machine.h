// A PC for one test whose disks are image files. Link `test_support_machine`.
//
//   support::TestMachine machine;
//   machine.AddDisk(64 * kMiB, {{{2048, 65536, 0x06}, VolumeType::kFat16, tree}});
//   machine.Open();
//   ...
//   EXPECT_EQ(ReadPartitionTable(machine.Image(0)), ...);
#pragma once

#include <vector>

#include "disks/holders/computer.h"
#include "disks/holders/stddisk.h"
#include "platform/memory/scoped_machine.h"
#include "support/disk_images.h"
#include "support/scratch.h"

namespace support {

class TestMachine {
 public:
  using Access = platform::DiskAccess;
  using Device = platform::memory::MemoryDisk;

  TestMachine();
  // Shuts the disk layer down and removes its hooks.
  ~TestMachine();

  // Each attaches the next drive and returns its device, which can be made to fail.
  // A new image, partitioned by sfdisk; drive n (from 0) gets the signature kFirstSignature + n.
  Device& AddDisk(uint64_t size, const std::vector<PartitionContent>& partitions,
                  Access access = Access::kReadWrite);
  Device& AddBlankDisk(uint64_t size);
  Device& Attach(const Path& image, Access access = Access::kReadWrite);

  // Opens the local computer and mounts its partitions.
  disks::da_computer& Open(disks::ComputerFlags flags = disks::ComputerFlags::kNone);
  // Flushes and closes every computer, as the end of the program does; Open then starts afresh.
  ErrorRef Close();

  // Drives count from 0. Checkers may read an image at any time.
  const Path& Image(size_t drive) const { return images_.at(drive); }
  // Of the open local computer.
  disks::stddisk& Disk(size_t drive) const;
  // By the number that sfdisk gives it; throws when there is none.
  disks::holder& Partition(size_t drive, uint32_t number) const;

  const ScratchDir& scratch() const { return scratch_; }

  static constexpr uint32_t kFirstSignature = 0x5EED0001;

 private:
  Path NextImage() const;

  ScratchDir scratch_;
  platform::memory::ScopedMachine platform_;
  std::vector<Path> images_;
};

}  // namespace support
