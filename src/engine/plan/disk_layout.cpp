#include "engine/plan/disk_layout.h"

#include <algorithm>

#include "disks/holders/structure_sectors.h"
#include "engine/plan/marks.h"

namespace plan {
namespace {

using resizer::FsType;
using enum LayoutResult::Code;

// Enough to sort a table of four entries from any order.
constexpr int kMostEntryMoves = 7;

bool IsFilled() { return da_api_get(DaId::is_context_filled).As<bool>(); }

LayoutRegion ReadRegion(const Extent& extent) {
  LayoutRegion region{.begin = extent.begin, .original_size = extent.size, .size = extent.size};
  if (!extent.IsPartition()) return region;

  const Trial trial;
  da_api_set(DaId::holder, extent.name);
  region.partition = extent.name.id;
  region.fs = da_api_get(DaId::fs).As<FsType>();
  region.primary = da_api_get(DaId::primary).As<bool>();
  region.active = da_api_get(DaId::active).As<bool>();
  region.index = da_api_get(DaId::current).Number() - 1;
  return region;
}

// Whether the partitions that the model shows are all that the disk holds.
bool HasTrustworthyPartitions(uint32_t disk) {
  const Trial trial;
  da_api_set(DaId::cur_disk, disk);
  return da_api_current_disk() && !disks::MustBeImagedWhole(*da_api_current_disk());
}

LayoutResult DoesNotFit(std::span<const LayoutRegion> regions) {
  // Such a copy takes exactly the sectors that were imaged. A swap area keeps its size too, but it
  // was saved by what it holds.
  const auto is_sector_copy = [](const LayoutRegion& region) {
    return region.IsPartition() && region.fixed && region.fs == FsType::kNone;
  };
  return {.code = kDoesNotFit,
          .needed_sectors = FixedSectors(regions),
          .holds_sector_copy = std::ranges::any_of(regions, is_sector_copy)};
}

bool LacksRoom(DaError error) {
  return error == DaError::kDoesNotFit || error == DaError::kNoFreeRegion ||
         error == DaError::kNoTableSlot;
}

uint32_t WholeCylinders(uint32_t sectors, uint32_t cylinder) {
  const uint64_t rounded = (uint64_t{sectors} + cylinder - 1) / cylinder * cylinder;
  return std::min<uint64_t>(rounded, UINT32_MAX);
}

}  // namespace

DiskLayout::DiskLayout(uint32_t source_disk, uint32_t target_disk, Purpose purpose)
    : source_disk_(source_disk),
      target_disk_(target_disk),
      source_(DiskFacts::Of(source_disk)),
      target_(DiskFacts::Of(target_disk)),
      purpose_(purpose) {}

LayoutResult DiskLayout::sizeRegions(Sizes sizes) {
  const KeptSelection kept;
  sizes_ = sizes;
  regions_.clear();
  if (target_.CylinderSize() == 0) return {.code = kDoesNotFit};
  // A volume that filled its disk without a table goes back only whole, as it was.
  if (source_.whole_volume || !HasTrustworthyPartitions(source_disk_)) {
    return {.code = kNothingToCopy};
  }

  // Every partition is read, also past one that does not fit, so that a refusal can tell what
  // each of them needs; the first refusal is the answer.
  LayoutResult refused;
  for (const Extent& extent : ExtentsOf(source_disk_)) {
    if (extent.IsPartition()) {
      LayoutRegion& region = regions_.emplace_back(ReadRegion(extent));
      if (LayoutResult result = FindLimits(region, extent.IsKeepvault()); !result) {
        if (refused) refused = result;
        continue;
      }
      if (sizes == Sizes::kKept) region.size = region.original_size;
    } else if (extent.IsFree() && sizes == Sizes::kKept) {
      regions_.push_back(ReadRegion(extent));
    }
  }
  if (!refused) return refused;
  if (std::ranges::none_of(regions_, &LayoutRegion::IsPartition)) return {.code = kNothingToCopy};

  if (sizes == Sizes::kProportional &&
      !ShareProportionally(regions_, target_.sectors, target_.CylinderSize())) {
    return DoesNotFit(regions_);
  }
  return {};
}

LayoutResult DiskLayout::FindLimits(LayoutRegion& region, bool keepvault) const {
  const Trial trial;
  OpenCopy(region);
  // Taken before the context is asked whether it is filled, which answers without an error.
  DaError error = da_api_error();
  // A file system that the engine cannot copy as such goes sector by sector; one that only lacks
  // room on this disk is no sector copy for that.
  bool as_sectors = region.fs == FsType::kNone;
  if (!IsFilled()) {
    as_sectors = as_sectors || !LacksRoom(error);
    region.fs = FsType::kNone;
    da_api_set(DaId::fs, region.fs);
    error = da_api_error();
  }
  const bool filled = IsFilled();
  region.minimum = da_api_get(DaId::minimum);
  region.maximum = da_api_get(DaId::maximum);
  da_api_set(DaId::flush);
  if (!filled) {
    return {.code = kRefused,
            .holds_sector_copy = as_sectors && error == DaError::kDoesNotFit,
            .error = error,
            .refused_partition = region.partition};
  }

  region.fixed = keepvault || region.fs == FsType::kNone || region.fs == FsType::kLinuxSwap ||
                 region.minimum == region.maximum;
  if (region.minimum == region.maximum) {
    region.size = region.maximum;
  } else if (region.fixed) {
    // The engine will round it so, and the others must not be promised that room.
    region.size = std::max(region.minimum, WholeCylinders(region.size, target_.CylinderSize()));
  }
  return {};
}

void DiskLayout::OpenCopy(const LayoutRegion& region) const {
  da_api_set(DaId::id, region.partition);
  da_api_set(DaId::copy);
  da_api_set(DaId::disk, target_disk_);
  if (purpose_ == Purpose::kClone) {
    da_api_set(DaId::clone, true);
  } else {
    da_api_set(DaId::primary, region.primary);
    if (region.primary) da_api_set(DaId::index, region.index);
    if (region.active) da_api_set(DaId::active);
  }
  da_api_set(DaId::fs, region.fs);
}

LayoutResult DiskLayout::AdoptTargetRegions() {
  const KeptSelection kept;
  std::vector<LayoutRegion> sources = regions_;
  std::erase_if(sources, std::not_fn(&LayoutRegion::IsPartition));
  if (PartitionsOf(target_disk_).size() != sources.size()) {
    return {.code = kRefused, .error = DaError::kNoPartition};
  }

  sizes_ = Sizes::kKept;
  regions_.clear();
  auto source = sources.begin();
  for (const Extent& extent : ExtentsOf(target_disk_)) {
    if (extent.IsTable()) continue;
    LayoutRegion& region = regions_.emplace_back(ReadRegion(extent));
    if (region.IsPartition()) region.partition = source++->partition;
  }
  return {};
}

LayoutResult DiskLayout::PlaceRegions(const std::function<void()>& start_over) {
  const KeptSelection kept;
  const auto shrinkable = std::span(regions_).first(regions_.size() - (LastTakesRest() ? 1 : 0));
  for (size_t position = 0;; start_over()) {
    const LayoutResult result = applyRegions();
    if (sizes_ == Sizes::kKept) return result;

    const bool too_tight =
        result.error == DaError::kDoesNotFit || result.error == DaError::kNoFreeRegion;
    if (result ? !LastLostRoomNeedlessly() : !too_tight) return result;
    if (!shrinkOne(shrinkable, position, target_.CylinderSize())) {
      return result ? result : DoesNotFit(regions_);
    }
  }
}

bool DiskLayout::LastTakesRest() const {
  return sizes_ == Sizes::kProportional && !regions_.empty() && !regions_.back().fixed;
}

bool DiskLayout::LastLostRoomNeedlessly() const {
  return LastTakesRest() && target_.sectors > source_.sectors &&
         regions_.back().size < regions_.back().original_size;
}

LayoutResult DiskLayout::applyRegions() {
  const Recording recording;
  uint32_t offset = 0;
  for (LayoutRegion& region : regions_) {
    if (!region.IsPartition()) {
      offset = std::max(offset, region.begin) + region.size;
      continue;
    }
    const bool takes_rest = &region == &regions_.back() && LastTakesRest();
    if (LayoutResult result = PlanCopy(region, offset, takes_rest); !result) return result;
  }
  if (purpose_ == Purpose::kRestore) KeepPartitionNumbers();
  return {};
}

// Installed systems know partitions by number. The extended partition takes any free entry of the
// table, and a primary one that claims that entry later pushes its neighbours aside.
void DiskLayout::KeepPartitionNumbers() const {
  const auto is_displaced = [](const LayoutRegion& region) {
    const Trial trial;
    da_api_set(DaId::id, region.copy);
    return region.primary && da_api_get(DaId::index) != region.index;
  };
  std::vector<LayoutRegion> by_index = regions_;
  std::ranges::sort(by_index, {}, &LayoutRegion::index);
  for (int move = 0; move < kMostEntryMoves; ++move) {
    const auto displaced = std::ranges::find_if(by_index, is_displaced);
    if (displaced == by_index.end()) return;
    da_api_set(DaId::id, displaced->copy);
    da_api_set(DaId::index, displaced->index);
  }
}

LayoutResult DiskLayout::PlanCopy(LayoutRegion& region, uint32_t& offset, bool takes_rest) const {
  OpenCopy(region);
  da_api_set(DaId::begin, offset);
  da_api_set(DaId::size, takes_rest ? 0 : region.size);
  const DaError error = da_api_error();
  if (!IsFilled()) da_api_set(DaId::fs, FsType::kNone);
  if (!IsFilled()) return {.code = kRefused, .error = error, .refused_partition = region.partition};

  region.copy = da_api_get(DaId::id);
  region.size = da_api_get(DaId::full_size);
  offset = da_api_get(DaId::full_begin).Number() + region.size;
  // The next copy would discard an open context, so close this one first.
  da_api_set(DaId::flush);
  if (const DaError refused = da_api_error(); refused != DaError::kNone) {
    return {.code = kRefused, .error = refused, .refused_partition = region.partition};
  }
  if (purpose_ == Purpose::kClone) {
    da_api_set(DaId::id, region.copy);
    da_api_set(DaId::user_data, region.partition);
  }
  return {};
}

}  // namespace plan
