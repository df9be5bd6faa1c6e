// The machine that the disk views are shown and tested on:
//
//   drive 0  300 MiB: FAT32 (active) and NTFS primary, free space, an extended partition with ext3,
//            free space and swap logical
//   drive 1  64 MiB: a Keepvault (type 0xBC, FAT16) and a FAT16 volume that claims more sectors
//            than its partition has, so that the engine reports an error for it
//   drive 2  32 MiB: GPT, which the engine does not support
//   drive 3  16 MiB: blank
//
// The first two hold files; every volume has a label.
#pragma once

#include "support/machine/test_machine.h"

namespace support {

struct DiskViewPartitions {
  static constexpr uint32_t kFat32 = 1, kNtfs = 2, kExt3 = 5, kSwap = 6;  // on drive 0
  static constexpr uint32_t kKeepvault = 1, kDamaged = 2;                 // on drive 1
};

// Adds the four drives to `machine`, read-write unless told otherwise.
void AddDiskViewDisks(TestMachine& machine,
                      TestMachine::Access access = TestMachine::Access::kReadWrite);

// The same drives as image files in `folder`, for the programs that take paths: disk-1.img ...
std::vector<Path> MakeDiskViewImages(const Path& folder);

}  // namespace support
