/*
 * Shares out a disk's sectors in whole cylinders, and trims single regions afterwards. Each failed
 * pass of distribute fixes one more region, so the loop in ShareProportionally comes to an end.
 */
#include "engine/plan/region_sizes.h"

#include <algorithm>

namespace plan {
namespace {

// False when it had to fix one more region, so that the others must be shared out again.
bool distribute(std::span<LayoutRegion> regions, uint64_t available, uint32_t cylinder) {
  uint64_t total = 0;
  for (const LayoutRegion& region : regions) {
    if (!region.fixed) total += region.original_size;
  }
  for (LayoutRegion& region : regions) {
    if (region.fixed) continue;
    // Each share is taken from what is left, so rounding losses pass to later regions. For
    // originals of 100 and 200, 100 sectors and cylinders of 10, the first gets 33 rounded to 30,
    // the second the remaining 70.
    const uint64_t exact = total == 0 ? 0 : region.original_size * available / total;
    const uint64_t share = exact - exact % cylinder;
    region.size = std::max<uint64_t>(std::min<uint64_t>(share, region.maximum), region.minimum);
    if (region.size != share) {
      region.fixed = true;
      return false;
    }
    available -= share;
    total -= region.original_size;
  }
  return true;
}

}  // namespace

uint64_t FixedSectors(std::span<const LayoutRegion> regions) {
  uint64_t sectors = 0;
  for (const LayoutRegion& region : regions) {
    if (region.fixed) sectors += region.size;
  }
  return sectors;
}

bool ShareProportionally(std::span<LayoutRegion> regions, uint64_t sectors, uint32_t cylinder) {
  while (FixedSectors(regions) <= sectors) {
    if (distribute(regions, sectors - FixedSectors(regions), cylinder)) return true;
  }
  return false;
}

bool shrinkOne(std::span<LayoutRegion> regions, size_t& position, uint32_t step) {
  for (size_t turn = 0; turn < regions.size(); ++turn) {
    const size_t index = (position + turn) % regions.size();
    LayoutRegion& region = regions[index];
    // Widened to 64 bits so that minimum plus step cannot wrap.
    if (region.fixed || region.size < uint64_t{region.minimum} + step) continue;
    region.size -= step;
    // May equal the number of regions; the modulo above brings it round.
    position = index + 1;
    return true;
  }
  return false;
}

}  // namespace plan
