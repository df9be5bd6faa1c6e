#include "operations/partition/size_operation_impl.h"

#include <algorithm>
#include <limits>

#include "operations/model/selection.h"
#include "operations/partition/layout_changes.h"

namespace DaProcessor {
namespace {

constexpr char16_t kPlanMark[] = u"PrepareSizeOPeration";

// While an operation plans, a volume that cannot be locked is passed over, and nobody is asked.
class SizeOperationCallback : public CallbackDelegator {
 public:
  HookAnswer AskVolumeLock(uint32_t, uint32_t, const std::u16string&) override {
    return HookAnswer::kDefer;
  }
};

}  // namespace

SizeOperationImpl::~SizeOperationImpl() {
  if (!da_api_is_open()) return;
  const Inspection inspection;
  da_api_set(DaId::discard_redo, false);
  if (DiskHandle() == 0) return;
  da_api_set(DaId::cur_disk, DiskHandle());
  da_api_set(DaId::disk_lock, false);
}

bool SizeOperationImpl::SetTarget(const AutoRef<Holder>& holder) {
  if (!holder) return false;
  target_ = Query<Partition>(holder);
  target_disk_ = Query<Disk>(holder);
  return true;
}

bool SizeOperationImpl::SetTargetFromList(const HolderList& holders) {
  return !holders.empty() && SetTarget(holders.front());
}

void SizeOperationImpl::ClearTarget() {
  target_.reset();
  target_disk_.reset();
}

bool SizeOperationImpl::AddSource(const AutoRef<Holder>& holder) {
  if (AutoRef<Partition> partition = Query<Partition>(holder)) sources_.push_back(partition);
  return static_cast<bool>(holder);
}

bool SizeOperationImpl::AddSources(const HolderList& holders) {
  for (const AutoRef<Holder>& holder : holders) AddSource(holder);
  return !holders.empty();
}

uint32_t SizeOperationImpl::DiskHandle() const {
  if (target_) return target_->GetDiskHandle();
  return target_disk_ ? target_disk_->GetHandle() : 0;
}

uint32_t SizeOperationImpl::GetSectorSize() {
  if (target_) return target_->GetSectorSize();
  return target_disk_ ? target_disk_->GetSectorSize() : da_api_get(DaId::sector_size).Number();
}

uint32_t SizeOperationImpl::RequestedSectors() {
  const uint64_t sectors = size_ / std::max(GetSectorSize(), 1u);
  return static_cast<uint32_t>(std::min<uint64_t>(sectors, std::numeric_limits<uint32_t>::max()));
}

bool SizeOperationImpl::WithLockedDisk(const std::function<bool(LayoutPlanner&)>& plan) {
  if (DiskHandle() == 0) return false;
  const AttachedCallback attached(MakeRef<SizeOperationCallback>());
  const Inspection inspection;
  da_api_set(DaId::flush);
  da_api_set(DaId::cur_disk, DiskHandle());
  if (!da_api_get(DaId::disk_is_read_write) || !da_api_set(DaId::disk_lock, true)) return false;

  std::set<uint32_t> source_ids;
  for (const AutoRef<Partition>& source : sources_) source_ids.insert(source->GetId());
  source_ids.erase(TargetId());
  LayoutPlanner planner(DiskHandle(), TargetId(), std::move(source_ids));
  return plan(planner);
}

bool SizeOperationImpl::Calculate() {
  Rollback();
  range_ = {};
  return WithLockedDisk([this](LayoutPlanner& planner) {
    const TrialPlan trial;
    // A new partition begins a track behind a cylinder's start; one that exists keeps what lies
    // in front of it.
    track_ = da_api_get(DaId::max_sect);
    cylinder_ = std::max((da_api_get(DaId::max_head) + 1) * track_, 1u);
    if (const std::optional<Leeway> now = TargetId() ? planner.Measure(TargetId()) : std::nullopt) {
      const Inspection inspection;
      da_api_set(DaId::id, TargetId());
      const uint32_t own = da_api_get(DaId::size);
      track_ = now->extent.size > own ? now->extent.size - own : 0;
    }
    range_ = FindRange(planner);
    // A new partition needs only a size that it can take; one that exists needs another.
    return target_ ? range_.maximum > range_.minimum : range_.minimum != 0;
  });
}

uint64_t SizeOperationImpl::GetMadeSize(uint64_t bytes) {
  const uint64_t sector = std::max(GetSectorSize(), 1u);
  const uint64_t wish = std::min<uint64_t>(bytes / sector + (bytes % sector != 0), UINT32_MAX);
  uint64_t sectors = wish + track_;
  // A partition that exists is at one end of the range as it stands, which nothing rounds.
  if (sectors <= range_.minimum && target_) {
    sectors = range_.minimum;
  } else {
    sectors = std::max<uint64_t>(sectors, range_.minimum);
    sectors = (sectors + cylinder_ - 1) / cylinder_ * cylinder_;
  }
  sectors = std::min<uint64_t>(sectors, range_.maximum);
  return (sectors - std::min<uint64_t>(sectors, track_)) * sector;
}

void SizeOperationImpl::AttachQuestionFront(std::optional<AttachedCallback>& attached) {
  if (!question_front_) return;
  if (AutoRef<Callback> front = question_front_()) attached.emplace(std::move(front));
}

bool SizeOperationImpl::ApplyBatch(Commit& /*commit*/) {
  std::optional<AttachedCallback> front;
  AttachQuestionFront(front);
  Rollback();
  return WithLockedDisk([this](LayoutPlanner& planner) {
    {
      const Recording recording;
      da_api_set(DaId::op_mark, String(kPlanMark));
    }
    prepared_ = true;
    const DiskState before = TakeDiskState(planner);
    const bool planned = Plan(planner);
    affects_linux_ = planner.affects_linux();
    if (planned) layout_changes_ = DescribeChanges(before, TakeDiskState(planner), GetSectorSize());
    return planned;
  });
}

void SizeOperationImpl::Rollback() {
  layout_changes_ = {};
  if (std::exchange(prepared_, false)) RefreshEngineUntil(String(kPlanMark));
}

bool SizeOperationImpl::SaveState() {
  prepared_ = false;
  return OperationImpl::SaveState();
}

BatchResult SizeOperationImpl::RunCommit(Commit& commit) {
  std::optional<AttachedCallback> front;
  AttachQuestionFront(front);
  return OperationImpl::RunCommit(commit);
}

bool SizeOperationImpl::CompleteRun(Commit& commit) {
  std::optional<AttachedCallback> front;
  AttachQuestionFront(front);
  prepared_ = false;
  return CreateBootRestoreStep() && !commit.IsCancelled();
}

// During a run the engine belongs to another thread. That one takes the plan back, if it is in
// time.
void SizeOperationImpl::CancelEngine() {
  if (!IsRunning()) Rollback();
}

bool SizeOperationImpl::GetText(int column, String& text, uint32_t /*flags*/) {
  const std::optional<String> summary = column == kColumnSummary ? Summary() : std::nullopt;
  if (summary) text = *summary;
  return summary.has_value();
}

}  // namespace DaProcessor
