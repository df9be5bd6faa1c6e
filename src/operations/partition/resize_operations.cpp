// Enlarging and shrinking a partition.
#include <algorithm>

#include "engine/core/fs_vocabulary.h"
#include "operations/partition/size_operation_impl.h"
#include "texts/partition_operations.h"

namespace DaProcessor {
namespace {

using resizer::FsType;
using Shrink = LayoutPlanner::Shrink;

// Nothing for id 0, which stands for no target, nor for a partition that can be measured but not
// resized.
std::optional<Leeway> MeasureResizable(const LayoutPlanner& planner, uint32_t id) {
  const std::optional<Leeway> leeway = id ? planner.Measure(id) : std::nullopt;
  return leeway && leeway->resizable ? leeway : std::nullopt;
}

// The partition with the file system in which it can fill the most of its room: its own, or one
// that it can be converted to.
Leeway WithRoomiestFileSystem(const LayoutPlanner& planner, uint32_t id, uint32_t wanted) {
  const Leeway own = planner.Measure(id).value_or(Leeway{});
  Leeway best = own;
  for (uint32_t number = 0; number < resizer::kFsTypeCount; ++number) {
    // Conversion is tried only while the best file system so far falls short. With a room of 1000
    // sectors, a wish of 600 and an own maximum of 700 the loop stops at once; a wish of
    // UINT32_MAX makes the room itself the goal.
    if (best.maximum >= std::min(wanted, own.room.size)) break;
    const auto fs = static_cast<FsType>(number);
    if (!da_fs_types_compatible(own.fs, fs)) continue;
    const std::optional<Leeway> converted = planner.Measure(id, fs);
    if (converted && converted->maximum > best.maximum) best = *converted;
  }
  return best;
}

class IncreaseImpl : public SizeOperationImpl {
 protected:
  SizeRange FindRange(LayoutPlanner& planner) override {
    const std::optional<Leeway> now = MeasureResizable(planner, TargetId());
    if (!now) return {};
    planner.PackAroundTarget(Shrink::kSources);
    const Leeway packed = WithRoomiestFileSystem(planner, TargetId(), UINT32_MAX);
    return {now->extent.size, std::min(packed.room.size, packed.maximum)};
  }

  bool Plan(LayoutPlanner& planner) override {
    if (RequestedSectors() == 0 || !MeasureResizable(planner, TargetId())) return false;
    return planner.ApplyLayout(TryLayout(planner, RequestedSectors()));
  }

  std::optional<String> Summary() override { return texts::kIncreaseSize; }

 private:
  // The layout is read into the return value before the trial ends, so it outlives the steps that
  // led to it, and Plan applies it to a plan free of them.
  DiskLayout TryLayout(LayoutPlanner& planner, uint32_t size) {
    const TrialPlan trial;
    planner.PackAroundTarget(Shrink::kNothing);
    planner.ShrinkSourcesUntil(
        size, [&] { return planner.Measure(TargetId()).value_or(Leeway{}).room.size; });

    // It grows at its end for as long as there is room, which spares moving its contents.
    const Leeway target = WithRoomiestFileSystem(planner, TargetId(), size);
    // In a room from 1000 to 1500 with the target at 1200, a size of 200 could begin at 1300, so
    // the target stays at 1200; a size of 400 has to begin at 1100. A size of 600 begins at 1000
    // and is cut to 500.
    const uint32_t begin = std::min(target.extent.begin, target.room.BeginOfLast(size));
    planner.Place(TargetId(), {begin, std::min(size, target.room.size)}, target.fs);
    return planner.Layout();
  }
};

class DecreaseImpl : public SizeOperationImpl {
 protected:
  SizeRange FindRange(LayoutPlanner& planner) override {
    const std::optional<Leeway> now = MeasureResizable(planner, TargetId());
    return now ? SizeRange{now->minimum, now->extent.size} : SizeRange{};
  }

  bool Plan(LayoutPlanner& planner) override {
    if (RequestedSectors() == 0 || !MeasureResizable(planner, TargetId())) return false;
    return planner.ApplyLayout(TryLayout(planner, RequestedSectors()));
  }

  std::optional<String> Summary() override { return texts::kShrinkKeepvault; }

 private:
  DiskLayout TryLayout(LayoutPlanner& planner, uint32_t size) {
    const TrialPlan trial;
    // Without sources nothing takes up the surplus, so only the target is moved and the freed
    // space gathers in front of it.
    if (!HasSources()) {
      planner.MoveToEnd(TargetId(), size);
      return planner.Layout();
    }
    planner.PackAroundTarget(Shrink::kNothing);
    planner.MoveToStart(TargetId(), size);
    const Leeway target = planner.Measure(TargetId()).value_or(Leeway{});
    // With a room of 900 and a target left at 600, the sources share 300. The inner minimum keeps
    // the unsigned difference from wrapping should the target measure larger than its room.
    planner.ShareSurplus(target.room.size - std::min(target.extent.size, target.room.size));
    return planner.Layout();
  }
};

}  // namespace

AutoRef<SizeOperation> MakeIncreaseOperation() { return MakeRef<IncreaseImpl>(); }

AutoRef<SizeOperation> MakeDecreaseOperation() { return MakeRef<DecreaseImpl>(); }

}  // namespace DaProcessor
