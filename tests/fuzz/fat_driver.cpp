// The FAT driver mounts, lists, reads and writes a hostile volume.
#include "files/fat/create_fat_driver.h"
#include "volume.h"

FUZZ_TARGET(fat_driver) { fuzz::DriveVolume(input, &CreateFATDriver); }
