#include "disks/mount/volume_mount_manager.h"

#include "disks/mount/mounted_volume.h"
#include "files/driver/driver_registry.h"

namespace disks {

VolumeMountManager& VolumeMountManager::Instance() {
  // Never destroyed, because directories of the name space may live until the process ends.
  static VolumeMountManager& instance = *new VolumeMountManager;
  return instance;
}

void VolumeMountManager::ClearHandlers() {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (const VolumeRef volume = VolHandler::MountedUnder(*this, letter)) volume->Dismount();
  }
  MountManager::ClearHandlers();
}

VolumeRef VolumeMountManager::CreateVolHandler() { return std::make_shared<VolHandler>(*this); }

ErrorRef VolumeMountManager::FlushUnmountedVolumes() {
  KeepWriteError(DriverRegistry::FlushAll());
  return std::exchange(kept_error_, {});
}

void VolumeMountManager::KeepWriteError(const ErrorRef& error) {
  if (!kept_error_) kept_error_ = error;
}

void StartVolumeMounting() { SetVolumeMounterHook(&VolumeMountManager::Instance()); }

rio_dir* mount_manager_root() { return &VolumeMountManager::Instance().GetRoot(); }

}  // namespace disks
