/*
 * Works out how a partition is divided into reserved sectors, tables, root directory and clusters.
 * CalculateLayout settles what does not depend on the cluster size, then tries cluster sizes from
 * the largest down and sizes the tables for each. KeepDataStart and AbsorbSlack take a finished
 * layout and return a changed one, or nothing where it would break a limit or no longer hold what
 * is needed. Clusters and tables share the same room, so a change of the cluster count must be
 * followed by a new table size.
 */
#include "imaging/fat/layout.h"

#include <bit>

#include "imaging/volume/errors.h"
#include "runtime/base/arithmetic.h"

namespace resizer::fat {
namespace {

constexpr uint32_t kMaxNewFat16Clusters = 65518;
constexpr uint32_t kMinNewFat32Clusters = 65536;
constexpr uint32_t kDefaultRootSectors = 32;
constexpr uint32_t kDefaultFat32ReservedSectors = 32;
constexpr uint32_t kDefaultFatCount = 2;

// Systems disagree on whether this many clusters make a FAT12 or a FAT16 volume.
constexpr uint32_t kAmbiguousClusters = kMaxFat12Clusters;

struct Sizing {
  Layout layout;  // no clusters when nothing fits
  // Set where more clusters would fit than the variant allows, so that part of the room stays
  // unused.
  bool capped = false;
};

// The sectors of all tables of a volume like `layout` with that many clusters.
int64_t TableSectors(Layout layout, int64_t clusters) {
  layout.clusters = clusters;
  return int64_t{layout.GetMinFatSectors()} * layout.fat_count;
}

// The clusters that fit into `room` together with their tables.
uint32_t FitClusters(const Layout& layout, int64_t room) {
  const int64_t size = layout.cluster_sectors;
  int64_t clusters = room / size;
  // The first guess leaves out the tables and is too high; the next allows for too much table and
  // is low or exact; the last is high or exact again, so the loop below only has to go down. With
  // room for 10000, one-sector clusters, two tables and 128 entries to a table sector, the guesses
  // are 10000, 9842 and 9846.
  for (int estimate = 0; estimate < 2; ++estimate) {
    clusters = std::max<int64_t>(room - TableSectors(layout, clusters), 0) / size;
  }
  while (clusters > 0) {
    const int64_t spare = room - clusters * size;
    // The clusters to give up so that the tables for `count` fit beside the present ones.
    const auto excess_with = [&](int64_t count) {
      const int64_t missing = std::max<int64_t>(TableSectors(layout, count) - spare, 0);
      return std::min(clusters, DivideRoundingUp(missing, size));
    };
    const int64_t excess = excess_with(clusters);
    // At least one cluster goes in each round, so the loop ends.
    if (excess == 0) break;
    // The tables shrink with the clusters, so fewer may have to go.
    clusters -= std::max<int64_t>(excess_with(clusters - excess), 1);
  }
  return clusters;
}

Sizing ComputeClusterCount(Layout layout, uint32_t sectors, bool minimize, const Needs& needs) {
  const int64_t room = int64_t{sectors} - layout.reserved_sectors - layout.root_sectors;
  uint32_t clusters = FitClusters(layout, std::max<int64_t>(room, 0));
  // The doubtful count is avoided on both sides: what fits is rounded down and what is needed is
  // rounded up, so neither choice below can land on it.
  if (clusters == kAmbiguousClusters) --clusters;

  const uint32_t maximum = layout.is_fat32 ? kMaxFat32Clusters : kMaxNewFat16Clusters;
  uint32_t minimum =
      std::max(needs.GetRequiredClusters(layout), layout.is_fat32 ? kMinNewFat32Clusters : 1);
  if (minimum == kAmbiguousClusters) ++minimum;

  if (minimum > std::min(clusters, maximum)) {
    clusters = 0;
  } else if (minimize) {
    clusters = minimum;
  }
  // The table size is taken from the final count, after the cap or the minimum is applied.
  layout.clusters = std::min(clusters, maximum);
  layout.fat_sectors = layout.GetMinFatSectors();
  return {layout, clusters > maximum};
}

// Small clusters waste less room, but on FAT32 they make the tables huge.
bool PreferLargerClusters(const Layout& layout) {
  constexpr uint32_t kSmallCluster = 8;
  constexpr uint32_t kLargeCluster = 64;
  constexpr uint32_t kManyClusters = 2'097'152;
  // Clusters below 8 sectors are always too small here, those of 8 to 32 only with more than
  // 2,097,152 of them, and those of 64 or more never.
  return layout.is_fat32 &&
         (layout.cluster_sectors < kSmallCluster ||
          (layout.cluster_sectors < kLargeCluster && layout.clusters > kManyClusters));
}

uint32_t CalculateRootDirectory(const FormatParameters& parameters, const Needs& needs) {
  if (parameters.RootSize > kMaxRootSectors) Throw(ErrorCode::kFormatImpossible);
  const uint32_t needed = DivideRoundingUp(needs.root_entries, kEntriesPerSector);
  if (needed > kMaxRootSectors) Throw(ErrorCode::kResizeImpossible);
  // Zero asks for the default. A size asked for that is too small is raised, unless fitting is
  // disabled: 600 entries at 16 to a sector need 38 sectors, so a request for 32 gives 38 or
  // throws.
  if (parameters.RootSize == 0) return std::max(needed, kDefaultRootSectors);
  if (parameters.RootSize < needed && parameters.DisableFitting) {
    Throw(ErrorCode::kResizeImpossible);
  }
  return std::max<uint32_t>(needed, parameters.RootSize);
}

// Everything that does not depend on the cluster size.
Layout FixedAreas(bool is_fat32, const FormatParameters& parameters, const Layout* source,
                  const Needs& needs) {
  Layout layout{.is_fat32 = is_fat32,
                .reserved_sectors = parameters.ReservedSectors,
                .fat_count = parameters.FATCount};
  if (layout.reserved_sectors == 0 && is_fat32) {
    layout.reserved_sectors = kDefaultFat32ReservedSectors;
  } else if (layout.reserved_sectors == 0) {
    // The reserved count of a FAT32 source is not taken over, as its area holds more than FAT12/16
    // needs.
    layout.reserved_sectors = source && !source->is_fat32 ? source->reserved_sectors : 1;
  }
  if (layout.fat_count == 0) layout.fat_count = source ? source->fat_count : kDefaultFatCount;
  if (layout.fat_count > kMaxFatCount) Throw(ErrorCode::kFormatImpossible);
  if (!is_fat32) layout.root_sectors = CalculateRootDirectory(parameters, needs);
  return layout;
}

std::optional<Layout> ChooseClusterSize(Layout layout, uint32_t sectors,
                                        const FormatParameters& parameters, const Needs& needs) {
  uint32_t largest = parameters.Enable64KClusters ? kMaxClusterSectors : kMaxClusterSectors / 2;
  uint32_t smallest = 1;
  // A size asked for is the only one tried.
  if (parameters.BlockSize != 0) {
    if (!std::has_single_bit(parameters.BlockSize) || parameters.BlockSize > largest) return {};
    largest = smallest = parameters.BlockSize;
  }

  std::optional<Layout> best;
  for (uint32_t size = largest; size >= smallest; size /= 2) {
    layout.cluster_sectors = size;
    const auto [candidate, capped] =
        ComputeClusterCount(layout, sectors, parameters.MinimizeSize, needs);
    // Large clusters may give too few of them, so a smaller size can still fit.
    if (candidate.clusters == 0) continue;
    if (parameters.MinimizeSize) {
      // On equal totals the smaller clusters win, as they are tried later.
      if (!best || candidate.TotalSectors() <= best->TotalSectors()) best = candidate;
    } else if (capped || PreferLargerClusters(candidate)) {
      // Going on would only make it worse, so the last larger size that fitted is taken, or this
      // one if none did. A FAT32 partition of 20,000,000 sectors with few files passes 2,097,152
      // clusters at 8 sectors and so gets 16.
      return best.value_or(candidate);
    } else {
      best = candidate;
    }
  }
  return best;
}

}  // namespace

uint32_t Layout::EntryBits() const {
  if (is_fat32) return 32;
  return clusters <= kMaxFat12Clusters ? 12 : 16;
}

uint32_t Layout::GetMinFatSectors() const {
  // FAT12 packs its entries, so the sum is made in bits: 340 clusters and the two leading entries
  // take 4104 bits, which is two sectors of 4096.
  return DivideRoundingUp((uint64_t{clusters} + kFirstStoredCluster) * EntryBits(),
                          kSectorSize * 8);
}

uint64_t Layout::TotalSectors() const {
  return uint64_t{fat_count} * fat_sectors + reserved_sectors + root_sectors +
         uint64_t{clusters} * cluster_sectors;
}

void CheckClusterSize(uint32_t sectors) {
  if (!std::has_single_bit(sectors) || sectors > kMaxClusterSectors) {
    ThrowInternal("invalid cluster size");
  }
}

void Needs::GrowRoot(uint32_t more) {
  // A directory takes the clusters that its entries fill, at each cluster size.
  for (size_t k = 0; k < clusters.size(); ++k) {
    // With 16 entries to a sector, growing from 15 to 18 costs one more cluster at one sector each
    // and none at two.
    const uint32_t per_cluster = kEntriesPerSector << k;
    clusters[k] += DivideRoundingUp(root_entries + more, per_cluster) -
                   DivideRoundingUp(root_entries, per_cluster);
  }
  root_entries += more;
}

uint32_t Needs::GetRequiredClusters(const Layout& layout) const {
  // The index is the power of two of the cluster size, so that size must be a single bit.
  const uint32_t all = clusters[std::countr_zero(layout.cluster_sectors)];
  if (layout.is_fat32) return all;
  // The stored count includes the root as if it lay in clusters. FAT12/16 keeps it in an area of
  // its own, so its share comes off, but never below zero.
  const uint32_t root = DivideRoundingUp(root_entries, kEntriesPerSector * layout.cluster_sectors);
  return all - std::min(all, root);
}

Layout CalculateLayout(bool is_fat32, uint32_t sectors, const FormatParameters& parameters,
                       const Layout* source, const Needs& needs) {
  const Layout fixed = FixedAreas(is_fat32, parameters, source, needs);
  if (const auto layout = ChooseClusterSize(fixed, sectors, parameters, needs)) return *layout;
  // A second try with nothing to hold tells whether the contents or the partition itself is the
  // obstacle.
  const bool holds_empty_volume = ChooseClusterSize(fixed, sectors, parameters, {}).has_value();
  Throw(holds_empty_volume ? ErrorCode::kResizeImpossible : ErrorCode::kFormatImpossible);
}

std::optional<Layout> KeepDataStart(Layout layout, const Layout& source, uint32_t sectors,
                                    const Needs& needs) {
  const uint32_t data_start = source.GetFirstDataSector();
  // Both must be FAT32, as the reserved area is what takes up the difference in table size.
  if (!layout.is_fat32 || !source.is_fat32 || layout.cluster_sectors != source.cluster_sectors ||
      data_start >= sectors) {
    return std::nullopt;
  }
  layout.clusters = std::min(layout.clusters, (sectors - data_start) / layout.cluster_sectors);
  layout.fat_sectors = layout.GetMinFatSectors();
  // What the tables leave before the data: with data at 2048 and two tables of 1000, 48 sectors.
  // Signed, so that tables too large for the gap give a negative number and fail the test below.
  const int64_t reserved = int64_t{data_start} - int64_t{layout.fat_count} * layout.fat_sectors;
  if (reserved < layout.reserved_sectors || reserved > UINT16_MAX ||
      layout.clusters < std::max(needs.GetRequiredClusters(layout), kMinNewFat32Clusters)) {
    return std::nullopt;
  }
  layout.reserved_sectors = reserved;
  return layout;
}

std::optional<Layout> AbsorbSlack(Layout layout, uint32_t shift, uint32_t sectors,
                                  const Needs& needs) {
  if (layout.TotalSectors() + shift > sectors) {
    const uint32_t old_fat_sectors = layout.fat_sectors;
    --layout.clusters;
    if (layout.clusters < std::max(needs.GetRequiredClusters(layout), 1u) ||
        layout.clusters == kAmbiguousClusters) {
      return std::nullopt;
    }
    layout.fat_sectors = layout.GetMinFatSectors();
    // Smaller tables would pull the data area forward, so their sectors are added to the shift.
    // Whole clusters do not change the alignment and are dropped: with clusters of 8, a shift of 7
    // and two tables each a sector shorter, 9 becomes 1.
    shift += (old_fat_sectors - layout.fat_sectors) * layout.fat_count;
    shift %= layout.cluster_sectors;
  }
  (layout.is_fat32 ? layout.reserved_sectors : layout.root_sectors) += shift;
  // The area that took the shift may have outgrown its limit.
  if (layout.root_sectors > kMaxRootSectors || layout.reserved_sectors > UINT16_MAX) {
    return std::nullopt;
  }
  return layout;
}

}  // namespace resizer::fat
