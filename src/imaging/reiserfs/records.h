// The stored records of ReiserFS 3:
//
//   64 KiB for a boot loader | superblock | first bitmap | journal | journal header | data
//
// Each further group of blocks begins with its bitmap. The data is one tree, whose internal nodes
// point to nodes and whose leaves hold items; indirect items point to the blocks of files.
#pragma once

#include <array>

#include "runtime/base/bytes.h"

namespace resizer::reiserfs {

inline constexpr uint32_t kSuperblockOffset = 64 * kKiB;

struct JournalParameters {
  // What readers take for a longest transaction of 0.
  static constexpr uint32_t kUsualLongestTransaction = 1024;

  le32 first_block;
  le32 device;
  le32 size;
  le32 longest_transaction;
  le32 magic;
  le32 largest_batch;
  le32 commit_age;
  le32 transaction_age;
};
static_assert(sizeof(JournalParameters) == 32);

// The map of object ids follows.
struct Superblock {
  static constexpr std::string_view kMagic35 = "ReIsErFs";
  static constexpr std::string_view kMagic36 = "ReIsEr2Fs";
  static constexpr std::string_view kMagicOtherJournal = "ReIsEr3Fs";
  static constexpr uint16_t kVersion36 = 2;
  static constexpr size_t kSize35 = 76;

  le32 block_count;
  le32 free_blocks;
  le32 root_block;
  JournalParameters journal;
  le16 block_bytes;
  le16 id_map_capacity;
  le16 id_map_size;
  le16 unmount_state;
  char magic[10];
  le16 check_state;
  le32 hash_code;
  le16 tree_height;
  le16 bitmap_count;
  le16 version;
  le16 reserved_for_journal;
  // Only in version 3.6.
  le32 inode_generation;
  le32 flags;
  std::array<uint8_t, 16> uuid;
  std::array<uint8_t, 16> label;
  uint8_t unused[88];

  bool HasMagic(std::string_view text) const {
    return std::string_view(magic, sizeof(magic)).starts_with(text);
  }
};
static_assert(sizeof(Superblock) == 204);

struct JournalHeader {
  le32 last_flushed_id;
  le32 first_unflushed_offset;
  le32 mount_id;
  JournalParameters parameters;
};
static_assert(sizeof(JournalHeader) == 44);

// A transaction is a description block, the logged blocks and a commit block. The real numbers of
// the logged blocks follow the description and, when there are many, the commit.
struct TransactionDescription {
  static constexpr std::string_view kMagic = "ReIsErLB";
  static constexpr size_t kMagicFromEnd = 12;

  le32 id;
  le32 length;
  le32 mount_id;
};
static_assert(sizeof(TransactionDescription) == 12);

struct TransactionCommit {
  le32 id;
  le32 length;
};
static_assert(sizeof(TransactionCommit) == 8);

// In a leaf the item headers follow, and the items fill the block from its end. In an internal node
// the keys follow, and then one child more than there are keys.
struct NodeHeader {
  static constexpr uint16_t kLeafLevel = 1;
  static constexpr uint16_t kHighestLevel = 5;

  le16 level;
  le16 item_count;
  le16 free_space;
  uint8_t unused[18];
};
static_assert(sizeof(NodeHeader) == 24);

enum class ItemType : uint32_t { kStatData = 0, kIndirect = 1, kDirect = 2, kDirectory = 3 };

// A new key has its type in the top bits of `type`; an old key has one of the kOld values there.
struct Key {
  static constexpr int kTypeShift = 28;
  static constexpr uint32_t kOldStatData = 0;
  static constexpr uint32_t kOldIndirect = 0xFFFFFFFE;
  static constexpr uint32_t kOldDirectory = 500;

  le32 directory_id;
  le32 object_id;
  le32 offset;
  le32 type;
};
static_assert(sizeof(Key) == 16);

struct ItemHeader {
  static constexpr uint16_t kFormatMask = 0x0FFF;
  static constexpr uint16_t kNewFormat = 1;

  Key key;
  le16 entry_count;
  le16 length;
  le16 location;
  le16 format;
};
static_assert(sizeof(ItemHeader) == 24);

struct Child {
  le32 block;
  le16 used_bytes;
  le16 reserved;
};
static_assert(sizeof(Child) == 8);

struct StatData {
  le16 mode;
  le16 attributes;
  le32 links;
  le64 size;
  le32 owner;
  le32 group;
  le32 access_time;
  le32 modification_time;
  le32 change_time;
  le32 sectors;
  le32 device_or_generation;
};
static_assert(sizeof(StatData) == 44);

struct OldStatData {
  le16 mode;
  le16 links;
  le16 owner;
  le16 group;
  le32 size;
  uint8_t rest[20];
};
static_assert(sizeof(OldStatData) == 32);

struct DirectoryEntry {
  static constexpr uint16_t kVisible = 4;

  le32 offset;
  le32 directory_id;
  le32 object_id;
  le16 name_location;
  le16 state;
};
static_assert(sizeof(DirectoryEntry) == 16);

}  // namespace resizer::reiserfs
