/*
 * Gives a volume a device of its own over the portion that it names. Building the volume builds a
 * State, which reads the stage, computer and portion ids back from the volume's properties, looks
 * up the portion and visits its location. The visit fills in the sector size, geometry and last
 * sector, and requests for sectors then go to the portion's device.
 */
#include "disks/model/old_volume.h"

#include <string>

#include "disks/model/locations.h"
#include "disks/model/master.h"

namespace Fdisk::Old {
namespace {

constexpr uint32_t kLdmSectorSize = 512;
constexpr uint8_t kLdmHighestHead = 255;
constexpr uint64_t kLdmCylinderSectors = 255 * 63;

std::string GuidText(const Guid& guid) { return uuid_text(guid); }

}  // namespace

Volume::Volume(ObjectId stage, ObjectId computer, ObjectId portion)
    : Fdisk::Volume(stage, computer, portion, 1) {
  // Made in the body, when the base is complete, because the state reads the volume's properties
  // at once.
  state_ = std::make_unique<State>(*this);
}

Volume::State::State(Volume& volume) : volume_(volume) {
  const NamedVars::VarContainer& vars = volume.GetVars();
  const PSPortion& portion =
      Utility::GetPortion(vars.GetRequired(keys::StageID), vars.GetRequired(keys::ComputerID),
                          vars.GetRequired(keys::PortionID));
  // Comes back to the Visit for the location's kind. A kind without an override here gets the
  // inherited empty visit, and the geometry fields keep their initial values.
  portion.GetLocation().Accept(*this);
  // Not owned, so the portion must outlive this state.
  portion_device_ = &portion.GetDisk();
}

ErrorRef Volume::State::IoOp(IoCode code, uint64_t first_sector, void* buffer, uint64_t count) {
  // Sector numbers pass unchanged, because the portion's device already counts from the portion's
  // first sector.
  return portion_device_->IoOp(code, first_sector, buffer, count);
}

// Sector size and geometry come from the disk that holds the portion, but the last sector comes
// from the portion: a size of 2048 gives 2047. The size must be at least 1, as the subtraction is
// unsigned.
void Volume::State::SetGeometry(ObjectId disk, uint64_t size) {
  const NamedVars::VarContainer& vars = volume_.GetVars();
  const Fdisk::Disk& model_disk =
      Utility::GetDisk(vars.GetRequired(keys::StageID), vars.GetRequired(keys::ComputerID), disk);
  const AdvancedLocus locus = model_disk.GetVars().Get(keys::AdvancedLocus);
  sector_size_ = model_disk.GetVars().Get(keys::SectorSize);
  geometry_ = locus.geometry;
  last_sector_ = size - 1;
}

void Volume::State::Visit(MbrLocation& location) {
  SetGeometry(location.GetDiskId(), location.GetSize());
  Log("Gen MbrVol[%u, %llu, %llu, 0x%02X]", static_cast<uint32_t>(location.GetDiskId()),
      static_cast<unsigned long long>(location.GetStart()),
      static_cast<unsigned long long>(location.GetSize()), location.GetType());
}

void Volume::State::Visit(GptLocation& location) {
  SetGeometry(location.GetDiskId(), location.GetSize());
  Log("Gen GptVol[%u, %llu, %llu, %s]", static_cast<uint32_t>(location.GetDiskId()),
      static_cast<unsigned long long>(location.GetStart()),
      static_cast<unsigned long long>(location.GetSize()),
      GuidText(location.GetTypeGuid()).c_str());
}

void Volume::State::Visit(LdmLocation& location) {
  // The extents can name several disks, so fixed values stand here instead of one disk's
  // properties.
  sector_size_ = kLdmSectorSize;
  geometry_.head = kLdmHighestHead;
  last_sector_ = location.GetVolumeSize() - 1;
  // The quotient is rounded up: a last sector of 16065 gives 1, and 16066 gives 2.
  geometry_.cylinder = (last_sector_ + kLdmCylinderSectors - 1) / kLdmCylinderSectors;
  std::string pieces;
  for (const auto& [key, extent] : location.GetExtents()) {
    // An extent on disk 2, plex 0, column 1 is logged as {2,0,1}.
    pieces += " {" + std::to_string(static_cast<uint32_t>(extent.disk)) + "," +
              std::to_string(extent.plex) + "," + std::to_string(extent.column) + "}";
  }
  Log("Gen LdmVol[%s%s]", GuidText(location.GetVolumeGuid()).c_str(), pieces.c_str());
}

void Volume::State::Visit(RawLocation& location) {
  SetGeometry(location.GetDiskId(), location.GetSectorCount());
  Log("Generate Raw Volume disk = %u [%llu]", static_cast<uint32_t>(location.GetDiskId()),
      static_cast<unsigned long long>(location.GetSectorCount()));
}

}  // namespace Fdisk::Old
