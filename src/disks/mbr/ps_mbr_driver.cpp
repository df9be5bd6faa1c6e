/*
 * Holds one in-memory Mbr::DiskLayout for each claimed disk in layouts_ and turns its regions into
 * portions. ProcessDisks, LoadDisk and Deploy fill layouts_; create, delete and change requests
 * edit a layout, enter its disk in touched_ and call RebuildPortions, so that portions_ follows
 * the layout again. portion_ids_ maps disk and start sector to a portion id, and must be updated
 * before a rebuild whenever an entry appears, moves or goes. A whole disk whose table can't be
 * read passes through under the portion it came with.
 */
#include "disks/mbr/ps_mbr_driver.h"

#include <cstdarg>
#include <cstdio>

#include "disks/model/disk.h"
#include "disks/model/layer_rebuild.h"
#include "disks/model/location_visitors.h"
#include "disks/model/profile.h"
#include "disks/model/trace_text.h"
#include "framework/text/trace.h"

namespace Fdisk {

namespace {

constexpr int kTraceCategory = 30;

[[gnu::format(printf, 1, 2)]] void Log(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  TraceFormatted(1, kTraceCategory, format, arguments);
  va_end(arguments);
}

using GetLocationVisitor = GetExtentVisitor<MbrLocation>;

}  // namespace

// store_ receives the driver while it is still being built; that works because StoreMbrLocation
// only keeps the address until it is asked for something.
PSMbrDriver::PSMbrDriver() : store_(*this) {}

PSMbrDriver::~PSMbrDriver() { Clear(); }

// head_copy_ is not emptied here; ProcessDisks replaces it as a whole right after this call.
void PSMbrDriver::Clear() {
  portions_.clear();
  portion_ids_.clear();
  layouts_.clear();
  touched_.clear();
}

const Mbr::DiskLayout* PSMbrDriver::GetLayout(ObjectId disk) const {
  const auto layout = layouts_.find(disk);
  return layout == layouts_.end() ? nullptr : layout->second.get();
}

// Throws where GetLayout returns null, so the request methods can use it inside their try blocks
// and return the error. The reference outlives changes to other map entries, since each layout
// sits behind its own pointer.
Mbr::DiskLayout& PSMbrDriver::RequireLayout(ObjectId disk) {
  const auto layout = layouts_.find(disk);
  if (layout == layouts_.end()) throw Mbr::Error(Mbr::ErrorCode::kNoDiskLayout);
  return *layout->second;
}

PSPortion& PSMbrDriver::RequirePortion(ObjectId portion) {
  const auto found = portions_.find(portion);
  if (found == portions_.end()) throw Mbr::Error(Mbr::ErrorCode::kNoSuchPortion);
  return found->second;
}

PSPortion PSMbrDriver::MakePortion(ObjectId disk, const Mbr::Partition& record,
                                   Mbr::DiskLayout& layout) {
  // A partition that runs past the disk's end holds only what the disk holds.
  const uint64_t last = layout.disk().last_sector();
  // The test comes first because the subtraction is unsigned and would wrap for a start behind the
  // disk's end. With a last sector of 999, a record of 300 sectors at 900 gets room for 100, and
  // one at 1000 gets 0.
  const uint64_t room = record.start() <= last ? last - record.start() + 1 : 0;
  const uint64_t size = std::min(record.size(), room);
  // The location takes both sizes: the clipped one, and the one that the table entry states.
  auto location = std::make_unique<MbrLocation>(disk, record.start(), size, record.size(),
                                                record.entry().start, record.type(), layout.disk());
  return PSPortion(GetId(), std::move(location), record.IsFreeRegion(),
                   PSPortion::AccessMode::kPassThrough);
}

ErrorRef PSMbrDriver::LoadDisk(ObjectId disk, SimpleDisk& device) {
  if (layouts_.contains(disk)) return NoError;
  auto layout = std::make_unique<Mbr::DiskLayout>(device);
  // On failure the new layout is dropped and layouts_ stays as it was, which lets the caller go on
  // without this disk.
  if (ErrorRef error = layout->Load()) return error;
  // Repairs made while reading reach the disk only with a change that someone asked for.
  layout->ForgetChanges();
  layouts_.emplace(disk, std::move(layout));
  return NoError;
}

ErrorRef PSMbrDriver::ProcessDisks(const PortionMap& /*raw*/, const PortionMap& head) {
  Profile::CheckPoint check("disks/mbr/ps_mbr_driver", __LINE__, "ProcessDisks");
  // Must come before the loop: LoadDisk skips disks that are already in layouts_, so old layouts
  // would otherwise survive the new scan.
  Clear();
  Log("Enter to process disks in Mbr Driver (id = %d)", static_cast<int>(GetId()));
  // StoreMbrLocation compares this copy with layouts_ later, when the claimed disks no longer
  // appear in portions_ under their own portions.
  head_copy_ = head;
  for (const auto& [id, portion] : head) {
    GetRawLocationVisitor raw;
    portion.GetLocation().Accept(raw);
    // Only a raw location with a device behind it can be claimed. Everything else goes into
    // portions_ unchanged.
    SimpleDisk* device = raw.found ? portion.GetLocation().GetSimpleDisk() : nullptr;
    if (device == nullptr) {
      portions_.emplace(id, portion);
    } else if (ErrorRef error = LoadDisk(raw.disk, *device)) {
      Log("Disk %u has no readable MBR (0x%X)", static_cast<unsigned>(raw.disk), error.Code());
      // One unreadable disk does not end the scan: it keeps its portion, and the loop goes on with
      // the next one.
      portions_.emplace(id, portion);
    }
  }
  RebuildPortions();
  Log("Exit from process disks in Mbr Driver (id = %d)", static_cast<int>(GetId()));
  return NoError;
}

// Gives RebuildLayer what is particular to MBR: how to list a layout's regions, which of them are
// entries (a type other than 0), and how to make a portion of one.
void PSMbrDriver::RebuildPortions() {
  // Free space takes a new portion whenever it is listed.
  RebuildLayer(
      GetId(), layouts_, portions_, portion_ids_,
      [](const Mbr::DiskLayout& layout) { return layout.ListRegions(); },
      [](const Mbr::Partition& region) { return region.type() != 0; },
      [this](ObjectId disk, Mbr::DiskLayout& layout, const Mbr::Partition& region) {
        return MakePortion(disk, region, layout);
      });
}

ErrorRef PSMbrDriver::Deploy(PSDriverFactory& /*factory*/, const DiskMap& disks,
                             const PortionMap& /*portions*/,
                             const NamedVars::VarContainer& /*request*/) {
  for (const auto& [id, disk] : disks) {
    // A disk that already has a layout is skipped, so its partitions are not replaced by an empty
    // table. The null test stands before the call through the pointer.
    if (layouts_.contains(id) || disk == nullptr || disk->GetSimpleDisk() == nullptr) continue;
    auto layout = std::make_unique<Mbr::DiskLayout>(*disk->GetSimpleDisk());
    layout->CreateEmptyTable();
    layouts_.emplace(id, std::move(layout));
    // Commit passes over disks that are not in touched_, so a new table has to be entered here.
    touched_.insert(id);
  }
  RebuildPortions();
  return NoError;
}

ErrorRef PSMbrDriver::Deploy(PSDriverFactory& /*factory*/, const PortionMap& /*raw*/,
                             const PortionMap& portions,
                             const NamedVars::VarContainer& /*request*/) {
  for (const auto& [id, portion] : portions) {
    ObjectId disk{};
    SimpleDisk* device = WholeDiskOf(portion, disk);
    // The disk id is looked up only once a device was found.
    if (device == nullptr || layouts_.contains(disk)) continue;
    auto layout = std::make_unique<Mbr::DiskLayout>(*device);
    layout->CreateEmptyTable();
    layouts_.emplace(disk, std::move(layout));
    touched_.insert(disk);
  }
  return NoError;
}

ErrorRef PSMbrDriver::Remove(PSDriverFactory& /*factory*/, const DiskMap& disks,
                             const PortionMap& /*portions*/,
                             const NamedVars::VarContainer& /*request*/) {
  for (const auto& [id, disk] : disks) {
    // Layouts are keyed by disk id; the map's own key serves where there is no disk object.
    const auto layout = layouts_.find(disk != nullptr ? disk->GetId() : id);
    if (layout == layouts_.end()) continue;
    // The layout stays in layouts_ after this, because Commit walks that map to find what it has
    // to write.
    layout->second->ZeroImage();
    touched_.insert(layout->first);
  }
  return NoError;
}

ErrorRef PSMbrDriver::Remove(PSDriverFactory& /*factory*/, const PortionMap& /*raw*/,
                             const PortionMap& portions,
                             const NamedVars::VarContainer& /*request*/) {
  for (const auto& [id, portion] : portions) {
    GetRawLocationVisitor raw;
    portion.GetLocation().Accept(raw);
    const auto layout = raw.found ? layouts_.find(raw.disk) : layouts_.end();
    if (layout == layouts_.end()) continue;
    layout->second->ZeroImage();
    touched_.insert(layout->first);
  }
  return NoError;
}

IdResult PSMbrDriver::CreatePortion(const NamedVars::VarContainer& request) {
  Profile::CheckPoint check("disks/mbr/ps_mbr_driver", __LINE__, "CreatePortion");
  // These reads stand before the try, so an exception from them passes to the caller, while errors
  // from the layout work below come back in the result.
  const bool primary = request.GetRequired(keys::PrimaryFlag);
  const uint32_t type = request.GetRequired(keys::Type);
  const uint64_t size = request.GetRequired(keys::Size);
  const uint64_t start = request.GetRequired(keys::Start);
  const ObjectId disk = request.GetRequired(keys::DiskID);
  const bool aligned = request.GetOr(keys::BeginAligned, true);
  try {
    Mbr::DiskLayout& layout = RequireLayout(disk);
    const Mbr::Partition record = layout.CreateAt(start, size, primary, type, aligned);
    touched_.insert(disk);
    PSPortion portion = MakePortion(disk, record, layout);
    const ObjectId id = portion.GetId();
    portions_.emplace(id, std::move(portion));
    // Keyed by the record's own start, not by the requested one. The id must be known before the
    // rebuild, so that the new entry keeps the id that is returned here.
    portion_ids_[disk][record.start()] = id;
    RebuildPortions();
    return {NoError, id};
  } catch (const Error& error) {
    return {error, ObjectId{}};
  }
}

ErrorRef PSMbrDriver::DeletePortion(const NamedVars::VarContainer& request) {
  Profile::CheckPoint check("disks/mbr/ps_mbr_driver", __LINE__, "DeletePortion");
  const ObjectId id = request.GetRequired(keys::PortionID);
  try {
    GetLocationVisitor location;
    RequirePortion(id).GetLocation().Accept(location);
    // A portion that was passed through has no MbrLocation, so it can't be deleted here and counts
    // as no such portion.
    if (!location.found) throw Mbr::Error(Mbr::ErrorCode::kNoSuchPortion);
    RequireLayout(location.disk).DeleteAndRepair(location.start);
    touched_.insert(location.disk);
    portions_.erase(id);
    portion_ids_[location.disk].erase(location.start);
    RebuildPortions();
  } catch (const Error& error) {
    return error;
  }
  return NoError;
}

ErrorRef PSMbrDriver::ChangePortion(const NamedVars::VarContainer& request) {
  Profile::CheckPoint check("disks/mbr/ps_mbr_driver", __LINE__, "ChangePortion");
  try {
    const ObjectId id = request.GetRequired(keys::PortionID);
    // Looks the portion up afresh before each step, since an earlier step may have moved it and
    // replaced its location; the start seen before would then name no entry.
    const auto current = [&] {
      GetLocationVisitor location;
      RequirePortion(id).GetLocation().Accept(location);
      if (!location.found) throw Mbr::Error(Mbr::ErrorCode::kNoSuchPortion);
      return location;
    };
    // The portion takes a new location over the moved entry, and keeps its id.
    const auto relocate = [&](ObjectId disk, uint64_t old_start, uint64_t new_start) {
      Mbr::DiskLayout& layout = RequireLayout(disk);
      for (const Mbr::Partition& region : layout.ListRegions()) {
        // Free regions are passed over, so the id can only go to an entry in the table.
        if (region.start() != new_start || region.type() == 0) continue;
        PSPortion portion = MakePortion(disk, region, layout);
        portion.SetId(id);
        portions_.insert_or_assign(id, std::move(portion));
      }
      // Erase comes before the assignment: for a change of type both starts are equal, and the
      // other order would delete the id just stored.
      portion_ids_[disk].erase(old_start);
      portion_ids_[disk][new_start] = id;
    };

    GetLocationVisitor location = current();
    Mbr::DiskLayout& layout = RequireLayout(location.disk);
    // Entered before the steps, because a later step can fail after an earlier one has already
    // changed the layout.
    touched_.insert(location.disk);
    uint64_t new_start = request.GetOr(keys::Start, location.start);
    uint64_t new_size = request.GetOr(keys::Size, location.size);
    if (new_start != location.start || new_size != location.size) {
      // Resizing and moving work on a copy, so an error thrown halfway leaves the layout as it
      // was. The result is assigned into the same object, which keeps the reference `layout` good
      // for the steps below.
      Mbr::DiskLayout copy = layout;
      if (new_start == location.start) {
        copy.ResizeAt(location.start, new_size);
      } else {
        copy.MoveAt(location.start, new_start, new_size);
      }
      layout = std::move(copy);
      relocate(location.disk, location.start, new_start);
    }
    if (request.Has(keys::Type)) {
      location = current();
      layout.SetTypeAt(location.start, request.Get(keys::Type));
      // The start does not change here; the call makes a new location that carries the new type.
      relocate(location.disk, location.start, location.start);
    }
    if (request.Has(keys::HiddenFlag)) {
      location = current();
      layout.SetHiddenAt(location.start, request.Get(keys::HiddenFlag));
    }
    if (request.Has(keys::PrimaryFlag)) {
      location = current();
      // The entry may come back with another start, so the id follows the returned record.
      const Mbr::Partition moved =
          layout.SetPrimaryAt(location.start, request.Get(keys::PrimaryFlag));
      relocate(location.disk, location.start, moved.start());
    }
    RebuildPortions();
  } catch (const Common::Error& error) {
    // Steps that succeeded before the error are not undone, so the portions have to be matched to
    // the layout here too.
    RebuildPortions();
    return error;
  }
  return NoError;
}

ErrorRef PSMbrDriver::Commit() {
  Profile::CheckPoint check("disks/mbr/ps_mbr_driver", __LINE__, "Commit");
  for (const auto& [disk, layout] : layouts_) {
    // The first failure is thrown and ends the loop: disks with lower ids have been handled by
    // then, those with higher ids have not.
    if (touched_.contains(disk)) ThrowIfError(layout->Commit());
  }
  return NoError;
}

PortionMap PSMbrDriver::StoreMbrLocation::GetPortions() const {
  PortionMap stored;
  for (const auto& [id, portion] : driver_->head_copy_) {
    GetRawLocationVisitor raw;
    portion.GetLocation().Accept(raw);
    if (raw.found && driver_->layouts_.contains(raw.disk)) stored.emplace(id, portion);
  }
  return stored;
}

std::map<ObjectId, std::vector<uint64_t>> PSMbrDriver::StoreMbrLocation::GetStoredSectors() const {
  std::map<ObjectId, std::vector<uint64_t>> sectors;
  for (const auto& [id, portion] : driver_->head_copy_) {
    GetRawLocationVisitor raw;
    portion.GetLocation().Accept(raw);
    if (!raw.found || !driver_->layouts_.contains(raw.disk)) continue;
    // A new layout over the device, not the one in layouts_, so changes still waiting for Commit
    // do not show in the result.
    Mbr::DiskLayout walker(*portion.GetLocation().GetSimpleDisk());
    // Creates the list even if nothing is added, so a disk without extended partitions appears
    // with an empty one.
    std::vector<uint64_t>& list = sectors[id];
    for (const Mbr::Partition& record : walker.WalkChain(true)) {
      if (Mbr::IsExtendedType(record.type()) && record.start() != 0) {
        list.push_back(record.start());
      }
    }
  }
  return sectors;
}

}  // namespace Fdisk
