#include "operations/partition/layout_planner.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <ranges>

#include "engine/core/fs_vocabulary.h"
#include "operations/commit/operation.h"
#include "operations/model/selection.h"
#include "runtime/base/arithmetic.h"

namespace DaProcessor {
namespace {

using resizer::FsType;

constexpr char16_t kTrialMark[] = u"MARK";
// A source that is shrunk keeps this much of the least that its files need.
constexpr double kPackingFactor = 1.1;

Extent SelectedExtent() { return {da_api_get(DaId::begin), da_api_get(DaId::size)}; }
Extent PlannedExtent() { return {da_api_get(DaId::full_begin), da_api_get(DaId::full_size)}; }
FsType SelectedFs() { return da_api_get(DaId::fs).As<FsType>(); }

// Calls `visit` with each holder of the disk selected, in the order of their first sectors.
template <class Visit>
void ForEachHolder(uint32_t disk, Visit visit) {
  const Inspection inspection;
  const DaScope order{DaId::sort_method, DaId::sort_descending, DaId::sort_skipfree};
  da_api_set(DaId::sort_method, DaSortMethod::kByBegin);
  da_api_set(DaId::sort_descending, false);
  da_api_set(DaId::sort_skipfree, false);
  da_api_set(DaId::cur_disk, disk);
  da_api_set(DaId::sort_disk, disk);
  da_api_set(DaId::holder, 0);
  while (NextHolder(DaId::next_sort)) visit();
}

// While it lives, a context only computes, and it is gone afterwards.
class Probe {
 public:
  ~Probe() { da_api_set(DaId::flush); }

