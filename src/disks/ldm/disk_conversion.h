// Turning a basic disk into a member of a disk group and back, and importing the disks of another
// host's group.
//
// A new member gets a fresh private region of 2048 sectors:
//
//   +1, +2, +2045, +2046 TOCBLOCK | +17 VMDB (config area of 1481) | +1498, +1499 KLOG
//   | +1856, +2047 PRIVHEAD
//
// On an MBR disk the region starts at D, 2048 sectors before the last sector of a track at or below
// the disk's sector count, and ends one sector before that sector; sector 6
// holds the primary PRIVHEAD, every partition becomes type 0x42 and every free region a primary
// 0x42 partition. On a GPT disk the region is a new LDM metadata partition carved from the start of
// the Microsoft reserved partition, basic data partitions go and every free region becomes an LDM
// data partition; the public region is the GPT's usable range. Conversion keeps no data of the
// disk's partitions: the caller offers it for empty disks only.
//
// Every check comes before the first partition request, and the requests before the first write.
// The scheme drivers that received requests are collected for the caller, which commits them
// before it commits the group. A new member of a group that has a database gets its VMDB marked
// as being rewritten, so that a commit cut before its copy arrives leaves it stalled rather than
// the holder of an empty group.
#pragma once

#include <set>
#include <span>

#include "disks/ldm/ldm_model.h"
#include "disks/model/driver.h"

namespace Fdisk::Ldm {

using TouchedDrivers = std::set<PSDriver*>;

ErrorRef InitDiskIntoGroup(LdmDiskGroup& group, LdmDisk& disk, PSDriverFactory& factory,
                           TouchedDrivers& touched);
// Fails with kDiskNotEmpty, changing nothing, while a subdisk lies on the disk. Only the
// partition requests are made: the caller commits them, then clears the headers.
ErrorRef ConvertDiskToBasic(LdmDiskGroup& group, LdmDisk& disk, PSDriverFactory& factory,
                            TouchedDrivers& touched);
// Zeroes the PRIVHEAD copies of an MBR disk whose partition table no longer names it dynamic, so
// that no reader of sector 6 takes it for a member; a GPT disk keeps its region, which the deleted
// metadata partition no longer names.
ErrorRef ClearPrivHeads(LdmDisk& disk);

// Moves the disks from the foreign group into the target, with every foreign volume that lies at
// least partly on one of them. Nothing is written here: the caller commits both groups, and the
// target's commit names the target in the disks' PRIVHEAD copies once its database on the primary
// names the disks. kNoSuchDisk, before any change, for a disk that is not the foreign group's.
ErrorRef ImportForeignDisks(LdmDiskGroup& target, LdmDiskGroup& foreign,
                            std::span<LdmDisk* const> disks);

// The start of the private region that a new MBR member gets.
uint64_t GetDatabaseStart(const LdmDisk& disk);

}  // namespace Fdisk::Ldm
