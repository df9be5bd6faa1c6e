// The stored records of ext2 and ext3, in the subset that we accept: 128-byte inodes, block maps,
// 32-byte group descriptors. Each group of blocks is
//
//   [superblock, descriptors] | block bitmap | inode bitmap | inode table | data
#pragma once

#include <array>
#include <cstddef>

#include "runtime/base/bytes.h"

namespace ext2_format {

inline constexpr uint32_t kSuperblockOffset = 1024;
inline constexpr uint32_t kMinBlockBytes = 1024;
inline constexpr uint32_t kMaxBlockBytes = 8192;
inline constexpr uint32_t kMaxPerGroup = 0xFFF8;  // blocks or inodes

inline constexpr uint32_t kMinReservedInodes = 10;

inline constexpr uint32_t kDirectBlocks = 12;
inline constexpr uint32_t kIndirectLevels = 3;
using BlockPointers = std::array<le32, kDirectBlocks + kIndirectLevels>;

namespace compatible {
inline constexpr uint32_t kDirPrealloc = 0x01;
inline constexpr uint32_t kHasJournal = 0x04;
inline constexpr uint32_t kExtendedAttributes = 0x08;
inline constexpr uint32_t kResizeInode = 0x10;
inline constexpr uint32_t kDirIndex = 0x20;
inline constexpr uint32_t kSparseSuper2 = 0x200;  // copies in the groups of `backup_groups` only
}  // namespace compatible

namespace incompatible {
inline constexpr uint32_t kFileType = 0x02;
inline constexpr uint32_t kNeedsRecovery = 0x04;
inline constexpr uint32_t kJournalDevice = 0x08;
inline constexpr uint32_t kMetaBlockGroups = 0x10;
inline constexpr uint32_t kExtents = 0x40;      // ext4's trees of extents in place of block maps
inline constexpr uint32_t kMultiMount = 0x100;  // a block that a mount in use marks as taken
}  // namespace incompatible

namespace read_only {
inline constexpr uint32_t kSparseSuper = 0x01;
inline constexpr uint32_t kLargeFile = 0x02;
}  // namespace read_only

struct Superblock {
  static constexpr uint16_t kMagic = 0xEF53;
  using Uuid = std::array<uint8_t, 16>;

  le32 inodes;
  le32 blocks;
  le32 reserved_blocks;
  le32 free_blocks;
  le32 free_inodes;
  le32 first_data_block;
  le32 log_block_size;
  le32 log_fragment_size;
  le32 blocks_per_group;
  le32 fragments_per_group;
  le32 inodes_per_group;
  le32 mount_time;
  le32 write_time;
  le16 mount_count;
  le16 max_mount_count;
  le16 magic;
  le16 state;
  le16 on_errors;
  le16 minor_revision;
  le32 check_time;
  le32 check_interval;
  le32 creator_os;
  le32 revision;
  le16 reserved_user;
  le16 reserved_group;
  // From revision 1 on.
  le32 first_inode;
  le16 inode_size;
  le16 group_number;
  le32 compatible_features;
  le32 incompatible_features;
  le32 read_only_features;
  Uuid uuid;
  std::array<uint8_t, 16> name;
  uint8_t last_mount_point[64];
  le32 compression_algorithms;
  uint8_t file_preallocation;  // in blocks
  uint8_t directory_preallocation;
  le16 reserved_descriptor_blocks;
  Uuid journal_uuid;
  le32 journal_inode;
  le32 journal_device;
  le32 last_orphan;
  std::array<uint8_t, 16> hash_seed;
  uint8_t hash_version;
  uint8_t journal_backup_type;
  le16 descriptor_size;
  le32 mount_options;
  le32 first_meta_group;
  le32 creation_time;
  BlockPointers journal_pointers;
  le32 journal_size_high;
  le32 journal_size;
  uint8_t unused[12];
  le16 least_extra_inode_size;
  le16 wanted_extra_inode_size;  // What the extra fields of a new inode cover.
  le32 flags;
  le16 raid_stride;
  le16 multi_mount_interval;
  le64 multi_mount_block;  // With kMultiMount: where a mount marks the volume as taken.
  uint8_t unused_middle[216];
  le32 overhead_blocks;  // a cache; 0 lets the reader count
  std::array<le32, 2> backup_groups;
  uint8_t unused_tail[428];

