// Plans the clone of a disk onto another that is empty, or is planned to be. The calls can take
// long, since they check the source's file systems: a user interface makes them on a worker.
#pragma once

#include "engine/plan/disk_layout.h"

namespace plan {

// undoToMark(kCloneMark) takes the whole plan back.
inline constexpr uint32_t kCloneMark = 258;
inline constexpr uint32_t kCloneAttemptMark = 259;

class ClonePlanner {
 public:
  ClonePlanner(uint32_t source_disk, uint32_t target_disk);

  // Both leave nothing of the clone planned when they fail.
  LayoutResult planClone(DiskLayout::Sizes sizes);
  // After the user has moved or resized planned copies: plans each as one copy to its final place.
  LayoutResult replanFromTarget();

  const std::vector<LayoutRegion>& regions() const { return layout_.regions(); }

 private:
  bool LockAndCheckDisks() const;
  LayoutResult PlaceRegions();

  uint32_t source_disk_;
  uint32_t target_disk_;
  DiskLayout layout_;
};

}  // namespace plan
