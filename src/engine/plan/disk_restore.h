// Plans the restore of a whole disk, or of its boot record, from an opened archive:
//
//   if (CheckTargetDisk(source, target, archive, ask)) PlanDiskRestore(source, target, archive);
//
// A plan that succeeds is one marked operation; one that fails leaves nothing planned.
#pragma once

#include "engine/plan/archive_location.h"
#include "engine/plan/disk_layout.h"
#include "engine/plan/verdict.h"

namespace plan {

enum class Resize { kNo, kProportional };

// Whether a target takes the source disk, and if not, the first reason why not.
enum class DiskFit {
  kFits,
  kPartialSource,  // The archive holds only chosen partitions of the source disk.
  kReadOnly,
  kTablesUnread,  // The target's partition table could not be read.
  kTooSmall,
  kOtherGeometry,
  kNoRoom,      // With resize, the source's partitions could still not be placed.
  kSectorCopy,  // Among them one that is copied sector by sector, and so cannot shrink.
};

// The source must have been backed up as a disk. As it is, it needs a writable target that is no
// smaller and has the same geometry, unless one volume fills it without a table. With resize, the
// plan is tried and undone.
DiskFit FitOfDisk(uint32_t source_disk, uint32_t target_disk, Resize resize);
inline bool CanRestoreDisk(uint32_t source_disk, uint32_t target_disk, Resize resize) {
  return FitOfDisk(source_disk, target_disk, resize) == DiskFit::kFits;
}

// How the source fits the target as it is or, where allowed, with resize: the reason given for a
// disk that takes it in neither way is the one that stopped the copy as it is, unless only a
// resize could have helped.
DiskFit FitOfTargetDisk(uint32_t source_disk, uint32_t target_disk, Resize allowed);

// The local disks that take the source as it is or, where allowed, with resize.
std::vector<uint32_t> AvailableTargetDisks(uint32_t source_disk, Resize allowed);

// Refuses a target where the restore would destroy its own archive, and asks before a Keepvault is
// overwritten. Plans nothing.
Verdict CheckTargetDisk(uint32_t source_disk, uint32_t target_disk, const ArchiveLocation& archive,
                        const Confirm& confirm);

// As it is where that is possible, also onto a larger disk; otherwise with resize.
LayoutResult PlanDiskRestore(uint32_t source_disk, uint32_t target_disk,
                             const ArchiveLocation& archive);

// The boot code, the signature and the sectors before the target's first partition.
Verdict PlanMbrRestore(uint32_t source_disk, uint32_t target_disk);

}  // namespace plan
