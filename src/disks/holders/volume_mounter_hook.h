// How the local computer reaches the mount manager, which gives volumes their file systems and
// drive letters. Without one, partitions have no volumes.
#pragma once

#include "disks/holders/vol_handler.h"

namespace disks {

class volume_mounter_hook {
 public:
  // Once for each set of disks, after its volumes have been mounted.
  virtual void Prepare() {}
  // Detaches every volume that has a letter. The holders still own them.
  virtual void ClearHandlers() {}
  virtual VolumeRef CreateVolHandler() = 0;
  // Bit 0 stands for A.
  virtual uint32_t FreeLetterMask() = 0;
  // Stores what is cached for file systems that are open without a volume. Also gives, once, the
  // first failure of a file system that has been closed since the last call.
  virtual ErrorRef FlushUnmountedVolumes() { return NoError; }

 protected:
  ~volume_mounter_hook() = default;
};

void SetVolumeMounterHook(volume_mounter_hook* hook);
volume_mounter_hook* GetVolumeMounterHook();

}  // namespace disks
