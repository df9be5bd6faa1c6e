#include "imaging/fat/copy_plan.h"

#include "imaging/volume/errors.h"
#include "platform/interrupts.h"
#include "runtime/base/arithmetic.h"

namespace resizer::fat {
namespace {

constexpr uint64_t kBatchBytes = 16 * kMiB;
constexpr uint64_t kMaxBufferBytes = 1 * kGiB;

using BlockRange = BlockStream::BlockRange;

// The clusters of a target, located on its device.
class ClusterArea {
 public:
  ClusterArea(const FSProcessor& target, const Layout& layout)
      : target_(target),
        start_(uint64_t{target.start_sector()} + layout.GetFirstDataSector()),
        cluster_sectors_(layout.cluster_sectors),
        sectors_(int64_t{layout.clusters} * layout.cluster_sectors) {}

  bool SharesDeviceWith(const Extent& extent) const {
    return extent.volume->IsOnSameDevice(target_);
  }

  // Negative before the area.
  int64_t OffsetOf(uint64_t device_sector) const { return device_sector - start_; }
  bool Contains(int64_t offset) const { return offset >= 0 && offset < sectors_; }

  BlockRange ClustersUnder(const Extent& extent) const {
    if (!SharesDeviceWith(extent)) return {};
    const int64_t offset = OffsetOf(extent.DeviceSector());
    const int64_t begin = std::clamp<int64_t>(offset, 0, sectors_);
    const int64_t end = std::clamp<int64_t>(offset + extent.count, 0, sectors_);
    return {static_cast<uint32_t>(begin / cluster_sectors_),
            static_cast<uint32_t>(DivideRoundingUp(end, cluster_sectors_))};
  }

 private:
  const FSProcessor& target_;
  int64_t start_;
  int64_t cluster_sectors_;
  int64_t sectors_;
};

// Calls `visit(block, offset)` for each block that lies in one piece, `offset` sectors into `area`.
template <typename Visitor>
void ForEachWholeBlock(const BlockStream& stream, const ClusterArea& area, Visitor&& visit) {
  for (const BlockStream::Piece& piece : stream.pieces()) {
    if (!area.SharesDeviceWith(piece)) continue;
    const BlockRange blocks = stream.BlocksWithin(piece);
    for (uint32_t block = blocks.first; block < blocks.end; ++block) {
      const int64_t offset = area.OffsetOf(stream.DeviceSectorOf(piece, block));
      if (area.Contains(offset)) visit(block, offset);
    }
  }
}

class Planner {
 public:
  // With `copy_on_write`, blocks move only into clusters that hold nothing of the source, so that
  // the source stays whole until the copy's tables replace its own.
  Planner(const BlockStream& stream, const FSProcessor& target, const Layout& layout,
          bool copy_on_write)
      : stream_(stream),
        layout_(layout),
        area_(target, layout),
        copy_on_write_(copy_on_write),
        exact_(stream.GetBlockCount()),
        taken_(layout.clusters),
        writable_(layout.clusters),
        unread_(layout.clusters) {}

  // Nothing when copying on write leaves too little room.
  std::optional<CopyPlan> Run() && {
    plan_.remap.Init(stream_.GetBlockCount(), layout_.clusters);
    ReserveBadClusters();
    MapExactBlocks();
    OrderMovingBlocks();
    FindWritableClusters();
    if (!PlanBatches()) return std::nullopt;
    return std::move(plan_);
  }

 private:
  void ReserveBadClusters() {
    for (const Extent& bad : stream_.tree().bad_sectors) {
      const BlockRange clusters = area_.ClustersUnder(bad);
      taken_.SetRange(clusters.first, clusters.end);
    }
    plan_.bad_clusters = taken_;
    if (stream_.GetBlockCount() > layout_.clusters) Throw(ErrorCode::kResizeImpossible);
    if (taken_.Count() > layout_.clusters - stream_.GetBlockCount()) Throw(ErrorCode::kBadBlocks);
  }

  void MapExactBlocks() {
    ForEachWholeBlock(stream_, area_, [&](uint32_t block, uint64_t offset) {
      const uint32_t cluster = offset / layout_.cluster_sectors;
      if (offset % layout_.cluster_sectors != 0 || taken_.Test(cluster)) return;
      exact_.SetBit(block);
      taken_.SetBit(cluster);
      plan_.remap.Set(block, cluster);
    });
  }

  // What lies before the target's clusters goes last: reading it frees none of them.
  uint64_t SweepPosition(const Extent& extent) const {
    const uint64_t sector = extent.DeviceSector();
    return area_.SharesDeviceWith(extent) ? area_.OffsetOf(sector) : sector;
  }

  void OrderMovingBlocks() {
    std::vector<std::pair<uint64_t, BlockRange>> sweep{{0, stream_.BlocksOf(Tree::kRoot)}};
    const std::vector<Tree::Node>& nodes = stream_.tree().nodes;
    for (uint32_t node = Tree::kRoot + 1; node < nodes.size(); ++node) {
      if (!nodes[node].is_directory) continue;
      // A folder that a copy adds lies nowhere on the source, and goes first as the root does.
      const std::vector<Extent>& extents = nodes[node].extents;
      sweep.emplace_back(extents.empty() ? 0 : SweepPosition(extents.front()),
                         stream_.BlocksOf(node));
    }
    for (const BlockStream::Piece& piece : stream_.pieces()) {
      sweep.emplace_back(SweepPosition(piece), stream_.BlocksStartingIn(piece));
    }
    std::ranges::stable_sort(sweep, {}, [](const auto& item) { return item.first; });

    plan_.moving_blocks.Init(exact_.size() - exact_.Count(), exact_.size());
    uint32_t index = 0;
    for (const auto& [position, blocks] : sweep) {
      for (uint32_t block = blocks.first; block < blocks.end; ++block) {
        if (!exact_.Test(block)) plan_.moving_blocks.Set(index++, block);
      }
    }
  }

