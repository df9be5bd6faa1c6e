/*
 * Builds in memory the superblock and the single tree node of an empty ReiserFS volume, and leaves
 * the writing to the caller. Both blocks take their size from the Layout and must agree on the
 * root directory's ids, which the superblock lists as used. The superblock has its id map right
 * behind it, while the leaf has headers at its front and contents packed against its end.
 */
#include "imaging/reiserfs/format.h"

#include "platform/clock.h"
#include "platform/random.h"
#include "runtime/base/byte_reader.h"

namespace resizer::reiserfs {
namespace {

constexpr uint32_t kRootParentId = 1;
constexpr uint32_t kRootId = 2;
constexpr uint16_t kRootMode = 040755;
constexpr uint16_t kCleanlyUnmounted = 1;
constexpr uint32_t kR5Hash = 3;
constexpr uint32_t kDotOffset = 1;
constexpr uint32_t kDotDotOffset = 2;
constexpr uint32_t kCommitSeconds = 30;
constexpr uint32_t kPageBytes = 4096;
constexpr uint32_t kBatchIn1024ths = 900;  // of the longest transaction

// The content of the directory's item: the entries, then their names in reverse order, with ".."
// at 32 and "." at 40. A name reaches up to where that of the entry before it begins, so the order
// of the fields matters.
struct EmptyDirectory {
  DirectoryEntry dot;
  DirectoryEntry dot_dot;
  char dot_dot_name[8] = "..";
  char dot_name[8] = ".";
};
static_assert(sizeof(EmptyDirectory) == 48);

}  // namespace

AlignedBuffer MakeSuperblock(const Layout& layout) {
  // Ranges of ids in use.
  const std::array<le32, 2> id_map = {kRootParentId, kRootId + 1};
  AlignedBuffer block(layout.block_bytes);
  auto& superblock = RecordAt<Superblock>(block);
  superblock.journal.first_block = layout.journal_first();
  superblock.journal.size = layout.journal_size;
  platform::FillRandom(WritableBytesOf(superblock.journal.magic));
  // A journal must hold two of its longest transactions. The usual length, which a 0 stands for,
  // shrinks with blocks below 4 KiB; a small journal gets shorter ones.
  const uint32_t usual = JournalParameters::kUsualLongestTransaction *
                         std::min(layout.block_bytes, kPageBytes) / kPageBytes;
  if (const uint32_t longest = layout.journal_size / 2; longest < usual) {
    superblock.journal.longest_transaction = longest;
    // A journal of 512 blocks that falls under the usual length gets transactions of 256 and
    // batches of 256 * 900 / 1024 = 225.
    superblock.journal.largest_batch = longest * kBatchIn1024ths / 1024;
    superblock.journal.commit_age = kCommitSeconds;
  }
  superblock.block_bytes = layout.block_bytes;
  // Counted in ids but made of whole pairs: 3892 bytes left in the block hold 486 pairs, so 972
  // ids.
  superblock.id_map_capacity = (layout.block_bytes - sizeof(Superblock)) / sizeof(id_map) * 2;
  superblock.id_map_size = id_map.size();
  superblock.unmount_state = kCleanlyUnmounted;
  if (layout.HasStandardJournal()) {
    std::ranges::copy(Superblock::kMagic36, superblock.magic);
  } else {
    std::ranges::copy(Superblock::kMagicOtherJournal, superblock.magic);
    // The one block more is the journal's header.
    superblock.reserved_for_journal = layout.journal_size + 1;
  }
  superblock.hash_code = kR5Hash;
  // The root is itself the leaf, and the height stored is one above the root's level.
  superblock.tree_height = NodeHeader::kLeafLevel + 1;
  superblock.version = Superblock::kVersion36;
  StoreRecord(block, sizeof(Superblock), id_map);
  return block;
}

Bytes MakeRootLeaf(const Layout& layout) {
  const uint32_t now = platform::UnixTime();
  const StatData stat{.mode = kRootMode,
                      .links = 3,
                      .size = sizeof(EmptyDirectory),
                      .access_time = now,
                      .modification_time = now,
                      .change_time = now,
                      .sectors = 1};
  const EmptyDirectory entries{
      .dot = {kDotOffset, kRootParentId, kRootId, offsetof(EmptyDirectory, dot_name),
              DirectoryEntry::kVisible},
      .dot_dot = {kDotDotOffset, 0, kRootParentId, offsetof(EmptyDirectory, dot_dot_name),
                  DirectoryEntry::kVisible}};
  // With blocks of 4096 bytes and a stat of 44, the stat is at 4052 and the directory's 48 bytes
  // are at 4004. The free space lies between the item headers and there.
  const size_t stat_at = layout.block_bytes - sizeof(stat);
  const size_t entries_at = stat_at - sizeof(entries);
  // Items must be in the order of their keys for a search to find them: the stat's offset 0 comes
  // before the directory's 1.
  const std::array<ItemHeader, 2> items = {
      ItemHeader{.key = {kRootParentId, kRootId, 0, 0},
                 .length = sizeof(stat),
                 .location = stat_at,
                 .format = ItemHeader::kNewFormat},
      // Directories keep the old form of key in every version.
      ItemHeader{.key = {kRootParentId, kRootId, kDotOffset, Key::kOldDirectory},
                 .entry_count = 2,
                 .length = sizeof(entries),
                 .location = entries_at}};

  Bytes leaf(layout.block_bytes);
  StoreRecord(leaf, 0,
              NodeHeader{.level = NodeHeader::kLeafLevel,
                         .item_count = items.size(),
                         .free_space = entries_at - sizeof(NodeHeader) - sizeof(items)});
  StoreRecord(leaf, sizeof(NodeHeader), items);
  StoreRecord(leaf, stat_at, stat);
  StoreRecord(leaf, entries_at, entries);
  return leaf;
}

}  // namespace resizer::reiserfs
