// A disk without a partition table may hold one volume that begins in its sector 0: a floppy, or a
// stick or disk formatted whole. Such a disk is no blank disk: its sectors are the volume's, and
// none of them is free room.
//
// Sector 0 of such a disk is the boot sector of FAT or NTFS, whose bytes 0x1BE..0x1FD are boot code
// or zeros, however much they look like entries; or, for ext2, no table at all and the superblock
// at byte 1024. Where sector 0 was lost and holds no table, the copy that FAT32 keeps in sector 6,
// or NTFS in the disk's last sector, tells the volume as well, and for FAT12 or FAT16, which keep
// no copy, the start of the first table behind the reserved sectors. A boot sector is told from an
// MBR whose code happens to begin like one by what its fields say: a volume that fits the disk, and
// entries that make no table (none used, one that starts in sector 0, runs past the disk or
// overlaps another), or else a volume that fills the disk exactly. An MBR whose entries make a
// sound table stays a table.
#pragma once

#include <cstdint>
#include <optional>

#include "disks/holders/table_sector.h"
#include "runtime/base/simple_disk.h"

namespace disks {

// The sectors that the volume of a boot sector says it has; 0 where the sector is no FAT or NTFS
// boot sector.
uint64_t BootSectorVolumeSize(const TableSector& sector);

// Whether the entries of `sector` make a table that a disk of `disk_sectors` can hold.
bool HasConsistentEntries(const TableSector& sector, uint64_t disk_sectors);

// What tells that one volume fills a disk from its sector 0, without a table.
enum class WholeDiskVolumeKind {
  kNone,
  // Its boot sector or superblock, or the copy of a lost boot sector, which a driver here reads.
  kReadable,
  // The signature of a file system that no driver here reads.
  kForeign,
  // Only the first table of a FAT12 or FAT16 whose boot sector, of which they keep no copy, was
  // lost: nothing can read that volume.
  kBootSectorLost,
};

// Of `disk`, whose sector 0 is `sector_zero`. Reads sectors 1 to 63, 2, 6 and the last sector when
// sector 0 holds no table, and asks nothing where they fail.
WholeDiskVolumeKind KindOfWholeDiskVolume(Fdisk::SimpleDisk& disk, const TableSector& sector_zero);
// Reads sector 0 too: kNone where it fails.
WholeDiskVolumeKind KindOfWholeDiskVolume(Fdisk::SimpleDisk& disk);

// Whether `disk`, whose sector 0 is `sector_zero`, holds one volume from its sector 0 and no table.
inline bool HoldsWholeDiskVolume(Fdisk::SimpleDisk& disk, const TableSector& sector_zero) {
  return KindOfWholeDiskVolume(disk, sector_zero) != WholeDiskVolumeKind::kNone;
}

// The sectors of the volume that fills `disk` from its sector 0, as its boot sector or superblock
// counts them (NTFS with the copy of its boot sector behind them), or where that was lost, their
// copy; at most the disk's, and the disk's where nothing counts them, as where the boot sector of a
// FAT12 or FAT16 was lost. A volume restored onto a larger disk keeps its size, and the sectors
// behind it are no part of it.
uint64_t WholeDiskVolumeSectors(Fdisk::SimpleDisk& disk);

// The disk's last sector where it lies behind such a volume and holds the copy of the NTFS boot
// sector that the volume's own last sector holds, as on a disk that the volume was restored onto:
// where the boot sector was lost, that copy is what tells the volume, and an image keeps it with
// the volume's sectors. None otherwise.
std::optional<uint64_t> WholeDiskVolumeCopyBehind(Fdisk::SimpleDisk& disk);

// Whether sector 0 of `disk`, `sector_zero`, holds a partition table: by its own bytes, or, where
// it begins as a boot sector, by an entry that is sound on its own and leads to a volume, or a
// GPT's protective entry, though another entry beside it is unsound. A tool that partitions a disk
// formatted whole leaves the old boot sector around the table. Asks nothing where a read fails.
bool HoldsPartitionTableOn(Fdisk::SimpleDisk& disk, const TableSector& sector_zero);

// After such a disk's first `copied_sectors` were copied onto `disk`, which is larger: an NTFS
// volume keeps the copy of its boot sector in the disk's last sector as well, where its checkers
// look for it on a volume that fills its disk; where the boot sector was lost, the copy in the
// copied disk's last sector goes there, and the volume is still told by it. The volume keeps its
// size, and nothing else behind it is written.
ErrorRef FitCopiedWholeDiskVolume(Fdisk::SimpleDisk& disk, uint64_t copied_sectors);

}  // namespace disks
