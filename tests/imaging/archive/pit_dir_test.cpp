#include "imaging/archive/pit_dir.h"

#include "imaging/archive/entry_kinds.h"
#include "runtime/base/memory_file.h"

namespace Archive {
namespace {

Item& Add(Slot& folder, std::u16string name, EntryKind type, ItemState state = ItemState::kNew) {
  Item& item = folder.AddChild(std::make_unique<Item>());
  item.name = std::move(name);
  item.type = type;
  item.state = state;
  return item;
}

std::u16string Number(size_t number) {
  const std::string text = std::to_string(number);
  return {text.begin(), text.end()};
}

// Folders "d0" to "d9", each of files "f0" to "f9" and folders "e0" to "e9" of the same, three
// levels deep, and a deleted folder "gone" beside them.
void Fill(Slot& folder, int depth) {
  for (size_t number = 0; number < 10; ++number)
    Add(folder, u"f" + Number(number), EntryKind::kFile);
  if (depth == 3) return;
  for (size_t number = 0; number < 10; ++number) {
    Fill(Add(folder, (depth % 2 ? u"e" : u"d") + Number(number), EntryKind::kDirectory), depth + 1);
  }
  Add(folder, u"gone", EntryKind::kDirectory, ItemState::kDeleted);
}

class PitDirTest : public testing::Test {
 protected:
  PitDirTest() {
    Fill(tree_, 0);
    packed_ = BaseTree::Of(tree_);
    ItemFields root;
    root.type = EntryKind::kDirectory;
    folders_ = MakePitTree(*packed_, root);
  }

  std::unique_ptr<i_dir> Open() { return OpenPitDir(*archive_, folders_); }

  // The names below the folder, depth first, with a slash after a folder's name; checks at every
  // step that only the folders on the way stand unpacked.
  std::u16string Walk(i_dir& folder, size_t depth) {
    std::u16string names;
    const auto entry = folder.CreateIterator();
    for (; entry->ok(); entry->Next()) {
      names += entry->GetName();
      if (!IsFolder(entry->GetKind())) {
        names += u' ';
        continue;
      }
      names += u"/ ";
      const auto inner = folder.OpenDirAt(entry.get());
      EXPECT_LE(folders_->UnpackedFolders(), depth + 2);
      names += Walk(*inner, depth + 1);
    }
    EXPECT_TRUE(entry->at_end());
    return names;
  }

  // The same names, from the tree in memory.
  static std::u16string Names(const Slot& folder) {
    std::u16string names;
    for (const auto& item : folder.children) {
      if (!item->Exists()) continue;
      names += item->name + (IsFolder(item->type) ? u"/ " + Names(*item) : u" ");
    }
    return names;
  }

  Slot tree_;
  std::unique_ptr<const BaseTree> packed_;
  std::shared_ptr<PitTree> folders_;
  const std::unique_ptr<rio_file> archive_ = NewMemoryFile();
};

TEST_F(PitDirTest, AWalkHoldsOnlyTheFoldersOnItsWay) {
  const auto root = Open();
  EXPECT_EQ(Walk(*root, 0), Names(tree_));
  EXPECT_EQ(folders_->UnpackedFolders(), 1u);
}

TEST_F(PitDirTest, FindsByPathAndTellsItsFoldersApart) {
  const auto root = Open();
  const auto inner = root->OpenDir(u"d3/e4");
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->GetPath(), u"d3/e4/");
  // A search stands on the item and goes on with those after it.
  const auto found = root->Find(u"d3\\e4/f8");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->GetName(), u"f8");
  found->Next();
  EXPECT_EQ(found->GetName(), u"f9");
  found->Next();
  EXPECT_EQ(found->GetName(), u"d0");

  const auto again = Open()->OpenDir(u"d3")->OpenDir(u"e4");
  EXPECT_EQ(again->Compare(inner.get()), DirRelation::kSame);
  EXPECT_EQ(inner->OpenDir(u"..")->Compare(inner.get()), DirRelation::kInside);
  EXPECT_EQ(inner->Compare(root->OpenDir(u"d3").get()), DirRelation::kUnrelated);
  EXPECT_EQ(inner->GetIdentifier()->GetName(), u"e4");

