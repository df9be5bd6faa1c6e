#include "installed/drivers/folders.h"

#include "files/ntfs/ntfs_volume.h"
#include "support/write_cuts.h"

namespace ZazedadOzudedur {
namespace {

const Bytes kOld = support::RandomContent(6000, 1);
const Bytes kNew = support::RandomContent(7000, 2);

struct Drivers {
  explicit Drivers(Fdisk::SimpleDisk& disk)
      : driver(create_ntfs_driver(disk, 0, disk.sector_count())),
        root(driver->GetRoot()),
        folder(root->OpenDir(u"drivers")) {}

  // Empty for a name that is not there.
  Bytes Content(std::u16string_view name) {
    const bool found = folder->Find(name) != nullptr;
    folder->ClearError();
    Bytes content;
    if (found) {
      EXPECT_TRUE(
          support::Succeeded(support::ErrorOf([&] { content = support::GetFile(*folder, name); })));
    }
    return content;
  }

  std::shared_ptr<FileSystemDriver> driver;
  std::unique_ptr<rio_dir> root;
  std::unique_ptr<rio_dir> folder;
};

testing::AssertionResult IsSound(const Bytes& image) {
  const support::ScratchDir scratch;
  support::WriteFile(scratch / "volume.img", image);
  return support::NtfsIsSoundAfterCut(scratch / "volume.img");
}

// Wherever the writes of a replacement stop, the old file or the new one stands under the target's
// name, or, between the two renames, each under its other name; the next run then ends with the
// new file alone.
TEST(ReplaceFile, ACutKeepsTheOldFileOrTheNewAndTheNextRunEndsIt) {
  // As many drivers as make the folder's index grow blocks of its own.
  support::FileTree tree{{"drivers/x.sys", kOld}, {"drivers/x.sys.~new", kNew}};
  for (int number = 0; number < 40; ++number) {
    tree["drivers/driver" + std::to_string(number) + ".sys"] = {1};
  }
  support::NtfsVolume made(tree, {}, 8 * kMiB);
  made.Unmount();
  const Bytes pristine = support::ReadFile(made.image);
  uint64_t writes = 0;
  {
    support::MemoryDisk disk(pristine);
    ASSERT_FALSE(ReplaceFile(*Drivers(disk).folder, u"x.sys.~new", u"x.sys"));
    writes = disk.writes;
  }
  for (const support::WriteCut& cut : support::WriteCuts(writes)) {
    SCOPED_TRACE(cut.Name());
    support::MemoryDisk disk(pristine);
    disk.fails = [fails = cut.Fails()](Fdisk::IoCode code, uint64_t, uint64_t) {
      return fails(code);
    };
    std::ignore = ReplaceFile(*Drivers(disk).folder, u"x.sys.~new", u"x.sys");
    disk.fails = nullptr;
    ASSERT_TRUE(IsSound(disk.bytes));

    Drivers drivers(disk);
    const Bytes target = drivers.Content(u"x.sys");
    if (target.empty()) {
      EXPECT_EQ(drivers.Content(u"x.sys.~old"), kOld);
      EXPECT_EQ(drivers.Content(u"x.sys.~new"), kNew);
    } else {
      EXPECT_TRUE(target == kOld || target == kNew);
    }
    support::PutFile(*drivers.folder, u"x.sys.~new", kNew);
    EXPECT_FALSE(ReplaceFile(*drivers.folder, u"x.sys.~new", u"x.sys"));
    EXPECT_FALSE(drivers.folder->Find(u"x.sys.~old"));
    EXPECT_FALSE(drivers.folder->Find(u"x.sys.~new"));
    EXPECT_EQ(drivers.Content(u"x.sys"), kNew);
    EXPECT_TRUE(support::Succeeded(support::Dismount(*drivers.root)));
    EXPECT_TRUE(IsSound(disk.bytes));
  }
}

}  // namespace
}  // namespace ZazedadOzudedur
