/*
 * Creates a labelled FAT32 partition in free space behind a disk's other partitions, or deletes
 * the target partition and lets the sources grow into its room. Both work out a layout under a
 * TrialPlan, which is taken back, and then have only the result applied. Creation makes its room
 * first and fills in the engine's create context afterwards, because the new partition's begin
 * follows from the final free region. Deletion runs the other way round: the partition goes first,
 * so that the layout is worked out over the space it leaves.
 */
#include "operations/partition/service_partition.h"

#include <algorithm>

#include "disks/holders/partition_types.h"
#include "framework/text/format_message.h"
#include "operations/model/keepvault_label.h"
#include "operations/model/object_texts.h"
#include "operations/model/selection.h"
#include "texts/partition_operations.h"

namespace DaProcessor {
namespace {

using Shrink = LayoutPlanner::Shrink;

// Its target is the Keepvault, whose room the sources share.
class DeleteServicePartitionImpl : public SizeOperationImpl {
 public:
  // There is no size to choose here, so the empty range below must not count as a failure.
  bool Calculate() override { return true; }

 protected:
  SizeRange FindRange(LayoutPlanner&) override { return {}; }

  bool Plan(LayoutPlanner& planner) override {
    if (TargetId() == 0 || !Delete()) return false;
    // Without sources the deletion is the whole plan: the other partitions stay put and the space
    // stays free.
    if (!HasSources()) return true;
    const DiskLayout before = planner.Layout();
    const DiskLayout layout = TryLayout(planner);
    // Where none of the partitions ticked can grow, as one that is imaged sector by sector, the
    // room would be left free all the same: that is not what was asked for.
    return SourcesGrow(planner, before, layout) && planner.ApplyLayout(layout);
  }

  std::optional<String> Summary() override { return texts::kDeleteKeepvault; }

 private:
  // Deletion is asked for only once the lock is granted, and its outcome is read from the engine's
  // error state.
  bool Delete() {
    const Recording recording;
    da_api_set(DaId::id, TargetId());
    if (!da_api_set(DaId::lock, true)) return false;
    da_api_set(DaId::delete_);
    return da_api_error() == DaError::kNone;
  }

  // One source that grows is enough. A partition that was not there before does not count.
  static bool SourcesGrow(const LayoutPlanner& planner, const DiskLayout& before,
                          const DiskLayout& after) {
    return std::ranges::any_of(after, [&](const PlacedPartition& partition) {
      const auto was = std::ranges::find(before, partition.id, &PlacedPartition::id);
      return planner.IsSource(partition.id) && was != before.end() &&
             partition.extent.size > was->extent.size;
    });
  }