  bool HasJournal() const { return (compatible_features & compatible::kHasJournal) != 0; }
  bool NeedsRecovery() const { return (incompatible_features & incompatible::kNeedsRecovery) != 0; }
  uint32_t ReservedInodes() const { return revision == 0 ? kMinReservedInodes : first_inode - 1; }
};
static_assert(sizeof(Superblock) == 1024);

struct GroupDescriptor {
  le32 block_bitmap;
  le32 inode_bitmap;
  le32 inode_table;
  le16 free_blocks;
  le16 free_inodes;
  le16 directories;
  uint8_t unused[14];
};
static_assert(sizeof(GroupDescriptor) == 32);

// The high bits of an inode's mode.
enum class FileType : uint16_t {
  kNone = 0,
  kFifo = 0x1000,
  kCharacterDevice = 0x2000,
  kDirectory = 0x4000,
  kBlockDevice = 0x6000,
  kRegular = 0x8000,
  kSymbolicLink = 0xA000,
  kSocket = 0xC000,
};

struct Inode {
  static constexpr uint32_t kCountUnit = 512;
  // Flags.
  static constexpr uint32_t kSecureDeletion = 0x1;
  static constexpr uint32_t kUndeletable = 0x2;
  static constexpr uint32_t kCompressed = 0x4;
  static constexpr uint32_t kSynchronous = 0x8;
  static constexpr uint32_t kImmutable = 0x10;
  static constexpr uint32_t kAppendOnly = 0x20;
  static constexpr uint32_t kNoDump = 0x40;
  static constexpr uint32_t kNoAccessTime = 0x80;
  static constexpr uint32_t kCompressedBlocks = 0x200;
  static constexpr uint32_t kNotCompressed = 0x400;
  static constexpr uint32_t kIndexed = 0x1000;
  static constexpr uint32_t kJournalledData = 0x4000;
  static constexpr uint32_t kNoTailMerging = 0x8000;
  static constexpr uint32_t kSynchronousDirectory = 0x10000;
  static constexpr uint32_t kTopDirectory = 0x20000;
  static constexpr uint32_t kHasExtents = 0x80000;
  static constexpr uint32_t kInlineData = 0x10000000;  // the data lie in the record itself
  // What a folder passes on to the entries made in it, as Linux passes them on: never immutable
  // or append-only, which would leave a new file unwritable.
  static constexpr uint32_t kInheritedByFolders =
      kSecureDeletion | kUndeletable | kCompressed | kSynchronous | kNoDump | kNoAccessTime |
      kCompressedBlocks | kNotCompressed | kJournalledData | kNoTailMerging |
      kSynchronousDirectory | kTopDirectory;
  static constexpr uint32_t kInheritedByFiles =
      kInheritedByFolders & ~(kSynchronousDirectory | kTopDirectory);
  static constexpr uint32_t kInheritedByOthers = kNoDump | kNoAccessTime;
  // The flags that a user sets (chattr), which an archive of files keeps.
  static constexpr uint32_t kUserFlags = kSecureDeletion | kUndeletable | kCompressed |
                                         kSynchronous | kImmutable | kAppendOnly | kNoDump |
                                         kNoAccessTime | kJournalledData | kNoTailMerging |
                                         kSynchronousDirectory | kTopDirectory;
  static constexpr uint32_t kUserFlagsOfFiles =
      kUserFlags & ~(kSynchronousDirectory | kTopDirectory);

  le16 mode;
  le16 user;
  le32 size;
  le32 access_time;
  le32 change_time;
  le32 modification_time;
  le32 deletion_time;  // of an orphan: the next one
  le16 group;
  le16 links;
  le32 block_count;  // in kCountUnit, with indirect and attribute blocks
  le32 flags;
  le32 version;
  BlockPointers pointers;  // or a device number, or the target of a short link
  le32 generation;
  le32 attribute_block;
  le32 size_high;
  le32 fragment_block;
  le32 fragment_place;
  le16 user_high;
  le16 group_high;
  le32 unused;

  FileType type() const { return FileType{static_cast<uint16_t>(mode & 0xF000)}; }
  uint64_t Size() const { return uint64_t{size_high} << 32 | size; }

  // Whether `pointers` holds block numbers.
  bool HasBlockTree(uint32_t block_bytes) const {
    if (type() == FileType::kRegular || type() == FileType::kDirectory) return true;
    const bool may_have = type() == FileType::kSymbolicLink || type() == FileType::kNone;
    return may_have && block_count > (attribute_block != 0 ? block_bytes / kCountUnit : 0);
  }

