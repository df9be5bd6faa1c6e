#include "app/disks/holder_walk.h"

#include <algorithm>

#include "engine/core/da_api.h"

void HolderWalk::advance() {
  for (;;) {
    da_api_set(step_);
    holder_ = da_api_get(DaId::holder);
    if (holder_ == 0) return;
    if (std::ranges::find(visited_, holder_) != visited_.end()) {
      holder_ = DaValue();
      return;
    }
    visited_.push_back(holder_);
    if (selectedIsOfKind()) return;
  }
}

bool HolderWalk::selectedIsOfKind() const {
  switch (kind_) {
    case HolderKind::kPartition:
      return da_api_get(DaId::is_partition) != 0;
    case HolderKind::kFree:
      return da_api_get(DaId::is_free) != 0;
    case HolderKind::kAny:
      break;
  }
  return true;
}
