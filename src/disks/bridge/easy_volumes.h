// From the storage model's volumes to the disk layer's easy volumes: a GPT partition other than
// the Microsoft reserved one, a volume of dynamic disks in a usable state, and a volume that fills
// a disk without a partition table.
#pragma once

#include <optional>
#include <vector>

#include "disks/holders/vol_handler.h"
#include "disks/model/disk.h"
#include "disks/model/location_visitors.h"

namespace Fdisk {
class Volume;
}

namespace disks {

class disk_easy_vol;

// Fills the easy volume of one volume of the local computer, if it has one.
void FillPortionGuids(Fdisk::Volume& volume, disk_easy_vol& easy_disk);

// The GUID as the disk layer stores it: the first three groups big-endian.
VolumeGuid ToVolumeGuid(const Fdisk::Guid& guid);

// What the scheme of an easy volume says it is: the type of a GPT partition, the layout of a
// volume of dynamic disks, or a volume that fills its disk.
struct EasyVolumeScheme {
  std::optional<Fdisk::Guid> gpt_type;
  std::optional<Fdisk::LdmVolType> ldm_layout;
  bool whole_disk = false;
};

// The GUID that stands for the volume that fills the disk, which has none of its own, and
// whether an easy volume's GUID, as the disk layer or an archive keeps it, is one.
Fdisk::Guid WholeDiskVolumeGuid(Fdisk::ObjectId disk);
bool IsWholeDiskVolumeGuid(const VolumeGuid& guid);

// Of the local computer's easy volume with this GUID (`ldm_vol_guid`), as its last rescan found it;
// nothing for another.
std::optional<EasyVolumeScheme> FindEasyVolumeScheme(const VolumeGuid& guid);

class PortionFillGuid : public Fdisk::LocationVisitor {
 public:
  PortionFillGuid(disk_easy_vol& easy_disk, Fdisk::ObjectId stage, Fdisk::ObjectId computer)
      : easy_disk_(easy_disk), stage_(stage), computer_(computer) {}

  void Visit(Fdisk::GptLocation& location) override;
  void Visit(Fdisk::LdmLocation& location) override;
  void Visit(Fdisk::RawLocation& location) override;

 private:
  VolumeLocation Piece(Fdisk::ObjectId disk, uint64_t first_sector, uint64_t sector_count) const;
  bool TakesOnlyWholeDiskVolumes() const;
  // Gives the easy volume its handler, over its one piece or over a disk of the device mapper.
  void AttachVolHandler(const Fdisk::Guid& guid, const std::vector<VolumeLocation>& pieces,
                        Fdisk::LdmLocation* composite);

  disk_easy_vol& easy_disk_;
  Fdisk::ObjectId stage_;
  Fdisk::ObjectId computer_;
};

}  // namespace disks
