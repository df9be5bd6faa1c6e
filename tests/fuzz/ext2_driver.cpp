// The EXT2 driver mounts, lists, reads and writes a hostile volume.
#include "files/ext2/ext2_driver.h"
#include "volume.h"

FUZZ_TARGET(ext2_driver) { fuzz::DriveVolume(input, &CreateExt2Driver, true); }
