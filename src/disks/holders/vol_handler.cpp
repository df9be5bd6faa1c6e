#include "disks/holders/vol_handler.h"

#include "disks/holders/computer.h"
#include "disks/holders/holder.h"
#include "disks/holders/locks.h"
#include "disks/holders/lookups.h"
#include "disks/holders/stddisk.h"

namespace disks {

vol_handler::vol_handler(LockBits lock_state)
    : lock{.state = lock_state, .write_locked = HasFlag(lock_state, LockBits::kWrite)} {}

vol_handler::~vol_handler() {
  if (HasFlag(lock.state, LockBits::kDeferred)) GetDeferredLocks().Release();
}

void vol_handler::RegisterBriskRange(uint64_t, uint64_t) {
  if (da_computer* computer = GetDefaultComputer()) {
    computer->RegisterVolumeNotified(GetBriskApiNumber());
  }
}

bool vol_handler::BindToDisk(stddisk& disk, uint32_t start, uint32_t size, char letter) {
  // What is still cached belongs to the old place, so it goes out before the volume moves.
  Dismount();
  SetShape(disk, size);
  start_sector_ = start;
  disk_ordinal_ = disk.GetOrdinal();
  return MayBindTo(disk, letter);
}

bool vol_handler::BindToHolder(const holder& item) {
  return item.OwnerDisk() &&
         BindToDisk(*item.OwnerDisk(), item.Begin(), item.Size(), item.AssignedLetter());
}

bool vol_handler::AttachDmDisk(da_computer& computer, const VolumeGuid& guid,
                               std::unique_ptr<stddisk> disk) {
  stddisk& kept = computer.AddDeviceMapperDisk(std::move(disk));
  SetLocationInfo(guid);
  return kept.sector_count() <= UINT32_MAX &&
         BindToDisk(kept, 0, static_cast<uint32_t>(kept.sector_count()), 0);
}

void vol_handler::SetShape(const stddisk& disk, uint32_t size) {
  sector_size_ = disk.sector_size();
  last_sector_ = (size != 0 ? size : GetOwnSize()) - 1;
  SetGeometry(disk.geometry().sector, disk.geometry().head);
}

std::optional<bool> vol_handler::GetSystemRestore() const {
  if (pending_system_restore_ == SystemRestore::kUnchanged) return ReadSystemRestore();
  return pending_system_restore_ == SystemRestore::kOn;
}

bool vol_handler::SetPendingSystemRestore(SystemRestore state) {
  if (!GetSystemRestore().has_value()) return false;
  pending_system_restore_ = state;
  return true;
}

}  // namespace disks
