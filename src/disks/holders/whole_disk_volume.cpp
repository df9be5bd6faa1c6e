#include "disks/holders/whole_disk_volume.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "disks/holders/partition_types.h"
#include "files/ext2_format/records.h"
#include "files/ext2_format/superblock_copies.h"
#include "files/fat/fat_format.h"
#include "files/ntfs_format/records.h"
#include "runtime/base/aligned_buffer.h"
#include "runtime/base/arithmetic.h"
#include "runtime/base/byte_reader.h"
#include "runtime/base/bytes.h"

namespace disks {
namespace {

// FAT32 names the sector of its boot sector's copy in the word behind these fields.
constexpr size_t kFat32CopySectorOffset = sizeof(fat::BootSector);

// The ext2 superblock lies 1024 bytes into the volume, in its sectors 2 and 3.
constexpr uint32_t kExt2SuperblockSector = 2;
constexpr uint32_t kExt2LargestBlockShift = 6;  // Blocks of 64 KiB.

bool FillsDisk(uint64_t volume_sectors, uint64_t disk_sectors) {
  // NTFS keeps its boot sector's copy in the sector behind the volume.
  return volume_sectors == disk_sectors || volume_sectors + 1 == disk_sectors;
}

std::optional<ext2_format::Superblock> ReadExt2Superblock(Fdisk::SimpleDisk& disk,
                                                          uint64_t sector) {
  using ext2_format::Superblock;
  constexpr uint64_t kSectors = sizeof(Superblock) / kDefaultSectorSize;
  std::vector<uint8_t> bytes(sizeof(Superblock));
  if (!RangeFits(sector, kSectors, disk.sector_count()) || disk.Read(sector, bytes)) {
    return std::nullopt;
  }
  const auto super = LoadRecord<Superblock>(bytes);
  if (super.magic != Superblock::kMagic || super.blocks == 0) return std::nullopt;
  if (super.log_block_size > kExt2LargestBlockShift) return std::nullopt;
  const uint32_t block_size = 1024u << super.log_block_size;
  // The superblock lies in block 1 of 1 KiB blocks, and in block 0 of larger ones.
  if (super.first_data_block != (block_size == 1024 ? 1u : 0u)) return std::nullopt;
  return super;
}

// Where the primary superblock was lost, the first of its copies, as e2fsck looks for one: of the
// block size and group that its place is for.
std::optional<ext2_format::Superblock> FindExt2SuperblockCopy(Fdisk::SimpleDisk& disk) {
  const uint64_t disk_bytes = disk.sector_count() * kDefaultSectorSize;
  for (const auto& place : ext2_format::SuperblockCopyPlaces(kDefaultSectorSize, disk_bytes)) {
    const auto copy = ReadExt2Superblock(disk, place.byte_offset() / kDefaultSectorSize);
    if (copy && (1024u << copy->log_block_size) == place.block_bytes &&
        copy->blocks_per_group == place.blocks_per_group && copy->group_number == place.group &&
        uint64_t{copy->blocks} * place.block_bytes > place.byte_offset()) {
      return copy;
    }
  }
  return std::nullopt;
}

// The bytes of the ext2 volume whose superblock lies in sectors 2 and 3 of `disk`, or where that
// was lost, in one of its copies; none where there is no such superblock.
std::optional<uint64_t> Ext2VolumeBytes(Fdisk::SimpleDisk& disk) {
  if (disk.sector_size() != kDefaultSectorSize) return std::nullopt;
  std::optional<ext2_format::Superblock> super = ReadExt2Superblock(disk, kExt2SuperblockSector);
  if (!super) super = FindExt2SuperblockCopy(disk);
  if (!super) return std::nullopt;
  return uint64_t{super->blocks} * (1024u << super->log_block_size);
}

// Also one longer than the disk: see KindOfWholeDiskVolume.
bool HoldsExt2(Fdisk::SimpleDisk& disk) { return Ext2VolumeBytes(disk).has_value(); }

std::optional<TableSector> ReadSector(Fdisk::SimpleDisk& disk, uint64_t sector);

// An entry that is sound on its own, whatever the others say: a place behind sector 0 inside the
// disk. Its status byte is not asked, as the table's reader does not ask it.
bool IsSoundEntry(const PartitionEntry& entry, uint64_t disk_sectors) {
  return entry.IsUsed() && entry.first_sector != 0 && entry.sector_count != 0 &&
         RangeFits(entry.first_sector, entry.sector_count, disk_sectors);
}

// Whether a volume begins where `entry` begins: a FAT or NTFS boot sector, or an ext2 superblock
// behind the first two sectors.
bool LeadsToVolume(Fdisk::SimpleDisk& disk, const PartitionEntry& entry) {
  if (const auto boot = ReadSector(disk, entry.first_sector);
      boot && BootSectorVolumeSize(*boot) != 0) {
    return true;
  }
  using ext2_format::Superblock;
  const uint64_t at = uint64_t{entry.first_sector} + kExt2SuperblockSector;
  std::vector<uint8_t> bytes(sizeof(Superblock));
  if (!RangeFits(at, bytes.size() / kDefaultSectorSize, disk.sector_count()) ||
      disk.Read(at, bytes)) {
    return false;
  }
  return LoadRecord<Superblock>(bytes).magic == Superblock::kMagic;
}

// A table written over a disk formatted whole, one of whose entries is unsound (a status byte
// flipped, two entries that overlap, one a sector past the end of a smaller disk): an entry that
// is sound on its own and leads to a volume, though its own status byte is flipped as well, or a
// GPT's protective entry, still makes the sector
// a table, for taking the old boot sector around it for the volume would hide that partition and
// write through the old volume over it. Boot code rarely looks so, and never leads to a volume.
bool HoldsEntryOfAPartition(Fdisk::SimpleDisk& disk, const TableSector& sector) {
  if (sector.magic != TableSector::kMagic) return false;
  const uint64_t disk_sectors = disk.sector_count();
  return std::ranges::any_of(sector.entries, [&](const PartitionEntry& entry) {
    const bool protective = entry.type == partition_type::kGpt && entry.first_sector == 1 &&
                            (entry.status & ~PartitionEntry::kActive) == 0;
    return protective || (IsSoundEntry(entry, disk_sectors) && LeadsToVolume(disk, entry));
  });
}

std::optional<TableSector> ReadSector(Fdisk::SimpleDisk& disk, uint64_t sector) {
  TableSector content;
  if (disk.sector_size() != sizeof(content) || sector >= disk.sector_count() ||
      disk.Read(sector, WritableBytesOf(content))) {
    return std::nullopt;
  }
  return content;
}

bool IsNtfs(const TableSector& sector) {
  const auto boot = LoadRecord<ntfs::BootSector>(BytesOf(sector));
  return std::string_view(boot.oem_name, sizeof(boot.oem_name)) == ntfs::BootSector::kOemName;
}

// The header of a GPT in sector 1. A tool may write a GPT without a protective entry in sector 0,
// and then the old boot sector stays there.
bool HoldsGptHeader(Fdisk::SimpleDisk& disk) {
  constexpr std::string_view kSignature = "EFI PART";
  const auto sector = ReadSector(disk, 1);
  return sector && std::ranges::equal(BytesOf(*sector).first(kSignature.size()), kSignature, {}, {},
                                      [](char c) { return uint8_t(c); });
}

// The sectors of the NTFS volume, with its boot sector's copy behind them, whose copy lies in the
// disk's last sector: where the volume fills the disk, or where its disk was restored onto a
// larger one, which keeps the copy also in the volume's own last sector. None where there is no
// such copy.
std::optional<uint64_t> NtfsVolumeByLastSector(Fdisk::SimpleDisk& disk) {
  const uint64_t disk_sectors = disk.sector_count();
  const auto copy = disk_sectors > 1 ? ReadSector(disk, disk_sectors - 1) : std::nullopt;
  if (!copy || !IsNtfs(*copy)) return std::nullopt;
  const uint64_t volume = BootSectorVolumeSize(*copy);
  if (volume == 0) return std::nullopt;
  if (FillsDisk(volume, disk_sectors)) return disk_sectors;
  if (volume + 1 >= disk_sectors) return std::nullopt;
  const auto own = ReadSector(disk, volume);
  if (!own || !std::ranges::equal(BytesOf(*own), BytesOf(*copy))) return std::nullopt;
  return volume + 1;
}

// The sectors of the FAT32 volume whose boot sector's copy lies in sector 6 of `disk`, at most
// the disk's; none where there is no such copy.
std::optional<uint64_t> Fat32VolumeByCopy(Fdisk::SimpleDisk& disk) {
  const auto copy = ReadSector(disk, fat::BootSector::kFat32CopySector);
  if (!copy) return std::nullopt;
  const uint64_t volume = BootSectorVolumeSize(*copy);
  const auto boot = LoadRecord<fat::BootSector>(BytesOf(*copy));
  const auto copy_sector = LoadRecord<le16>(BytesOf(*copy), kFat32CopySectorOffset);
  if (volume == 0 || volume > disk.sector_count() || IsNtfs(*copy) || boot.small_fat_sectors != 0 ||
      copy_sector != fat::BootSector::kFat32CopySector) {
    return std::nullopt;
  }
  return volume;
}

// Where sector 0 was lost, the copy of the boot sector that FAT32 keeps in sector 6, or NTFS in
// the sector behind the volume, which is the disk's last where the volume fills it.
bool HoldsBootSectorCopy(Fdisk::SimpleDisk& disk) {
  return Fat32VolumeByCopy(disk).has_value() || NtfsVolumeByLastSector(disk).has_value();
}

// FAT12 and FAT16 keep no copy of their boot sector, but the first table that follows its
// reserved sectors begins with the entries of clusters 0 and 1: the media byte, and all ones
// behind it. Where sector 0 was lost, that tells that a volume was there, though nothing can tell
// its size.
bool HoldsFatTableBehindLostBootSector(Fdisk::SimpleDisk& disk) {
  constexpr uint64_t kFirst = 1;
  constexpr uint64_t kMostReserved = 64;
  constexpr uint8_t kFloppyMedia = 0xF0;
  constexpr uint8_t kLowestMedia = 0xF8;
  if (disk.sector_size() != kDefaultSectorSize || disk.sector_count() <= kMostReserved)
    return false;
  std::vector<uint8_t> bytes((kMostReserved - kFirst) * kDefaultSectorSize);
  if (disk.Read(kFirst, bytes)) return false;
  for (size_t at = 0; at < bytes.size(); at += kDefaultSectorSize) {
    const bool media = bytes[at] == kFloppyMedia || bytes[at] >= kLowestMedia;
    if (media && bytes[at + 1] == 0xFF && bytes[at + 2] == 0xFF) return true;
  }
  return false;
}

// A file system that no driver here reads, told by its own signature in sector 0 and a size that
// fits the disk: exFAT, whose boot sector keeps its name where FAT keeps its maker's, zeros where
// FAT keeps its fields, and its size in sectors; XFS, whose superblock opens the volume.
bool HoldsForeignVolume(const TableSector& sector, uint64_t disk_sectors) {
  const ConstByteSpan bytes = BytesOf(sector);
  constexpr std::string_view kExfatName = "EXFAT   ";
  constexpr size_t kExfatNameAt = 3;
  constexpr size_t kExfatZerosFrom = 11;
  constexpr size_t kExfatZerosEnd = 64;
  constexpr size_t kExfatLengthAt = 72;
  constexpr size_t kExfatSectorShiftAt = 108;
  const auto name = bytes.subspan(kExfatNameAt, kExfatName.size());
  if (std::ranges::equal(name, kExfatName, {}, {}, [](char c) { return uint8_t(c); })) {
    const auto fields = bytes.subspan(kExfatZerosFrom, kExfatZerosEnd - kExfatZerosFrom);
    const uint64_t length = LoadRecord<le64>(bytes, kExfatLengthAt);
    return sector.magic == TableSector::kMagic && bytes[kExfatSectorShiftAt] == 9 &&
           std::ranges::all_of(fields, [](uint8_t b) { return b == 0; }) && length != 0 &&
           length <= disk_sectors;
  }
  constexpr std::string_view kXfsMagic = "XFSB";
  constexpr size_t kXfsBlockSizeAt = 4;
  constexpr size_t kXfsBlocksAt = 8;
  constexpr uint32_t kXfsLargestBlock = 65536;
  if (!std::ranges::equal(bytes.first(kXfsMagic.size()), kXfsMagic, {}, {},
                          [](char c) { return uint8_t(c); })) {
    return false;
  }
  const uint32_t block = LoadRecord<be32>(bytes, kXfsBlockSizeAt);
  const uint64_t blocks = LoadRecord<be64>(bytes, kXfsBlocksAt);
  if (block < kDefaultSectorSize || block > kXfsLargestBlock || (block & (block - 1)) != 0) {
    return false;
  }
  return blocks != 0 && blocks <= disk_sectors * kDefaultSectorSize / block;
}

}  // namespace

uint64_t WholeDiskVolumeSectors(Fdisk::SimpleDisk& disk) {
  const uint64_t disk_sectors = disk.sector_count();
  const Fdisk::UnaskedReads unasked;
  const std::optional<TableSector> sector_zero = ReadSector(disk, 0);
  uint64_t volume = 0;
  if (sector_zero) {
    volume = BootSectorVolumeSize(*sector_zero);
    // Its boot sector's copy lies in the sector behind the volume.
    if (volume != 0 && IsNtfs(*sector_zero)) ++volume;
  }
  if (volume == 0) {
    if (const std::optional<uint64_t> bytes = Ext2VolumeBytes(disk)) {
      volume = DivideRoundingUp(*bytes, uint64_t{kDefaultSectorSize});
    } else if (const std::optional<uint64_t> fat32 = Fat32VolumeByCopy(disk)) {
      volume = *fat32;
    } else if (const std::optional<uint64_t> ntfs = NtfsVolumeByLastSector(disk)) {
      volume = *ntfs;
    }
  }
  return volume == 0 || volume > disk_sectors ? disk_sectors : volume;
}

std::optional<uint64_t> WholeDiskVolumeCopyBehind(Fdisk::SimpleDisk& disk) {
  const Fdisk::UnaskedReads unasked;
  const std::optional<uint64_t> volume = NtfsVolumeByLastSector(disk);
  if (!volume || *volume >= disk.sector_count()) return std::nullopt;
  return disk.last_sector();
}

bool HoldsPartitionTableOn(Fdisk::SimpleDisk& disk, const TableSector& sector_zero) {
  if (HoldsPartitionTable(sector_zero)) return true;
  const Fdisk::UnaskedReads unasked;
  return HoldsEntryOfAPartition(disk, sector_zero);
}

uint64_t BootSectorVolumeSize(const TableSector& sector) {
  if (!StartsLikeVolume(sector)) return 0;
  if (IsNtfs(sector)) return LoadRecord<ntfs::BootSector>(BytesOf(sector)).total_sectors;
  const auto boot = LoadRecord<fat::BootSector>(BytesOf(sector));
  if (boot.reserved_sectors == 0 || boot.fat_count == 0) return 0;
  return boot.small_sector_count != 0 ? boot.small_sector_count.value() : boot.sector_count.value();
}

bool HasConsistentEntries(const TableSector& sector, uint64_t disk_sectors) {
  std::vector<std::pair<uint64_t, uint64_t>> used;
  for (const PartitionEntry& entry : sector.entries) {
    if (!entry.IsUsed()) continue;
    if ((entry.status & ~PartitionEntry::kActive) != 0) return false;
    if (entry.first_sector == 0 || entry.sector_count == 0) return false;
    if (!RangeFits(entry.first_sector, entry.sector_count, disk_sectors)) return false;
    used.emplace_back(entry.first_sector, uint64_t{entry.first_sector} + entry.sector_count);
  }
  std::ranges::sort(used);
  for (size_t i = 1; i < used.size(); ++i) {
    if (used[i].first < used[i - 1].second) return false;
  }
  return !used.empty();
}

WholeDiskVolumeKind KindOfWholeDiskVolume(Fdisk::SimpleDisk& disk, const TableSector& sector_zero) {
  using enum WholeDiskVolumeKind;
  const uint64_t disk_sectors = disk.sector_count();
  // A sound table wins over whatever else sector 0 holds: a tool that partitions a disk formatted
  // whole rewrites only the table's bytes and leaves the old boot sector around them, and taking
  // that for the volume would hide the partitions and write through the old volume over them.
  if (sector_zero.magic == TableSector::kMagic && HasConsistentEntries(sector_zero, disk_sectors)) {
    return kNone;
  }
  // Only a probe: a sector that fails tells that no such volume is there, and asks nothing.
  const Fdisk::UnaskedReads unasked;
  if (HoldsGptHeader(disk) || HoldsEntryOfAPartition(disk, sector_zero)) return kNone;
  // A volume longer than its disk was cut short, as its image written onto a smaller stick: it is
  // still the disk's volume, which its checkers find, and it is named so, as such a partition is,
  // where free room would invite a partition over its files.
  if (BootSectorVolumeSize(sector_zero) != 0) return kReadable;
  if (HoldsForeignVolume(sector_zero, disk_sectors)) return kForeign;
  if (HoldsPartitionTable(sector_zero)) return kNone;
  if (HoldsExt2(disk) || HoldsBootSectorCopy(disk)) return kReadable;
  return HoldsFatTableBehindLostBootSector(disk) ? kBootSectorLost : kNone;
}

WholeDiskVolumeKind KindOfWholeDiskVolume(Fdisk::SimpleDisk& disk) {
  TableSector sector_zero;
  const Fdisk::UnaskedReads unasked;
  if (disk.sector_size() != sizeof(sector_zero) || disk.Read(0, WritableBytesOf(sector_zero))) {
    return WholeDiskVolumeKind::kNone;
  }
  return KindOfWholeDiskVolume(disk, sector_zero);
}

ErrorRef FitCopiedWholeDiskVolume(Fdisk::SimpleDisk& disk, uint64_t copied_sectors) {
  if (disk.sector_size() != kDefaultSectorSize || copied_sectors >= disk.sector_count()) {
    return NoError;
  }
  AlignedBuffer sector(disk.sector_size());
  if (ErrorRef error = disk.Read(0, sector.span())) return error;
  const auto boot = LoadRecord<TableSector>(sector.span());
  const bool lost = !IsNtfs(boot) || BootSectorVolumeSize(boot) == 0;
  if (lost) {
    // The boot sector was lost and the volume is read through its copy, which lies where the
    // copied disk ended: it goes into the last sector too, where that copy is looked for, or the
    // larger disk would show free room over the volume's files.
    if (copied_sectors == 0) return NoError;
    if (ErrorRef error = disk.Read(copied_sectors - 1, sector.span())) return error;
  }
  const auto copy = LoadRecord<TableSector>(sector.span());
  const uint64_t volume = BootSectorVolumeSize(copy);
  if (!IsNtfs(copy) || volume == 0 || volume >= copied_sectors) return NoError;
  if (lost && volume + 1 != copied_sectors) {
    // The copied disk was itself larger than the volume: the copy counts only where the volume's
    // own last sector holds it too.
    AlignedBuffer own(disk.sector_size());
    if (ErrorRef error = disk.Read(volume, own.span())) return error;
    if (!std::ranges::equal(own.span(), sector.span())) return NoError;
  }
  return disk.Write(disk.last_sector(), sector.span());
}

}  // namespace disks