  // A device, FIFO or socket kept from every change whose pointers name more than its device
  // numbers: e2fsck takes it for an illegal one, and clears it.
  bool IsSpecialOfGarbage() const {
    const FileType kind = type();
    if (kind != FileType::kCharacterDevice && kind != FileType::kBlockDevice &&
        kind != FileType::kFifo && kind != FileType::kSocket) {
      return false;
    }
    constexpr size_t kDevicePointers = 4;
    if ((flags & (kImmutable | kAppendOnly)) == 0) return false;
    for (size_t at = kDevicePointers; at < pointers.size(); ++at) {
      if (pointers[at] != 0) return true;
    }
    return false;
  }

  // A record that says it keeps its data as a volume without ext4's features cannot, in the record
  // itself or in extents, where its pointers hold no tree of extents: e2fsck clears it, as garbage.
  bool HasForeignLayout() const {
    constexpr uint32_t kExtentsMagic = 0xF30A;
    if ((flags & kInlineData) != 0) return true;
    return (flags & kHasExtents) != 0 && (pointers[0] & 0xFFFF) != kExtentsMagic;
  }

  // A link whose target lies in the record itself and whose size says that it is longer than the
  // record holds, with the end that a target keeps: e2fsck clears it.
  bool IsFastLinkPastRecord(uint32_t block_bytes) const {
    return type() == FileType::kSymbolicLink && !HasBlockTree(block_bytes) &&
           size >= sizeof(pointers);
  }

  // A record of anything but a folder flagged as a folder's index: e2fsck takes the flag off.
  bool HasIndexFlagOutOfPlace() const {
    return type() != FileType::kDirectory && (flags & kIndexed) != 0;
  }

  // Where the target of a link that lies in the record ends: at its first zero, or the record's
  // end.
  size_t FastLinkTargetEnd() const {
    const auto* bytes = reinterpret_cast<const unsigned char*>(pointers.data());
    size_t end = 0;
    while (end < sizeof(pointers) && bytes[end] != 0) ++end;
    return end;
  }

  // A link whose target lies in the record, whose size is 0 or not where that target ends: e2fsck
  // takes it for invalid, and clears it.
  bool IsFastLinkOfWrongSize(uint32_t block_bytes) const {
    return type() == FileType::kSymbolicLink && !HasBlockTree(block_bytes) &&
           size < sizeof(pointers) && (size == 0 || size_high != 0 || FastLinkTargetEnd() != size);
  }
};
static_assert(sizeof(Inode) == 128);

// What follows the first 128 bytes of a larger inode, as far as we keep it. A field counts only
// where `extra_size`, counted from its own start, covers it. Each extra time field holds two bits
// that carry the signed 32-bit seconds on upwards, and the nanoseconds above them.
struct InodeExtra {
  static constexpr uint32_t kEpochBits = 2;
  static constexpr uint32_t kEpochMask = (1u << kEpochBits) - 1;

  le16 extra_size;
  le16 checksum_high;
  le32 change_time_extra;
  le32 modification_time_extra;
  le32 access_time_extra;
  le32 creation_time;
  le32 creation_time_extra;

  // Whether the extra time fields of the three times that every inode has are there.
  bool HasTimes() const { return extra_size >= offsetof(InodeExtra, creation_time); }
  // Whether the inode keeps the time it was made.
  bool HasCreationTime() const { return extra_size >= sizeof(InodeExtra); }
};
static_assert(sizeof(InodeExtra) == 24);

// The name follows.
struct DirectoryEntry {
  le32 inode;  // 0: unused
  le16 record_length;
  uint8_t name_length;
  uint8_t file_type;
};
static_assert(sizeof(DirectoryEntry) == 8);

// Starts a block of extended attributes, which several inodes may share. Entries follow, up to a
// zero word.
struct AttributeHeader {
  static constexpr uint32_t kMagic = 0xEA020000;
  static constexpr uint32_t kOldMagic = 0xEA010000;

  le32 magic;
  le32 references;
  le32 blocks;
  le32 hash;
  uint8_t unused[16];
};
static_assert(sizeof(AttributeHeader) == 32);

// The name follows, padded to a multiple of 4.
struct AttributeEntry {
  uint8_t name_length;
  uint8_t name_space;
  le16 value_offset;
  le32 value_block;
  le32 value_size;
  le32 hash;
};
static_assert(sizeof(AttributeEntry) == 16);

}  // namespace ext2_format
