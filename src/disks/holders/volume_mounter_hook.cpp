/*
 * Holds one borrowed, process-wide hook pointer, null until set and never deleted here.
 */
#include "disks/holders/volume_mounter_hook.h"

namespace disks {
namespace {

volume_mounter_hook* mounter = nullptr;

}  // namespace

void SetVolumeMounterHook(volume_mounter_hook* hook) { mounter = hook; }

volume_mounter_hook* GetVolumeMounterHook() { return mounter; }

}  // namespace disks
