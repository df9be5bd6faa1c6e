/*
 * Combines a count of nested holds with one pending flag: a change reaches the hook only at count
 * 0 and otherwise waits.
 */
#include "disks/holders/model_change.h"

#include <atomic>

#include "disks/holders/hooks.h"

namespace disks {
namespace {

constexpr int kSwitchedOff = -1;

int update_depth = kSwitchedOff;
std::atomic<bool> change_pending = false;

void DeliverPendingChange() {
  // The depth is tested first, so a held change stays pending. Clearing the flag before the hook
  // runs lets a change made inside it count anew.
  if (update_depth != 0 || !change_pending.exchange(false)) return;
  if (const DisksChangedHook hook = GetDisksChangedHook()) hook();
}

}  // namespace

void NotifyModelChange() {
  change_pending = true;
  DeliverPendingChange();
}

void BeginUpdate() {
  if (update_depth != kSwitchedOff) ++update_depth;
}

void EndUpdate() {
  if (update_depth > 0) --update_depth;
  DeliverPendingChange();
}

void EnableNotifications(bool on) {
  if (!on) return BeginUpdate();
  if (update_depth == kSwitchedOff) update_depth = 0;
  EndUpdate();
}

void DisableNotifications() { update_depth = kSwitchedOff; }

int UpdateDepth() { return update_depth; }

}  // namespace disks
