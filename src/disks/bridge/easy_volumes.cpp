/*
 * Gives the storage model's volumes their handlers in the disk layer, and later tells from a GUID
 * what sort of volume it names. FillPortionGuids sends PortionFillGuid to the location of a
 * volume's portion; the visit turns that location into pieces, and AttachVolHandler binds a new
 * handler to them before the easy disk adopts both. FindEasyVolumeScheme walks the same portions
 * with SchemeFinder. The two visitors must derive a location's GUID in the same way, or volumes
 * that were attached are not found again.
 */
#include "disks/bridge/easy_volumes.h"

#include "disks/bridge/composite_volume.h"

#include <algorithm>
#include <span>
#include <string_view>

#include "disks/holders/computer.h"
#include "disks/holders/easy_volume.h"
#include "disks/holders/locks.h"
#include "disks/holders/lookups.h"
#include "disks/holders/partition_types.h"
#include "disks/holders/stddisk.h"
#include "disks/holders/whole_disk_volume.h"
#include "disks/model/master.h"
#include "disks/model/scheme_constants.h"
#include "runtime/base/arithmetic.h"

namespace disks {
namespace {

using Fdisk::Log;

constexpr uint32_t kUsableStates[] = {1, 2};

// Holds the GUID by reference, so the GUID must outlive the finder. A location that does not match
// leaves the result as it was.
class SchemeFinder : public Fdisk::LocationVisitor {
 public:
  explicit SchemeFinder(const VolumeGuid& guid) : guid_(guid) {}

  void Visit(Fdisk::GptLocation& location) override {
    if (ToVolumeGuid(location.GetGptId()) == guid_) found = {.gpt_type = location.GetTypeGuid()};
  }
  void Visit(Fdisk::LdmLocation& location) override {
    if (ToVolumeGuid(location.GetVolumeGuid()) == guid_) {
      found = {.ldm_layout = location.GetVolumeType()};
    }
  }

  void Visit(Fdisk::RawLocation& location) override {
    if (ToVolumeGuid(WholeDiskVolumeGuid(location.GetDiskId())) == guid_) {
      found = {.whole_disk = true};
    }
  }

  std::optional<EasyVolumeScheme> found;

 private:
  const VolumeGuid& guid_;
};

}  // namespace

namespace {

// No GPT or dynamic volume has it: the last eight bytes of the GUID of a volume that fills its
// disk spell what it stands for.
constexpr std::string_view kWholeDiskMark = "WHOLEDSK";

}  // namespace

Fdisk::Guid WholeDiskVolumeGuid(Fdisk::ObjectId disk) {
  // The disk's id keeps the GUIDs of two disks apart, and the mark fills the last eight bytes.
  // Disk 3 gives a Data1 of 3, two zero groups and then the letters of the mark.
  Fdisk::Guid guid{.Data1 = static_cast<uint32_t>(disk), .Data2 = 0, .Data3 = 0, .Data4 = {}};
  std::ranges::copy(kWholeDiskMark, guid.Data4.begin());
  return guid;
}

bool IsWholeDiskVolumeGuid(const VolumeGuid& guid) {
  // ToVolumeGuid reorders only the first eight bytes, so the mark reads the same in a converted
  // GUID.
  return std::ranges::equal(std::span(guid).last(kWholeDiskMark.size()), kWholeDiskMark,
                            [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); });
}

VolumeGuid ToVolumeGuid(const Fdisk::Guid& guid) {
  VolumeGuid bytes;
  std::ranges::copy(BytesOf(guid), bytes.begin());
  // The groups of 4, 2 and 2 bytes are turned round one by one: a Data1 of 3 lies in memory as 03
  // 00 00 00 and becomes 00 00 00 03. The last eight bytes are a plain byte array and stay.
  std::reverse(bytes.begin(), bytes.begin() + 4);
  std::reverse(bytes.begin() + 4, bytes.begin() + 6);
  std::reverse(bytes.begin() + 6, bytes.begin() + 8);
  return bytes;
}

std::optional<EasyVolumeScheme> FindEasyVolumeScheme(const VolumeGuid& guid) {
  Fdisk::Master* master = Fdisk::Master::Instance();
  if (master == nullptr) return std::nullopt;
  SchemeFinder finder(guid);
  try {
    const Fdisk::Stage::Computers& computers =
        master->GetStage(master->GetCurrentStageId()).GetComputers();
    if (computers.empty()) return std::nullopt;
    // Only the first computer of the current stage is searched, the same one that
    // RefreshStorageModel fills from.
    for (const auto& [id, volume] : computers.begin()->second->GetVolumes()) {
      const Fdisk::NamedVars::VarContainer& vars = volume->GetVars();
      const Fdisk::PSPortion& portion = Fdisk::Utility::GetPortion(
          vars.GetRequired(Fdisk::keys::StageID), vars.GetRequired(Fdisk::keys::ComputerID),
          vars.GetRequired(Fdisk::keys::PortionID));
      portion.GetLocation().Accept(finder);
      if (finder.found) break;
    }
  } catch (const Common::Error& error) {
    // The try surrounds the whole loop, so an error at one volume also ends the search of those
    // after it.
    Log("Scheme of an easy volume not found (0x%08X)", error.Code());
  }
  return finder.found;
}

