#include <optional>

#include "files/factory/driver_factory.h"
#include "runtime/base/unit_text.h"
#include "support/directory_access.h"
#include "support/test_disk.h"
#include "support/volumes.h"

namespace support {
namespace {

class Volume {
 public:
  explicit Volume(VolumeType type) {
    MakeVolume(image, type, 16 * kMiB, {{"present.txt", Bytes(10, 1)}, {"folder/inner", {}}});
    disk.emplace(image);
    driver = create_fs_driver(*disk, 0, disk->sector_count());
    root = driver->GetRoot();
  }

  const ScratchDir scratch;
  const Path image = scratch / "volume.img";
  std::optional<FileDisk> disk;
  std::shared_ptr<FileSystemDriver> driver;
  std::unique_ptr<rio_dir> root;
};

// What Find answers: the entry's name, or the error of a name that is not there or not valid.
std::string Lookup(i_dir& directory, std::u16string_view name) {
  const auto found = directory.Find(name);
  if (!found) return "error " + std::to_string(directory.last_error().Code());
  EXPECT_TRUE(directory.ok());
  return Utf16ToUtf8(found->GetName());
}

const std::string kNotFound = "error " + std::to_string(uint32_t(FileError::kNotFound));
const std::string kOpen = "error " + std::to_string(uint32_t(FileError::kOpen));

struct Case {
  const char* name;
  VolumeType type;
  std::string too_long;  // What a name of 300 characters meets.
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

INSTANTIATE_TEST_SUITE_P(Drivers, NameLookup,
                         testing::Values(Case{"Fat16", VolumeType::kFat16, kOpen},
                                         Case{"Ntfs", VolumeType::kNtfs, kOpen},
                                         Case{"Ext2", VolumeType::kExt2, kNotFound}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace support
