// How the sectors of a disk are shared out among the partitions that are to go onto it.
#pragma once

#include <cstdint>
#include <span>

#include "imaging/volume/fs_type.h"

namespace plan {

// One partition of the source disk, or a gap between two. Sizes are in sectors.
struct LayoutRegion {
  bool IsPartition() const { return partition != 0; }

  uint32_t partition = 0;  // The `id` of what is copied; 0 for a gap.
  uint32_t copy = 0;       // The `id` of its copy, once that is planned.
  uint32_t begin = 0;      // On the disk from which the region was read.
  uint32_t original_size = 0;
  uint32_t size = 0;  // As planned.
  uint32_t minimum = 0;
  uint32_t maximum = 0;
  resizer::FsType fs = resizer::FsType::kNone;  // None copies sector for sector.
  bool primary = false;
  bool active = false;
  uint32_t index = 0;  // Of a primary partition in its table.
  bool fixed = false;  // Its size is settled.
};

uint64_t FixedSectors(std::span<const LayoutRegion> regions);

// Gives each region that is not fixed whole cylinders, in proportion to its original size. One
// whose share lies outside its limits is fixed at the limit. False when the fixed ones do not fit.
[[nodiscard]] bool ShareProportionally(std::span<LayoutRegion> regions, uint64_t sectors,
                                       uint32_t cylinder);

// Takes `step` sectors from the first region that can spare them, going round from `position`,
// which is left behind that region. False when none can.
[[nodiscard]] bool shrinkOne(std::span<LayoutRegion> regions, size_t& position, uint32_t step);

}  // namespace plan
