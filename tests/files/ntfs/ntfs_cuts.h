// Changes of an NTFS volume whose writes stop at each point in turn.
#pragma once

#include "files/ntfs/ntfs_volume.h"
#include "support/write_cuts.h"

namespace support {

struct Mounted {
  explicit Mounted(Fdisk::SimpleDisk& disk)
      : driver(create_ntfs_driver(disk, 0, disk.sector_count())), root(driver->GetRoot()) {}
  uint64_t Free() { return root->GetSpaceInfo().free; }

  std::shared_ptr<FileSystemDriver> driver;
  std::unique_ptr<rio_dir> root;
};

// A volume whose writes stopped anywhere: it mounts, and what is in use lies on used space.
inline testing::AssertionResult IsSound(const Bytes& image) {
  const ScratchDir scratch;
  WriteFile(scratch / "volume.img", image);
  return NtfsIsSoundAfterCut(scratch / "volume.img");
}

// The images that `change` leaves on `pristine` when its writes stop at each point in turn.
template <class Change, class Judge>
void SweepCuts(const Bytes& pristine, const Change& change, const Judge& judge) {
  uint64_t writes = 0;
  {
    MemoryDisk disk(pristine);
    change(disk);
    writes = disk.writes;
  }
  for (const WriteCut& cut : WriteCuts(writes)) {
    SCOPED_TRACE(cut.Name());
    MemoryDisk disk(pristine);
    disk.fails = [fails = cut.Fails()](Fdisk::IoCode code, uint64_t, uint64_t) {
      return fails(code);
    };
    change(disk);
    disk.fails = nullptr;
    judge(disk);
    if (testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace support
