/*
 * Builds the driver's layer of volume and free-space portions from the disk groups on the raw
 * disks. ProcessDisks reads the databases into the computer model and records the device of each
 * raw disk and the missing-disk objects. BuildHeadLayer derives the layer from that model and the
 * lower portions alone, so it can run again after a request, a clone or a change of the lower
 * layer without reading the disks. ProcessDisks, Clone and ReprocessDisks hold the mutex of the
 * live database, which the volume devices share.
 */
#include "disks/ldm/ps_ldm_driver.h"
#include "disks/ldm/ldm_errors.h"

#include "disks/ldm/database_writer.h"
#include "disks/ldm/ldm_trace.h"
#include "disks/ldm/ldm_volume_device.h"
#include "disks/model/locations.h"
#include "disks/model/profile.h"
#include "disks/model/scheme_constants.h"

namespace Fdisk {
namespace {

constexpr uint32_t kArea = Ldm::kDriverArea;
LDM_AREA_ERRORS

class Classify : public LocationVisitor {
 public:
  // One visitor serves one portion. Nothing resets the fields, so a second Accept on the same
  // object would mix the results of two portions.
  void Visit(MbrLocation& location) override {
    mbr = true;
    disk = location.GetDiskId();
    mbr_type = location.GetType();
  }
  void Visit(GptLocation& location) override {
    gpt = true;
    disk = location.GetDiskId();
    gpt_type = location.GetTypeGuid();
  }
  void Visit(RawLocation& location) override {
    raw = &location;
    disk = location.GetDiskId();
  }
  void Visit(LdmLocation& location) override { ldm = &location; }
  bool mbr = false, gpt = false;
  RawLocation* raw = nullptr;
  LdmLocation* ldm = nullptr;
  ObjectId disk{};
  uint32_t mbr_type = 0;
  Guid gpt_type{};
};

// This is a range test and depends on the order of the enumerators: a type placed between Dynamic
// and DynamicCorrupted counts as dynamic too.
bool IsDynamicDisk(Ldm::DiskType type) {
  return type >= Ldm::DiskType::Dynamic && type <= Ldm::DiskType::DynamicCorrupted;
}

// One extent on the disk is enough, so a volume that spans two disks marks both. A location that
// lists free space counts as well, since it is also an LDM location.
bool DiskCarriesLdmVolume(ObjectId disk, const PortionMap& layer) {
  for (const auto& [id, portion] : layer) {
    Classify visitor;
    portion.GetLocation().Accept(visitor);
    if (!visitor.ldm) continue;
    for (const auto& [index, extent] : visitor.ldm->GetExtents()) {
      if (extent.disk == disk) return true;
    }
  }
  return false;
}

PSPortion::AccessMode ModeOf(Ldm::LdmVolState state) {
  // A volume that cannot serve its data refuses every request.
  return state == Ldm::LdmVolState::Healthy || state == Ldm::LdmVolState::FailedRedundancy
             ? PSPortion::AccessMode::kPassThrough
             : PSPortion::AccessMode::kRefuse;
}

}  // namespace

ErrorRef PSLdmDriver::ProcessDisks(const PortionMap& raw, const PortionMap& head) {
  const MutexGuard guard(live_->mutex);
  Profile::CheckPoint check("disks/ldm/ps_ldm_driver", 1401, "ProcessDisks");
  Ldm::LdmTrace("LDM: New ProcessDisks(rawLayer, headLayer)");
  raw_ = raw;
  std::vector<Ldm::PresentDisk> disks;
  devices_.clear();
  for (const auto& [id, portion] : raw) {
    Classify visitor;
    portion.GetLocation().Accept(visitor);
    if (!visitor.raw) continue;
    Ldm::LdmTrace("ProcessDisks: One more disk to check");
    // Recorded before the check below, so a disk whose volumes are already in the head layer still
    // has its device here although its database is not read again.
    devices_[visitor.disk] = visitor.raw->GetSimpleDisk();
    if (DiskCarriesLdmVolume(visitor.disk, head)) continue;
    disks.push_back({visitor.disk, visitor.raw->GetSimpleDisk()});
  }
  // LdmInit gets the disks by ascending disk id, whatever order their portions came in.
  std::ranges::sort(disks, {}, &Ldm::PresentDisk::id);
  computer_.Clear();
  // Set after Clear and before LdmInit, which receives the computer with its lower layer in place.
  // The copy in lower_ is the one that KeepLowerPortions reads.
  computer_.LowerLayer = head;
  lower_ = head;
  Ldm::LdmInit(disks, head, &computer_);
  live_->disks = disks;
  live_->lower = head;
  // Missing-disk objects of an earlier rescan stay with whoever took them.
  missing_map_.clear();
  // missing_ owns these objects and only grows here, while missing_map_ holds plain pointers and
  // starts empty at each rescan. The object takes the id of the model's disk, by which
  // CollectVolumePieces finds it.
  for (const auto& disk : computer_.Disks) {
    if (disk->Type != Ldm::DiskType::DynamicMissing) continue;
    auto missing = std::make_unique<DiskMissing>();
    missing->SetId(disk->id);
    missing_map_[disk->id] = missing.get();
    missing_.push_back(std::move(missing));
  }
  BuildHeadLayer();
  return NoError;
}

// The copy has its own LiveDatabase, whose computer pointer its constructor has set to the copy's
// model, so only the disks and the lower layer are copied into it. The head layer is built anew
// instead of copied, because the devices in it hold the live database of the driver that made
// them. That step comes last, as it needs the other fields.
std::unique_ptr<PSDriver> PSLdmDriver::Clone() const {
  const MutexGuard guard(live_->mutex);
  auto copy = std::make_unique<PSLdmDriver>();
  copy->GetVars() = GetVars();
  Ldm::CopyComputer(copy->computer_, computer_);
  copy->lower_ = lower_;
  copy->raw_ = raw_;
  copy->missing_ = missing_;
  copy->missing_map_ = missing_map_;
  copy->devices_ = devices_;
  copy->unchanged_ = unchanged_;
  copy->live_->disks = live_->disks;
  copy->live_->lower = live_->lower;
  copy->BuildHeadLayer();
  return copy;
}

ErrorRef PSLdmDriver::ReprocessDisks(const PortionMap& lower) {
  const MutexGuard guard(live_->mutex);
  lower_ = lower;
  computer_.LowerLayer = lower;
  BuildHeadLayer();
  return NoError;
}

// The order decides who wins an id: emplace keeps the first entry, so a lower portion never
// replaces a volume or free-space portion with the same id.
void PSLdmDriver::BuildHeadLayer() {
  head_.clear();
  for (const Ldm::LdmVolumeEntry& entry : computer_.Volumes) AddVolumePortion(entry);
  AddFreeSpacePortions();
  KeepLowerPortions();
}

namespace {

// The device that serves a volume's sectors from its pieces: a window of its one disk for a
// simple volume restricted to one extent, else the mapping of its plexes; none where its disk is
// missing, it has no size or the mapping refuses its layout.
std::shared_ptr<SimpleDisk> MakeVolumeDevice(const Ldm::LdmVolumeEntry& entry,
                                             const LdmLocation::Extents& extents,
                                             const Ldm::VolumeDisks& disks,
                                             const std::vector<Ldm::LdmRecord*>& plexes,
                                             const std::shared_ptr<Ldm::LiveDatabase>& live) {
  const uint64_t stripe = plexes.empty() ? 0 : plexes.front()->Plex.StripeSiz;
  try {
    if (entry.VolType == LdmVolType::SimpleRestricted && !extents.empty()) {
      const LdmExtent& only = extents.begin()->second;
      // The start is compared first, so that the subtraction cannot wrap below zero. On a disk of
      // 1000 sectors, an extent of 200 at 900 passes the first test, but 200 exceeds the remaining
      // 100 and the volume gets no device.
      if (auto found = disks.find(only.disk);
          found != disks.end() && only.first_sector <= found->second->sector_count() &&
          only.sector_count <= found->second->sector_count() - only.first_sector) {
        return std::make_shared<ContiguousDisk>(*found->second, only.first_sector,
                                                only.sector_count);
      }
      // Reached also when the disk is known but the extent runs past its end.
      Ldm::LdmTrace("Error create contiguous disk from missing disk");
    } else if (entry.VolSize != 0) {
      // Stripe size and column count come from the first plex and stand for the whole volume. The
      // mark writer names the volume by group GUID and record id, not by pointers into the model.
      return std::make_shared<Ldm::LdmSimpleDisk>(
          extents, entry.VolType, entry.VolSize, static_cast<uint32_t>(stripe), disks,
          plexes.empty() ? 0 : plexes.front()->Plex.NumCol,
          std::make_unique<Ldm::StaleMarkWriter>(live, entry.Group->DgGuid, entry.Record->RID));
    }
  } catch (const Common::Error& error) {
    Ldm::LdmTrace("Volume '%s' gets no device (0x%08X)", entry.Name.c_str(), error.Code());
  }
  return nullptr;
}

}  // namespace

// A portion for each volume of the model, with its extents and the device that serves it.
void PSLdmDriver::AddVolumePortion(const Ldm::LdmVolumeEntry& entry) {
  LdmLocation::Extents extents;
  Ldm::VolumeDisks disks;
  CollectVolumePieces(entry, extents, disks);
  const Ldm::LdmRecord& record = *entry.Record;
  const std::vector<Ldm::LdmRecord*> plexes = entry.Group->Children(record);
  const uint64_t stripe = plexes.empty() ? 0 : plexes.front()->Plex.StripeSiz;
  // The device is made before the next line moves the extents away.
  std::shared_ptr<SimpleDisk> device = MakeVolumeDevice(entry, extents, disks, plexes, live_);
  auto location = std::make_unique<LdmLocation>(std::move(extents), device);
  Guid volume_guid;
  // The record holds the GUID as plain bytes. FindVolumeOfPortion later compares the same 16 bytes
  // to get back from the portion to the record.
  std::memcpy(&volume_guid, record.Volume.GUID.data(), sizeof(volume_guid));
  location->SetVolumeGuid(volume_guid);
  // The group keeps its GUID as text; text that does not parse gives a zero GUID.
  location->SetDiskGroupGuid(parse_uuid(entry.Group->DgGuid).value_or(Guid{}));
  location->SetVolumeSize(entry.VolSize);
  location->SetVolumeType(entry.VolType);
  location->SetVolumeState(static_cast<uint32_t>(entry.VolState));
  location->SetStripeSize(stripe);
  PSPortion portion(GetId(), std::move(location), false, ModeOf(entry.VolState));
  // The portion takes the id of the volume's record, so a rebuilt layer shows the same volume
  // under the same id.
  portion.SetId(record.ObjectId);
  head_.emplace(record.ObjectId, std::move(portion));
}

// The extents of a volume's subdisks, in the order of its layout, and the device of each disk
// that they lie on: the disk itself, or what stands for a missing one.
void PSLdmDriver::CollectVolumePieces(const Ldm::LdmVolumeEntry& entry,
                                      LdmLocation::Extents& extents,
                                      Ldm::VolumeDisks& disks) const {
  std::vector<Ldm::LdmLayoutEntry> layout;
  // A failure here is only traced, and the pieces that the layout does hold are still used.
  if (Ldm::GetVolumeLayout(*entry.Group, *entry.Record, layout)) {
    Ldm::LdmTrace("Volume '%s' has a subdisk on no disk of its group", entry.Name.c_str());
  }
  for (const Ldm::LdmLayoutEntry& piece : layout) {
    // The key is the count so far, 0, 1, 2 and so on, which makes the map's order the order of the
    // layout.
    extents.emplace(static_cast<uint32_t>(extents.size()),
                    LdmExtent{.disk = piece.Disk->id,
                              .first_sector = piece.DiskStart,
                              .sector_count = piece.Length,
                              .column_offset = piece.VolumeOffset,
                              .plex = piece.PlexNumber,
                              .column = piece.Column,
                              .plex_flag = piece.Stale,
                              .disk_state = static_cast<uint32_t>(piece.Type)});
    // A present disk must have an entry in devices_, since at() throws otherwise. A disk that is
    // neither present nor in the missing map gets no entry in `disks`.
    if (piece.Present) {
      disks[piece.Disk->id] = devices_.at(piece.Disk->id);
    } else if (auto found = missing_map_.find(piece.Disk->id); found != missing_map_.end()) {
      disks[piece.Disk->id] = found->second->GetSimpleDisk();
    }
  }
}

// A portion of the free space of each dynamic disk, which refuses every request.
void PSLdmDriver::AddFreeSpacePortions() {
  // A full disk still gets its portion, with no extents and size 0. Free runs of 100 and 50
  // sectors give one portion with two extents and size 150.
  for (const auto& disk : computer_.Disks) {
    if (disk->Type != Ldm::DiskType::Dynamic) continue;
    LdmLocation::Extents extents;
    uint64_t total = 0;
    for (const Ldm::Extent& free : disk->FreeSpaces) {
      extents.emplace(static_cast<uint32_t>(extents.size()),
                      LdmExtent{.disk = disk->id,
                                .first_sector = free.Start,
                                .sector_count = free.Length,
                                .disk_state = static_cast<uint32_t>(Ldm::DiskType::Dynamic)});
      total += free.Length;
    }
    auto location = std::make_unique<LdmLocation>(std::move(extents), nullptr);
    location->SetVolumeSize(total);
    PSPortion portion(GetId(), std::move(location), true, PSPortion::AccessMode::kRefuse);
    const ObjectId id = portion.GetId();
    head_.emplace(id, std::move(portion));
  }
}

// Only what this driver replaces leaves the layer: on dynamic disks, their MBR portions and
// their GPT portions of the two LDM types.
void PSLdmDriver::KeepLowerPortions() {
  auto dynamic = [&](ObjectId id) {
    for (const auto& disk : computer_.Disks) {
      if (disk->id == id && IsDynamicDisk(disk->Type)) return true;
    }
    return false;
  };
  for (const auto& [id, portion] : lower_) {
    Classify visitor;
    portion.GetLocation().Accept(visitor);
    if (visitor.mbr && dynamic(visitor.disk)) continue;
    // Other GPT portions of a dynamic disk, such as an EFI system partition, stay in the layer.
    if (visitor.gpt && dynamic(visitor.disk) &&
        (visitor.gpt_type == kGptLdmMetadataGuid || visitor.gpt_type == kGptLdmDataGuid)) {
      continue;
    }
    head_.emplace(id, portion);
  }
}

// The location belongs to the driver, and the next call destroys it, so the pointer must not be
// kept across calls. The sectors are keyed by the id of the raw portion, not of the disk.
PSDriver::Location* PSLdmDriver::GetStoreLocation() {
  PortionMap portions;
  std::map<ObjectId, std::set<uint64_t>> sectors;
  for (const auto& [id, portion] : raw_) {
    Classify visitor;
    portion.GetLocation().Accept(visitor);
    if (!visitor.raw) continue;
    for (const auto& disk : computer_.Disks) {
      if (disk->id != visitor.disk ||
          (disk->Type != Ldm::DiskType::Dynamic && disk->Type != Ldm::DiskType::DynamicStalled)) {
        continue;
      }
      portions.emplace(id, portion);
      const std::vector<uint64_t> metadata = disk->MetadataSectors();
      sectors[id].insert(metadata.begin(), metadata.end());
    }
  }
  location_ = std::make_unique<LdmDriverLocation>(std::move(portions), std::move(sectors));
  return location_.get();
}

std::vector<std::vector<ObjectId>> PSLdmDriver::GetDiskGroups() const {
  std::vector<std::vector<ObjectId>> groups;
  for (const auto& group : computer_.Groups) {
    std::vector<ObjectId> ids;
    for (const Ldm::LdmDisk* disk : group->Disks) {
      // A group whose disks are all missing yields an empty list, so the result keeps one entry
      // per group, in the model's order.
      if (disk->Type != Ldm::DiskType::DynamicMissing) ids.push_back(disk->id);
    }
    groups.push_back(std::move(ids));
  }
  return groups;
}

// Requests write the database at once, so nothing is left for the commit.
ErrorRef PSLdmDriver::Commit() {
  Profile::CheckPoint check("disks/ldm/ps_ldm_driver", 2181, "Commit");
  return NoError;
}

}  // namespace Fdisk
