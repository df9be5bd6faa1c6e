#include "imaging/archive/packed_bytes.h"

#include "imaging/archive/base_tree.h"
#include "imaging/archive/entry_kinds.h"

#include <gtest/gtest.h>

#include <random>

#include "support/file_tree.h"

namespace Archive {
namespace {

// Far more blocks than a cursor keeps unpacked, appended in uneven parts and deflated on the pool,
// and read back in ranges that cross blocks, in an order that makes the cursor drop and unpack
// blocks again, and then in order.
TEST(PackedBytes, ReadsBackAnyRangeOfWhatWasAppended) {
  const Bytes content = support::CompressibleContent(5 * kMiB + 12345, 3);
  PackedBytes packed;
  std::mt19937 random(7);
  for (size_t done = 0; done < content.size();) {
    const size_t part = std::min<size_t>(content.size() - done, random() % (100 * kKiB));
    packed.Append(ConstByteSpan(content).subspan(done, part));
    done += part;
  }
  packed.Finish();
  ASSERT_EQ(packed.size(), content.size());
  EXPECT_LT(packed.HeldBytes(), content.size() / 2);

  PackedBytes::Cursor cursor(packed);
  for (int round = 0; round < 400; ++round) {
    const uint64_t offset = random() % content.size();
    const uint64_t length = std::min<uint64_t>(content.size() - offset, random() % (80 * kKiB));
    Bytes read = {1};
    cursor.Read(offset, length, read);
    ASSERT_EQ(read.size(), length + 1);
    ASSERT_TRUE(
        std::equal(read.begin() + 1, read.end(), content.begin() + static_cast<ptrdiff_t>(offset)))
        << offset << " " << length;
  }
  // And whole, in order, as the pool unpacks the blocks ahead of the reads.
  Bytes whole;
  for (uint64_t offset = 0; offset < content.size(); offset += 10 * kKiB) {
    cursor.Read(offset, std::min<uint64_t>(content.size() - offset, 10 * kKiB), whole);
  }
  EXPECT_TRUE(whole == content);
}

Item& Add(Slot& folder, const char16_t* name, EntryKind type, uint64_t size,
          ItemState state = ItemState::kNew) {
  Item& item = folder.AddChild(std::make_unique<Item>());
  item.name = name;
  item.type = type;
  item.size = size;
  item.state = state;
  item.data_start = size * 3;
  item.data_length = size + 7;
  item.link_id = static_cast<uint32_t>(size % 5);
  return item;
}

// A restore takes the tree a folder at a time: every item comes back with its data and link, a
// split file with its chunks, and the totals count what exists, as the whole tree's would; a large
// folder comes back whole although folders below it were stored amid its records.
TEST(BaseTree, GivesBackEachFolderWithItsItemsAndTotal) {
  Slot tree;
  Item& top = Add(tree, u"top", EntryKind::kDirectory, 0);
  Add(top, u"a", EntryKind::kFile, 10);
  Add(top, u"gone", EntryKind::kFile, 1000, ItemState::kDeleted);
  Item& split = Add(top, u"split", EntryKind::kFile, 300, ItemState::kSplit);
  Add(split, u"0", EntryKind::kFile, 200);
  Add(split, u"1", EntryKind::kFile, 100);
  Item& inner = Add(top, u"inner", EntryKind::kDirectory, 4);
  Add(inner, u"b", EntryKind::kFile, 21);
  // A folder larger than the runs in which its records are stored, with folders between them.
  for (uint64_t number = 0; number < 3000; ++number) {
    const std::string name = "many " + std::to_string(number);
    const std::u16string wide(name.begin(), name.end());
    if (number % 700 != 0) {
      Add(top, wide.c_str(), EntryKind::kFile, number);
      continue;
    }
    Item& between = Add(top, wide.c_str(), EntryKind::kDirectory, 1);
    for (uint64_t inside = 0; inside < 800; ++inside) {
      Add(between, (wide + std::u16string(1, u'a' + inside % 26)).c_str(), EntryKind::kFile,
          inside);
    }
  }
  Add(top, u"empty", EntryKind::kDirectory, 0);
  Item& old = Add(tree, u"old", EntryKind::kDirectory, 0, ItemState::kDeletedEarlier);
  Add(old, u"c", EntryKind::kFile, 5000);
  Add(tree, u"last", EntryKind::kFile, 2);

  const auto packed = BaseTree::Of(tree);
  EXPECT_EQ(packed->TotalSize(packed->root()), tree.TotalSize());
  EXPECT_EQ(packed->TotalSize(BaseTree::kNoFolder), 0);

  BaseTree::FolderReader reader(*packed);
  const auto same = [](const Item& read, const Item& stored) {
    return read.name == stored.name && read.type == stored.type && read.size == stored.size &&
           read.state == stored.state && read.data_start == stored.data_start &&
           read.data_length == stored.data_length && read.link_id == stored.link_id;
  };
  // Walks the tree as a restore does, comparing each folder with the one that was packed.
  const std::function<void(BaseTree::FolderId, const Slot&)> walk = [&](BaseTree::FolderId id,
                                                                        const Slot& stored) {
    EXPECT_EQ(packed->TotalSize(id), stored.TotalSize());
    Slot folder;
    const std::vector<BaseTree::FolderId> below = reader.Read(id, folder);
    ASSERT_EQ(below.size(), stored.children.size());
    ASSERT_EQ(folder.children.size(), stored.children.size());
    for (size_t index = 0; index < below.size(); ++index) {
      const Item& read = *folder.children[index];
      const Item& original = *stored.children[index];
      EXPECT_TRUE(same(read, original)) << std::string(read.name.begin(), read.name.end());
      if (IsFolder(original.type)) {
        EXPECT_TRUE(read.children.empty());
        EXPECT_EQ(below[index] == BaseTree::kNoFolder, original.children.empty());
        if (below[index] != BaseTree::kNoFolder) walk(below[index], original);
        continue;
      }
      EXPECT_EQ(below[index], BaseTree::kNoFolder);
      ASSERT_EQ(read.children.size(), original.children.size());
      for (size_t chunk = 0; chunk < read.children.size(); ++chunk) {
        EXPECT_TRUE(same(*read.children[chunk], *original.children[chunk]));
      }
    }
  };
  walk(packed->root(), tree);
}

}  // namespace
}  // namespace Archive
