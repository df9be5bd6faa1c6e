// Locking a volume keeps the file layer away from it while its sectors are imaged or rewritten.
// When a lock is refused, the hooks of hooks.h decide what happens.
#pragma once

#include <functional>

#include "disks/holders/vol_handler.h"

namespace disks {

// Whether these bits stand for a lock that is really held.
bool NeedsDiskLock(LockBits bits);

// Holds until ReleaseDiskLockIfUnused or the disk's UnlockOnce. True without a disk.
bool LockDiskWithRetry(stddisk* disk, LockBits flags);
// Unlocks the disk, and the boot disk, unless a locked volume still needs them.
void ReleaseDiskLockIfUnused(stddisk* disk);

// True also when the user chose to go on without the lock: the volume's state tells the difference.
// With `quiet` the lock does not count in the progress.
bool LockVolumeWithRetry(vol_handler& volume, LockBits flags, uint32_t holder_id, bool quiet);
void UnlockVolume(vol_handler& volume, LockBits flags);

// Locks the holder's disk, the boot disk and the volume. True for a holder without a volume.
bool LockHolder(holder& item, LockBits flags, bool quiet = false);
void UnlockHolder(holder& item, LockBits flags);

struct DiskLockOptions {
  std::function<bool()> cancelled;  // Asked after each holder.
  bool quiet = false;
  uint32_t except_id = 0;  // This partition is left alone.
};

// Locks every holder of the disk. With kLock, a refusal undoes the earlier locks and gives false.
bool LockDiskHolders(stddisk& disk, LockBits flags, const DiskLockOptions& options = {});
void UnlockDiskHolders(stddisk& disk, LockBits flags, uint32_t except_id = 0);
// The holders of the chain whose volume is not locked in any way.
uint32_t CountUnlockedHolders(stddisk& disk);

// The partition structure is locked through the MBR's holder.
bool LockRootHolder(stddisk& disk, LockBits flags);
void UnlockRootHolder(stddisk& disk, LockBits flags);
// Locks or unlocks the running system's volume. True when there is none.
bool LockSystemHolder(da_computer& computer, bool lock, LockBits flags);
// On every computer. With kDeferred the volumes' marks are cleared too.
void UnlockAllHolders(LockBits flags);

// A partition of a BIOS disk that no operating system guards for us.
bool IsProtectedVolumeHolder(const holder& item);

// A series of volume locks. Set `total` before it; both are 0 again after the last lock.
struct LockProgress {
  uint32_t done = 0;
  uint32_t total = 0;
};

// The volumes that only count as locked, and the write requests that they have met.
struct DeferredLocks {
  int32_t volumes = 0;
  int32_t write_requests = 0;

  void Release();
};
DeferredLocks& GetDeferredLocks();

// Sets the pending state of every volume of the computer that has one.
void SetSystemRestoreOfAll(da_computer& computer, SystemRestore state);
// Switches it on only where nothing is pending.
void SetSystemRestoreWhereUnchanged(da_computer& computer);

}  // namespace disks
