// The NTFS driver mounts, lists, reads and writes a hostile volume.
#include "volume.h"

FUZZ_TARGET(ntfs_driver) { fuzz::DriveVolume(input, &fuzz::CreateNtfsDriver, true); }
