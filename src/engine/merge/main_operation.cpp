#include "engine/merge/main_operation.h"

#include <algorithm>
#include <cmath>

#include "disks/holders/holder.h"
#include "disks/holders/hooks.h"
#include "disks/holders/locks.h"
#include "disks/holders/lookups.h"
#include "disks/holders/refresh.h"
#include "engine/merge/merge.h"
#include "engine/merge/split.h"
#include "imaging/volume/errors.h"
#include "runtime/base/scope_exit.h"
#include "texts/volume_moves.h"

namespace parter_operation {
namespace {

using namespace operation_state;
using resizer::FsType;

constexpr uint32_t kFullScale = 0x7FFFFFFF;
constexpr uint64_t kLeastTargetRoom = 0x1700000;  // 23 MiB
constexpr double kSpaceWeight = 3.0;
constexpr disks::LockBits kUnlockForFiles = disks::LockBits::kLock | disks::LockBits::kWrite;
// Reports list this many objects by name at most.
constexpr size_t kReportedObjects = 100;

uint32_t Get(DaId id) { return da_api_get(id).Number(); }

bool KeepsHardLinks(FsType type) {
  return type == FsType::kExt3 || type == FsType::kExt2 || type == FsType::kNtfs;
}

// The error hook's answer to a volume that will not let go: force it.
class ForcedVolumeLocks {
 public:
  ForcedVolumeLocks() : previous_(disks::GetVolumeLockFailureHook()) {
    disks::SetVolumeLockFailureHook(
        [](uint32_t, uint32_t, const std::u16string&) { return disks::HookAnswer::kForce; });
  }
  ForcedVolumeLocks(const ForcedVolumeLocks&) = delete;
  ForcedVolumeLocks& operator=(const ForcedVolumeLocks&) = delete;
  ~ForcedVolumeLocks() { disks::SetVolumeLockFailureHook(previous_); }

