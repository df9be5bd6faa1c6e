/*
 * Plans the restore of a whole disk, or of a boot record alone, as commands in the engine's undo
 * history. A copy as it is can be judged from the facts of both disks, while a resized one is
 * judged by planning it in full and dropping it again. PlanWholeDisk sets the mark before its
 * first command, so DropOperation can take back whatever followed, complete or not. Locks are
 * taken as trials and stay out of that history. The command functions work on the engine's current
 * disk, so each selects its disk first.
 */
#include "engine/plan/disk_restore.h"

#include <algorithm>

#include "engine/plan/marks.h"
#include "texts/restore_plan.h"

namespace plan {
namespace {

using enum LayoutResult::Code;

// Recording switches the history on even when the caller runs as a trial, and hands back the
// former mode at the end. The error is read straight after the command, before another setting can
// replace it.
LayoutResult CommandOnDisk(uint32_t disk, DaId command, uint32_t value) {
  const Recording recording;
  da_api_set(DaId::cur_disk, disk);
  da_api_set(command, value);
  const DaError error = da_api_error();
  return {.code = error == DaError::kNone ? kDone : kRefused, .error = error};
}

// For good: a redo must never bring back the clearing of a disk that nobody chose.
void DropOperation() {
  // The undo moves the operation to the redo side, so the discard has to come second.
  undoToMark(RestoreMark());
  da_api_set(DaId::discard_redo);
}

LayoutResult ClearDisk(uint32_t disk) {
  constexpr uint32_t kNoWipePasses = 0;
  return CommandOnDisk(disk, DaId::clear_disk, kNoWipePasses);
}

// Any early return leaves a half-made plan under the mark that PlanWholeDisk has set; the caller
// must drop it. The boot record goes last because it reaches up to the target's first partition,
// which must have been placed by then.
LayoutResult PlanResized(uint32_t source_disk, uint32_t target_disk) {
  if (LayoutResult result = ClearDisk(target_disk); !result) return result;
  DiskLayout layout(source_disk, target_disk, DiskLayout::Purpose::kRestore);
  if (LayoutResult result = layout.sizeRegions(DiskLayout::Sizes::kProportional); !result) {
    return result;
  }
  // Without a mark of its own for each attempt, the whole plan stays one operation.
  const auto start_over = [&] {
    // The undo takes the mark away together with the commands behind it, so the mark is set anew
    // before the disk is cleared again.
    undoToMark(RestoreMark());
    setUndoMark(RestoreMark());
    std::ignore = ClearDisk(target_disk);  // It was accepted in this very state.
  };
  if (LayoutResult result = layout.PlaceRegions(start_over); !result) return result;
  return CommandOnDisk(target_disk, DaId::copy_mbr, source_disk);
}

// Leaves one operation behind, whether it succeeds or not.
LayoutResult PlanWholeDisk(uint32_t source_disk, uint32_t target_disk, Resize resize) {
  // Without a mark of its own, a later DropOperation would find the mark of an earlier restore
  // step and take that back instead.
  setUndoMark(RestoreMark());
  return resize == Resize::kNo ? CommandOnDisk(target_disk, DaId::copy_disk, source_disk)
                               : PlanResized(source_disk, target_disk);
}

// An archive's own place stays readable while the rest of its disk is locked.
bool LockTarget(uint32_t target_disk, const ArchiveLocation& archive) {
  const Trial trial;
  // The partition is read only when is_place holds, so is_place must imply that it is set.
  const bool spare_place = archive.is_place && archive.IsOnDisk(target_disk);
  if (spare_place) da_api_set(DaId::holder, archive.partition->name);
  da_api_set(DaId::cur_disk, target_disk);
  return da_api_set(spare_place ? DaId::disk_lock_skip : DaId::disk_lock, true).As<bool>();
}

bool HoldsKeepvault(uint32_t disk) {
  return std::ranges::any_of(ExtentsOf(disk), &Extent::IsKeepvault);
}

bool Overlaps(uint32_t disk, bool (Extent::*is_of_kind)() const, const Extent& place) {
  return std::ranges::any_of(ExtentsOf(disk), [&](const Extent& extent) {
    return (extent.*is_of_kind)() && extent.Overlaps(place);
  });
}

// Only a copy as it is can spare the Keepvault, and only if the archived disk had it in that place.
bool KeepvaultSurvives(uint32_t source_disk, uint32_t target_disk, const Extent& place) {
  // Both tests read without planning, so they come first. With a place that begins at 1000 and has
  // 500 sectors, a source partition lying across sector 1400 already rules out survival.
  if (!CanRestoreDisk(source_disk, target_disk, Resize::kNo) ||
      Overlaps(source_disk, &Extent::IsPartition, place)) {
    return false;
  }
  const auto is_place = [&](const Extent& extent) {
    return extent.IsKeepvault() && extent.begin == place.begin && extent.size == place.size;
  };
  // The extents are read while the copy stands planned, so the answer must be settled before the
  // drop. A Keepvault that merely overlaps the place is not enough: begin and size must both be
  // equal.
  const bool survives = PlanWholeDisk(source_disk, target_disk, Resize::kNo) &&
                        !Overlaps(target_disk, &Extent::IsTable, place) &&
                        std::ranges::any_of(ExtentsOf(target_disk), is_place);
  DropOperation();
  return survives;
}

}  // namespace

// The order of the tests decides which reason is reported when several apply. Up to the copy as it
// is, nothing is planned.
DiskFit FitOfDisk(uint32_t source_disk, uint32_t target_disk, Resize resize) {
  const DiskFacts source = DiskFacts::Of(source_disk);
  const DiskFacts target = DiskFacts::Of(target_disk);
  if (!source.whole) return DiskFit::kPartialSource;
  if (!target.writable) return DiskFit::kReadOnly;
  if (target.tables_unread) return DiskFit::kTablesUnread;
  if (resize == Resize::kNo) {
    if (target.sectors < source.sectors) return DiskFit::kTooSmall;
    // A volume without a table keeps no CHS values that would bind it to the geometry of its disk.
    const bool same_geometry =
        target.heads == source.heads && target.sectors_per_track == source.sectors_per_track;
    if (!same_geometry && !source.whole_volume) {
      return DiskFit::kOtherGeometry;
    }
    return DiskFit::kFits;
  }
  // Planning changes the engine's current disk, so the caller's selection is kept. The result
  // outlives the dropped plan and still tells whether a sector copy stood in the way.
  const KeptSelection kept;
  const LayoutResult result = PlanWholeDisk(source_disk, target_disk, resize);
  DropOperation();
  if (result) return DiskFit::kFits;
  return result.holds_sector_copy ? DiskFit::kSectorCopy : DiskFit::kNoRoom;
}

// Only size and geometry can be cured by a resize. A source of 2000 sectors on a target of 1000
// first gives kTooSmall; if resizing is allowed, the second answer replaces it, be it kFits,
// kSectorCopy or kNoRoom.
DiskFit FitOfTargetDisk(uint32_t source_disk, uint32_t target_disk, Resize allowed) {
  const DiskFit as_it_is = FitOfDisk(source_disk, target_disk, Resize::kNo);
  const bool resize_may_help =
      as_it_is == DiskFit::kTooSmall || as_it_is == DiskFit::kOtherGeometry;
  if (allowed == Resize::kNo || !resize_may_help) return as_it_is;
  return FitOfDisk(source_disk, target_disk, allowed);
}

std::vector<uint32_t> AvailableTargetDisks(uint32_t source_disk, Resize allowed) {
  std::vector<uint32_t> targets = LocalDisks();
  std::erase_if(targets, [&](uint32_t target) {
    return FitOfTargetDisk(source_disk, target, allowed) != DiskFit::kFits;
  });
  return targets;
}

// The archive is dealt with before the user is asked, so nobody confirms an overwrite that is then
// refused for the archive's sake.
Verdict CheckTargetDisk(uint32_t source_disk, uint32_t target_disk, const ArchiveLocation& archive,
                        const Confirm& confirm) {
  const KeptSelection kept;
  if (archive.IsOnDisk(target_disk)) {
    if (!archive.is_place) return Verdict::Refused(texts::kArchiveOnTargetDisk);
    if (!LockTarget(target_disk, archive)) return Verdict::Refused();
    if (!KeepvaultSurvives(source_disk, target_disk, *archive.partition)) {
      return Verdict::Refused(texts::kArchiveOnTargetDisk);
    }
  }
  if (HoldsKeepvault(target_disk) && !confirm(texts::kAskOverwriteKeepvaultDisk)) {
    return Verdict::Refused();
  }
  return Verdict::Accepted();
}

LayoutResult PlanDiskRestore(uint32_t source_disk, uint32_t target_disk,
                             const ArchiveLocation& archive) {
  // These two returns must not drop anything: no mark has been set yet, and a drop would reach an
  // earlier restore.
  if (!DiskFacts::Of(source_disk).whole)
    return {.code = kRefused, .error = DaError::kUnsuitableDisk};
  if (!LockTarget(target_disk, archive)) return {.code = kNotLocked};
  const bool as_it_is = CanRestoreDisk(source_disk, target_disk, Resize::kNo);
  const LayoutResult result =
      PlanWholeDisk(source_disk, target_disk, as_it_is ? Resize::kNo : Resize::kProportional);
  if (!result) DropOperation();
  return result;
}

Verdict PlanMbrRestore(uint32_t source_disk, uint32_t target_disk) {
  // The trial covers the selection and the lock only. setUndoMark and CommandOnDisk each switch
  // recording on for themselves, so the mark and the copy do enter the history.
  const Trial trial;
  da_api_set(DaId::cur_disk, target_disk);
  if (!da_api_set(DaId::lock_part_struc, true)) return Verdict::Refused();
  setUndoMark(RestoreMark());
  if (CommandOnDisk(target_disk, DaId::copy_mbr, source_disk)) return Verdict::Accepted();
  DropOperation();
  return Verdict::Refused();
}

}  // namespace plan
