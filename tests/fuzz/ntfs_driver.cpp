// The NTFS driver mounts, lists, reads and writes a hostile volume.
#include "files/ntfs/create_ntfs_driver.h"
#include "volume.h"

FUZZ_TARGET(ntfs_driver) { fuzz::DriveVolume(input, &create_ntfs_driver, true); }
