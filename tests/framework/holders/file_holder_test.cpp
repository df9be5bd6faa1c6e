#include "framework/holders/file_holder.h"

#include "framework/holders/file_selection.h"
#include "framework/object/compare.h"
#include "support/fat_volume.h"

namespace Processor {
namespace {

using support::ErrorOf;
using support::FailedWith;
using testing::ElementsAre;
using enum FileHolderError::Code;

struct Holders : testing::Test {
  // As a listing gives them, in the order of display.
  static std::vector<AutoRef<FileHolder>> EntriesOf(IfaceContainer& folder) {
    std::vector<AutoRef<FileHolder>> entries;
    for (auto entry = folder.CreateIterator(); entry->IsValid(); entry->Next()) {
      entries.push_back(Query<FileHolder>(entry->Current()));
    }
    std::ranges::sort(entries, [](const auto& a, const auto& b) { return a->IsLess(*b); });
    return entries;
  }

  FatVolume volume{support::VolumeType::kFat12,
                   {{"B.txt", {1, 2, 3}}, {"a.txt", {4}}, {"zoo/inner", {5}}}};
  const AutoRef<FolderRead> root = MakeFolderHolder<i_dir>(volume.root.get());
  const AutoRef<FolderReadWrite> writable_root = MakeFolderHolder(volume.root.get());
};

TEST_F(Holders, ListDevicesThenFoldersThenFiles) {
  std::vector<String> paths;
  for (const auto& entry : EntriesOf(*root)) paths.push_back(entry->GetPath());
  EXPECT_THAT(paths, ElementsAre(u"C:\\zoo\\", u"C:\\a.txt", u"C:\\B.txt"));

  const auto folder = root->GetFile(u"zoo");
  EXPECT_TRUE(root->IsLess(*folder));
  EXPECT_EQ(Query<FileDevice>(folder->GetParent())->GetDeviceKind(), EntryKind::kVolumeRoot);
  EXPECT_FALSE(Query<FileDevice>(folder));
  EXPECT_FALSE(folder->GetParent()->GetParent());
  EXPECT_LT(root->GetFreeSpace(), root->GetTotalSpace());

  std::u16string_view path = u"zoo/inner";
  EXPECT_EQ(root->GetContainingFolder(path)->GetName(), u"zoo");
  EXPECT_EQ(path, u"inner");
  EXPECT_FALSE(root->GetFile(u"zoo/missing"));
}

TEST_F(Holders, AFileFollowsTheFileSystem) {
  auto file = Query<FileRead>(root->GetFile(u"B.txt"));
  EXPECT_EQ(file->GetSize(), 3u);
  EXPECT_EQ(file->GetModificationTime(), volume.root->Find(u"B.txt")->GetWriteTime());
  Bytes bytes(4);
  EXPECT_EQ(file->Read(bytes), 0u);
  ASSERT_TRUE(file->Open(false));
  EXPECT_FALSE(file->ReadExact(bytes));
  EXPECT_TRUE(FailedWith(file->GetError(), FileError::kEndOfFile));
  EXPECT_THAT(bytes, ElementsAre(1, 2, 3, 0));

  file = Query<FileRead>(root->GetFile(u"a.txt"));
  volume.root->DeleteFile(u"a.txt");
  EXPECT_FALSE(file->Exists());
  EXPECT_FALSE(file->Open(false));
  EXPECT_TRUE(FailedWith(ErrorOf([&] { file->GetPath(); }), kNoEntry));
}

TEST_F(Holders, KnowTheirPlaceInTheTree) {
  using enum TreeRelation;
  const std::tuple<String, String, TreeRelation> cases[] = {
      {u"zoo", u"ZOO", kSame},
      {u"zoo", u"zoo/inner", kContainsOther},
      {u"zoo/inner", u"zoo", kUnrelated},
      {u"zoo", u"a.txt", kUnrelated},
      {u"a.txt", u"A.TXT", kSame},
      {u"a.txt", u"B.txt", kUnrelated},
  };
  const auto node = [&](const String& path) { return Query<CompareTree>(root->GetFile(path)); };
  for (const auto& [own, other, relation] : cases) {
    EXPECT_EQ(node(own)->GetRelation(node(other).get()), relation) << own << " " << other;
  }
  EXPECT_EQ(Query<CompareTree>(root)->GetRelation(node(u"zoo").get()), kContainsOther);
  EXPECT_FALSE(Query<CompareTree>(writable_root));
}

TEST_F(Holders, ARefusedRenameLeavesTheHolderOnItsOwnEntry) {
  EXPECT_FALSE(Query<FileWrite>(writable_root->GetFile(u"a.txt")));
  const auto entries = EntriesOf(*writable_root);
  const auto folder = Query<FolderWrite>(entries[0]);
  const auto file = Query<FileWrite>(entries[1]);
  EXPECT_FALSE(file->Rename(u"B.txt"));
  EXPECT_TRUE(file->Rename(u"c.txt"));
  ASSERT_TRUE(file->Open(false));
  EXPECT_TRUE(file->WriteExact(Bytes{7, 8}));

  const auto made = writable_root->CreateFolder(u"made");
  EXPECT_FALSE(folder->Rename(u"made"));
  EXPECT_TRUE(folder->Rename(u"park"));
  EXPECT_EQ(folder->GetName(), u"park");
  volume.ExpectHolds({{"B.txt", {1, 2, 3}}, {"c.txt", {7, 8}}, {"park/inner", {5}}});

  EXPECT_TRUE(made->CreateFolder(u"below"));
  EXPECT_TRUE(root->GetFile(u"made/below"));
  EXPECT_FALSE(made->CreateFolder(u"no/such/parent"));
  EXPECT_FALSE(Query<IfaceContainer>(made));
  EXPECT_TRUE(FailedWith(ErrorOf([&] { made->Exists(); }), kUnsupported));
}

TEST_F(Holders, ASelectionOutlivesItsEntries) {
  std::vector<FileSelectionEntry> entries;
  entries.push_back({volume.root->OpenDir(u"zoo"), nullptr, u"user", u"secret"});
  entries.push_back({volume.root->OpenDir(u"."), volume.root->Find(u"a.txt")->GetIdentifier()});
  entries.push_back({nullptr});
  const auto selection = CreateFileSelection(entries, {});
  entries.clear();

  EXPECT_FALSE(selection->CreateExcludedIterator()->IsValid());
  const auto item = selection->CreateIncludedIterator();
  EXPECT_EQ(Query<FolderRead>(item->Current())->GetName(), u"zoo");
  EXPECT_TRUE(Query<Credential>(item->Current())->IsComplete());
  item->Next();
  EXPECT_EQ(Query<FileRead>(item->Current())->GetName(), u"a.txt");
  EXPECT_FALSE(Query<Credential>(item->Current())->IsComplete());
  item->Next();
  EXPECT_FALSE(Query<FileHolder>(item->Current())->Exists());
}

}  // namespace
}  // namespace Processor