  static DiskLayout TryLayout(LayoutPlanner& planner) {
    const TrialPlan trial;
    // Counting every partition sends them all to the start, so the free space gathers behind the
    // last one, where SpaceAfter measures it.
    const size_t count = planner.Partitions().size();
    planner.PackPartitions(count, Shrink::kNothing);
    // The disk's tail too, which the Keepvault's creation took from the partition that held it.
    planner.ShareSurplus(planner.SpaceAfter(count));
    return planner.Layout();
  }
};

}  // namespace

// Only the last partition is looked at: of four, three are regular if the label of the fourth
// begins with the prefix, otherwise all four are.
size_t CreateServicePartitionImpl::CountRegularPartitions(const std::vector<uint32_t>& partitions) {
  if (partitions.empty()) return 0;
  const Inspection inspection;
  da_api_set(DaId::id, partitions.back());
  return partitions.size() - (GetVolumeLabel().startsWith(String(kServiceLabelPrefix)) ? 1 : 0);
}

// On success the context stays open, for the caller to read its limits or fill in the rest and
// then flush it.
bool CreateServicePartitionImpl::OpenCreateContext(const Extent& region) {
  if (region.size == 0) return false;
  da_api_set(DaId::create);
  da_api_set(DaId::disk, DiskHandle());
  // A region that starts at sector 0 gives a begin of 1, which spares the disk's first sector.
  da_api_set(DaId::begin, std::max(region.begin, 1u));
  da_api_set(DaId::fs, resizer::FsType::kFat32);
  da_api_set(DaId::block, 0);
  // The other kind of entry serves where the table has no place for the usual one.
  for (const bool primary : {UsesDeviceNames(), !UsesDeviceNames()}) {
    da_api_set(DaId::primary, primary);
    if (da_api_get(DaId::is_context_filled)) return true;
  }
  return false;
}

SizeOperationImpl::SizeRange CreateServicePartitionImpl::FindRange(LayoutPlanner& planner) {
  if (!target_disk()) return {};
  const size_t count = CountRegularPartitions(planner.Partitions());
  // With the sources shrunk the gap is at its widest, so the maximum read below is the most that a
  // plan could reach. If no context opens, the range stays empty.
  planner.PackPartitions(count, Shrink::kSources);
  SizeRange range;
  if (OpenCreateContext(planner.FreeRegionAfter(count))) {
    range = {da_api_get(DaId::minimum), da_api_get(DaId::maximum)};
  }
  da_api_set(DaId::flush);
  return range;
}

// Answers the free region that is to take the new partition.
std::optional<Extent> CreateServicePartitionImpl::MakeRoom(LayoutPlanner& planner, uint32_t size) {
  const std::vector<Extent> regions = planner.FreeRegions();
  // A last free region that is already large enough is taken as it is, and no partition moves.
  if (!regions.empty() && regions.back().size >= size) return regions.back();

  const size_t count = CountRegularPartitions(planner.Partitions());
  DiskLayout layout;
  {
    // The block ends the trial before ApplyLayout runs, so that the layout is reached from the
    // partitions' real places.
    const TrialPlan trial;
    planner.PackPartitions(count, Shrink::kNothing);
    planner.ShrinkSourcesUntil(size, [&] { return planner.FreeRegionAfter(count).size; });
    layout = planner.Layout();
  }
  if (!planner.ApplyLayout(layout)) return std::nullopt;
  // Measured again in the applied plan. It can be smaller than asked for, as the sources give only
  // what they can spare, so Plan cuts the size to it.
  return planner.FreeRegionAfter(count);
}

bool CreateServicePartitionImpl::Plan(LayoutPlanner& planner) {
  if (!target_disk() || RequestedSectors() == 0) return false;
  const std::optional<Extent> region = MakeRoom(planner, RequestedSectors());
  const Recording recording;
  if (!region || !OpenCreateContext(*region)) return false;

  da_api_set(DaId::size, std::min(RequestedSectors(), region->size));
  // The size has to be set first, since full_size is read back to place the partition at the end
  // of the region. With a region from 1000 to 1500 and a full size of 300 it begins at 1200.
  da_api_set(DaId::begin, std::max(region->BeginOfLast(da_api_get(DaId::full_size)), 1u));
  da_api_set(DaId::type, disks::partition_type::kKeepvault);
  SetVolumeLabel(kKeepvaultLabel);
  const bool accepted = da_api_get(DaId::is_context_filled) != 0;
  da_api_set(DaId::flush);
  return accepted;
}

std::optional<String> CreateServicePartitionImpl::Summary() {
  if (HasDescription() || !target_disk()) return std::nullopt;
  const Inspection inspection;
  const DaScope locking{DaId::no_relock};
  da_api_set(DaId::no_relock, false);
  // Rebuilding the model finds out which volumes cannot be locked.
  da_api_set(DaId::discard_redo, true);
  target_disk()->Select();
  return Processor::format_message(
      texts::kCreateKeepvaultSummary, da_api_get(DaId::need_reboot_before) != 0,
      DiskText(target_disk()->GetNumber()), FormatSize(static_cast<double>(GetSize())));
}

AutoRef<SizeOperation> MakeCreateServicePartitionOperation() {
  return MakeRef<CreateServicePartitionImpl>();
}

AutoRef<SizeOperation> MakeDeleteServicePartitionOperation() {
  return MakeRef<DeleteServicePartitionImpl>();
}

}  // namespace DaProcessor
