#include "engine/merge/merge.h"

#include "disks/holders/holder.h"
#include "disks/holders/lookups.h"
#include "disks/holders/stddisk.h"
#include "engine/merge/exchange_block.h"

namespace parter_operation {
namespace {

using namespace operation_state;
using resizer::FsType;

// What a FAT16 volume takes at the most.
constexpr uint64_t kLargestFat16Bytes = 0x7CF00000;
constexpr uint32_t kPendingSparse = 32;
constexpr uint32_t kPendingLinks = 64;

// The properties of a partition that a merge reads.
struct Geometry {
  uint32_t disk = 0;
  uint32_t begin = 0;
  uint32_t size = 0;
  uint32_t full_begin = 0;
  uint32_t free_begin = 0;
  uint32_t free_size = 0;
  uint32_t blocks = 0;
  uint32_t blocks_free = 0;
  uint32_t block = 0;

  uint64_t used_sectors() const { return uint64_t{blocks - std::min(blocks, blocks_free)} * block; }
};

uint32_t Get(DaId id) { return da_api_get(id).Number(); }

// Two partitions of one disk with no other partition between them.
bool AreNeighbours(uint32_t first_id, uint32_t second_id) {
  const disks::holder* first = disks::FindHolderById(first_id);
  const disks::holder* second = disks::FindHolderById(second_id);
  if (!first || !second || first->OwnerDisk() != second->OwnerDisk()) return false;
  if (second->Begin() < first->Begin()) std::swap(first, second);
  const uint64_t gap_begin = first->End();
  const uint64_t gap_end = second->Begin();
  return std::ranges::none_of(first->OwnerDisk()->Holders(), [&](const disks::holder* item) {
    return item->IsPartition() && item != first && item != second && item->Begin() < gap_end &&
           item->End() > gap_begin;
  });
}

// Opens a context on the partition and reads it; false when the context does not fill.
bool ReadPartition(uint32_t id, Geometry& geometry) {
  da_api_set(DaId::id, id);
  da_api_set(DaId::context, 0);
  if (!Get(DaId::is_context_filled)) return false;
  geometry = {.disk = Get(DaId::disk),
              .begin = Get(DaId::begin),
              .size = Get(DaId::size),
              .full_begin = Get(DaId::full_begin),
              .free_begin = Get(DaId::free_begin),
              .free_size = Get(DaId::free_size),
              .blocks = Get(DaId::blocks),
              .blocks_free = Get(DaId::blocks_free),
              .block = Get(DaId::block)};
  return true;
}

}  // namespace

bool Merge::ReadGeometry() {
  Geometry source;
  Geometry target;
  const bool read = ReadPartition(source_id_, source);
  da_api_set(DaId::flush, 0);
  if (!read || !ReadPartition(target_id_, target)) return false;
  da_api_set(DaId::flush, 0);

  const auto within = [](uint32_t point, const Geometry& region) {
    return region.free_begin < point && point <= region.free_begin + region.free_size;
  };
  // Free regions end on cylinders, and partitions need not, so nothing else may lie between.
  adjacent_ = source.disk == target.disk &&
              (within(source.free_begin, target) || within(target.free_begin, source) ||
               AreNeighbours(source_id_, target_id_));
  target_first_ = adjacent_ && target.free_begin < source.free_begin;
  da_api_set(DaId::id, target_id_);
  uint64_t free = uint64_t{target.block} * target.blocks_free;
  target_used_ = target.used_sectors();
  if (adjacent_) {
    free +=
        uint64_t{source.blocks_free} * source.block +
        (target_first_ ? source.begin - source.free_begin : target.full_begin - target.free_begin);
  }
  target_free_sectors_ = static_cast<uint32_t>(std::min<uint64_t>(free, UINT32_MAX));
  return true;
}

bool Merge::Start() {
  da_api_set(DaId::id, target_id_);
  sector_size_ = std::max<uint32_t>(Get(DaId::sector_size), 1);
  if (mode_ == RunMode::kRun || mode_ == RunMode::kLayoutCheck) {
    BindVolumes();
    if (!ReadGeometry()) {
      state_ = kGeometryFailed;
      return false;
    }
    if (mode_ == RunMode::kLayoutCheck) return true;
  }
  for (const uint32_t id : {source_id_, target_id_}) ReleaseForFiles(id);
  if (mode_ != RunMode::kRun) BindVolumes();
  // A write-out that fails after the listing refuses the move as a listing that failed would.
  const bool listed = MoverListImpl::Start();
  const bool released = UnmountBoth();
  RefreshCounts();
  // Nothing may move unless every object can be read and moved as it is.
  if (!listed || !released || list()->table().problem_count() != 0 || counts_.unreadable != 0 ||
      (mode_ == RunMode::kRun && counts_.encrypted != 0)) {
    state_ = kListingFailed;
    return false;
  }
  uint64_t free = uint64_t{sector_size_} * target_free_sectors_;
  if (adjacent_) free += list()->AllocatedTotal() - list()->UnfreedTotal();
  used_after_ = target_used_ + list()->NeededTotal() / sector_size_;
  if (target_fs_ == FsType::kFat16 && used_after_ > kLargestFat16Bytes / sector_size_) free = 0;
  const bool fits = CheckFreeSpace(free);
  if (fits) state_ = kReady;
  return fits;
}

bool Merge::CheckFreeSpace(uint64_t free_bytes) {
  return CheckFreeSpaceKeeping(free_bytes, list() ? list()->NeededTotal() : 0);
}

bool Merge::Step() {
  const bool finished = MoveAll(0.9, [this] {
    if (!MakeRoom()) {
      if (state_ != kNoRoom) state_ = kChangeRefused;
      return false;
    }
    state_ = kReady;
    return true;
  });
  if (finished && GetState() == kAllMoved) {
    // Whatever the listing did not see must not go down with the partition.
    if (!UnmountBoth() || !SourceRootIsEmpty()) {
      state_ = kNotAllMoved;
    } else {
      const ProgressRange range(progress_, 1.0);
      changed_ = FinalChange();
      if (!changed_) state_ = kChangeRefused;
    }
  }
  return false;
}

bool Merge::MakeRoom() {
  if (!adjacent_) return false;
  if (!UnmountBoth() || !LockBoth()) return false;
  da_api_set(DaId::id, source_id_);
  da_api_set(DaId::context, 0);
  const uint32_t begin = Get(DaId::begin);
  const uint32_t size = Get(DaId::size);
  const uint32_t minimum = Get(DaId::minimum);
  if (size <= minimum) return RoomAtSourceMinimum();
  const uint32_t new_begin = target_first_ ? begin + size - minimum : begin;
  if (!ApplyChange(source_id_, new_begin, minimum)) {
    state_ = kChangeRefused;
    return false;
  }
  da_api_set(DaId::id, target_id_);
  da_api_set(DaId::context, 0);
  const uint32_t target_begin = Get(DaId::begin);
  const uint32_t target_size = Get(DaId::size);
  const uint32_t free_begin = Get(DaId::free_begin);
  const uint32_t free_size = Get(DaId::free_size);
  const bool grown =
      target_first_ ? ApplyChange(target_id_, target_begin, free_size - (target_begin - free_begin))
                    : ApplyChange(target_id_, free_begin, target_size + target_begin - free_begin);
  return FinishMakingRoom(grown);
}

bool Merge::FinalChange() {
  if (!UnmountBoth()) return false;
  if (Runs() && !LockBoth()) return false;
  da_api_set(DaId::id, source_id_);
  const Geometry source{.disk = Get(DaId::disk),
                        .begin = Get(DaId::begin),
                        .size = Get(DaId::size),
                        .blocks = Get(DaId::blocks),
                        .blocks_free = Get(DaId::blocks_free),
                        .block = Get(DaId::block)};
  da_api_set(DaId::delete_, 0);
  if (da_api_error() != DaError::kNone) return false;

  da_api_set(DaId::id, target_id_);
  const uint64_t target_used =
      uint64_t{Get(DaId::blocks) - std::min(Get(DaId::blocks), Get(DaId::blocks_free))} *
      Get(DaId::block);
  da_api_set(DaId::context, 0);
  const uint32_t disk = Get(DaId::disk);
  const uint32_t begin = Get(DaId::begin);
  const uint32_t size = Get(DaId::size);
  const uint32_t free_begin = Get(DaId::free_begin);
  const uint32_t free_size = Get(DaId::free_size);
  const bool adjacent = disk == source.disk && free_begin <= source.begin &&
                        source.begin < uint64_t{free_begin} + free_size;
  const bool target_first = begin < source.begin;

  if (mode_ == RunMode::kPlan) {
    // The plan shows the target as the move leaves it, free of what it holds now.
    const DaValue label = da_api_get(DaId::label);
    da_api_set(DaId::format, da_api_get(DaId::fs));
    da_api_set(DaId::flush, 0);
    da_api_set(DaId::label, label);
    da_api_set(DaId::id, target_id_);
    da_api_set(DaId::context, 0);
  }
  if (adjacent) {
    if (target_first) {
      da_api_set(DaId::begin, begin);
      da_api_set(DaId::size, source.begin + source.size - begin);
    } else {
      da_api_set(DaId::begin, source.begin);
      da_api_set(DaId::size, begin + size - source.begin);
    }
  }
  if (!Get(DaId::is_context_filled)) return false;
  if (Runs()) {
    if (!ApplyChange(target_id_, std::nullopt, std::nullopt) || !RereadPartitions()) return false;
  } else {
    da_api_set(DaId::flush, 0);
    if (da_api_error() != DaError::kNone) return false;
  }
  da_api_set(DaId::id, target_id_);
  used_after_ = target_used + source.used_sectors();
  return true;
}

uint32_t Merge::Outcome() {
  if (GetState() == kAllMoved && changed_) return target_id_;
  return 0;
}

Bytes Merge::GetCheckResult() const {
  return BlockOf(MergeCheckResult{.target_free_sectors = target_free_sectors_});
}

void Merge::SetCheckResult(ConstByteSpan block) {
  target_free_sectors_ = LoadPayload<MergeCheckResult>(block).target_free_sectors;
}

Bytes Merge::GetParameters() {
  RefreshCounts();
  MergeParameters parameters{.used_after = used_after_, .move_amount = move_amount_};
  StoreCounts(counts_, parameters);
  return BlockOf(parameters);
}

void Merge::SetParameters(ConstByteSpan block) {
  const MergeParameters parameters = LoadPayload<MergeParameters>(block);
  counts_ = LoadCounts(parameters);
  used_after_ = parameters.used_after;
  move_amount_ = parameters.move_amount;
}

uint32_t Merge::GetObjectFlags() const {
  return (counts_.sparse != 0 ? kPendingSparse : 0) | (counts_.links != 0 ? kPendingLinks : 0);
}

}  // namespace parter_operation
