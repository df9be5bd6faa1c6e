// What is known about one partition and the file system on it. A processor reports its state in
// this record and takes it back from there; the engine keeps it and an image stores it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "imaging/volume/fs_type.h"
#include "runtime/base/error.h"

namespace Fdisk {
class SimpleDisk;
}

namespace resizer {

// Set by another thread to stop the work at its next transfer.
using CancelFlag = std::atomic<bool>;

// Receives the sectors written so far and the sectors that will be written in all.
using ProgressCallback = std::function<void(uint32_t done, uint32_t total)>;

// In the file system's own encoding, padded with zeros.
using LabelBytes = std::array<uint8_t, 64>;

// A serial number or a UUID, padded with zeros.
using FsIdentifier = std::array<uint8_t, 16>;

// Absolute sectors that the caller wants to find again after the data has moved; 0 is "none". The
// first one names a copy of the boot sector, which is kept up to date.
using PlacementTag = std::array<uint32_t, 4>;

// Entry k: the clusters that the data would occupy at 2^k sectors a cluster (FAT) or at 2^k times
// the present cluster size (NTFS).
using RequiredClusters = std::array<uint32_t, 8>;

// Bits of PartitionParameters::state_flags: harmless oddities that reading has met.
namespace fs_state {
inline constexpr uint32_t kRepairedInMemory = 0x1;
inline constexpr uint32_t kFatCopiesDiffer = 0x2;
inline constexpr uint32_t kBadLongName = 0x4;
inline constexpr uint32_t kUnreferencedBlocks = 0x8;
inline constexpr uint32_t kBadSymbolicLink = 0x10;
inline constexpr uint32_t kOddCompressionUnit = 0x20;
inline constexpr uint32_t kFatTooSmall = 0x40;
// The partition is a member of an md array, found by its superblock: its sectors are the array's
// and go as they are. Only known while the partition is read; images do not keep it.
inline constexpr uint32_t kArrayMember = 0x80;
// The boot sector was lost, unreadable or blank, and the volume was read by its copy.
inline constexpr uint32_t kBootSectorFromCopy = 0x100;
// An ext2/ext3 superblock with ext4's extents: the volume is ext4, which goes sector by sector.
inline constexpr uint32_t kExt4 = 0x200;
}  // namespace fs_state

// Each processor fills the fields that its file system has and leaves the others zero.
struct PartitionParameters {
  // Where the partition is. The device and the flag are not owned.
  Fdisk::SimpleDisk* device = nullptr;
  uint32_t sector_size = 0;
  uint32_t start_sector = 0;
  uint32_t partition_sectors = 0;
  PlacementTag placement_tag{};
  const CancelFlag* cancel_flag = nullptr;

  FsType type = FsType::kNone;
  uint32_t candidate_types = 0;  // TypeBit of each type that detection may try; 0 once it has run
  ErrorRef read_error;           // why the last reading failed
  uint32_t state_flags = 0;      // fs_state
  // A FAT32 volume read by its boot sector's copy, as its own counts more sectors than the
  // partition holds: the count that its own gives; 0 if none.
  uint32_t boot_count_given = 0;
  uint32_t fs_sectors = 0;
  uint32_t block_size = 0;  // in sectors
  uint32_t blocks = 0;
  uint32_t free_blocks = 0;

  uint32_t reserved_sectors = 0;  // FAT: before the first table. NTFS: the length of $Boot
  uint32_t options = 0;           // fs_option
  uint32_t fat_sectors = 0;
  uint8_t fat_count = 0;
  uint32_t root_sectors = 0;  // FAT12/16
  uint32_t root_entries = 0;  // FAT: in use
  uint32_t inode_size = 0;    // "inodes" are FILE records on NTFS
  uint32_t inodes = 0;
  uint32_t bytes_per_inode = 0;

  LabelBytes label{};
  FsIdentifier identifier{};
  uint64_t change_stamp = 0;  // the caller's own; reading keeps it
  bool valid = false;         // the control structures were read, so the counters below hold

  uint64_t file_bytes = 0;
  uint32_t bad_blocks = 0;
  uint32_t free_inodes = 0;
  uint32_t files = 0;
  uint32_t directories = 0;
  uint32_t hard_links = 0;  // NTFS: all file names
  uint32_t symbolic_links = 0;
  uint32_t block_devices = 0;
  uint32_t character_devices = 0;
  uint32_t sockets = 0;
  uint32_t fifos = 0;
  uint32_t journal_size = 0;  // in blocks
  uint32_t safe_end_sectors = 0;

  RequiredClusters required_clusters{};     // FAT, NTFS
  uint8_t active_fat = 0;                   // FAT
  std::array<uint32_t, 7> index_sectors{};  // NTFS, by index size
  bool middle_boot_copy = false;            // NTFS
  uint32_t used_data_blocks = 0;            // ext2/ext3, JFS
  uint32_t journal_block_count = 0;         // ext2/ext3, JFS: with its indirect blocks
  bool large_files = false;                 // ext2/ext3
  // ext2/ext3 as read from its partition, which images do not keep; 0 where not known: the blocks
  // of each group, and for a volume of one group the block behind its bitmaps and inode table.
  uint32_t blocks_per_group = 0;
  uint32_t lone_tables_end = 0;
  // Damage that an image by the used blocks keeps as it was read, for the user: where files'
  // chains cross. Known while the partition is read; an image keeps it beside its point, not in
  // the partition's record.
  std::u16string kept_damage;
  // Of a volume written anew from a tree (a copy of another size, say): the chains of clusters that
  // no entry reached, which it holds as files of the folder `found_folder` at its root, and how
  // many more there were than it could keep. Only known to the one run that wrote it.
  uint32_t found_chains_written = 0;
  uint64_t found_chains_beyond = 0;
  std::u16string found_folder;
  // Of a volume whose tree was read: the chains of clusters that no entry reaches. Of one restored
  // as its image stored it: those that it holds as its source's table held them.
  uint64_t found_chains_read = 0;
  uint64_t found_chains_carried = 0;
  // Of a FAT volume whose tree was read: the damage that `kept_damage` names but those chains.
  std::u16string damage_beside_found;
  // Of what `kept_damage` names, what its files and folders hold as they were read: a copy of the
  // volume written anew keeps that, and none of the records lost or read through their copies.
  std::u16string damage_of_entries;
  // Of one restored out of an image: the damage of its file system that it holds as the backup
  // read it, as a reading of the volume written names it (or, kept sector by sector, as the image
  // names it by the error that its reading met; or, written anew at another size, as the image
  // kept it beside its point).
  std::u16string damage_carried;
  bool fat_boot_copy_carried = false;  // a FAT boot sector that reads only through its copy
  // Written anew: only the files and folders hold that damage, as the backup read them.
  bool damage_carried_in_files = false;
};

// Where block 0 begins: behind the tables and the fixed root on FAT, at 0 everywhere else.
uint32_t FirstDataSector(const PartitionParameters& information);

}  // namespace resizer
