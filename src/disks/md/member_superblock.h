// The superblock that makes a partition a member of an md array, seen from the partition alone.
//
// Versions 0.90 and 1.0 keep it near the member's end, at a place computed from the member's size:
//
//   0.90  (sectors & ~127) - 128, then the write-intent bitmap, in a reserved 64 KiB
//   1.0   (sectors - 16) & ~7, its bitmap and bad-block log in front of it (negative offsets)
//
// The file system of the array starts at the member's sector 0 and ends before it, so a reader of
// the file system alone sees nothing of it. A member that grows keeps its array only when that
// tail moves to the new end with it. Versions 1.1 and 1.2 keep it at 0 and 4 KiB from the start,
// where no size changes it.
#pragma once

#include <optional>

#include "disks/md/superblock.h"

namespace Fdisk::MD {

enum class SuperVersion { k090, k100, k110, k120 };

struct MemberSuperblock {
  SuperVersion version;
  uint64_t place;  // Its first sector, in the member.

  bool LiesAtEnd() const { return version == SuperVersion::k090 || version == SuperVersion::k100; }
};

// The superblock of the first version that the member holds at that version's place; none where
// it holds none. A read that fails is returned: it leaves unknown whether the partition is one.
ErrorRef FindMemberSuperblock(SimpleDisk& member, std::optional<MemberSuperblock>& found);

// Sectors of a partition from `first` to before `end`.
struct SectorRange {
  uint64_t first = 0;
  uint64_t end = 0;

  bool Meets(uint64_t sector, uint64_t count) const {
    return sector < end && first < sector + count;
  }
};

// Clears each superblock that the partition holds at a version's place outside `kept`, so that no
// array takes a partition that is its member no more for one: a file system written over a former
// member leaves the old superblock where the new one does not reach. Writes nothing where none is
// found. A transfer that fails is returned, and `failed` says which.
ErrorRef ClearMemberSuperblocks(SimpleDisk& partition, SectorRange kept, IoCode& failed);

// Of a member of `old_sectors` from `start` on `device`, whose sectors are already where a member
// of `new_sectors` from `start` lies, no fewer: moves the superblock kept at the end, with what
// lies beside it, to where a member of the new size keeps it, and clears the old one. Nothing for
// a member of the same size, one whose superblock lies at its start, or a partition that is none.
// A new size below the old one is refused with kOutsideDevice before anything is written.
ErrorRef MoveMemberSuperblock(SimpleDisk& device, uint64_t start, uint64_t old_sectors,
                              uint64_t new_sectors);

}  // namespace Fdisk::MD
