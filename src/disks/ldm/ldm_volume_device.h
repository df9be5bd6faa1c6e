// A volume of dynamic disks as a sector device: its extents become the plexes and sub-disks of a
// device-mapper volume, one plex per plex of the volume, which maps each request onto the disks.
// A mirror is several concatenated plexes, RAID 0+1 several striped ones.
#pragma once

#include <map>
#include <memory>
#include <set>

#include "disks/ldm/stale_marks.h"
#include "disks/ldm/volume_operations.h"
#include "disks/mapper/device_mapper.h"
#include "disks/model/disk.h"
#include "disks/model/locations.h"

namespace Fdisk::Ldm {

// The disks of the volume's extents, by disk id; a missing disk is its missing-disk object's.
using VolumeDisks = std::map<ObjectId, SimpleDisk*>;

class LdmSimpleDisk final : public SimpleDisk, private DM::StaleMarkKeeper {
 public:
  // A parity volume keeps `columns` columns, those without extents absent, so that an emptied
  // column does not move the ones after it. With `marks`, a plex or column that misses a write is
  // marked stale in the database before the write is reported done; without, only in memory.
  LdmSimpleDisk(const LdmLocation::Extents& extents, LdmVolType type, uint64_t volume_size,
                uint32_t stripe_size, const VolumeDisks& disks, uint32_t columns = 0,
                std::unique_ptr<StaleMarkWriter> marks = nullptr);

  // A volume type without a mapping fails every request with kNoIoForType.
  ErrorRef IoOp(IoCode code, uint64_t first_sector, void* buffer, uint64_t count) override;

  // Copies `size` sectors of one plex onto others, plexes named by their numbers.
  ErrorRef CopyPlexes(uint32_t source, const std::set<uint32_t>& targets, uint64_t size);
  // Rewrites the parity of the rows that hold the first `size` sectors of a parity volume.
  ErrorRef RecalculateParity(uint64_t size);

 private:
  ErrorRef KeepStalePlex(uint32_t plex_id) override;
  ErrorRef KeepStaleColumn(uint32_t plex_id, uint32_t column) override;
  // The disks of a plex, or of one of its columns.
  std::set<ObjectId> DisksOf(uint32_t plex_number, std::optional<uint32_t> column) const;

  LdmLocation::Extents extents_;
  std::unique_ptr<StaleMarkWriter> marks_;
  std::unique_ptr<DM::DeviceMapper> mapper_;
  std::map<uint32_t, uint32_t> plex_ids_;  // the device mapper's plex of each plex number
};

// The data work of the volume operations, on the disks of the model.
class DeviceSync final : public DataSync {
 public:
  explicit DeviceSync(VolumeDisks disks) : disks_(std::move(disks)) {}
  ErrorRef CopyPlexes(LdmDiskGroup& group, const LdmRecord& volume, const LdmRecord& source,
                      const std::vector<LdmRecord*>& targets) override;
  ErrorRef RecalculateParity(LdmDiskGroup& group, const LdmRecord& volume) override;
  ErrorRef RebuildColumn(LdmDiskGroup& group, const LdmRecord& volume, uint32_t column) override;

 private:
  VolumeDisks disks_;
};

}  // namespace Fdisk::Ldm
