// The disk layer has no user interface: it asks its questions through these process-wide hooks,
// which an operation installs while it runs. Without a hook the answer is kAbort.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "runtime/base/simple_disk.h"

namespace disks {

enum class HookAnswer {
  kAbort = 1,
  kSkip = 2,     // Pass over this sector, or go on without this lock.
  kSkipAll = 3,  // The same, and do not ask about this device again in this operation.
  kDefer = 4,    // Volume locks: count this volume and all later ones as locked.
  kRetry = 5,
  kForce = 6,  // Volume locks: force the volume free, then try again.
};

// A sector failed. `sector` counts from the start of the disk; `holder_id` is 0 for a whole disk.
using DiskErrorHook = std::function<HookAnswer(uint32_t disk_ordinal, Fdisk::IoCode code,
                                               uint32_t sector, uint32_t holder_id)>;
void SetDiskErrorHook(DiskErrorHook hook);
const DiskErrorHook& GetDiskErrorHook();

// Sectors side by side of one read that each fail alone are asked about once. While the question
// about the first of them is put to the DiskErrorHook, CurrentFailedRun() names the run, and
// whoever asks the user names the run and keeps the answer in it. Each other sector of the run is
// then put to the hook in its turn, as before, with that answer kept: whoever asks the user gives
// it again unasked, and whoever notes what was passed over notes each sector as it would.
struct FailedRun {
  uint32_t first_sector = 0;  // From the start of the disk, as the hook's `sector`.
  uint32_t count = 0;
  std::optional<HookAnswer> answer;
};
// Null outside a question about a read; of the calling thread.
FailedRun* CurrentFailedRun();
class FailedRunQuestion {
 public:
  explicit FailedRunQuestion(FailedRun& run);
  FailedRunQuestion(const FailedRunQuestion&) = delete;
  FailedRunQuestion& operator=(const FailedRunQuestion&) = delete;
  ~FailedRunQuestion();

 private:
  FailedRun* outer_;
};

// A failed sector that a kSkipAll answered earlier about its device passes over unasked, so that
// whoever notes what a run passed over hears of it as of a sector answered kSkip.
using SectorPassedOverHook = std::function<void(uint32_t disk_ordinal, Fdisk::IoCode code,
                                                uint32_t sector, uint32_t holder_id)>;
void SetSectorPassedOverHook(SectorPassedOverHook hook);
const SectorPassedOverHook& GetSectorPassedOverHook();

// A kSkipAll answered about a failed sector holds for the operation in which it was given, its
// planning included: the next one, and a listing made after it outside any, asks again, as the
// user may have mended the disk. One answered outside any operation holds until the next one
// ends. For where an operation ends.
void ForgetSkipAllAnswers();
// How often ForgetSkipAllAnswers has been called.
uint64_t SkipAllAnswersForgotten();

// The name under which a disk is about to be locked.
using DiskLockInfoHook = std::function<std::string()>;
void SetDiskLockInfoHook(DiskLockInfoHook hook);
const DiskLockInfoHook& GetDiskLockInfoHook();

// A disk refused the lock.
using DiskLockRetryHook =
    std::function<HookAnswer(uint32_t disk_ordinal, const std::string& owner)>;
void SetDiskLockRetryHook(DiskLockRetryHook hook);
const DiskLockRetryHook& GetDiskLockRetryHook();

// A volume refused the lock. `volume_flags` has kVolumeWasForced once kForce has been tried.
inline constexpr uint32_t kVolumeWasForced = 0x4000;
using VolumeLockFailureHook = std::function<HookAnswer(uint32_t holder_id, uint32_t volume_flags,
                                                       const std::u16string& description)>;
void SetVolumeLockFailureHook(VolumeLockFailureHook hook);
const VolumeLockFailureHook& GetVolumeLockFailureHook();

// Progress of a series of volume locks. Locks are instant on this platform: it is never called.
using VolumeLockNotifyHook =
    std::function<void(uint32_t holder_id, uint32_t done, uint32_t total, bool begins)>;
void SetVolumeLockNotifyHook(VolumeLockNotifyHook hook);
const VolumeLockNotifyHook& GetVolumeLockNotifyHook();

// The disks changed behind the model's back; see model_change.h for when it is called.
using DisksChangedHook = std::function<void()>;
void SetDisksChangedHook(DisksChangedHook hook);
const DisksChangedHook& GetDisksChangedHook();

// Asks `hook`, or gives up when there is none.
template <typename Hook, typename... Arguments>
HookAnswer Ask(const Hook& hook, const Arguments&... arguments) {
  // The hook may replace itself while it runs.
  const Hook asked = hook;
  return asked ? asked(arguments...) : HookAnswer::kAbort;
}

}  // namespace disks
