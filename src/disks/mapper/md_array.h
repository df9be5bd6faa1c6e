// An md array assembled by the device mapper from the members that the md driver found. Each
// member keeps its data from a data offset on (a superblock may lie before it):
//
//   RAID-0   one plex; chunks dealt to the members in role order
//   RAID-1   one plex per role, each a whole copy
//   RAID-4   one plex; parity on the last role
//   RAID-5   one plex; parity rotating as the md layout says
//
// Every role from 0 to raid disks - 1 gets its place, absent when no member has that role, so
// that the others keep theirs. Spares and members without a role take no part.
#pragma once

#include <memory>
#include <vector>

#include "disks/mapper/device_mapper.h"
#include "disks/model/model_errors.h"

namespace Fdisk {

struct MdMemberRecord {
  int32_t role = -1;        // -1: none.
  uint32_t member_key = 0;  // The member's portion id, its key in the member-disk map.
  uint64_t start = 0;       // The member's partition on its disk.
  uint64_t size = 0;
  ObjectId disk{};
  // Where the member's data begin within the partition, and their sectors.
  uint64_t data_offset = 0;
  uint64_t data_size = 0;

  bool operator==(const MdMemberRecord&) const = default;
};

// The md numbers of the RAID-5 layouts: left-asymmetric 0, right-asymmetric 1, left-symmetric 2,
// right-symmetric 3.
struct MdArrayShape {
  uint32_t raid_disks = 0;
  uint32_t level = 0;       // 0, 1, 4, 5; another level gives a plex without I/O.
  uint32_t chunk_size = 0;  // Sectors.
  uint32_t layout = 0;      // md's number; only RAID-5 reads it.
};

// The properties of the array's plexes: its kind, chunk size and layout.
NamedVars::VarContainer MdPlexProperties(const MdArrayShape& shape);

// Sorts `members` by role and builds the array's plexes over `disks`. Throws Fdisk::Error
// kNoMdMember for a member that takes part but is not in `disks`, and DM::Error kUnknownLayout
// for a RAID-5 layout outside 0..3.
std::unique_ptr<DM::DeviceMapper> AssembleMdArray(const MdArrayShape& shape,
                                                  std::vector<MdMemberRecord>& members,
                                                  const DM::MemberDisks& disks);

}  // namespace Fdisk
