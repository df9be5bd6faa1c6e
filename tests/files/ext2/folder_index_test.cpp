// The walk over a folder's index of two levels, which a volume of a few folders never builds: the
// root names two nodes, and each node two of the folder's six leaves, whose names hash into the
// quarter of the hashes that the index gives each.
#include "files/ext2_format/folder_index.h"

#include <cstring>
#include <functional>
#include <map>

#include <gtest/gtest.h>

namespace {

using namespace ext2_format;
using Kind = IndexDamage::Kind;

constexpr size_t kBlock = 1024;
constexpr uint64_t kFolderBlocks = 7;
constexpr size_t kRootLimit = (kBlock - folder_index::kRootEntriesOffset) / sizeof(IndexEntry);
constexpr size_t kNodeLimit = (kBlock - folder_index::kNodeEntriesOffset) / sizeof(IndexEntry);

void PutEntries(Bytes& block, size_t at, uint16_t limit,
                std::initializer_list<std::pair<uint32_t, uint32_t>> entries) {
  StoreRecord(block, at, IndexCount{.limit = limit, .count = uint16_t(entries.size())});
  size_t index = 0;
  for (const auto& [hash, target] : entries) {
    const size_t entry = at + index++ * sizeof(IndexEntry);
    if (entry != at) StoreRecord(block, entry, le32(hash));
    StoreRecord(block, entry + 4, le32(target));
  }
}

Superblock Indexed() {
  Superblock super{};
  super.compatible_features = compatible::kDirIndex;
  return super;
}

constexpr uint32_t kQuarter = 0x40000000;

// The first name "n0", "n1", … whose hash lies in [lowest, highest], as the fixture's index
// (half MD4) hashes it.
std::string NameIn(uint32_t lowest, uint32_t highest) {
  for (int number = 0;; ++number) {
    std::string name = "n" + std::to_string(number);
    const uint32_t hash = NameHash(name, name_hash::kHalfMd4, Indexed());
    if (hash >= lowest && hash <= highest) return name;
  }
}

// A block of entries that holds `names`, the last record running to its end.
Bytes Leaf(std::initializer_list<std::string> names) {
  Bytes leaf(kBlock);
  size_t at = 0;
  uint32_t inode = 20;
  for (const std::string& name : names) {
    const size_t length = (sizeof(DirectoryEntry) + name.size() + 3) & ~size_t{3};
    const bool last = &name == std::data(names) + names.size() - 1;
    StoreRecord(leaf, at,
                DirectoryEntry{.inode = inode++,
                               .record_length = uint16_t(last ? kBlock - at : length),
                               .name_length = uint8_t(name.size())});
    std::memcpy(leaf.data() + at + sizeof(DirectoryEntry), name.data(), name.size());
    at += length;
  }
  return leaf;
}

// Two names of the quarter `quarter` of the hashes.
Bytes LeafOfQuarter(uint32_t quarter) {
  const uint32_t lowest = quarter * kQuarter;
  const uint32_t highest = lowest + (kQuarter - 1);
  return Leaf({NameIn(lowest, highest), NameIn(lowest + kQuarter / 2, highest)});
}

struct Folder {
  Bytes root = Bytes(kBlock);
  std::map<uint64_t, Bytes> nodes;

