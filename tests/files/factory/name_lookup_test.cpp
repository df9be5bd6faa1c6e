#include <algorithm>
#include <optional>

#include "runtime/base/unit_text.h"
#include "support/directory_access.h"
#include "support/mounted_volume.h"

namespace support {
namespace {

// A file and a folder that holds another.
struct Volume : MountedVolume {
  explicit Volume(VolumeType type)
      : MountedVolume(type, {{"present.txt", Bytes(10, 1)}, {"folder/inner", {}}}) {}
};

// What Find answers: the entry's name, or the error of a name that is not there or not valid.
std::string Lookup(i_dir& directory, std::u16string_view name) {
  const auto found = directory.Find(name);
  if (!found) return "error " + std::to_string(directory.last_error().Code());
  EXPECT_TRUE(directory.ok());
  return Utf16ToUtf8(found->GetName());
}

// Whether the error or one of its causes has that code.
bool ComesOf(ErrorRef error, uint32_t code) {
  for (; error; error = error.Cause()) {
    if (error.Code() == code) return true;
  }
  return false;
}

const std::string kNotFound = "error " + std::to_string(uint32_t(FileError::kNotFound));
const std::string kOpen = "error " + std::to_string(uint32_t(FileError::kOpen));

struct Case {
  const char* name;
  VolumeType type;
  std::string too_long;  // What a name of 300 characters meets.
  bool folds_case;
};

class NameLookup : public testing::TestWithParam<Case> {};

TEST_P(NameLookup, AnswersEachKindOfName) {
  Volume volume(GetParam().type);
  rio_dir& root = *volume.root;
  EXPECT_EQ(Lookup(root, u"present.txt"), "present.txt");
  EXPECT_EQ(Lookup(root, u"folder"), "folder");
  EXPECT_EQ(Lookup(root, u"absent.txt"), kNotFound);
  EXPECT_EQ(Lookup(root, u"."), kOpen);
  EXPECT_EQ(Lookup(root, u".."), kOpen);
  EXPECT_EQ(Lookup(root, std::u16string(300, u'a')), GetParam().too_long);

  const auto folder = root.OpenDir(u"folder");
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(Lookup(*folder, u"inner"), "inner");
  EXPECT_EQ(Lookup(*folder, u"present.txt"), kNotFound);
  EXPECT_EQ(Lookup(root, u"inner"), kNotFound);
}

// A folder that is removed and made again is another one, however often its path was looked up.
TEST_P(NameLookup, FollowsTheFoldersThatChange) {
  Volume volume(GetParam().type);
  rio_dir& root = *volume.root;
  auto folder = root.OpenDir(u"folder");
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(Lookup(*folder, u"later"), kNotFound);
  PutFile(*folder, u"later", Bytes(3, 2));
  EXPECT_EQ(Lookup(*folder, u"later"), "later");

  for (const auto name : {u"inner", u"later"}) {
    folder->DeleteFile(name);
    ASSERT_TRUE(folder->ok());
  }
  root.RemoveDirectory(u"folder");
  ASSERT_TRUE(root.ok());
  EXPECT_EQ(Lookup(*folder, u"inner"), kNotFound);
  EXPECT_EQ(Lookup(root, u"folder"), kNotFound);

  root.CreateDirectory(u"folder");
  ASSERT_TRUE(root.ok());
  EXPECT_EQ(Lookup(*folder, u"later"), kNotFound);
  PutFile(*folder, u"new", Bytes(4, 3));
  EXPECT_EQ(ListNames(*root.OpenDir(u"folder")), std::vector<std::u16string>{u"new"});
  folder.reset();
  volume.root.reset();
  volume.driver.reset();
  EXPECT_TRUE(VolumeIsClean(volume.image, GetParam().type));
}

// A folder's handle names it by its path: once the folder has moved away, the handle leads to the
// one made in its place, and never to the moved one, however often the path was looked up; also
// where the handle spells the name in another case than the calls that changed it.
TEST_P(NameLookup, LeadsAPathToWhatHoldsItNow) {
  Volume volume(GetParam().type);
  rio_dir& root = *volume.root;
  auto folder = root.OpenDir(u"folder");
  ASSERT_NE(folder, nullptr);
  folder->CreateDirectory(u"deep");
  ASSERT_TRUE(folder->ok());
  auto deep = folder->OpenDir(u"deep");
  PutFile(*deep, u"old", Bytes(2, 5));
  auto other_case = root.OpenDir(u"FOLDER");
  ASSERT_NE(other_case, nullptr);
  const std::string through_other_case = GetParam().folds_case ? "inner" : kNotFound;
  EXPECT_EQ(Lookup(*other_case, u"inner"), through_other_case);

  root.MoveDirectory(u"folder", u"moved");
  ASSERT_TRUE(root.ok());
  EXPECT_EQ(Lookup(*folder, u"inner"), kNotFound);
  EXPECT_EQ(Lookup(*deep, u"old"), kNotFound);
  EXPECT_EQ(Lookup(*other_case, u"inner"), kNotFound);
  deep->CreateDirectory(u"lost");
  EXPECT_TRUE(deep->failed());

  root.CreateDirectory(GetParam().folds_case ? u"Folder" : u"folder");
  ASSERT_TRUE(root.ok());
  PutFile(*folder, u"second", Bytes(3, 6));
  EXPECT_EQ(ListNames(*folder), std::vector<std::u16string>{u"second"});
  EXPECT_EQ(Lookup(*other_case, u"second"), GetParam().folds_case ? "second" : kNotFound);
  std::vector<std::u16string> moved = ListNames(*root.OpenDir(u"moved"));
  std::ranges::sort(moved);
  EXPECT_EQ(moved, (std::vector<std::u16string>{u"deep", u"inner"}));
  EXPECT_EQ(ListNames(*root.OpenDir(u"moved")->OpenDir(u"deep")),
            std::vector<std::u16string>{u"old"});

  if (GetParam().folds_case) {
    other_case->DeleteFile(u"second");
    ASSERT_TRUE(other_case->ok());
    root.RemoveDirectory(u"FOLDER");
    ASSERT_TRUE(root.ok());
    EXPECT_EQ(Lookup(*folder, u"second"), kNotFound);
    root.CreateDirectory(u"folder");
    PutFile(*other_case, u"third", Bytes(1, 7));
    EXPECT_EQ(ListNames(*folder), std::vector<std::u16string>{u"third"});
  }
  EXPECT_EQ(Utf16ToUtf8(root.OpenDir(u"moved")->Find(u"inner")->GetName()), "inner");
  for (auto* handle : {&folder, &deep, &other_case}) handle->reset();
  volume.root.reset();
  volume.driver.reset();
  EXPECT_TRUE(VolumeIsClean(volume.image, GetParam().type));
}

// A folder that cannot be read answers no name as absent: each look-up fails with the read's error,
// the first as well as those after it.
TEST_P(NameLookup, AFolderThatCannotBeReadHoldsNoAnswer) {
  Volume volume(GetParam().type);
  const auto folder = volume.root->OpenDir(u"folder");
  ASSERT_NE(folder, nullptr);
  volume.disk->fails = [](Fdisk::IoCode code, uint64_t, uint64_t) {
    return code == Fdisk::IoCode::kRead;
  };
  for (const auto name : {u"inner", u"absent", u"inner"}) {
    EXPECT_EQ(folder->Find(name), nullptr);
    EXPECT_FALSE(folder->failed_with(FileError::kNotFound)) << Utf16ToUtf8(name);
    EXPECT_TRUE(ComesOf(folder->last_error(), kInjectedDiskError)) << folder->last_error();
  }
  volume.disk->fails = nullptr;
  EXPECT_EQ(Lookup(*folder, u"inner"), "inner");
  EXPECT_EQ(Lookup(*folder, u"absent"), kNotFound);
}

INSTANTIATE_TEST_SUITE_P(Drivers, NameLookup,
                         testing::Values(Case{"Fat16", VolumeType::kFat16, kOpen, true},
                                         Case{"Ntfs", VolumeType::kNtfs, kOpen, true},
                                         Case{"Ext2", VolumeType::kExt2, kNotFound, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace support
