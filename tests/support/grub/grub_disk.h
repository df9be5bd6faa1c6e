// GRUB Legacy on an image, set up as its own installer does: stage 1 in the MBR, and stage 2 read
// by the sector list in its first sector. The stages come from the unpacked package.
#pragma once

#include <gtest/gtest.h>

#include "support/disk_images.h"

namespace support {

// Stage 1 as the package has it, before it is told where stage 2 lies.
Bytes GrubStage1();

// The files of the first partition, ext2 with blocks of 1 KiB: a menu that switches the PC off.
FileTree GrubFiles();
inline const Command kGrubVolumeOptions = {"-b", "1024"};

// Points stage 1 and the sector list of stage 2 at /boot/grub/stage2 of that partition.
void InstallGrub(const Path& image, const PartitionEntry& partition);

// Whether the PC starts from that disk and is switched off by the menu.
testing::AssertionResult BootsAndHalts(const Path& image);

}  // namespace support
