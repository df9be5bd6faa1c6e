// Plans a new layout of one disk by asking the engine, which alone knows how it rounds and what
// each file system can take. An operation pushes the partitions about inside a TrialPlan, reads the
// layout that results, and then has only that applied, with as few steps as it takes.
//
// Positions and sizes are in sectors and, like the engine's `begin` and `size` parameters, count
// the track of a partition's table as its own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "imaging/volume/fs_type.h"

namespace DaProcessor {

struct Extent {
  uint64_t end() const { return uint64_t{begin} + size; }
  bool Contains(const Extent& other) const { return begin <= other.begin && other.end() <= end(); }
  // Where something of `length` begins that ends with this extent.
  uint32_t BeginOfLast(uint32_t length) const {
    return begin + (length < size ? size - length : 0);
  }
  bool operator==(const Extent&) const = default;

  uint32_t begin = 0;
  uint32_t size = 0;
};

struct PlacedPartition {
  bool operator==(const PlacedPartition&) const = default;

  uint32_t id = 0;
  Extent extent;
  resizer::FsType fs = resizer::FsType::kNone;
};

// In the order of their first sectors.
using DiskLayout = std::vector<PlacedPartition>;

// What the engine allows a partition where it lies now.
struct Leeway {
  Extent extent;
  Extent room;  // The whole cylinders of it and of the free space on both sides.
  uint32_t minimum = 0;
  uint32_t maximum = 0;
  resizer::FsType fs = resizer::FsType::kNone;
  bool resizable = false;
  bool primary = true;
};

// What is planned within its scope is taken back when that ends.
class [[nodiscard]] TrialPlan {
 public:
  TrialPlan();
  TrialPlan(const TrialPlan&) = delete;
  TrialPlan& operator=(const TrialPlan&) = delete;
  ~TrialPlan();
};

class LayoutPlanner {
 public:
  enum class Shrink { kNothing, kSources };

  // `target` is 0 where there is none. Only it and the sources are resized to the planner's wish.
  // The other partitions keep their size to the sector and move only where they must, a primary
  // one to an end on a cylinder or with the disk, a logical one to a begin on a cylinder; their
  // sectors are copied as they are, unless a move of the file system lands on the same sectors.
  LayoutPlanner(uint32_t disk, uint32_t target, std::set<uint32_t> sources);

  // As planned so far.
  DiskLayout Layout() const;
  std::vector<uint32_t> Partitions() const;
  // In whole cylinders.
  std::vector<Extent> FreeRegions() const;
  // The largest free region between the first `count` partitions and the rest; empty if none.
  Extent FreeRegionAfter(size_t count) const;
  // All the sectors between them, or between the last and the disk's end, cylinders or not.
  uint32_t SpaceAfter(size_t count) const;
  bool IsSource(uint32_t id) const { return sources_.contains(id); }
  // Nothing when the engine will not touch the partition. `fs` asks about a conversion.
  std::optional<Leeway> Measure(uint32_t id, std::optional<resizer::FsType> fs = {}) const;

  // Each plans one step, unless the engine refuses it or it would change nothing. A size is only a
  // wish, and without one the partition keeps its own.
  void MoveToStart(uint32_t id, std::optional<uint32_t> size = {});
  void MoveToEnd(uint32_t id, std::optional<uint32_t> size = {});
  void Place(uint32_t id, Extent wanted, std::optional<resizer::FsType> fs = {});

  // Pushes the first `count` partitions to the start of the disk and the others to its end.
  void PackPartitions(size_t count, Shrink shrink);
  // The same on either side of the target, which stays where it is.
  void PackAroundTarget(Shrink shrink);

  // Widens the place that the last packing has cleared, which `available` measures, to `wanted`
  // sectors or as far as the sources allow. Each gives in proportion to what it can spare.
  void ShrinkSourcesUntil(uint32_t wanted, const std::function<uint32_t()>& available);
  // Lets the sources grow by the whole cylinders of `freed` sectors together, each in proportion to
  // its size, and packs the disk to its start; the rest of a cylinder goes to the source before it.
  void ShareSurplus(uint32_t freed);

  // Plans the steps to `layout` in an order in which no two partitions ever overlap. False when a
  // partition does not get there.
  bool ApplyLayout(const DiskLayout& layout);
  // Whether the last ApplyLayout changed a Linux file system.
  bool affects_linux() const { return affects_linux_; }

 private:
  Extent WholeCylinders(Extent free_space, bool primary = true) const;
  uint32_t CylinderAbove(uint64_t sector) const;
  Extent WithDiskTail(Extent room) const;
  void TakeRestsOfCylinders();
  std::optional<Extent> NextStep(const PlacedPartition& partition) const;
  bool IsInPlace(const PlacedPartition& partition) const;
  void KeepWhereInPlace(DiskLayout& layout) const;
  // Whether a resizable volume that the engine put at `placed` is where `wanted` means it to be:
  // it ends there and begins in the same cylinder, on the grid of its clusters or blocks.
  bool OnItsOwnGrid(Extent placed, Extent wanted) const;
  // How a partition that is not to be resized is moved.
  enum class Copy { kFileSystem, kSectors };
  bool OpenContext(uint32_t id, Copy copy = Copy::kFileSystem) const;
  // Where the engine would put the partition; nothing when it refuses.
  std::optional<Extent> ProbePlace(uint32_t id, Extent wanted, std::optional<resizer::FsType> fs,
                                   Copy copy) const;
  void PlanPlace(uint32_t id, Extent wanted, std::optional<resizer::FsType> fs, Copy copy) const;
  std::optional<uint32_t> PackingSize(uint32_t id, Shrink shrink) const;
  template <class SizeOf>
  void Pack(SizeOf size_of);
  void ShareShortfall(uint32_t needed);

  uint32_t disk_;
  uint32_t target_;
  std::set<uint32_t> sources_;
  uint32_t track_;
  uint32_t cylinder_;
  uint32_t disk_end_;
  size_t packed_to_start_ = 0;  // How many partitions the last packing took to the start,
  size_t first_at_end_ = 0;     // and from which one on it took them to the end.
  bool affects_linux_ = false;
};

}  // namespace DaProcessor