  template <typename Visitor>
  void ForEachClusterUnder(uint32_t block, Visitor&& visit) const {
    stream_.ForEachExtent({block, block + 1}, [&](const Extent& extent, uint64_t) {
      const BlockRange clusters = area_.ClustersUnder(extent);
      for (uint32_t cluster = clusters.first; cluster < clusters.end; ++cluster) visit(cluster);
    });
  }

  void FindWritableClusters() {
    if (copy_on_write_) {
      const auto hold = [&](const Extent& extent) {
        const BlockRange clusters = area_.ClustersUnder(extent);
        std::fill(unread_.begin() + clusters.first, unread_.begin() + clusters.end, 1);
      };
      for (const Tree::Node& node : stream_.tree().nodes) std::ranges::for_each(node.extents, hold);
      std::ranges::for_each(stream_.tree().metadata, hold);
    } else {
      for (uint32_t index = 0; index < plan_.moving_blocks.size(); ++index) {
        ForEachClusterUnder(plan_.moving_blocks.Get(index), [&](uint32_t c) { ++unread_[c]; });
      }
    }
    for (uint32_t cluster = 0; cluster < layout_.clusters; ++cluster) UpdateWritable(cluster);
  }

  void UpdateWritable(uint32_t cluster) {
    if (unread_[cluster] == 0 && !taken_.Test(cluster)) writable_.SetBit(cluster);
  }

  void MarkRead(uint32_t block) {
    if (copy_on_write_) return;
    ForEachClusterUnder(block, [&](uint32_t cluster) {
      --unread_[cluster];
      UpdateWritable(cluster);
    });
  }

  // Goes on from the previous cluster, so that what was contiguous stays so.
  bool Place(uint32_t block) {
    cursor_ = writable_.NextSet(cursor_);
    if (cursor_ == writable_.size()) cursor_ = writable_.NextSet(0);
    if (cursor_ == writable_.size()) return false;
    writable_.SetBit(cursor_, false);
    taken_.SetBit(cursor_);
    plan_.remap.Set(block, cursor_);
    return true;
  }

  bool PlanBatches() {
    const uint32_t cluster_bytes = layout_.cluster_sectors * kSectorSize;
    const uint32_t count = plan_.moving_blocks.size();
    uint32_t read = 0;
    uint32_t written = 0;
    while (read < count) {
      const uint32_t read_end = std::min<uint64_t>(count, read + kBatchBytes / cluster_bytes);
      for (; read < read_end; ++read) MarkRead(plan_.moving_blocks.Get(read));
      plan_.buffer_blocks = std::max(plan_.buffer_blocks, read - written);
      if (plan_.buffer_blocks > kMaxBufferBytes / cluster_bytes) throw NotEnoughMemory();
      while (written < read && Place(plan_.moving_blocks.Get(written))) ++written;
      // No read frees a cluster, so a block that finds none now never will.
      if (copy_on_write_ && written < read) return false;
      plan_.batches.push_back({read, written});
      platform::InterruptPoint();
    }
    if (written != count) ThrowInternal("not enough blocks on destination");
    return true;
  }

  const BlockStream& stream_;
  const Layout& layout_;
  const ClusterArea area_;
  const bool copy_on_write_;
  CopyPlan plan_;
  Bitmap exact_;  // by block
  // By target cluster.
  Bitmap taken_;
  Bitmap writable_;
  // The extents there that have yet to be read, one a sector at most; copying on write, whether
  // the source holds anything there.
  std::vector<uint8_t> unread_;
  uint64_t cursor_ = 0;
};

}  // namespace

CopyPlan PlanCopy(const BlockStream& stream, const FSProcessor& target, const Layout& layout,
                  bool copy_on_write) {
  if (auto plan = copy_on_write ? Planner(stream, target, layout, true).Run() : std::nullopt) {
    return *std::move(plan);
  }
  return *Planner(stream, target, layout, /*copy_on_write=*/false).Run();
}

Layout AlignWithSource(const Layout& layout, const Tree& tree, const FSProcessor& target,
                       const Needs& needs) {
  std::vector<uint32_t> staying(layout.cluster_sectors);  // by shift
  ForEachWholeBlock(BlockStream(tree, layout), ClusterArea(target, layout),
                    [&](uint32_t, uint64_t offset) { ++staying[offset % layout.cluster_sectors]; });
  Layout best = layout;
  uint32_t best_shift = 0;
  for (uint32_t shift = 1; shift < staying.size(); ++shift) {
    if (staying[shift] <= staying[best_shift]) continue;
    if (const auto shifted = AbsorbSlack(layout, shift, target.partition_sectors(), needs)) {
      best = *shifted;
      best_shift = shift;
    }
  }
  return best;
}

}  // namespace resizer::fat
