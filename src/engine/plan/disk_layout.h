// Plans the partitions of one disk onto an empty disk of another size: the common part of a clone
// and of a restore with resize. Every partition goes onto whole cylinders.
#pragma once

#include <functional>
#include <vector>

#include "engine/core/da_id.h"
#include "engine/plan/region_sizes.h"
#include "engine/plan/survey.h"

namespace plan {

struct [[nodiscard]] LayoutResult {
  enum class Code {
    kDone,
    kNotLocked,  // A disk is in use, or the user cancelled.
    kDoesNotFit,
    kRefused,  // By the engine.
    kNothingToCopy,
  };

  explicit operator bool() const { return code == Code::kDone; }

  Code code = Code::kDone;
  uint64_t needed_sectors = 0;  // With kDoesNotFit: what the fixed partitions take.
  // With kDoesNotFit or kRefused: among what does not fit is a partition that is copied sector by
  // sector, and so cannot shrink.
  bool holds_sector_copy = false;
  DaError error = DaError::kNone;  // With kRefused,
  uint32_t refused_partition = 0;  // and the `id` of the source, where it was about one.
};

class DiskLayout {
 public:
  // A clone also carries drive letters over, and each copy has its source's id as `user_data`.
  enum class Purpose { kRestore, kClone };
  enum class Sizes { kProportional, kKept };

  DiskLayout(uint32_t source_disk, uint32_t target_disk, Purpose purpose);

  // Reads the source and asks the engine how small and how large each copy may be. Plans nothing.
  LayoutResult sizeRegions(Sizes sizes);
  // Takes places and sizes from the copies on the target instead, as the user has changed them.
  LayoutResult AdoptTargetRegions();

  // Plans the copies. Where proportional sizes turn out too tight, it calls `start_over`, which
  // undoes them, and tries again with one partition a cylinder smaller. After a failure some copies
  // are still planned.
  LayoutResult PlaceRegions(const std::function<void()>& start_over);

  const std::vector<LayoutRegion>& regions() const { return regions_; }

 private:
  LayoutResult FindLimits(LayoutRegion& region, bool keepvault) const;
  void OpenCopy(const LayoutRegion& region) const;
  LayoutResult applyRegions();
  LayoutResult PlanCopy(LayoutRegion& region, uint32_t& offset, bool takes_rest) const;
  void KeepPartitionNumbers() const;
  bool LastTakesRest() const;
  bool LastLostRoomNeedlessly() const;

  uint32_t source_disk_;
  uint32_t target_disk_;
  DiskFacts source_;
  DiskFacts target_;
  Purpose purpose_;
  Sizes sizes_ = Sizes::kKept;
  std::vector<LayoutRegion> regions_;
};

}  // namespace plan
