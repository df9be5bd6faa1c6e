// Mounts the volumes of the disk layer in the drive-letter name space.
#pragma once

#include "disks/holders/volume_mounter_hook.h"
#include "files/driver/mount_manager.h"

namespace disks {

class VolumeMountManager final : public MountManager, public volume_mounter_hook {
 public:
  class VolHandler;

  // The one manager of the process.
  static VolumeMountManager& Instance();

  void ClearHandlers() override;
  VolumeRef CreateVolHandler() override;
  uint32_t FreeLetterMask() override { return MountManager::FreeLetterMask(); }
  ErrorRef FlushUnmountedVolumes() override;

  // For a driver that ends: it has nobody left to tell, so the next flush of the disks fails.
  void KeepWriteError(const ErrorRef& error);

 private:
  VolumeMountManager() : MountManager(/*may_end_under_use=*/false) {}

  ErrorRef kept_error_;
};

// Start-up calls this before it opens the local computer, whose partitions are then mounted.
void StartVolumeMounting();

// The root of the name space, shared by all callers: its entries are the drive letters.
rio_dir* mount_manager_root();

}  // namespace disks
