// The requests of the dynamic-disk driver: each changes the group's database in memory, rebuilds
// the driver's layer and, for a real request that is not left to Windows, writes the group at
// once. Changes that will be written bring the volume's data into line first.
#include "disks/ldm/database_writer.h"
#include "disks/ldm/disk_conversion.h"
#include "disks/ldm/group_records.h"
#include "disks/ldm/ldm_errors.h"
#include "disks/ldm/ldm_trace.h"
#include "disks/ldm/ps_ldm_driver.h"
#include "disks/model/locations.h"
#include "disks/model/model_errors.h"
#include "disks/model/profile.h"

namespace Fdisk {
namespace {

constexpr uint32_t kArea = Ldm::kDriverArea;
LDM_AREA_ERRORS

using Ldm::LdmTrace;

// Lets helpers that return something other than an error report one; CreatePortion, DeletePortion
// and ChangePortion catch it and return it to their caller.
[[noreturn]] void Throw(ErrorRef error) { throw Fdisk::Error(std::move(error)); }

// The two flags are independent. With `real` alone the group is written; with `windows` alone the
// request is a trial, for which CreatePortion leaves the driver unmodified and ChangePortion
// forbids growing in place.
struct Flags {
  explicit Flags(const NamedVars::VarContainer& request)
      : windows(request.GetOr(keys::WindowsLdm, false)),
        real(request.GetOr(keys::RealOperation, false)) {}
  // Only a real request that Windows is not left to carry out is written.
  bool write() const { return !windows && real; }
  bool windows;
  bool real;
};

class FindLdm : public LocationVisitor {
 public:
  void Visit(LdmLocation& location) override { found = &location; }
  // Stays null for a portion whose location is of another kind.
  LdmLocation* found = nullptr;
};

// The disk of each MBR, GPT or raw location, and of each extent of an LDM location.
class DisksOf : public LocationVisitor {
 public:
  void Visit(MbrLocation& location) override { table.insert(location.GetDiskId()); }
  void Visit(GptLocation& location) override { table.insert(location.GetDiskId()); }
  void Visit(RawLocation& location) override { raw.insert(location.GetDiskId()); }
  // One LDM location can lie on several disks, and each of them is inserted.
  void Visit(LdmLocation& location) override {
    for (const auto& [index, extent] : location.GetExtents()) ldm.insert(extent.disk);
  }
  std::set<ObjectId> table, raw, ldm;
};

// One collector visits every portion, and its sets drop repeats: a disk with three MBR partitions
// appears once in `table`.
DisksOf Classify(const PortionMap& portions) {
  DisksOf disks;
  for (const auto& [id, portion] : portions) portion.GetLocation().Accept(disks);
  return disks;
}

std::set<ObjectId> Keys(const DiskMap& disks) {
  std::set<ObjectId> keys;
  for (const auto& [id, disk] : disks) {
    // An entry without a disk object names no disk to act on.
    if (disk != nullptr) keys.insert(id);
  }
  return keys;
}

// The scheme drivers' requests become permanent before the group names the disk.
ErrorRef CommitDrivers(const Ldm::TouchedDrivers& drivers) {
  // Stops at the first failure; the drivers before it stay committed.
  for (PSDriver* driver : drivers) {
    // A driver may return its failure or throw it. Both become a returned error, so that
    // DeployDisks and RemoveDisks can leave their loops and still rebuild the layer.
    try {
      if (ErrorRef error = driver->Commit()) return error;
    } catch (const Common::Error& error) {
      return error;
    }
  }
  return NoError;
}

}  // namespace

Ldm::VolumeDisks PSLdmDriver::Devices() const {
  Ldm::VolumeDisks disks(devices_.begin(), devices_.end());
  // emplace does not overwrite, so a disk that was read keeps its real device should its id also
  // be in the missing map.
  for (const auto& [id, disk] : missing_map_) disks.emplace(id, disk->GetSimpleDisk());
  return disks;
}

// Goes from a portion back to its record: the portion's location gives the group GUID and the
// volume GUID, and the group's records are searched for the latter. The pointers returned lead
// into the model, so they last only as long as the record does.
PSLdmDriver::VolumeOfPortion PSLdmDriver::FindVolumeOfPortion(ObjectId portion, bool break_mirror) {
  // Breaking a mirror tells what it did not find.
  auto fail = [&](ErrorRef error, const char* trace) {
    // Control does not return from this lambda, because Throw does not. The code after each check
    // relies on that when it uses the iterator or pointer just tested.
    if (break_mirror) LdmTrace("%s", trace);
    Throw(std::move(error));
  };
  const auto found = head_.find(portion);
  if (found == head_.end())
    fail(make_error(ErrorCode::kNoVolume), "BREAK MIRROR: portion not found");
  // Reserved portions are those of free space. They have an LDM location too, so they must be
  // turned away before the test for one.
  if (found->second.IsReserved()) {
    fail(make_error(ErrorCode::kNoPortion), "BREAK MIRROR: portion is empty");
  }
  FindLdm ldm;
  found->second.GetLocation().Accept(ldm);
  if (ldm.found == nullptr) {
    fail(make_error(ErrorCode::kNoDriver), "BREAK MIRROR: portion is not LDM");
  }
  Ldm::LdmDiskGroup* group = Ldm::FindGroupByGuid(computer_, ldm.found->GetDiskGroupGuid());
  if (group == nullptr) {
    fail(make_error(Ldm::LdmError::kUnsupported), "BREAK MIRROR: Group not found by GUID");
  }
  for (const auto& record : group->Records) {
    // The record type is tested before the Volume part of the record is read.
    if (record->Type == Ldm::RecordType::kVolume &&
        std::memcmp(record->Volume.GUID.data(), &ldm.found->GetVolumeGuid(), 16) == 0) {
      return {group, record.get()};
    }
  }
  fail(make_error(Ldm::LdmError::kUnsupported), "BREAK MIRROR: Volume not found by GUID");
  // Not reached, since the call above throws; it only gives the function a return value on this
  // path.
  return {};
}

// With `group` given, the first disk sets it if it is still null, and `one_group` makes every
// later disk match it: disks of groups A, A and B fail at the third with kMixedGroups. With a null
// `group` the disks' groups are not looked at.
std::vector<Ldm::LdmSpaceRequest> PSLdmDriver::SpaceRequests(
    const std::vector<LdmOpRequest>& requests, bool one_group, Ldm::LdmDiskGroup** group) {
  // An empty list throws, so callers may take the first element of the result.
  if (requests.empty()) Throw(make_error(Ldm::LdmError::kBadParameter));
  std::vector<Ldm::LdmSpaceRequest> list;
  for (const LdmOpRequest& request : requests) {
    Ldm::LdmDisk* disk = Ldm::FindLdmDisk(computer_, request.disk);
    if (disk == nullptr) Throw(make_error(ErrorCode::kNoDisk));
    // Disks of the other types, missing ones among them, offer no space for a request.
    if (disk->Type != Ldm::DiskType::Dynamic) Throw(make_error(Ldm::LdmError::kNotDynamic));
    if (group != nullptr) {
      if (*group == nullptr) {
        *group = disk->Group;
      } else if (one_group && *group != disk->Group) {
        Throw(make_error(Ldm::LdmError::kMixedGroups));
      }
    }
    list.push_back({disk->DiskRID, request.size, request.word});
  }
  return list;
}

// Makes a volume in one of two ways: from free space on the named disks, or by splitting a plex
// off a mirror. Both leave the group and the new volume's id behind, and the shared tail rebuilds
// the layer, sets the drive hint and writes the group.
IdResult PSLdmDriver::CreatePortion(const NamedVars::VarContainer& request) {
  const MutexGuard guard(live_->mutex);
  Profile::CheckPoint check("disks/ldm/ps_ldm_driver", 183, "CreatePortion");
  ObjectId new_id{};
  try {
    const Flags flags(request);
    Ldm::DeviceSync sync(Devices());
    // A null `data` tells the volume operations that there are no sectors to bring into line, as
    // nothing will be written.
    Ldm::DataSync* data = flags.write() ? &sync : nullptr;
    Ldm::LdmDiskGroup* group = nullptr;
    if (!request.GetOr(keys::BreakMirror, false)) {
      LdmTrace("CREATE VOLUME");
      const LdmVolType type = request.GetRequired(keys::VolumeType);
      const uint64_t size = request.GetRequired(keys::VolumeSize);
      const int32_t stripe = request.GetOr(keys::StripeSize, 128);
      const uint32_t partition_type = request.GetOr(keys::Type, 7);
      // This call also fills `group`, which is dereferenced just below; an empty request list
      // throws before that.
      const auto list = SpaceRequests(request.GetRequired(keys::OpRequest), true, &group);
      // A negative stripe size becomes 0. Cast directly, -1 would turn into 4294967295.
      if (ErrorRef error =
              Ldm::CreateVolume(*group, type, size, static_cast<uint32_t>(std::max(stripe, 0)),
                                list, partition_type, &new_id, 0, data)) {
        return {error, new_id};
      }
    } else {
      LdmTrace("BREAK MIRROR: start");
      if (!request.Has(keys::portion)) {
        LdmTrace("BREAK MIRROR: portion variable not present");
        throw Common::Error(make_error_text(NamedVars::ErrorCode::kRequiredMissing,
                                            "portion variable not present"));
      }
      const ObjectId portion = request.Get(keys::portion);
      // Until BreakMirror gets the chance to set another id, a failure is reported with the id of
      // the mirror's portion.
      new_id = portion;
      if (!head_.contains(portion)) {
        LdmTrace("BREAK MIRROR: portion not found");
        throw Common::Error(make_error_text(ErrorCode::kNoVolume, "portion not found"));
      }
      const VolumeOfPortion found = FindVolumeOfPortion(portion, true);
      group = found.group;
      Ldm::LdmRecord* plex = Ldm::FindPlexByIndex(
          *group, *found.volume, static_cast<uint32_t>(request.GetRequired(keys::PlexIndex)));
      if (plex == nullptr) {
        LdmTrace("BREAK MIRROR: Plex not found by Index");
        return {make_error(Ldm::LdmError::kNoSuchPlex), new_id};
      }
      if (ErrorRef error = Ldm::BreakMirror(*group, *found.volume, *plex, &new_id)) {
        return {error, new_id};
      }
    }
    // Only a trial for Windows leaves the driver unmodified; a request with `real` set, or with
    // neither flag, counts as a change.
    if (!(flags.windows && !flags.real)) unchanged_ = false;
    // Comes before the hint, so the layer shows the new volume even if the lookup below fails. The
    // hint is no part of a portion and needs no second rebuild.
    BuildHeadLayer();
    const std::string hint = request.GetOr(keys::DriveHint, " ");
    if (!hint.empty()) {
      LdmTrace("SET DRIVE HINT");
      // Both ways above yield the volume's id rather than its record, so the record is looked up
      // here.
      Ldm::LdmRecord* volume = Ldm::FindVolumeById(*group, new_id);
      if (volume == nullptr) {
        LdmTrace("CreatePortion(): Failed to find volume record for set drive hint");
        return {make_error(Ldm::LdmError::kUnsupported), new_id};
      }
      volume->SetDriveHint(&hint);
    }
    // Written after the hint is set, so that one flush stores the volume and its hint together.
    if (flags.write()) {
      if (ErrorRef error = Ldm::FlushGroup(*group)) return {error, new_id};
    }
    return {NoError, new_id};
  } catch (const Fdisk::Error& error) {
    return {error, new_id};
  }
}

// Removes the volume's records from the model, rebuilds the layer without it and then writes the
// group. A portion of free space is refused with kNoPortion by the lookup.
ErrorRef PSLdmDriver::DeletePortion(const NamedVars::VarContainer& request) {
  const MutexGuard guard(live_->mutex);
  Profile::CheckPoint check("disks/ldm/ps_ldm_driver", 474, "DeletePortion");
  try {
    unchanged_ = false;
    const Flags flags(request);
    LdmTrace("DELETE VOLUME");
    if (!request.Has(keys::PortionID)) return make_error(NamedVars::ErrorCode::kRequiredMissing);
    const VolumeOfPortion found = FindVolumeOfPortion(request.Get(keys::PortionID));
    // The volume's record must not be used after this call; the group remains and is what gets
    // flushed.
    Ldm::DeleteVolume(*found.group, *found.volume);
    BuildHeadLayer();
    if (flags.write()) return Ldm::FlushGroup(*found.group);
    return NoError;
  } catch (const Fdisk::Error& error) {
    return error;
  }
}

// Carries out one operation per request. The flags are tried in the order reactivate, remove
// mirror, replace column, add mirror; with none of them set the request is a resize.
ErrorRef PSLdmDriver::ChangePortion(const NamedVars::VarContainer& request) {
  const MutexGuard guard(live_->mutex);
  Profile::CheckPoint check("disks/ldm/ps_ldm_driver", 635, "ChangePortion");
  try {
    unchanged_ = false;
    const Flags flags(request);
    Ldm::DeviceSync sync(Devices());
    Ldm::DataSync* data = flags.write() ? &sync : nullptr;
    if (!request.Has(keys::portion)) return make_error(NamedVars::ErrorCode::kRequiredMissing);
    const VolumeOfPortion found = FindVolumeOfPortion(request.Get(keys::portion));
    Ldm::LdmDiskGroup& group = *found.group;
    Ldm::LdmRecord& volume = *found.volume;
    const bool remove = request.GetOr(keys::RemoveMirror, false);
    const bool add = request.GetOr(keys::AddMirror, false);
    const bool replace = request.GetOr(keys::ReplaceColumn, false);
    const bool reactivate = request.GetOr(keys::ReactivateVolume, false);
    // Adding excludes removing and replacing. Other combinations are settled by the order of the
    // branches below: remove and replace together only remove.
    if (add && (remove || replace)) return make_error(Ldm::LdmError::kBadParameter);
    // The operations' own failures pass to the caller as exceptions.
    auto raise = [](ErrorRef error) {
      // A raised failure leaves the method before the rebuild and the flush at its end, so the
      // group is not written.
      if (error) throw Common::Error(std::move(error));
    };
    if (reactivate) {
      if (ErrorRef error = Ldm::ReactivateVolume(group, volume, data)) return error;
    } else if (remove) {
      LdmTrace("REMOVE MIRROR");
      Ldm::LdmRecord* plex = Ldm::FindPlexByIndex(
          group, volume, static_cast<uint32_t>(request.GetRequired(keys::PlexIndex)));
      if (plex == nullptr) return make_error(Ldm::LdmError::kNoSuchPlex);
      raise(Ldm::RemoveMirror(group, volume, *plex));
    } else if (replace) {
      LdmTrace("REPLACE RAID5 COLUMN");
      const auto column = static_cast<uint32_t>(request.GetRequired(keys::StripeIndex));
      const auto requests = request.GetRequired(keys::OpRequest);
      if (requests.empty()) return make_error(Ldm::LdmError::kBadParameter);
      // One column moves to one disk, so only the first entry counts, and of that only the disk is
      // used.
      const auto list = SpaceRequests({requests.front()}, false, nullptr);
      raise(Ldm::ReplaceRAID5Column(group, volume, column, list.front().DiskRid, data));
    } else if (add) {
      LdmTrace("ADD MIRROR");
      const auto list = SpaceRequests(request.GetRequired(keys::OpRequest), false, nullptr);
      raise(Ldm::AddMirror(group, volume, list, data));
    } else {
      const std::string hint = request.GetOr(keys::DriveHint, "");
      if (!hint.empty()) {
        LdmTrace("SET DRIVE HINT");
        volume.SetDriveHint(&hint);
      }
      const uint64_t size = request.GetOr(keys::VolumeSize, 0);
      if (size == 0) return make_error(Ldm::LdmError::kBadParameter);
      if (size == volume.Volume.VolSize) return NoError;
      // The requested size is the new total, not a difference. For a volume of size 1000, a
      // request of 800 shrinks it, while 1200 grows it and then also needs OpRequest and
      // ModifyVolumeType.
      if (size < volume.Volume.VolSize) {
        LdmTrace("SHRINK VOLUME");
        raise(Ldm::ShrinkVolume(group, volume, size));
      } else {
        LdmTrace("VOLUME GROW");
        const auto list = SpaceRequests(request.GetRequired(keys::OpRequest), false, nullptr);
        const bool modify = request.GetRequired(keys::ModifyVolumeType);
        // Set just for a trial for Windows; a real request, or one not meant for Windows, may
        // extend the volume where it lies.
        const uint32_t grow_flags = flags.windows && !flags.real ? Ldm::kNoGrowInPlace : 0;
        raise(Ldm::GrowVolume(group, volume, size, list, modify, grow_flags, data));
      }
    }
    // The layer is rebuilt before the write, so it follows the model even when the flush fails.
    BuildHeadLayer();
    if (flags.write()) return Ldm::FlushGroup(group);
    return NoError;
  } catch (const Fdisk::Error& error) {
    return error;
  }
}

// The two overloads differ in how the disks are named, by raw portions here and by a disk map
// below. Both hand a set of ids to DeployDisks, which takes the mutex itself.
ErrorRef PSLdmDriver::Deploy(PSDriverFactory& factory, const PortionMap& raw,
                             const PortionMap& portions, const NamedVars::VarContainer& request) {
  Profile::CheckPoint check("disks/ldm/ps_ldm_driver", 1693, "Deploy");
  return DeployDisks(factory, Classify(raw).raw, portions, request);
}

ErrorRef PSLdmDriver::Deploy(PSDriverFactory& factory, const DiskMap& disks,
                             const PortionMap& portions, const NamedVars::VarContainer& request) {
  Profile::CheckPoint check("disks/ldm/ps_ldm_driver", 1736, "Deploy");
  return DeployDisks(factory, Keys(disks), portions, request);
}

// Acts on a disk only if it is in `named` and also underlies one of `portions`. The disks are
// handled one at a time, and the first failure ends the loop with the earlier disks already in the
// group.
ErrorRef PSLdmDriver::DeployDisks(PSDriverFactory& factory, const std::set<ObjectId>& named,
                                  const PortionMap& portions,
                                  const NamedVars::VarContainer& request) {
  const MutexGuard guard(live_->mutex);
  unchanged_ = false;
  const bool import = request.GetOr(keys::ImportForeign, false);
  const DisksOf chosen = Classify(portions);
  // A disk to be imported already belongs to a group and shows up through LDM extents; a disk to
  // be initialised shows up through its MBR or GPT portions.
  const std::set<ObjectId>& candidates = import ? chosen.ldm : chosen.table;
  Ldm::LdmDiskGroup* group = Ldm::FindGroupByGuid(computer_, request.GetRequired(keys::GroupGuid));
  if (group == nullptr) {
    LdmTrace("Deploy:: Disk Group not found");
    // An unknown GUID falls back to the first group of the computer, for imports as well. The
    // request fails only when there is no group at all.
    if (!computer_.Groups.empty()) {
      LdmTrace("Deploy:: Use Default Disk Group");
      group = computer_.Groups.front().get();
    }
  }
  if (group == nullptr) {
    return make_error_text(Ldm::LdmError::kNoSuchDisk, "No disk group to take the disks");
  }
  ErrorRef result;
  for (const ObjectId id : candidates) {
    if (!named.contains(id)) continue;
    Ldm::LdmDisk* disk = Ldm::FindLdmDisk(computer_, id);
    if (disk == nullptr) continue;  // a disk that the last rescan did not read
    if (!import) {
      Ldm::TouchedDrivers touched;
      if (ErrorRef error = Ldm::InitDiskIntoGroup(*group, *disk, factory, touched)) {
        result = error;
        break;
      }
      if (ErrorRef error = CommitDrivers(touched)) {
        result = error;
        break;
      }
      // Flushed once per disk, so a failure on the next disk does not undo or hold back the record
      // of this one.
      if (ErrorRef error = Ldm::FlushGroup(*group)) {
        result = error;
        break;
      }
    } else {
      Ldm::LdmDiskGroup* source = disk->Group;
      // A disk without a group has nothing to import from, and one already in the target group is
      // done. Both are passed over without an error.
      if (source == nullptr || source == group) continue;
      Ldm::LdmDisk* const list[] = {disk};
      // It refuses only a disk outside `source` or a group imported into itself, which the checks
      // above rule out.
      (void)Ldm::ImportForeignDisks(*group, *source, list);
      // Both groups have changed, so both are written before either result is looked at. If both
      // fail, the error of the source group is returned.
      ErrorRef first = Ldm::FlushGroup(*source);
      ErrorRef second = Ldm::FlushGroup(*group);
      if (first || second) {
        result = first ? first : second;
        break;
      }
    }
  }
  // Runs after a failure too, because the disks handled before it have already changed the model.
  BuildHeadLayer();
  return result;
}

ErrorRef PSLdmDriver::Remove(PSDriverFactory& factory, const PortionMap& raw,
                             const PortionMap& portions, const NamedVars::VarContainer& request) {
  Profile::CheckPoint check("disks/ldm/ps_ldm_driver", 1987, "Remove");
  raw_ = raw;
  const std::set<ObjectId> named = Classify(raw).raw;
  for (size_t i = 0; i < named.size(); ++i) LdmTrace("ProcessDisks: One more disk to check");
  return RemoveDisks(factory, named, portions, request);
}

ErrorRef PSLdmDriver::Remove(PSDriverFactory& factory, const DiskMap& disks,
                             const PortionMap& portions, const NamedVars::VarContainer& request) {
  return RemoveDisks(factory, Keys(disks), portions, request);
}

// Takes disks out of their groups in one of two ways. Conversion gives the disk a basic partition
// table through the scheme drivers; cleanup only removes it from the group's records and touches
// no scheme driver.
ErrorRef PSLdmDriver::RemoveDisks(PSDriverFactory& factory, const std::set<ObjectId>& named,
                                  const PortionMap& portions,
                                  const NamedVars::VarContainer& request) {
  const MutexGuard guard(live_->mutex);
  unchanged_ = false;
  const bool real = request.GetOr(keys::RealOperation, false);
  const bool cleanup = request.GetOr(keys::RemoveCleanup, false);
  LdmTrace(cleanup ? "REMOVE CLEANUP" : "CONVERT DYNAMIC DISK TO BASIC");
  ErrorRef result;
  // Partners of the disks' volumes on other disks are not named, so they stay as they are.
  for (const ObjectId id : Classify(portions).ldm) {
    if (!named.contains(id)) continue;
    Ldm::LdmDisk* disk = Ldm::FindLdmDisk(computer_, id);
    // A disk unknown to the model, or in no group, is skipped without an error.
    if (disk == nullptr || disk->Group == nullptr) continue;
    Ldm::LdmDiskGroup& group = *disk->Group;
    if (!cleanup) {
      Ldm::TouchedDrivers touched;
      // The steps of a conversion run in a fixed order: change the model, commit the scheme
      // drivers, clear the headers, flush the group. A failing step keeps the later ones from
      // running.
      if (ErrorRef error = Ldm::ConvertDiskToBasic(group, *disk, factory, touched)) {
        result = error;
        break;
      }
      if (ErrorRef error = CommitDrivers(touched)) {
        result = error;
        break;
      }
      // The disk is basic for every reader once its table is written; only then do its headers go,
      // so that a cut never leaves a dynamic disk without them.
      if (ErrorRef error = Ldm::ClearPrivHeads(*disk)) {
        result = error;
        break;
      }
      // The other disks no longer list the converted one.
      if (ErrorRef error = Ldm::FlushGroup(group)) {
        result = error;
        break;
      }
    } else {
      // The volumes let go of the disk first, so that no volume still refers to its record when
      // that is removed.
      Ldm::RemoveDiskFromVolumes(group, *disk);
      if (Ldm::LdmRecord* record = group.FindRecordByRid(disk->DiskRID, Ldm::RecordType::kDisk)) {
        Ldm::RemoveRecord(group, *record);  // and destroyed with the returned owner
      }
      // Without a real request the cleanup stays in memory.
      if (real) {
        if (ErrorRef error = Ldm::FlushGroup(group)) result = error;
      }
      // Done whether or not the flush succeeded, which is why the test of `result` comes after it
      // and not inside the block above.
      Ldm::RemoveDiskFromGroup(group, *disk);
      if (result) break;
    }
  }
  // Reached after a break as well, so the layer reflects every disk handled up to the failure.
  BuildHeadLayer();
  return result;
}

}  // namespace Fdisk