void FillPortionGuids(Fdisk::Volume& volume, disk_easy_vol& easy_disk) {
  const Fdisk::NamedVars::VarContainer& vars = volume.GetVars();
  const Fdisk::ObjectId stage = vars.GetRequired(Fdisk::keys::StageID);
  const Fdisk::ObjectId computer = vars.GetRequired(Fdisk::keys::ComputerID);
  const Fdisk::PSPortion& portion =
      Fdisk::Utility::GetPortion(stage, computer, vars.GetRequired(Fdisk::keys::PortionID));
  PortionFillGuid filler(easy_disk, stage, computer);
  portion.GetLocation().Accept(filler);
}

VolumeLocation PortionFillGuid::Piece(Fdisk::ObjectId disk, uint64_t first_sector,
                                      uint64_t sector_count) const {
  const Fdisk::Disk& model_disk = Fdisk::Utility::GetDisk(stage_, computer_, disk);
  // The model's id serves as the disk layer's handle too: AttachVolHandler looks the disk up by
  // this ordinal.
  return {.disk_ordinal = static_cast<uint32_t>(disk),
          .disk_number = model_disk.GetVars().Get(Fdisk::keys::DiskNumber),
          .first_sector = first_sector,
          .sector_count = sector_count};
}

bool PortionFillGuid::TakesOnlyWholeDiskVolumes() const {
  return HasFlag(easy_disk_.GetComputer()->Flags(), ComputerFlags::kWholeDiskVolumesOnly);
}

void PortionFillGuid::Visit(Fdisk::GptLocation& location) {
  if (location.GetTypeGuid() == Fdisk::kGptMsReservedGuid || TakesOnlyWholeDiskVolumes()) return;
  const VolumeLocation piece = Piece(location.GetDiskId(), location.GetStart(), location.GetSize());
  AttachVolHandler(location.GetGptId(), {piece}, nullptr);
}

void PortionFillGuid::Visit(Fdisk::RawLocation& location) {
  stddisk* disk = FindDiskByHandle(static_cast<uint32_t>(location.GetDiskId()));
  if (disk == nullptr || disk->GetUnsupported() != partition_type::kWholeDiskVolume) return;
  // The smaller of the model's count and the disk layer's count wins, so with 1000 and 990 sectors
  // the piece covers 0 to 989.
  const VolumeLocation piece = Piece(
      location.GetDiskId(), 0, std::min(location.GetSectorCount(), WholeDiskVolumeSectors(*disk)));
  AttachVolHandler(WholeDiskVolumeGuid(location.GetDiskId()), {piece}, nullptr);
}

void PortionFillGuid::Visit(Fdisk::LdmLocation& location) {
  if (!std::ranges::count(kUsableStates, location.GetVolumeState()) ||
      TakesOnlyWholeDiskVolumes()) {
    return;
  }
  std::vector<VolumeLocation> pieces;
  for (const auto& [key, extent] : location.GetExtents()) {
    // The result is not used. An error thrown here lies outside the try and gives up the whole
    // volume, while one from Piece costs a single extent.
    Fdisk::Utility::GetDisk(stage_, computer_, extent.disk);
    try {
      pieces.push_back(Piece(extent.disk, extent.first_sector, extent.sector_count));
    } catch (const Common::Error& error) {
      Log("Easy volume: extent %u left out (0x%08X)", key, error.Code());
    }
  }
  if (pieces.empty()) return;
  // The pointer also chooses the path in AttachVolHandler: null binds the one piece straight to
  // its disk, and a location is built into a disk of the device mapper.
  AttachVolHandler(location.GetVolumeGuid(), pieces, pieces.size() > 1 ? &location : nullptr);
}

void PortionFillGuid::AttachVolHandler(const Fdisk::Guid& guid,
                                       const std::vector<VolumeLocation>& pieces,
                                       Fdisk::LdmLocation* composite) {
  da_computer& computer = *easy_disk_.GetComputer();
  const VolumeRef handler = computer.CreateVolume();
  if (!handler) {
    Log("Easy volume: the computer makes no volumes");
    return;
  }
  const VolumeGuid converted = ToVolumeGuid(guid);
  if (composite == nullptr) {
    const VolumeLocation& piece = pieces.front();
    // The handler takes 32-bit positions, so a start or a length above UINT32_MAX is refused
    // before the casts could cut it. The callers pass at least one piece, which front() needs.
    stddisk* disk = FindDiskByHandle(piece.disk_ordinal);
    // A table may name sectors that its disk does not have.
    if (disk == nullptr ||
        !RangeFits(piece.first_sector, piece.sector_count, disk->sector_count()) ||
        piece.first_sector > UINT32_MAX || piece.sector_count > UINT32_MAX) {
      Log("Easy volume: piece %llu+%llu lies outside disk %u",
          static_cast<unsigned long long>(piece.first_sector),
          static_cast<unsigned long long>(piece.sector_count), piece.disk_ordinal);
      return;
    }
    handler->BindToDisk(*disk, static_cast<uint32_t>(piece.first_sector),
                        static_cast<uint32_t>(piece.sector_count), 0);
    handler->SetLocationInfo(converted);
  } else if (!AttachComposite(computer, *handler, converted, *composite, stage_, computer_)) {
    return;
  }
  UnlockVolume(*handler, LockBits::kWrite);

  // Adoption comes last, so each failure above returns with the easy disk's items unchanged.
  const disk_easy_vol::Adoption adopted = easy_disk_.Adopt(pieces, handler);
  if (adopted.is_new) {
    Log("Add easy_volume %u", adopted.item.Id());
  } else {
    Log("Reassign VolHandler for easy_volume %u", adopted.item.Id());
  }
}

}  // namespace disks
