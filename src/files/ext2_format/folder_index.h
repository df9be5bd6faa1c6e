// The index of a folder flagged Inode::kIndexed: a tree of its names' hashes over its blocks.
// Its root lies in the folder's first block behind "." and "..", whose record runs to the block's
// end, and each of its other nodes fills a block that reads as one unused record:
//
//   root: "." (12 bytes) | ".." | IndexRootInfo | IndexCount | block | IndexEntry...
//   node: unused record over the block | IndexCount | block | IndexEntry...
//
// The first entry of a node holds the count in place of a hash. The leaves are the folder's
// blocks of entries, which read as those of any folder, so the index tells nothing of what the
// folder holds: damage in it costs no entry, and e2fsck builds it anew. Each entry gives its block
// the hashes from its own up to the next entry's, or to the end of its node's: a name that hashes
// outside its leaf's is one that a lookup by the index never finds.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "files/ext2_format/directory_block.h"
#include "files/ext2_format/name_hash.h"
#include "files/ext2_format/records.h"
#include "runtime/base/byte_reader.h"

namespace ext2_format {

struct IndexRootInfo {
  static constexpr uint8_t kLength = 8;
  static constexpr uint8_t kUnknownFlags = 0x1;  // a reader that does not know them must stop

  le32 reserved_zero;
  uint8_t hash_version;
  uint8_t info_length;
  uint8_t indirect_levels;
  uint8_t flags;
};
static_assert(sizeof(IndexRootInfo) == 8);

struct IndexCount {
  le16 limit;
  le16 count;
};
static_assert(sizeof(IndexCount) == 4);

struct IndexEntry {
  le32 hash;
  le32 block;  // of the folder, counted from 0
};
static_assert(sizeof(IndexEntry) == 8);

namespace folder_index {
inline constexpr size_t kDotRecord = 12;
inline constexpr size_t kRootInfoOffset = 24;
inline constexpr size_t kRootEntriesOffset = kRootInfoOffset + sizeof(IndexRootInfo);
inline constexpr size_t kNodeEntriesOffset = sizeof(DirectoryEntry);
inline constexpr size_t kChecksumTail = 8;  // behind the entries, on volumes with checksums
// Legacy, half MD4, TEA: what the index stores; the unsigned forms are the superblock's only.
inline constexpr uint8_t kMostHashVersion = 2;
// Below the root: one level of nodes, two with large folders.
inline constexpr uint8_t kMostLevels = 1;
inline constexpr uint8_t kMostLargeLevels = 2;
inline constexpr uint32_t kLargeDirectories = 0x4000;  // incompatible
inline constexpr uint32_t kMetadataChecksums = 0x400;  // read-only compatible
}  // namespace folder_index

// What is wrong with an index, as its first damage found tells it. `node` is the folder's block,
// counted from 0, that holds the damaged part.
struct IndexDamage {
  enum class Kind : uint8_t {
    kNoIndexOnVolume,  // the volume keeps no folder indexes
    kRoot,             // "." and ".." or the root's own fields
    kHashVersion,      // `value`
    kTooDeep,          // `value` levels, of at most `bound`
    kLimit,            // `value`, where `bound` is due
    kCount,            // `value`, of at most `bound` (and at least 1)
    kBlockPastFolder,  // `value`, of `bound` blocks
    kUnordered,
    kReferencedTwice,  // block `value`
    kNotANode,         // block `value`, named as a node, is none
    kNameOutsideLeaf,  // `name`, in the leaf `node`, hashes outside the leaf's hashes
  };
  Kind kind;
  uint64_t node = 0;
  uint64_t value = 0;
  uint64_t bound = 0;
  std::string name;
};

// The first damage of the index of a folder of `folder_blocks` blocks whose first block is `root`.
// `read(index)` gives another block of the folder as std::optional<Bytes>, none where it cannot be
// read: what lies below such a node is not told, as its read names it. Every node and leaf is read
// once at most, so the walk ends within the folder's blocks. The names of a leaf are read up to
// its first damaged record, which the reading of the folder names.
template <typename ReadBlock>
std::optional<IndexDamage> FindIndexDamage(ConstByteSpan root, uint64_t folder_blocks,
                                           const Superblock& super, ReadBlock&& read) {
  using namespace folder_index;
  using Kind = IndexDamage::Kind;
  if ((super.compatible_features & compatible::kDirIndex) == 0) {
    return IndexDamage{.kind = Kind::kNoIndexOnVolume};
  }
  const size_t block_size = root.size();
  const size_t tail = (super.read_only_features & kMetadataChecksums) != 0 ? kChecksumTail : 0;
  if (block_size < kRootEntriesOffset + sizeof(IndexCount) + tail) {
    return IndexDamage{.kind = Kind::kRoot};
  }
  const auto dot = LoadRecord<DirectoryEntry>(root, 0);
  const auto dot_dot = LoadRecord<DirectoryEntry>(root, kDotRecord);
  const auto info = LoadRecord<IndexRootInfo>(root, kRootInfoOffset);
  if (dot.record_length != kDotRecord || dot_dot.record_length != block_size - kDotRecord ||
      info.reserved_zero != 0 || info.info_length != IndexRootInfo::kLength ||
      (info.flags & IndexRootInfo::kUnknownFlags) != 0) {
    return IndexDamage{.kind = Kind::kRoot};
  }
  if (info.hash_version > kMostHashVersion) {
    return IndexDamage{.kind = Kind::kHashVersion, .value = info.hash_version};
  }
  const uint8_t most_levels =
      (super.incompatible_features & kLargeDirectories) != 0 ? kMostLargeLevels : kMostLevels;
  if (info.indirect_levels > most_levels) {
    return IndexDamage{.kind = Kind::kTooDeep, .value = info.indirect_levels, .bound = most_levels};
  }

  std::set<uint64_t> named{0};
  struct Node {
    uint64_t block;
    uint8_t level;  // above the leaves
    // The hashes that its parent gives it, both included; the low bit of an entry's hash only
    // says that names of the same hash go on in the block behind it.
    uint32_t lowest;
    uint32_t highest;
  };
  constexpr uint32_t kHashBits = ~uint32_t{1};
  // In the order that they are named, level by level.
  std::vector<Node> pending{{0, info.indirect_levels, 0, UINT32_MAX}};
  std::vector<Node> leaves;
  for (size_t next = 0; next < pending.size(); ++next) {
    const Node node = pending[next];
    std::optional<Bytes> read_node;
    ConstByteSpan bytes = root;
    size_t entries_at = kRootEntriesOffset;
    if (node.block != 0) {
      read_node = read(node.block);
      if (!read_node) continue;
      bytes = *read_node;
      if (bytes.size() != block_size) continue;
      const auto fake = LoadRecord<DirectoryEntry>(bytes, 0);
      if (fake.inode != 0 || fake.record_length != block_size) {
        return IndexDamage{.kind = Kind::kNotANode, .node = node.block, .value = node.block};
      }
      entries_at = kNodeEntriesOffset;
    }
    const size_t due = (block_size - entries_at - tail) / sizeof(IndexEntry);
    const auto counts = LoadRecord<IndexCount>(bytes, entries_at);
    if (counts.limit != due) {
      return IndexDamage{
          .kind = Kind::kLimit, .node = node.block, .value = counts.limit, .bound = due};
    }
    if (counts.count == 0 || counts.count > counts.limit) {
      return IndexDamage{
          .kind = Kind::kCount, .node = node.block, .value = counts.count, .bound = counts.limit};
    }
    const auto hash_of = [&](size_t index) -> uint32_t {
      if (index == 0) return node.lowest;
      if (index == counts.count) return node.highest;
      return LoadRecord<IndexEntry>(bytes, entries_at + index * sizeof(IndexEntry)).hash &
             kHashBits;
    };
    uint32_t last_hash = 0;
    for (size_t index = 0; index < counts.count; ++index) {
      const auto entry = LoadRecord<IndexEntry>(bytes, entries_at + index * sizeof(IndexEntry));
      const uint32_t hash = index == 0 ? 0 : uint32_t{entry.hash};
      if (hash < last_hash) return IndexDamage{.kind = Kind::kUnordered, .node = node.block};
      last_hash = hash;
      const uint64_t block = entry.block;
      if (block >= folder_blocks) {
        return IndexDamage{.kind = Kind::kBlockPastFolder,
                           .node = node.block,
                           .value = block,
                           .bound = folder_blocks};
      }
      if (!named.insert(block).second) {
        return IndexDamage{.kind = Kind::kReferencedTwice, .node = node.block, .value = block};
      }
      // Hashes out of order are damage above, so every range here is whole.
      const Node below{block, static_cast<uint8_t>(node.level - 1), hash_of(index),
                       hash_of(index + 1)};
      if (node.level != 0) {
        pending.push_back(below);
      } else {
        leaves.push_back({block, 0, below.lowest, below.highest});
      }
    }
  }
  for (const Node& leaf : leaves) {
    const std::optional<Bytes> read_leaf = read(leaf.block);
    if (!read_leaf || read_leaf->size() != block_size) continue;
    std::optional<IndexDamage> outside;
    // A leaf's checksum, on volumes with them, reads as an unused record at its end.
    WalkSoundRecords(
        *read_leaf,
        [&](size_t, const DirectoryEntry& entry, std::string_view name) {
          if (outside || entry.inode == 0 || name.empty()) return;
          const uint32_t hash = NameHash(name, info.hash_version, super);
          if (hash < leaf.lowest || hash > leaf.highest) {
            outside = IndexDamage{
                .kind = Kind::kNameOutsideLeaf, .node = leaf.block, .name = std::string(name)};
          }
        },
        [](size_t) {});
    if (outside) return outside;
  }
  return std::nullopt;
}

}  // namespace ext2_format
