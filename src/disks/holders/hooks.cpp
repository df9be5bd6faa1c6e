#include "disks/holders/hooks.h"

#include <atomic>

namespace disks {
namespace {

DiskErrorHook disk_error_hook;
SectorPassedOverHook sector_passed_over_hook;
DiskLockInfoHook disk_lock_info_hook;
DiskLockRetryHook disk_lock_retry_hook;
VolumeLockFailureHook volume_lock_failure_hook;
VolumeLockNotifyHook volume_lock_notify_hook;
DisksChangedHook disks_changed_hook;
std::atomic<uint64_t> skip_all_answers_forgotten = 0;
constinit thread_local FailedRun* current_failed_run = nullptr;

}  // namespace

FailedRun* CurrentFailedRun() { return current_failed_run; }

FailedRunQuestion::FailedRunQuestion(FailedRun& run) : outer_(current_failed_run) {
  current_failed_run = &run;
}

FailedRunQuestion::~FailedRunQuestion() { current_failed_run = outer_; }

void ForgetSkipAllAnswers() { skip_all_answers_forgotten.fetch_add(1, std::memory_order_relaxed); }
uint64_t SkipAllAnswersForgotten() {
  return skip_all_answers_forgotten.load(std::memory_order_relaxed);
}

void SetDiskErrorHook(DiskErrorHook hook) { disk_error_hook = std::move(hook); }
const DiskErrorHook& GetDiskErrorHook() { return disk_error_hook; }

void SetSectorPassedOverHook(SectorPassedOverHook hook) {
  sector_passed_over_hook = std::move(hook);
}
const SectorPassedOverHook& GetSectorPassedOverHook() { return sector_passed_over_hook; }

void SetDiskLockInfoHook(DiskLockInfoHook hook) { disk_lock_info_hook = std::move(hook); }
const DiskLockInfoHook& GetDiskLockInfoHook() { return disk_lock_info_hook; }

void SetDiskLockRetryHook(DiskLockRetryHook hook) { disk_lock_retry_hook = std::move(hook); }
const DiskLockRetryHook& GetDiskLockRetryHook() { return disk_lock_retry_hook; }

void SetVolumeLockFailureHook(VolumeLockFailureHook hook) {
  volume_lock_failure_hook = std::move(hook);
}
const VolumeLockFailureHook& GetVolumeLockFailureHook() { return volume_lock_failure_hook; }

void SetVolumeLockNotifyHook(VolumeLockNotifyHook hook) {
  volume_lock_notify_hook = std::move(hook);
}
const VolumeLockNotifyHook& GetVolumeLockNotifyHook() { return volume_lock_notify_hook; }

void SetDisksChangedHook(DisksChangedHook hook) { disks_changed_hook = std::move(hook); }
const DisksChangedHook& GetDisksChangedHook() { return disks_changed_hook; }

}  // namespace disks
