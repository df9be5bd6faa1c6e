/*
 * Carries a split through a chain of modes that pass their findings on in members and byte blocks.
 * A layout check tries three candidate extents in Layout and keeps their room in check_ and the
 * old size in old_size_. A content check lists the files, picks the first candidate with enough
 * room and works out what both volumes will hold. A plan turns those figures into sizes. A run
 * lays the volumes out, then Step moves the files while MakeRoom shifts the boundary, and
 * ShareSpace sets the final sizes.
 */
#include "engine/merge/split.h"

#include "runtime/base/arithmetic.h"

namespace parter_operation {
namespace {

using namespace operation_state;
using resizer::FsType;

constexpr uint32_t kLeastGrowth = 512;  // sectors
constexpr uint32_t kLeastNewPartition = 64;
constexpr uint64_t kLeastTargetRoom = 0x1700000;
constexpr uint64_t kSecondPartReserve = 0x800000;
constexpr uint32_t kPendingEncrypted = 8;
constexpr uint32_t kPendingCompressed = 16;

// Answers for whatever the last da_api_set calls selected, so a read moved past a change of id
// reports on the other volume.
uint32_t Get(DaId id) { return da_api_get(id).Number(); }

// Reads a property of the partition through a context that changes nothing.
uint32_t ContextValue(uint32_t partition, DaId id) {
  da_api_set(DaId::id, partition);
  da_api_set(DaId::context, 0);
  const uint32_t value = Get(id);
  da_api_set(DaId::flush, 0);
  return value;
}

}  // namespace

// Blocks times block size give sectors: 1000 blocks of 8 sectors with 400 free make 4800 used and
// 3200 free. The inner min keeps the subtraction from wrapping if more blocks are reported free
// than exist.
void Split::Measure(size_t index) {
  SplitLayout& layout = check_.layouts[index];
  da_api_set(DaId::id, source_id_);
  const uint64_t old_block = Get(DaId::block);
  const uint64_t old_used =
      (Get(DaId::blocks) - std::min(Get(DaId::blocks), Get(DaId::blocks_free))) * old_block;
  const uint64_t old_free = Get(DaId::blocks_free) * old_block;
  da_api_set(DaId::id, target_id_);
  const uint64_t new_block = Get(DaId::block);
  const uint64_t new_used =
      (Get(DaId::blocks) - std::min(Get(DaId::blocks), Get(DaId::blocks_free))) * new_block;
  const uint64_t new_free = Get(DaId::blocks_free) * new_block;
  layout = {.used_old = static_cast<uint32_t>(old_used),
            .used_new = static_cast<uint32_t>(new_used),
            .free = static_cast<uint32_t>(std::min<uint64_t>(old_free + new_free, UINT32_MAX))};
}

// Resizes the two volumes that Layout has made, so entry 0 has to be measured before this is
// called. If the engine does not fill one of the contexts, the entry keeps its earlier value,
// which is zero in a new object.
void Split::MeasureCandidate(size_t index, uint32_t first_size, uint32_t base, uint32_t total) {
  da_api_set(DaId::id, source_id_);
  da_api_set(DaId::context, 0);
  da_api_set(DaId::begin, base);
  da_api_set(DaId::size, first_size);
  const bool first = Get(DaId::is_context_filled) != 0;
  da_api_set(DaId::flush, 0);
  // The difference below is unsigned and would wrap if the first volume took more than the whole
  // extent.
  if (!first || total <= first_size) return;
  da_api_set(DaId::id, target_id_);
  da_api_set(DaId::context, 0);
  da_api_set(DaId::begin, base + first_size);
  da_api_set(DaId::size, total - first_size);
  const bool second = Get(DaId::is_context_filled) != 0;
  da_api_set(DaId::flush, 0);
  if (second) Measure(index);
}

bool Split::Layout() {
  da_api_set(DaId::id, source_id_);
  da_api_set(DaId::context, 0);
  if (!Get(DaId::is_context_filled)) return false;
  sector_size_ = std::max<uint32_t>(Get(DaId::sector_size), 1);
  const uint32_t disk = Get(DaId::disk);
  const uint32_t begin = Get(DaId::begin);
  const uint32_t size = Get(DaId::size);
  const uint32_t free_begin = Get(DaId::free_begin);
  const uint32_t free_size = Get(DaId::free_size);
  const DaValue fs = da_api_get(DaId::fs);
  const uint32_t block = Get(DaId::block);
  const uint32_t minimum = Get(DaId::minimum);
  // Sectors from the start of the source to the end of the free extent: free_begin 1000, free_size
  // 9000 and begin 3000 give 7000.
  const uint32_t room = free_size - (begin - free_begin);

  uint32_t first = minimum;
  // With size 10000 and minimum 2000 the source starts the run at 3000 sectors. The condition also
  // keeps size - minimum from wrapping.
  if (mode_ == RunMode::kRun && size > minimum + kLeastGrowth)
    first = minimum + (size - minimum) / 8;
  // Entry 0 stands for the old extent, and Measure below writes to chosen_layout_. PlanSizes and
  // ShareSpace later divide the old_size_ taken here.
  if (mode_ == RunMode::kLayoutCheck) {
    chosen_layout_ = 0;
    old_size_ = size;
  }
  uint32_t total = size;
  uint32_t base = begin;
  if (mode_ == RunMode::kRun) {
    if (chosen_layout_ == 1) {
      total = room;
    } else if (chosen_layout_ == 2) {
      total = free_size;
      base = free_begin;
    }
  } else if (mode_ == RunMode::kPlan) {
    PlanSizes(fs, total, first);
  }
  if (!ShrinkSource(base, first)) return false;
  // The size is read back so that the second volume starts where the source really ends, even if
  // that is not exactly at `first`. CreateSecondPart also needs the source selected.
  da_api_set(DaId::id, source_id_);
  const uint32_t current_size = Get(DaId::size);
  if (!CreateSecondPart(disk, base + current_size,
                        total > first ? total - first : kLeastNewPartition, fs, block)) {
    return false;
  }
  if (Runs()) {
    ReleaseForFiles(target_id_);
    if (!RereadPartitions()) return false;
  }
  if (mode_ != RunMode::kPlan) Measure(chosen_layout_);
  if (mode_ == RunMode::kLayoutCheck) {
    MeasureCandidate(1, first, begin, room);
    MeasureCandidate(2, first, free_begin, free_size);
  }
  return true;
}

// The plan shows both volumes as the move leaves them: the whole is the old size, or what the
// two need at the least where that is more, and the first takes its share of the rest.
void Split::PlanSizes(const DaValue& fs, uint32_t& total, uint32_t& first) {
  total = static_cast<uint32_t>(old_size_);
  const DaValue label = da_api_get(DaId::label);
  da_api_set(DaId::format, fs);
  const uint64_t least = Get(DaId::minimum);
  const uint64_t a = std::max(used_old_after_, least);
  const uint64_t b = std::max(used_new_after_, least);
  if (total < a + b) total = static_cast<uint32_t>(a + b);
  // Each volume gets its need plus a part of the rest: total 100000, a 20000, b 30000 and an even
  // share give 20000 + 25000 = 45000. Raising total above keeps the subtraction from wrapping.
  first = static_cast<uint32_t>(a + static_cast<double>(total - a - b) * share_);
  // With 512-byte sectors this is 16384 sectors. A first of 90000 in a total of 100000 leaves the
  // second less than that, so first drops to 73616.
  const uint32_t reserve = kSecondPartReserve / sector_size_;
  if (first > reserve && first + reserve >= total) first -= reserve;
  if (first == 0 || first >= total) first = total / 2;
  da_api_set(DaId::flush, 0);
  // The label was read before the format was set and is put back after it. The source's context is
  // opened again because ShrinkSource, when only planning, sets begin and size without selecting
  // anything.
  da_api_set(DaId::label, label);
  da_api_set(DaId::id, source_id_);
  da_api_set(DaId::context, 0);
}

// Gives the source `first` sectors from `base`: on the disk in a run, in the engine's plan else.
bool Split::ShrinkSource(uint32_t base, uint32_t first) {
  if (Runs()) return ApplyChange(source_id_, base, first, 0.1);
  da_api_set(DaId::begin, base);
  da_api_set(DaId::size, first);
  if (!Get(DaId::is_context_filled)) return false;
  da_api_set(DaId::flush, 0);
  return true;
}

// Creates the second volume at `begin` of `size` sectors, hidden where the source is and with its
// file system, and keeps its id.
bool Split::CreateSecondPart(uint32_t disk, uint32_t begin, uint32_t size, const DaValue& fs,
                             uint32_t block) {
  // Read while the source is still selected, before `create` turns to the new volume.
  const DaValue hidden = da_api_get(DaId::hidden);
  da_api_set(DaId::create, 0);
  da_api_set(DaId::disk, disk);
  da_api_set(DaId::begin, begin);
  da_api_set(DaId::size, size);
  da_api_set(DaId::primary, 0);
  da_api_set(DaId::hidden, hidden);
  da_api_set(DaId::fs, fs);
  if (fs.As<FsType>() == FsType::kExt3 || fs.As<FsType>() == FsType::kExt2) {
    da_api_set(DaId::block, block);
  }
  const bool made = Get(DaId::is_context_filled) != 0;
  if (made) {
    const ProgressRange range(progress_, 0.1, Runs());
    da_api_set(DaId::flush, 0);
  }
  // The error is asked for after the flush, so it covers the creation itself. target_id_ changes
  // only on success.
  if (!made || da_api_error() != DaError::kNone) return false;
  target_id_ = Get(DaId::id);
  return true;
}

bool Split::Start() {
  if (mode_ == RunMode::kRun || mode_ == RunMode::kLayoutCheck) {
    bool laid_out = false;
    {
      // Armed only for the layout check, which needs just the measurements; what a run lays out
      // has to stay.
      const UndoDaApi guard(mode_ == RunMode::kLayoutCheck);
      laid_out = Layout();
      BindVolumes();
    }
    if (!laid_out) {
      state_ = kGeometryFailed;
      return false;
    }
    if (mode_ == RunMode::kLayoutCheck) return true;
  }
  // Layout 2 takes in the whole free extent, so too little room there ends the check before any
  // file is listed.
  if (mode_ == RunMode::kContentCheck &&
      uint64_t{sector_size_} * check_.layouts[2].free < kLeastTargetRoom) {
    state_ = kTargetTooSmall;
    return false;
  }
  if (mode_ == RunMode::kContentCheck) {
    target_id_ = 0;
    BindVolumes();
  }
  for (const uint32_t id : {source_id_, target_id_}) ReleaseForFiles(id);
  // A write-out that fails after the listing refuses the move as a listing that failed would.
  const bool listed = MoverListImpl::Start();
  // Called even after a failed listing, so that the volumes are released before the refusal.
  // Encrypted files refuse only a run; a check reports them through GetObjectFlags.
  const bool released = UnmountBoth();
  RefreshCounts();
  if (!listed || !released || list()->table().problem_count() != 0 || counts_.unreadable != 0 ||
      (Runs() && counts_.encrypted != 0)) {
    state_ = kContentRefused;
    return false;
  }
  bool fits = false;
  if (mode_ == RunMode::kContentCheck) {
    const uint64_t moved = DivideRoundingUp(list()->AllocatedTotal(), sector_size_);
    const uint64_t unfreed = DivideRoundingUp(list()->UnfreedTotal(), sector_size_);
    sectors_to_move_ = moved;
    // Needs the moved sectors, those the move does not free and a reserve: 100000 + 5000 + 47104
    // with 512-byte sectors, so free has to be above 152104. The wider layouts are tried only when
    // this fails.
    if (check_.layouts[0].free > moved + unfreed + kLeastTargetRoom / sector_size_) {
      chosen_layout_ = 0;
      fits = true;
    } else if (CheckFreeSpace(uint64_t{sector_size_} * check_.layouts[1].free)) {
      chosen_layout_ = 1;
      fits = true;
    } else {
      chosen_layout_ = 2;
      fits = CheckFreeSpace(uint64_t{sector_size_} * check_.layouts[2].free);
    }
    const uint64_t used_old = check_.layouts[0].used_old;
    // Only what the move frees leaves the old volume: 1000 used, 300 moved and 100 unfreed leave
    // 800, while the new one gains all 300. Both min calls stop at zero instead of wrapping.
    used_old_after_ = used_old - std::min(used_old, moved - std::min(moved, unfreed));
    used_new_after_ = check_.layouts[0].used_new + moved;
  } else {
    // The engine has not read the volumes again since it changed them; their drivers know.
    fits = CheckFreeSpace(source_.GetFreeSpace() + target_.GetFreeSpace());
    if (!UnmountBoth()) {
      state_ = kContentRefused;
      return false;
    }
  }
  if (fits) state_ = kReady;
  return fits;
}

bool Split::CheckFreeSpace(uint64_t free_bytes) {
  return CheckFreeSpaceKeeping(free_bytes, list() ? list()->UnfreedTotal() : 0);
}

// Does the whole move in one call, hence the constant false. The state is saved before ShareSpace
// and put back only if that succeeds, so a refused change stays visible.
bool Split::Step() {
  // A split goes on moving whatever the making of room gave.
  const bool finished = MoveAll(0.975, [this] {
    MakeRoom();
    return true;
  });
  const uint32_t state = GetState();
  if (finished && (state == kAllMoved || state == kNotAllMoved)) {
    shared_ = ShareSpace();
    if (shared_) state_ = state;
  }
  return false;
}

// Shrinks the source to its minimum first, since only that opens the gap into which the target
// grows. Moving the target's begin from 5000 to 3000 turns a size of 4000 into 6000, so its end
// stays where it was.
bool Split::MakeRoom() {
  if (!UnmountBoth() || !LockBoth()) return false;
  da_api_set(DaId::id, source_id_);
  da_api_set(DaId::context, 0);
  const uint32_t size = Get(DaId::size);
  const uint32_t minimum = Get(DaId::minimum);
  if (size <= minimum) return RoomAtSourceMinimum();
  if (!ApplyChange(source_id_, std::nullopt, minimum)) {
    state_ = kChangeRefused;
    return false;
  }
  da_api_set(DaId::id, target_id_);
  da_api_set(DaId::context, 0);
  const uint32_t begin = Get(DaId::begin);
  const uint32_t free_begin = Get(DaId::free_begin);
  const uint32_t target_size = Get(DaId::size);
  const bool grown = ApplyChange(target_id_, free_begin, target_size + (begin - free_begin));
  return FinishMakingRoom(grown);
}

// Divides old_size_ again, even if the run had spread over a wider layout. With 10000 sectors,
// minimums of 3000 and 2000 and an even share, the source gets 5500 and the target 4500. If the
// minimums leave nothing over, each volume gets its own minimum.
bool Split::ShareSpace() {
  if (!UnmountBoth() || !LockBoth()) return false;
  const uint32_t target_minimum = ContextValue(target_id_, DaId::minimum);
  const uint32_t target_begin = ContextValue(target_id_, DaId::begin);
  const uint32_t source_begin = ContextValue(source_id_, DaId::begin);
  const uint32_t source_minimum = ContextValue(source_id_, DaId::minimum);
  const uint64_t total = old_size_;
  uint64_t source_size = source_minimum;
  uint64_t target_size = target_minimum;
  if (uint64_t{source_minimum} + target_minimum < total) {
    source_size =
        source_minimum + static_cast<uint64_t>(
                             static_cast<double>(total - source_minimum - target_minimum) * share_);
    target_size = total - source_size;
  }
  const uint64_t boundary = source_begin + source_size;
  bool changed = false;
  // The volume that gives up sectors has to change first, or the two would overlap. Here the
  // source grows, so the target moves away before it, and the source stays untouched if that
  // fails.
  if (boundary > target_begin) {
    changed = ApplyChange(target_id_, static_cast<uint32_t>(boundary),
                          static_cast<uint32_t>(target_size)) &&
              ApplyChange(source_id_, std::nullopt, static_cast<uint32_t>(source_size));
  } else {
    changed = ApplyChange(source_id_, std::nullopt, static_cast<uint32_t>(source_size));
    if (changed) {
      // Read only after the source has changed, because its new end decides where the free space
      // begins.
      const uint32_t free_begin = ContextValue(target_id_, DaId::free_begin);
      changed = ApplyChange(target_id_, free_begin, static_cast<uint32_t>(target_size));
    }
  }
  if (!RereadPartitions()) changed = false;
  if (!changed) state_ = kChangeRefused;
  return changed;
}

// Without the final sizes there is no result. A move that left files behind still returns the new
// volume, after a notice.
uint32_t Split::Outcome() {
  if (!shared_) return 0;
  if (GetState() == kNotAllMoved) NotifyFailure(Failure(), true);
  return target_id_;
}

void Split::SetCheckResult(ConstByteSpan block) { check_ = LoadPayload<SplitCheckResult>(block); }

Bytes Split::GetParameters() {
  RefreshCounts();
  SplitParameters parameters{.used_old_after = used_old_after_,
                             .used_new_after = used_new_after_,
                             .old_size = old_size_,
                             .sectors_to_move = sectors_to_move_,
                             .chosen_layout = chosen_layout_};
  StoreCounts(counts_, parameters);
  return BlockOf(parameters);
}

void Split::SetParameters(ConstByteSpan block) {
  const SplitParameters parameters = LoadPayload<SplitParameters>(block);
  counts_ = LoadCounts(parameters);
  used_old_after_ = parameters.used_old_after;
  used_new_after_ = parameters.used_new_after;
  old_size_ = parameters.old_size;
  sectors_to_move_ = parameters.sectors_to_move;
  // The value indexes the three layouts, so a larger one from the block, such as 7, becomes 2.
  chosen_layout_ = std::min<uint8_t>(parameters.chosen_layout, 2);
}

uint32_t Split::GetObjectFlags() const {
  return (counts_.encrypted != 0 ? kPendingEncrypted : 0) |
         (counts_.compressed != 0 ? kPendingCompressed : 0);
}

}  // namespace parter_operation