  Folder() {
    StoreRecord(root, 0, DirectoryEntry{.inode = 12, .record_length = 12, .name_length = 1});
    StoreRecord(root, 12,
                DirectoryEntry{.inode = 2, .record_length = kBlock - 12, .name_length = 2});
    StoreRecord(root, folder_index::kRootInfoOffset,
                IndexRootInfo{.hash_version = 1, .info_length = 8, .indirect_levels = 1});
    PutEntries(root, folder_index::kRootEntriesOffset, kRootLimit, {{0, 1}, {0x80000000, 2}});
    nodes[1] = Node({{0, 3}, {0x40000000, 4}});
    nodes[2] = Node({{0x80000000, 5}, {0xC0000000, 6}});
    for (uint32_t quarter = 0; quarter < 4; ++quarter) nodes[3 + quarter] = LeafOfQuarter(quarter);
  }
  static Bytes Node(std::initializer_list<std::pair<uint32_t, uint32_t>> entries) {
    Bytes node(kBlock);
    StoreRecord(node, 0, DirectoryEntry{.inode = 0, .record_length = kBlock});
    PutEntries(node, folder_index::kNodeEntriesOffset, kNodeLimit, entries);
    return node;
  }
  std::optional<IndexDamage> Damage(const Superblock& super) const {
    return FindIndexDamage(root, kFolderBlocks, super, [&](uint64_t index) -> std::optional<Bytes> {
      const auto node = nodes.find(index);
      if (node == nodes.end()) return std::nullopt;
      return node->second;
    });
  }
};

struct Case {
  const char* name;
  std::function<void(Folder&)> damage;
  std::optional<Kind> found;
  uint64_t node = 0;
  uint64_t value = 0;
  std::string outside;  // the name that hashes outside its leaf
};

class FolderIndex : public testing::TestWithParam<Case> {};

TEST_P(FolderIndex, NamesTheFirstDamageOfItsNodes) {
  Folder folder;
  GetParam().damage(folder);
  const std::optional<IndexDamage> damage = folder.Damage(Indexed());
  ASSERT_EQ(damage.has_value(), GetParam().found.has_value());
  if (!damage) return;
  EXPECT_EQ(damage->kind, *GetParam().found);
  EXPECT_EQ(damage->node, GetParam().node);
  EXPECT_EQ(damage->value, GetParam().value);
  EXPECT_EQ(damage->name, GetParam().outside);
}

const Case kCases[] = {
    {"Sound", [](Folder&) {}, std::nullopt},
    // What cannot be read is named where it is read, and the walk says nothing below it.
    {"NodeUnread", [](Folder& folder) { folder.nodes.erase(2); }, std::nullopt},
    {"NodeHoldsEntries",
     [](Folder& folder) {
       StoreRecord(folder.nodes[2], 0, DirectoryEntry{.inode = 20, .record_length = 12});
     },
     Kind::kNotANode, 2, 2},
    {"NodeCountPastItsLimit",
     [](Folder& folder) {
       StoreRecord(folder.nodes[1], folder_index::kNodeEntriesOffset,
                   IndexCount{.limit = kNodeLimit, .count = kNodeLimit + 1});
     },
     Kind::kCount, 1, kNodeLimit + 1},
    {"NodeLimitWrong",
     [](Folder& folder) {
       StoreRecord(folder.nodes[1], folder_index::kNodeEntriesOffset,
                   IndexCount{.limit = kRootLimit, .count = 2});
     },
     Kind::kLimit, 1, kRootLimit},
    {"LeafNamedByTwoNodes",
     [](Folder& folder) {
       folder.nodes[2] = Folder::Node({{0x80000000, 5}, {0xC0000000, 3}});
     },
     Kind::kReferencedTwice, 2, 3},
    {"NodeNamesItsRoot",
     [](Folder& folder) {
       folder.nodes[2] = Folder::Node({{0x80000000, 5}, {0xC0000000, 0}});
     },
     Kind::kReferencedTwice, 2, 0},
    {"NodeHashesOutOfOrder",
     [](Folder& folder) {
       folder.nodes[1] = Folder::Node({{0, 3}, {0x40000000, 4}, {0x20000000, 5}});
     },
     Kind::kUnordered, 1, 0},
    {"LeafPastTheFolder",
     [](Folder& folder) {
       folder.nodes[1] = Folder::Node({{0, 3}, {0x40000000, 7}});
     },
     Kind::kBlockPastFolder, 1, 7},
    {"RootInfoOfOtherLength",
     [](Folder& folder) { folder.root[folder_index::kRootInfoOffset + 5] = 12; }, Kind::kRoot},
    {"DotDotCut", [](Folder& folder) { folder.root[16] = 12; }, Kind::kRoot},
    // A leaf takes the hashes from its entry's up to the next entry's, and the first and last
    // leaves of a node the ends of the node's own.
    {"NameOfTheNextLeaf",
     [](Folder& folder) {
       folder.nodes[3] = Leaf({NameIn(0, kQuarter - 1), NameIn(kQuarter + 1, 2 * kQuarter - 1)});
     },
     Kind::kNameOutsideLeaf, 3, 0, NameIn(kQuarter + 1, 2 * kQuarter - 1)},
    {"NameBelowTheNodeOfTheFirstLeaf",
     [](Folder& folder) { folder.nodes[5] = Leaf({NameIn(0, kQuarter)}); }, Kind::kNameOutsideLeaf,
     5, 0, NameIn(0, kQuarter)},
    {"NameAboveTheNodeOfTheLastLeaf",
     [](Folder& folder) { folder.nodes[4] = Leaf({NameIn(2 * kQuarter + 2, 3 * kQuarter)}); },
     Kind::kNameOutsideLeaf, 4, 0, NameIn(2 * kQuarter + 2, 3 * kQuarter)},
    // An unused record names no entry.
    {"UnusedRecordOfAnotherHash",
     [](Folder& folder) {
       const std::string first = NameIn(0, kQuarter - 1);
       folder.nodes[3] = Leaf({first, NameIn(3 * kQuarter, UINT32_MAX)});
       const size_t second = (sizeof(DirectoryEntry) + first.size() + 3) & ~size_t{3};
       StoreRecord(folder.nodes[3], second, le32(0));
     },
     std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Cases, FolderIndex, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A volume that keeps no indexes has none, whatever a folder's flag says: e2fsck takes it off.
TEST(FolderIndexOnAVolumeWithout, IsNamedAsNone) {
  const std::optional<IndexDamage> damage = Folder().Damage(Superblock{});
  ASSERT_TRUE(damage);
  EXPECT_EQ(damage->kind, Kind::kNoIndexOnVolume);
}

}  // namespace