  for (const auto absent : {u"gone", u"d3/f1/x", u"d3/E4", u"d3/e4/e0"}) {
    EXPECT_FALSE(root->Find(absent)) << std::string(absent, absent + 4);
    EXPECT_TRUE(root->failed_with(FileError::kNotFound));
  }
  EXPECT_FALSE(root->OpenDir(u"d3/f1"));
}

// An iterator leads to the item that it stands on and to the stored folder below it, which holds
// what the directory of that folder lists; past the end it leads nowhere.
TEST_F(PitDirTest, AnIteratorLeadsToItsItemAndTheFolderBelowIt) {
  const auto folder = Open()->OpenDir(u"d3");
  const auto entry = folder->Find(u"e4");
  ASSERT_TRUE(entry);
  PitItemRequest asked;
  entry->QueryExtension(asked);
  ASSERT_TRUE(entry->ok() && asked.item);
  EXPECT_EQ(asked.tree, packed_.get());
  EXPECT_EQ(asked.item->name, u"e4");
  Slot below;
  BaseTree::FolderReader(*packed_).Read(asked.below, below);
  const auto names = [](const Slot& folder) {
    std::u16string names;
    for (const auto& item : folder.children) names += item->name + u' ';
    return names;
  };
  EXPECT_EQ(names(below), names(*tree_.children[13]->children[14]));

  PitItemRequest file;
  const auto file_entry = folder->Find(u"f2");
  file_entry->QueryExtension(file);
  EXPECT_EQ(file.item->name, u"f2");
  EXPECT_EQ(file.below, BaseTree::kNoFolder);

  PitItemRequest root;
  Open()->GetIdentifier()->QueryExtension(root);
  EXPECT_EQ(root.below, packed_->root());

  while (entry->ok()) entry->Next();
  PitItemRequest past;
  entry->QueryExtension(past);
  EXPECT_FALSE(past.item);
}

// Linux names may hold backslashes and quotes. A path gives such a name between quotes, with its
// own quotes doubled, and finds it again so; a name that only holds a quote is also found as it
// stands.
TEST_F(PitDirTest, APathFindsNamesOfBackslashesAndQuotesBetweenQuotes) {
  Slot tree;
  Item& folder = Add(tree, u"a\\b", EntryKind::kDirectory);
  Add(folder, u"x\"y", EntryKind::kFile);
  Add(folder, u"\"q\"", EntryKind::kFile);
  Add(tree, u"a", EntryKind::kDirectory);
  const auto packed = BaseTree::Of(tree);
  ItemFields root_fields;
  root_fields.type = EntryKind::kDirectory;
  const auto root = OpenPitDir(*archive_, MakePitTree(*packed, root_fields));

  const auto inner = root->OpenDir(u"\"a\\b\"");
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->GetPath(), u"\"a\\b\"/");
  const struct {
    std::u16string_view path;
    std::u16string_view found;
  } kCases[] = {
      {u"\"a\\b\"\\\"x\"\"y\"", u"x\"y"},      // "a\b"\"x""y"
      {u"\"a\\b\"/x\"y", u"x\"y"},             // "a\b"/x"y
      {u"\"a\\b\"\\\"\"\"q\"\"\"", u"\"q\""},  // "a\b"\"""q"""
      {u"\"a\"", u"a"},                        // "a"
      {u"\"a\\b", u""},                        // "a\b, no name
      {u"a\\b", u""},                          // the folder a, which is empty
  };
  for (const auto& [path, found] : kCases) {
    SCOPED_TRACE(std::string(path.begin(), path.end()));
    const auto entry = root->Find(path);
    EXPECT_EQ(entry ? entry->GetName() : u"", found);
    std::u16string_view name = path;
    const auto parent = root->OpenParentDir(name);
    const auto again = parent ? parent->Find(name) : nullptr;
    EXPECT_EQ(again ? again->GetName() : u"", found);
  }
}

}  // namespace
}  // namespace Archive
