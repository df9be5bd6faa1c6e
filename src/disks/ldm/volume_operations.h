// The volume operations of a disk group, on its records in memory: create, grow, shrink and delete
// volumes; add, remove and break mirrors; replace a RAID-5 column; reactivate stalled disks and
// stale volumes; take a disk out of the volumes that use it. None writes the database; the
// driver commits after them.
//
// Pieces whose data are not yet those of the volume (a new mirror plex, a replaced column, a grown
// region) are marked stale when made: plex flag 0x2, subdisk flag 0x8. When the request will be
// stored, the operation brings the data into line through a DataSync before it ends, clears the
// marks, and rolls back when that fails. Without one the marks stay, so nothing reads the pieces.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "disks/ldm/ldm_model.h"

namespace Fdisk::Ldm {

// One disk a request names: its disk record's RID, the sectors asked of it, and a word that a
// mirror's growth reads as the number of the plex it grows.
struct LdmSpaceRequest {
  uint64_t DiskRid = 0;
  uint64_t Size = 0;
  uint32_t Word = 0;
};

// The data work of a change, on the volume's disks.
class DataSync {
 public:
  virtual ~DataSync() = default;
  // Copies the source plex of a mirror onto the targets.
  virtual ErrorRef CopyPlexes(LdmDiskGroup& group, const LdmRecord& volume, const LdmRecord& source,
                              const std::vector<LdmRecord*>& targets) = 0;
  // Rewrites the parity of every row of a RAID-5 volume from its data.
  virtual ErrorRef RecalculateParity(LdmDiskGroup& group, const LdmRecord& volume) = 0;
  // Rebuilds a column of a RAID-5 volume from the others.
  virtual ErrorRef RebuildColumn(LdmDiskGroup& group, const LdmRecord& volume, uint32_t column) = 0;
};

// Flag of the operations: reactivate the stalled disks of the request first.
inline constexpr uint32_t kReactivateStalled = 0x4;
// Flag of growth: never lengthen a subdisk in place.
inline constexpr uint32_t kNoGrowInPlace = 0x1;

ErrorRef CheckSpaceAllocationList(const LdmDiskGroup& group, std::span<const LdmSpaceRequest> list);

ErrorRef CreateVolume(LdmDiskGroup& group, LdmVolType type, uint64_t size, uint32_t stripe,
                      std::span<const LdmSpaceRequest> list, uint32_t partition_type,
                      ObjectId* new_id, uint32_t flags, DataSync* sync);
void DeleteVolume(LdmDiskGroup& group, LdmRecord& volume, uint32_t flags = 0);
ErrorRef GrowVolume(LdmDiskGroup& group, LdmRecord& volume, uint64_t new_size,
                    std::span<const LdmSpaceRequest> list, bool modify_type, uint32_t flags,
                    DataSync* sync);
ErrorRef ShrinkVolume(LdmDiskGroup& group, LdmRecord& volume, uint64_t new_size,
                      uint32_t flags = 0);

ErrorRef AddMirror(LdmDiskGroup& group, LdmRecord& volume, std::span<const LdmSpaceRequest> list,
                   DataSync* sync, uint32_t flags = 0);
ErrorRef RemoveMirror(LdmDiskGroup& group, LdmRecord& volume, LdmRecord& plex, uint32_t flags = 0);
ErrorRef BreakMirror(LdmDiskGroup& group, LdmRecord& volume, LdmRecord& plex, ObjectId* new_id,
                     uint32_t flags = 0);
ErrorRef ReplaceRAID5Column(LdmDiskGroup& group, LdmRecord& volume, uint32_t column,
                            uint64_t disk_rid, DataSync* sync, uint32_t flags = 0);

void ReactivateDisk(LdmDiskGroup& group, LdmDisk& disk);
ErrorRef ReactivateVolume(LdmDiskGroup& group, LdmRecord& volume, DataSync* sync);

void RemoveDiskFromVolumes(LdmDiskGroup& group, const LdmDisk& disk);

// The column length of a striped or parity volume: the size rounded up to whole rows of data
// columns × stripe, divided by the data columns.
uint64_t RowColumnSize(uint64_t size, uint64_t data_columns, uint64_t stripe);

}  // namespace Fdisk::Ldm
