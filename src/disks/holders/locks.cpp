#include "disks/holders/locks.h"

#include <algorithm>
#include <span>

#include "disks/holders/computer.h"
#include "disks/holders/hooks.h"
#include "disks/holders/lookups.h"
#include "disks/holders/partition_chain.h"
#include "disks/holders/stddisk.h"

namespace disks {
namespace {

using enum LockBits;

bool skip_disk_locks = false;
LockProgress lock_progress;
DeferredLocks deferred_locks;

bool HoldsRealLock(const holder* item) {
  return item->Volume() && NeedsDiskLock(item->Volume()->lock.state);
}

// A change to any partition of a BIOS disk may also change the boot disk.
bool BootDiskIsNeeded(const stddisk& boot) {
  for (const stddisk* disk : boot.GetComputer()->Disks()) {
    if (!disk->bios.HasNumber()) continue;
    for (const holder* item : BaselineHolders(*disk)) {
      const bool counts = item->IsPartition() || (item->IsMbr() && disk == &boot);
      if (counts && HoldsRealLock(item)) return true;
    }
  }
  return false;
}

enum class LockOutcome { kHeld, kGoOnUnlocked, kRefused };

LockOutcome Defer(vol_handler& volume) {
  ++deferred_locks.volumes;
  volume.lock.state |= kDeferred;
  return LockOutcome::kHeld;
}

LockOutcome AcquireShared(vol_handler& volume, uint32_t holder_id, bool may_ask) {
  uint32_t forced = 0;
  while (!volume.LockShared()) {
    if (!may_ask) return LockOutcome::kRefused;
    if (deferred_locks.volumes != 0) return Defer(volume);
    const uint32_t flags = ToNumber(volume.GetVolumeFlags()) | forced;
    switch (Ask(GetVolumeLockFailureHook(), holder_id, flags, volume.GetLockDescription())) {
      case HookAnswer::kAbort:
        return LockOutcome::kRefused;
      case HookAnswer::kSkipAll:
        volume.lock.ignored = true;
        return LockOutcome::kGoOnUnlocked;
      case HookAnswer::kDefer:
        return Defer(volume);
      case HookAnswer::kForce:
        volume.ForceRelease();
        forced = kVolumeWasForced;
        break;
      case HookAnswer::kRetry:
        break;
      default:
        return LockOutcome::kGoOnUnlocked;
    }
  }
  return LockOutcome::kHeld;
}

void CountLockInProgress() {
  if (++lock_progress.done >= lock_progress.total) lock_progress = {};
}

bool LockExclusively(vol_handler& volume, LockBits flags, bool quiet) {
  LockBits& state = volume.lock.state;
  if (flags != kExclusive) return false;
  if (HasFlag(state, kExclusive)) return true;
  if (NeedsDiskLock(state)) return false;

  state &= ~kLock;
  if (volume.GetLockTarget() != 0) {
    if (!quiet) CountLockInProgress();
    if (!volume.LockExclusive()) return false;
  }
  state |= kExclusive;
  return true;
}

std::vector<holder*> ChainExcept(stddisk& disk, uint32_t except_id) {
  std::vector<holder*> chain = ChainHolders(disk);
  if (except_id != 0) std::erase_if(chain, [&](holder* item) { return item->Id() == except_id; });
  return chain;
}

}  // namespace

bool NeedsDiskLock(LockBits bits) {
  return HasFlag(bits, kLock | kWrite) && !HasFlag(bits, kDeferred);
}

bool LockDiskWithRetry(stddisk* disk, LockBits flags) {
  if (!disk) return true;
  for (;;) {
    const std::string owner = GetDiskLockInfoHook() ? GetDiskLockInfoHook()() : "";
    if (disk->LockOnce(owner) || HasFlag(flags, kWrite) || skip_disk_locks) return true;
    const HookAnswer answer = Ask(GetDiskLockRetryHook(), disk->GetOrdinal(), owner);
    if (answer == HookAnswer::kAbort) return false;
    skip_disk_locks = answer == HookAnswer::kSkipAll;
    if (answer == HookAnswer::kSkip || skip_disk_locks) return true;
  }
}

void ReleaseDiskLockIfUnused(stddisk* disk) {
  if (!disk) return;
  // Each test walks whole chains, and a disk may have thousands of partitions.
  stddisk* boot = BootDiskOf(*disk);
  if (boot && boot->IsLockedOnce() && !BootDiskIsNeeded(*boot)) boot->UnlockOnce();
  if (disk != boot && disk->IsLockedOnce() &&
      std::ranges::none_of(BaselineHolders(*disk), HoldsRealLock)) {
    disk->UnlockOnce();
  }
}

bool LockVolumeWithRetry(vol_handler& volume, LockBits flags, uint32_t holder_id, bool quiet) {
  if (HasFlag(flags, kExclusive)) return LockExclusively(volume, flags, quiet);

  VolumeLock& lock = volume.lock;
  const bool writes = HasFlag(flags, kWrite);
  if (lock.state == kDeferred && HasFlag(flags, kLock | kWrite)) ++deferred_locks.volumes;
  if (HasFlag(lock.state, kDeferred) && writes) ++deferred_locks.write_requests;

  // Binding opens a volume to the file layer whatever its state says, so the lock is taken anew.
  const bool already_held =
      volume.GetLockTarget() == 0 ||
      (lock.state != kNone && (!NeedsDiskLock(lock.state) || volume.LockShared()));
  lock.state &= ~kLock;
  lock.write_locked |= writes;
  if (HasFlag(flags, kLock)) flags &= ~kWrite;

  LockOutcome outcome = LockOutcome::kHeld;
  if (!already_held) {
    outcome = AcquireShared(volume, holder_id, !writes && !lock.ignored);
    if (!quiet) CountLockInProgress();
  }
  if (outcome == LockOutcome::kHeld) lock.state |= flags;
  return outcome != LockOutcome::kRefused;
}

void UnlockVolume(vol_handler& volume, LockBits flags) {
  VolumeLock& lock = volume.lock;
  const LockBits before = lock.state;
  const bool exclusive = HasFlag(flags, kExclusive) && HasFlag(before, kExclusive);
  lock.state &= ~(exclusive ? kExclusive : flags);
  if (!HasFlag(lock.state, kWrite)) lock.write_locked = false;

  if (!exclusive && HasFlag(before, kDeferred)) {
    if (HasFlag(before, ~kDeferred) && !HasFlag(lock.state, ~kDeferred)) deferred_locks.Release();
    return;
  }
  const bool last_lock_gone = before != kNone && lock.state == kNone;
  if (volume.GetLockTarget() != 0 && (exclusive || last_lock_gone)) volume.ReleaseLock();
}

bool LockHolder(holder& item, LockBits flags, bool quiet) {
  if (item.UserData()) item.UserData()->OnLock();
  if (!item.Volume()) return true;

  stddisk* disk = item.OwnerDisk();
  stddisk* boot = disk ? BootDiskOf(*disk) : nullptr;
  const bool disks_locked =
      !NeedsDiskLock(flags) ||
      ((boot == disk || LockDiskWithRetry(boot, flags)) && LockDiskWithRetry(disk, flags));
  const bool locked = disks_locked && LockVolumeWithRetry(*item.Volume(), flags, item.Id(), quiet);
  ReleaseDiskLockIfUnused(disk);
  return locked;
}

void UnlockHolder(holder& item, LockBits flags) {
  if (!item.Volume()) return;
  UnlockVolume(*item.Volume(), flags);
  ReleaseDiskLockIfUnused(item.OwnerDisk());
}

bool LockDiskHolders(stddisk& disk, LockBits flags, const DiskLockOptions& options) {
  if (!options.quiet) lock_progress = {.total = CountUnlockedHolders(disk)};
  const std::vector<holder*> chain = ChainExcept(disk, options.except_id);
  const auto stop = std::ranges::find_if(chain, [&](holder* item) {
    const bool refused = !LockHolder(*item, flags) && HasFlag(flags, kLock);
    return refused || (options.cancelled && options.cancelled());
  });
  if (!options.quiet) lock_progress = {};
  if (stop == chain.end()) return true;

  if (HasFlag(flags, kLock)) flags &= ~kWrite;
  for (holder* item : std::span(chain.begin(), stop)) UnlockHolder(*item, flags);
  return false;
}

void UnlockDiskHolders(stddisk& disk, LockBits flags, uint32_t except_id) {
  for (holder* item : ChainExcept(disk, except_id)) UnlockHolder(*item, flags);
}

uint32_t CountUnlockedHolders(stddisk& disk) {
  return std::ranges::count(ChainHolders(disk), kNone, &holder::LockState);
}

bool LockRootHolder(stddisk& disk, LockBits flags) {
  return !disk.GetRootTableHolder() || LockHolder(*disk.GetRootTableHolder(), flags);
}

void UnlockRootHolder(stddisk& disk, LockBits flags) {
  if (disk.GetRootTableHolder()) UnlockHolder(*disk.GetRootTableHolder(), flags);
}

bool LockSystemHolder(da_computer& computer, bool lock, LockBits flags) {
  holder* system = FindSystemHolder(computer);
  if (system && lock) return LockHolder(*system, flags);
  if (system) UnlockHolder(*system, flags);
  return true;
}

void UnlockAllHolders(LockBits flags) {
  for (stddisk* disk : AllDisks()) {
    for (holder* item : BaselineHolders(*disk)) {
      UnlockHolder(*item, flags);
      if (item->Volume() && HasFlag(flags, kDeferred)) item->Volume()->lock.marked = false;
    }
  }
}

bool IsProtectedVolumeHolder(const holder& item) {
  const bool unguarded =
      !item.Volume() || HasFlag(item.Volume()->GetVolumeFlags(), VolumeFlags::kMounted);
  return item.IsPartition() && unguarded && item.OwnerDisk() && item.OwnerDisk()->bios.HasNumber();
}

void DeferredLocks::Release() {
  volumes = std::max(volumes - 1, 0);
  write_requests = std::max(write_requests - 1, 0);
}

DeferredLocks& GetDeferredLocks() { return deferred_locks; }

void SetSystemRestoreOfAll(da_computer& computer, SystemRestore state) {
  for (const VolumeRef& volume : VolumesOf(computer)) volume->SetPendingSystemRestore(state);
}

void SetSystemRestoreWhereUnchanged(da_computer& computer) {
  for (const VolumeRef& volume : VolumesOf(computer)) {
    if (volume->GetPendingSystemRestore() != SystemRestore::kUnchanged) continue;
    volume->SetPendingSystemRestore(SystemRestore::kOn);
  }
}

}  // namespace disks