 private:
  disks::VolumeLockFailureHook previous_;
};

void ReleaseSelectedHolder() {
  if (disks::holder* item = da_api_current_holder()) disks::UnlockHolder(*item, kUnlockForFiles);
  da_api_set(DaId::flush_cache, 0);
}

}  // namespace

size_t ProgressTracker::Open(double weight) {
  ranges_.push_back({.weight = weight});
  return ranges_.size() - 1;
}

void ProgressTracker::Close(size_t range) { ranges_.at(range).open = false; }

void ProgressTracker::Report(size_t index, uint64_t done, uint64_t total) {
  Range& range = ranges_.at(index);
  done = std::min(done, total);
  if (total == range.total) {
    if (done > range.done) {
      fraction_ += scale_ * range.weight * static_cast<double>(done - range.done);
    }
    range.done = std::max(range.done, done);
  } else {
    range.done = done;
    range.total = total;
    double left = 0;
    for (const Range& open : ranges_) {
      if (open.open) left += static_cast<double>(open.total - open.done);
    }
    if (left != 0) scale_ = (1 - fraction_) / left;
  }
  const double value = fraction_ * kFullScale;
  const uint32_t scaled =
      value < 0 ? kFullScale : static_cast<uint32_t>(std::min<double>(value, kFullScale));
  if ((!last_ || scaled > *last_) && sink_) {
    last_ = scaled;
    const engine::HookCall hook;
    sink_(scaled, kFullScale);
  }
}

ProgressRange::ProgressRange(ProgressTracker& tracker, double weight, bool takes_engine_steps)
    : tracker_(tracker), range_(tracker.Open(weight)) {
  if (!takes_engine_steps) return;
  previous_override_ = da_api_get_step_override_hook();
  da_api_set_step_override_hook(
      [this](uint32_t done, uint32_t total) { tracker_.Report(range_, done, total); });
}

ProgressRange::~ProgressRange() {
  if (previous_override_) da_api_set_step_override_hook(*previous_override_);
  tracker_.Close(range_);
}

UndoDaApi::UndoDaApi(bool active)
    : active_(active),
      computer_(Get(DaId::computer)),
      disk_(Get(DaId::cur_disk)),
      id_(Get(DaId::id)) {
  if (!active_) return;
  // The commands of the check go into the history, which takes them back when it ends.
  recorded_.emplace();
  da_api_set(DaId::tmp, 0);
  da_api_set(DaId::op_mark, 0);
}

UndoDaApi::~UndoDaApi() {
  if (!active_) return;
  da_api_undo_redo(false, false, 0);
  da_api_set(DaId::discard_redo, 0);
  da_api_set(DaId::tmp, 1);
  recorded_.reset();
  da_api_set(DaId::id, id_);
  da_api_set(DaId::cur_disk, disk_);
  da_api_set(DaId::computer, computer_);
}

MainOperation::MainOperation()
    : MoverListImpl(source_, target_),
      step_sink_(da_api_get_step_hook()),
      source_id_(Get(DaId::id)),
      progress_(step_sink_) {}

void MainOperation::RefreshCounts() {
  if (!list()) return;
  ObjectTable& table = list()->table();
  counts_ = {.sparse = table.sparse_count(),
             .links = table.link_count(),
             .encrypted = table.encrypted_count(),
             .compressed = table.compressed_count(),
             .unreadable = table.unreadable_count()};
}

void MainOperation::ReleaseForFiles(uint32_t partition) {
  if (partition == 0) return;
  da_api_set(DaId::id, partition);
  ReleaseSelectedHolder();
}

void MainOperation::BindVolumes() {
  source_.SetVolume(source_id_);
  target_.SetVolume(target_id_);
  flags_ = {.count_logical_sizes = false, .keep_hard_links = true, .same_file_system = false};
  FsType source_fs = FsType::kNone;
  FsType target_fs = FsType::kNone;
  uint32_t source_block = 0;
  uint32_t target_block = 0;
  const uint32_t selected = Get(DaId::id);
  if (source_id_ != 0) {
    da_api_set(DaId::id, source_id_);
    source_fs = da_api_get(DaId::fs).As<FsType>();
    source_block = Get(DaId::block);
    if (!KeepsHardLinks(source_fs)) flags_.keep_hard_links = false;
  }
  if (target_id_ != 0) {
    da_api_set(DaId::id, target_id_);
    target_fs = da_api_get(DaId::fs).As<FsType>();
    target_block = Get(DaId::block);
    if (!KeepsHardLinks(target_fs)) flags_.keep_hard_links = false;
    target_fs_ = target_fs;
  }
  if (selected != 0) da_api_set(DaId::id, selected);
  const bool ext = source_fs == FsType::kExt2 || source_fs == FsType::kExt3;
  flags_.same_file_system = source_id_ != 0 && target_id_ != 0 && source_fs == target_fs &&
                            !resizer::IsFat(source_fs) &&
                            source_.QueryVolumeExtension() == target_.QueryVolumeExtension() &&
                            (!ext || source_block <= target_block);
  target_takes_nodes_ = target_fs == FsType::kExt2 || target_fs == FsType::kExt3;
  // An ext2 volume keeps its checker's folder, which means nothing elsewhere.
  own_root_names_.clear();
  if (source_fs == FsType::kExt2 || source_fs == FsType::kExt3) own_root_names_ = {u"lost+found"};
  context_.piecewise_allowed = SourceGivesRoom();
  context_.largest_file = resizer::IsFat(target_fs) ? UINT32_MAX : UINT64_MAX;
}

bool MainOperation::UnmountBoth() {
  // Sources that wait for a flush go first: the source is about to give up room.
  const bool carried = !list() || list()->CarryDeletions();
  const bool source_written = source_.Unmount();
  const bool target_written = target_.Unmount();
  // The volume's driver tells a failed write once; the run must fail with it.
  for (const Mounter* mounter : {&source_, &target_}) {
    if (!flush_error_ && mounter->write_error()) flush_error_ = mounter->write_error();
  }
  return carried && source_written && target_written;
}

bool MainOperation::LockBoth() {
  const ForcedVolumeLocks forced;
  for (const uint32_t id : {source_id_, target_id_}) {
    if (id == 0) continue;
    da_api_set(DaId::id, id);
    da_api_set(DaId::flush_cache, 0);
    const bool locked = da_api_set(DaId::lock, 1).Number() != 0;
    if (!locked || da_api_error() != DaError::kNone) {
      state_ = kLockFailed;
      return false;
    }
  }
  return true;
}

bool MainOperation::ApplyChange(uint32_t partition, std::optional<uint32_t> begin,
                                std::optional<uint32_t> size, double weight) {
  da_api_set(DaId::id, partition);
  da_api_set(DaId::context, 0);
  if (begin) da_api_set(DaId::begin, *begin);
  if (size) da_api_set(DaId::size, *size);
  if (!Get(DaId::is_context_filled)) return false;
  {
    const ForcedVolumeLocks forced;
    const ProgressRange range(progress_, weight, true);
    da_api_set(DaId::flush, 0);
    if (da_api_error() != DaError::kNone) return false;
  }
  if (Runs()) ReleaseSelectedHolder();
  return true;
}

bool MainOperation::RoomAtSourceMinimum() {
  da_api_set(DaId::flush, 0);
  const uint32_t state = GetState();
  if (state == kNoRoom || state == kTargetFull) {
    state_ = kNoRoom;
    return false;
  }
  state_ = kReady;
  return true;
}

bool MainOperation::FinishMakingRoom(bool grown) {
  if (!RereadPartitions() || !grown) {
    state_ = kChangeRefused;
    return false;
  }
  state_ = kReady;
  return true;
}

bool MainOperation::RereadPartitions() {
  if (!Runs()) return true;
  disks::RereadAllPartitions();
  // A volume that ended with a write that it could not make is told by this flush alone.
  const ErrorRef error = disks::FlushAllDisks();
  if (!flush_error_) flush_error_ = error;
  return !error;
}

bool MainOperation::CheckFreeSpaceKeeping(uint64_t free_bytes, uint64_t kept) {
  if (kept >= free_bytes) {
    state_ = kTargetTooSmall;
    return false;
  }
  return MainOperation::CheckFreeSpace(free_bytes - kept);
}

bool MainOperation::MoveAll(double fraction, const std::function<bool()>& blocked) {
  const ProgressRange range(progress_, fraction);
  for (;;) {
    // After a failed write-out, nothing more goes onto either volume.
    if (flush_error_) return false;
    const uint32_t state = GetState();
    if (state == kTargetFull || state == kNoRoom || state == kLockFailed ||
        state == kChangeRefused) {
      if (!blocked()) return false;
    } else if (state != kReady && state != kHalfShort && state != kQuarterShort) {
      return false;
    }
    range.Report(GetDone(), std::max<uint64_t>(GetTotal(), 1));
    if (!MoverListImpl::Step()) return true;
  }
}

bool MainOperation::CheckFreeSpace(uint64_t free_bytes) {
  const double need = std::floor(
      static_cast<double>(list() ? list()->AllocatedTotal() : 0) * kSpaceWeight / 100 + 1.0);
  const double free = static_cast<double>(free_bytes);
  const double least = static_cast<double>(kLeastTargetRoom);
  if (free_bytes < kLeastTargetRoom) {
    state_ = kTargetTooSmall;
    return false;
  }
  if (need + least <= free) {
    state_ = kReady;
    return true;
  }
  if (need / 2 + least <= free) {
    state_ = kHalfShort;
  } else if (need / 4 + least <= free) {
    state_ = kQuarterShort;
  } else {
    state_ = kShort;
  }
  return false;
}

uint32_t MainOperation::Check(bool layout) {
  mode_ = layout ? RunMode::kLayoutCheck : RunMode::kContentCheck;
  const DaCheckHook& progress = da_api_get_callback();
  Report(progress, 0);
  const bool started = Start();
  Report(progress, 1);
  if (mode_ == RunMode::kContentCheck && counts_.encrypted != 0) {
    state_ = kContentRefused;
    return check_error::kEncrypted;
  }
  switch (state_) {
    case kTargetTooSmall:
      return check_error::kNoRoom;
    case kHalfShort:
    case kQuarterShort:
    case kShort:
      return check_error::kShortOfSpace;
    default:
      return started ? 0 : check_error::kRefused;
  }
}

uint32_t MainOperation::Plan() {
  mode_ = RunMode::kPlan;
  return PlanChanges();
}

ErrorRef MainOperation::NotMovedReport() {
  if (!list()) return {};
  ObjectTable& table = list()->table();
  std::u16string names;
  uint32_t count = 0;
  for (size_t index = 0; index < table.size(); ++index) {
    const ObjectEntry& entry = table.At(index);
    if (entry.status == entry_status::kMoved) continue;
    if (++count > kReportedObjects) continue;
    if (!names.empty()) names += u"; ";
    names += table.Path(entry.source_folder) + entry.name;
  }
  if (count == 0) return {};
  return make_error_wtext(resizer::ErrorCode::kMergeImpossible,
                          CatalogueText(texts::kMoveObjectsLeft),
                          {{"Count", int64_t{count}}, {"Objects", names}});
}

ErrorRef MainOperation::Failure() {
  ErrorRef error = resizer::MakeError(resizer::ErrorCode::kMergeImpossible);
  if (flush_error_) {
    return error.CausedBy(resizer::MakeError(resizer::ErrorCode::kWrite).CausedBy(flush_error_));
  }
  ErrorRef causes = NotMovedReport();
  if (list()) {
    for (const std::u16string& place : list()->split_files()) {
      causes = make_error_wtext(resizer::ErrorCode::kMergeImpossible,
                                CatalogueText(texts::kMoveFileSplit), {{"Parts", place}})
                   .CausedBy(causes);
    }
  }
  return causes ? error.CausedBy(causes) : error;
}

uint32_t MainOperation::Run() {
  const DaCheckHook progress = da_api_get_callback();
  const disks::VolumeLockNotifyHook lock_notify = disks::GetVolumeLockNotifyHook();
  da_api_set_callback({});
  disks::SetVolumeLockNotifyHook({});
  const ScopeExit restore([&] {
    da_api_set_callback(progress);
    disks::SetVolumeLockNotifyHook(lock_notify);
  });

  mode_ = RunMode::kRun;
  Report(progress, 0);
  const bool started = Start();
  Report(progress, 1);
  uint32_t result = 0;
  if (started) {
    BindVolumes();
    while (Step()) {
    }
    result = Outcome();
  }
  if (list()) list()->Abandon();
  if (!UnmountBoth() || flush_error_) result = 0;
  if (result == 0) {
    NotifyFailure(Failure(), false);
  }
  return result;
}

void MainOperation::Report(const DaCheckHook& progress, uint32_t done) const {
  if (!progress) return;
  const engine::HookCall hook;
  progress(source_id_, false, done, 1);
}

void MainOperation::NotifyFailure(const ErrorRef& error, bool goes_on) {
  if (const DaErrorHook& hook = da_api_get_error_hook()) {
    const engine::HookCall call;
    hook(0, source_id_, static_cast<DaId>(GetCommandId()), error, goes_on);
  }
}

std::unique_ptr<engine::VolumeMove> CreateVolumeMove(engine::MoveKind kind) {
  if (kind == engine::MoveKind::kMerge) return std::make_unique<Merge>();
  return std::make_unique<Split>();
}

}  // namespace parter_operation

void InstallVolumeMoves() { da_api_set_volume_moves(parter_operation::CreateVolumeMove); }
