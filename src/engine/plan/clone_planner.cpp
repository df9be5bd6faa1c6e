/*
 * Clones a disk by locking both disks, sizing the regions and placing the copies between two undo
 * marks.
 */
#include "engine/plan/clone_planner.h"

#include "engine/plan/marks.h"

namespace plan {

ClonePlanner::ClonePlanner(uint32_t source_disk, uint32_t target_disk)
    : source_disk_(source_disk),
      target_disk_(target_disk),
      layout_(source_disk, target_disk, DiskLayout::Purpose::kClone) {}

LayoutResult ClonePlanner::planClone(DiskLayout::Sizes sizes) {
  if (!LockAndCheckDisks()) return {.code = LayoutResult::Code::kNotLocked};
  if (LayoutResult result = layout_.sizeRegions(sizes); !result) return result;
  return PlaceRegions();
}

// The regions are adopted before the undo, which removes the very copies they are read from. The
// undo also runs when adopting fails.
LayoutResult ClonePlanner::replanFromTarget() {
  const LayoutResult adopted = layout_.AdoptTargetRegions();
  undoToMark(kCloneMark);
  return adopted ? PlaceRegions() : adopted;
}

bool ClonePlanner::LockAndCheckDisks() const {
  const KeptSelection kept;
  const Trial trial;
  da_api_set(DaId::cur_disk, source_disk_);
  if (!da_api_set(DaId::disk_lock, true) || !da_api_set(DaId::disk_check)) return false;
  da_api_set(DaId::cur_disk, target_disk_);
  return da_api_set(DaId::disk_lock, true).As<bool>();
}

// The outer mark takes back the whole plan after a failure. The inner one is set again for each
// attempt, so a retry drops only the copies of the last.
LayoutResult ClonePlanner::PlaceRegions() {
  setUndoMark(kCloneMark);
  setUndoMark(kCloneAttemptMark);
  const LayoutResult result = layout_.PlaceRegions([] {
    undoToMark(kCloneAttemptMark);
    setUndoMark(kCloneAttemptMark);
  });
  if (!result) undoToMark(kCloneMark);
  return result;
}

}  // namespace plan