 private:
  Inspection inspection_;
};

// False when the engine refuses the parameters.
bool SetParameters(Extent extent, std::optional<FsType> fs) {
  if (fs) da_api_set(DaId::fs, *fs);
  da_api_set(DaId::size, extent.size);
  // A begin of 0 would leave the choice of the free region to the engine.
  da_api_set(DaId::begin, std::max(extent.begin, 1u));
  return da_api_get(DaId::is_context_filled) != 0;
}

// Divides `total` in proportion to the weights. The parts add up to it, unless all weights are 0.
std::vector<uint32_t> Apportion(uint32_t total, const std::vector<uint32_t>& weights) {
  uint64_t weight_left = std::accumulate(weights.begin(), weights.end(), uint64_t{0});
  std::vector<uint32_t> parts;
  for (const uint64_t weight : weights) {
    parts.push_back(weight == 0 ? 0 : static_cast<uint32_t>(total * weight / weight_left));
    total -= parts.back();
    weight_left -= weight;
  }
  return parts;
}

}  // namespace

TrialPlan::TrialPlan() {
  const Recording recording;
  da_api_set(DaId::op_mark, String(kTrialMark));
}

TrialPlan::~TrialPlan() { RefreshEngineUntil(String(kTrialMark)); }

LayoutPlanner::LayoutPlanner(uint32_t disk, uint32_t target, std::set<uint32_t> sources)
    : disk_(disk), target_(target), sources_(std::move(sources)) {
  const Inspection inspection;
  da_api_set(DaId::cur_disk, disk_);
  track_ = da_api_get(DaId::max_sect);
  cylinder_ = std::max((da_api_get(DaId::max_head) + 1) * track_, 1u);
  // As far as a partition table can reach.
  disk_end_ = static_cast<uint32_t>(
      std::min<uint64_t>(da_api_get(DaId::disk_size1).As<uint64_t>() + 1, UINT32_MAX));
}

// Only a primary partition can share the first cylinder with the MBR.
Extent LayoutPlanner::WholeCylinders(Extent free_space, bool primary) const {
  const uint64_t begin =
      primary && free_space.begin <= track_ ? 0 : RoundUp(uint64_t{free_space.begin}, cylinder_);
  const uint64_t end = RoundDown(free_space.end(), cylinder_);
  if (end <= begin) return {free_space.begin, 0};
  return {static_cast<uint32_t>(begin), static_cast<uint32_t>(end - begin)};
}

std::vector<uint32_t> LayoutPlanner::Partitions() const {
  std::vector<uint32_t> ids;
  ForEachHolder(disk_, [&] {
    if (da_api_get(DaId::is_partition)) ids.push_back(da_api_get(DaId::id));
  });
  return ids;
}

DiskLayout LayoutPlanner::Layout() const {
  DiskLayout layout;
  for (const uint32_t id : Partitions()) {
    const Inspection inspection;
    da_api_set(DaId::id, id);
    const std::optional<Leeway> leeway = Measure(id);
    layout.push_back({id, leeway ? leeway->extent : SelectedExtent(), SelectedFs()});
  }
  return layout;
}

std::vector<Extent> LayoutPlanner::FreeRegions() const {
  std::vector<Extent> regions;
  ForEachHolder(disk_, [&] {
    if (da_api_get(DaId::is_free)) regions.push_back(WholeCylinders(SelectedExtent()));
  });
  return regions;
}

Extent LayoutPlanner::FreeRegionAfter(size_t count) const {
  Extent largest;
  size_t passed = 0;
  ForEachHolder(disk_, [&] {
    if (da_api_get(DaId::is_partition)) ++passed;
    if (passed != count || !da_api_get(DaId::is_free)) return;
    const Extent region = WholeCylinders(SelectedExtent());
    if (region.size > largest.size) largest = region;
  });
  return largest;
}

uint32_t LayoutPlanner::SpaceAfter(size_t count) const {
  const DiskLayout layout = Layout();
  count = std::min(count, layout.size());
  const uint64_t begin = count == 0 ? 0 : layout[count - 1].extent.end();
  const uint64_t end = count < layout.size() ? layout[count].extent.begin : disk_end_;
  return static_cast<uint32_t>(end > begin ? end - begin : 0);
}

// Answers whether the partition can be resized. One that was not chosen keeps its size, and one
// whose file system the engine cannot work on is only ever copied as it is, even if it was chosen.
bool LayoutPlanner::OpenContext(uint32_t id, Copy copy) const {
  const bool chosen = id == target_ || IsSource(id);
  bool own_fs = chosen || copy == Copy::kFileSystem;
  if (own_fs) {
    const Probe probe;
    da_api_set(DaId::id, id);
    own_fs = SelectedFs() != FsType::kNone;
    da_api_set(DaId::context);
    own_fs = own_fs && da_api_get(DaId::is_context_filled);
  }
  da_api_set(DaId::id, id);
  da_api_set(own_fs ? DaId::context : DaId::context_none);
  return chosen && own_fs;
}

std::optional<Leeway> LayoutPlanner::Measure(uint32_t id, std::optional<FsType> fs) const {
  const Probe probe;
  const bool resizable = OpenContext(id);
  if (fs) da_api_set(DaId::fs, *fs);
  if (!da_api_get(DaId::is_context_filled)) return std::nullopt;
  const Extent extent = PlannedExtent();
  Extent room = WholeCylinders({da_api_get(DaId::free_begin), da_api_get(DaId::free_size)},
                               da_api_get(DaId::primary) != 0);
  // Its own sectors are its room too, where it begins off the cylinders.
  if (extent.begin < room.begin && extent.end() > room.begin) {
    room = {extent.begin, static_cast<uint32_t>(room.end() - extent.begin)};
  }
  return Leeway{.extent = extent,
                .room = room,
                .minimum = da_api_get(DaId::minimum),
                .maximum = da_api_get(DaId::maximum),
                .fs = SelectedFs(),
                .resizable = resizable,
                .primary = da_api_get(DaId::primary) != 0};
}

void LayoutPlanner::Place(uint32_t id, Extent wanted, std::optional<FsType> fs) {
  const std::optional<Leeway> now = Measure(id);
  if (!now) return;
  if (!now->resizable) wanted.size = now->extent.size;
  if (!now->resizable || fs == now->fs) fs.reset();
  if (wanted == now->extent && !fs) return;
  if (now->resizable) {
    const std::optional<Extent> planned = ProbePlace(id, wanted, fs, Copy::kFileSystem);
    if (planned && (*planned != now->extent || fs)) PlanPlace(id, wanted, fs, Copy::kFileSystem);
    return;
  }
  // One that was not chosen keeps its size to the sector and begins on a cylinder: its sectors are
  // copied as they are. Its file system is moved instead only where that lands on the very same
  // sectors, as it copies only what the volume uses; moved over its own sectors, an NTFS or ext
  // volume keeps the grid of its clusters or blocks, which would take its begin off the cylinder
  // and its end short of its size, and one whose end the engine rounds up would grow.
  const std::optional<Extent> copied = ProbePlace(id, wanted, {}, Copy::kSectors);
  if (!copied || *copied == now->extent) return;
  const std::optional<Extent> moved = ProbePlace(id, *copied, {}, Copy::kFileSystem);
  PlanPlace(id, *copied, {}, moved == copied ? Copy::kFileSystem : Copy::kSectors);
}

std::optional<Extent> LayoutPlanner::ProbePlace(uint32_t id, Extent wanted,
                                                std::optional<FsType> fs, Copy copy) const {
  const Probe probe;
  OpenContext(id, copy);
  if (!SetParameters(wanted, fs)) return std::nullopt;
  return PlannedExtent();
}

void LayoutPlanner::PlanPlace(uint32_t id, Extent wanted, std::optional<FsType> fs,
                              Copy copy) const {
  const Recording recording;
  OpenContext(id, copy);
  SetParameters(wanted, fs);
  da_api_set(DaId::flush);
}

uint32_t LayoutPlanner::CylinderAbove(uint64_t sector) const {
  return static_cast<uint32_t>(std::min<uint64_t>(RoundUp(sector, cylinder_), UINT32_MAX));
}

// The room behind the last cylinder of the disk reaches its end, where one can end at its own size.
Extent LayoutPlanner::WithDiskTail(Extent room) const {
  const bool at_tail = room.end() == RoundDown(uint64_t{disk_end_}, cylinder_);
  if (at_tail && disk_end_ > room.end()) room.size = disk_end_ - room.begin;
  return room;
}

// A partition goes towards the start only where that gains a cylinder: the room's first cylinder
// can lie behind a begin that is not on one, and one that is not chosen is not moved to line up.
// A primary one of them, at its own size, ends on a cylinder, so that the rest of the cylinder lies
// in front of it, where the chosen one before it can take it; a logical one has its table there.
void LayoutPlanner::MoveToStart(uint32_t id, std::optional<uint32_t> size) {
  const std::optional<Leeway> now = Measure(id);
  if (!now) return;
  const uint32_t length = now->extent.size;
  const bool ends_on_cylinder = !now->resizable && now->primary;
  const uint32_t first = ends_on_cylinder
                             ? CylinderAbove(uint64_t{now->room.begin} + length) - length
                             : now->room.begin;
  const bool gains = uint64_t{first} + cylinder_ <= now->extent.begin;
  const bool lines_up = now->resizable && now->room.begin < now->extent.begin;
  const uint32_t begin = gains || lines_up ? first : now->extent.begin;
  Place(id, {begin, size.value_or(length)});
}

// The same towards the end: a partition never goes back from where it begins to make way. One that
// is not chosen goes on to the disk's end where its room reaches that.
void LayoutPlanner::MoveToEnd(uint32_t id, std::optional<uint32_t> size) {
  const std::optional<Leeway> now = Measure(id);
  if (!now) return;
  const uint32_t length = now->resizable ? size.value_or(now->extent.size) : now->extent.size;
  const Extent room = now->resizable || !now->primary ? now->room : WithDiskTail(now->room);
  const uint32_t last = room.BeginOfLast(length);
  const bool gains = uint64_t{now->extent.begin} + cylinder_ <= last;
  const bool lines_up = now->resizable && now->extent.begin < last;
  Place(id, {gains || lines_up ? last : now->extent.begin, length});
}

std::optional<uint32_t> LayoutPlanner::PackingSize(uint32_t id, Shrink shrink) const {
  if (shrink == Shrink::kNothing || !IsSource(id)) return std::nullopt;
  const std::optional<Leeway> now = Measure(id);
  if (!now || !now->resizable || now->fs == FsType::kLinuxSwap) return std::nullopt;
  return static_cast<uint32_t>(std::min<double>(now->minimum * kPackingFactor, now->extent.size));
}

template <class SizeOf>
void LayoutPlanner::Pack(SizeOf size_of) {
  const std::vector<uint32_t> ids = Partitions();
  for (const uint32_t id : ids | std::views::take(packed_to_start_)) MoveToStart(id, size_of(id));
  for (const uint32_t id : ids | std::views::drop(first_at_end_) | std::views::reverse) {
    MoveToEnd(id, size_of(id));
  }
  TakeRestsOfCylinders();
}

// A chosen partition grows to the next partition, or to the disk's end, where less than a cylinder
// lies between that no free region counts.
void LayoutPlanner::TakeRestsOfCylinders() {
  const DiskLayout layout = Layout();
  for (size_t i = 0; i < layout.size(); ++i) {
    const Extent extent = layout[i].extent;
    const uint64_t next = i + 1 < layout.size() ? layout[i + 1].extent.begin : disk_end_;
    if (next <= extent.end() || next - extent.end() >= cylinder_) continue;
    const std::optional<Leeway> now = Measure(layout[i].id);
    if (!now || !now->resizable) continue;
    // The engine takes a begin of 0 as 1, and the end that it is asked for must be exact.
    const uint32_t begin = std::max(extent.begin, 1u);
    Place(layout[i].id, {begin, static_cast<uint32_t>(next - begin)});
  }
}

void LayoutPlanner::PackPartitions(size_t count, Shrink shrink) {
  packed_to_start_ = first_at_end_ = count;
  Pack([&](uint32_t id) { return PackingSize(id, shrink); });
}

void LayoutPlanner::PackAroundTarget(Shrink shrink) {
  const std::vector<uint32_t> ids = Partitions();
  packed_to_start_ = std::ranges::find(ids, target_) - ids.begin();
  first_at_end_ = packed_to_start_ + 1;
  Pack([&](uint32_t id) { return PackingSize(id, shrink); });
}

void LayoutPlanner::ShrinkSourcesUntil(uint32_t wanted,
                                       const std::function<uint32_t()>& available) {
  // A partition that only now gets onto cylinders swallows some of the gain, so this may repeat.
  for (DiskLayout before; available() < wanted && before != Layout();) {
    before = Layout();
    ShareShortfall(wanted - available());
  }
}

void LayoutPlanner::ShareShortfall(uint32_t needed) {
  const auto cylinders = [this](uint32_t sectors) { return DivideRoundingUp(sectors, cylinder_); };
  const DiskLayout layout = Layout();
  std::vector<uint32_t> spare;
  for (const auto& [id, extent, fs] : layout) {
    const uint32_t least = PackingSize(id, Shrink::kSources).value_or(extent.size);
    spare.push_back(cylinders(extent.size) - cylinders(least));
  }
  const std::vector<uint32_t> given = Apportion(cylinders(needed), spare);

  // The rest of a cylinder that one took from the next goes first: the engine rounds a size up.
  std::map<uint32_t, uint32_t> sizes;
  for (size_t i = 0; i < layout.size(); ++i) {
    const Extent& extent = layout[i].extent;
    const uint32_t shrunk = std::min(given[i], spare[i]) * cylinder_;
    const uint32_t rest = shrunk == 0 ? 0 : extent.end() % cylinder_;
    sizes[layout[i].id] = extent.size - std::min(extent.size, shrunk + rest);
  }
  Pack([&](uint32_t id) { return sizes.at(id); });
}

void LayoutPlanner::ShareSurplus(uint32_t freed) {
  const DiskLayout layout = Layout();
  std::vector<uint32_t> weights;
  for (const PlacedPartition& partition : layout) {
    const bool takes = IsSource(partition.id) && Measure(partition.id).value_or(Leeway{}).resizable;
    weights.push_back(takes ? partition.extent.size : 0);
  }
  const std::vector<uint32_t> taken = Apportion(freed / cylinder_, weights);

  // Those behind the first taker make way, and then come back one by one. The first taker itself
  // keeps its begin, which a move could only take to the cylinder after it.
  const auto first_taker = std::ranges::find_if(taken, [](uint32_t part) { return part != 0; });
  PackPartitions(std::min<size_t>(first_taker - taken.begin() + 1, taken.size()), Shrink::kNothing);
  for (size_t i = 0; i < layout.size(); ++i) {
    MoveToStart(layout[i].id, layout[i].extent.size + taken[i] * cylinder_);
  }
  TakeRestsOfCylinders();
}

bool LayoutPlanner::IsInPlace(const PlacedPartition& partition) const {
  const std::optional<Leeway> now = Measure(partition.id);
  // The trial cannot have moved what the engine will not touch.
  if (!now) return true;
  // Each move of the trial may have rounded it up, so it can need less than it got there.
  if (!now->resizable) return partition.extent.Contains(now->extent);
  if (now->fs != partition.fs) return false;
  // A volume rewritten over its own sectors begins on its own grid, which depends on where it
  // comes from: where the trial moved it about, it may have begun a few sectors off.
  if (now->extent == partition.extent) return true;
  return OnItsOwnGrid(now->extent, partition.extent) &&
         ProbePlace(partition.id, partition.extent, {}, Copy::kFileSystem) == now->extent;
}

bool LayoutPlanner::OnItsOwnGrid(Extent placed, Extent wanted) const {
  return placed.end() == wanted.end() && placed.begin / cylinder_ == wanted.begin / cylinder_;
}

// Its room counts whole cylinders. The rest of a cylinder behind them, where a partition is to
// end, is there only once what held it has gone, as the engine tells: until then one that can be
// resized goes as far as its whole cylinders, as the engine would round a size up into the way of
// the next one.
std::optional<Extent> LayoutPlanner::NextStep(const PlacedPartition& partition) const {
  const Leeway now = *Measure(partition.id);
  const Extent& wanted = partition.extent;
  const uint64_t whole_end = RoundDown(wanted.end(), uint64_t{cylinder_});
  const bool ends_with_rest = whole_end != wanted.end();
  if (now.room.Contains(wanted) && !(now.resizable && ends_with_rest)) return wanted;
  if (wanted.begin < now.room.begin || wanted.end() >= now.room.end() + cylinder_) {
    return std::nullopt;
  }
  const std::optional<FsType> fs = now.resizable ? std::optional{partition.fs} : std::nullopt;
  const Copy copy = now.resizable ? Copy::kFileSystem : Copy::kSectors;
  // The engine takes a begin of 0 as 1, from where the end is counted.
  const Extent exact = wanted.begin != 0 ? wanted : Extent{1, wanted.size - 1};
  const std::optional<Extent> exactly = ProbePlace(partition.id, exact, fs, copy);
  if (exactly == wanted) return exact;
  // A volume moved afresh may begin a few sectors off the begin that the trial gave it.
  if (now.resizable && exactly && OnItsOwnGrid(*exactly, wanted) && *exactly != now.extent) {
    return exact;
  }
  const Extent whole{wanted.begin, static_cast<uint32_t>(whole_end - wanted.begin)};
  if (!now.resizable || whole_end <= wanted.begin || !now.room.Contains(whole)) return std::nullopt;
  return whole == now.extent ? std::nullopt : std::optional{whole};
}

// A resizable partition that the engine has put a few sectors off its planned begin, on the grid
// of its clusters or blocks, stays where it is: asked again once its neighbours have moved, the
// engine could take it to another cylinder. The one before it, planned to end where it begins,
// ends where it came to begin instead.
void LayoutPlanner::KeepWhereInPlace(DiskLayout& layout) const {
  for (size_t i = 0; i < layout.size(); ++i) {
    PlacedPartition& partition = layout[i];
    const std::optional<Leeway> now = Measure(partition.id);
    if (!now || !now->resizable || now->extent == partition.extent || !IsInPlace(partition)) {
      continue;
    }
    if (i > 0 && layout[i - 1].extent.end() == partition.extent.begin) {
      Extent& before = layout[i - 1].extent;
      const std::optional<Leeway> before_now = Measure(layout[i - 1].id);
      if (before_now && before_now->resizable && now->extent.begin > before.begin) {
        before.size = now->extent.begin - before.begin;
      }
    }
    partition.extent = now->extent;
  }
}

bool LayoutPlanner::ApplyLayout(const DiskLayout& layout) {
  affects_linux_ = false;
  // A partition goes to its place in one step, as soon as no other is in the way. All keep their
  // order, so one of them can always go.
  // The rest of a cylinder that a partition is to end with may be free only once the next one has
  // moved, so one that got short of it comes again.
  const auto goes = [this](const PlacedPartition& partition) {
    if (IsInPlace(partition)) return true;
    const std::optional<Extent> step = NextStep(partition);
    if (!step) return false;
    Place(partition.id, *step, partition.fs);
    affects_linux_ = affects_linux_ || da_is_linux_fs_type(partition.fs);
    return IsInPlace(partition);
  };
  DiskLayout wanted = layout;
  // Each round places one more partition or moves one nearer to its place. Every partition is
  // asked again, as the begin of the one after it may have changed where it is to end.
  for (size_t round = 0; round <= 2 * layout.size(); ++round) {
    const DiskLayout before = Layout();
    KeepWhereInPlace(wanted);
    const size_t in_place = std::ranges::count_if(wanted, goes);
    if (in_place == wanted.size() || Layout() == before) break;
  }
  KeepWhereInPlace(wanted);
  return std::ranges::all_of(wanted,
                             [this](const auto& partition) { return IsInPlace(partition); });
}

}  // namespace DaProcessor
