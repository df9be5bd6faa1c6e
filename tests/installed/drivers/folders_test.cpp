#include "installed/drivers/folders.h"

#include "files/fat/create_fat_driver.h"
#include "files/ntfs/ntfs_volume.h"
#include "support/write_cuts.h"

namespace ZazedadOzudedur {
namespace {

const Bytes kOld = support::RandomContent(6000, 1);
const Bytes kNew = support::RandomContent(7000, 2);

struct Drivers {
  Drivers(Fdisk::SimpleDisk& disk, support::VolumeType type)
      : driver(type == support::VolumeType::kNtfs ? create_ntfs_driver(disk, 0, disk.sector_count())
                                                  : CreateFATDriver(disk, 0, disk.sector_count())),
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

testing::AssertionResult IsSound(const Bytes& image, support::VolumeType type) {
  const support::ScratchDir scratch;
  support::WriteFile(scratch / "volume.img", image);
  return type == support::VolumeType::kNtfs ? support::NtfsIsSoundAfterCut(scratch / "volume.img")
                                            : support::VolumeIsClean(scratch / "volume.img", type);
}

// A run of the replacement over what an earlier one left puts the new file in place under the
// target's name, leaves neither of the other names behind and a volume that its checker passes.
void ExpectReplacementEnds(Drivers& drivers, const support::MemoryDisk& disk,
                           support::VolumeType type) {
  EXPECT_FALSE(ReplaceFile(*drivers.folder, u"x.sys.~new", u"x.sys"));
  EXPECT_FALSE(drivers.folder->Find(u"x.sys.~old"));
  EXPECT_FALSE(drivers.folder->Find(u"x.sys.~new"));
  EXPECT_EQ(drivers.Content(u"x.sys"), kNew);
  EXPECT_TRUE(support::Succeeded(support::Dismount(*drivers.root)));
  EXPECT_TRUE(IsSound(disk.bytes, type));
}

// A replacement on `pristine` whose writes stop at each point in turn; `judge` sees what each cut
// leaves, and the next run then ends it.
void SweepReplacement(const Bytes& pristine, support::VolumeType type,
                      const std::function<void(Drivers&)>& judge) {
  uint64_t writes = 0;
  {
    support::MemoryDisk disk(pristine);
    Drivers drivers(disk, type);
    ASSERT_FALSE(ReplaceFile(*drivers.folder, u"x.sys.~new", u"x.sys"));
    EXPECT_EQ(drivers.Content(u"x.sys"), kNew);
    ASSERT_TRUE(support::Succeeded(support::Dismount(*drivers.root)));
    writes = disk.writes;
  }
  for (const support::WriteCut& cut : support::WriteCuts(writes)) {
    SCOPED_TRACE(cut.Name());
    support::MemoryDisk disk(pristine);
    disk.fails = [fails = cut.Fails()](Fdisk::IoCode code, uint64_t, uint64_t) {
      return fails(code);
    };
    {
      Drivers cut_short(disk, type);
      std::ignore = ReplaceFile(*cut_short.folder, u"x.sys.~new", u"x.sys");
      std::ignore = support::Dismount(*cut_short.root);
    }
    disk.fails = nullptr;
    // A FAT volume's next writable mount mends what the cut left of the volume in use.
    if (type == support::VolumeType::kNtfs) {
      ASSERT_TRUE(IsSound(disk.bytes, type));
    }
    Drivers drivers(disk, type);
    judge(drivers);
    support::PutFile(*drivers.folder, u"x.sys.~new", kNew);
    ExpectReplacementEnds(drivers, disk, type);
  }
}

// Wherever the writes of a replacement stop, the old file or the new one stands under the target's
// name, or, between the two renames, each under its other name; the next run then ends with the
// new file alone.
class ReplaceFileCut : public testing::TestWithParam<support::VolumeType> {};
INSTANTIATE_TEST_SUITE_P(Volumes, ReplaceFileCut,
                         testing::Values(support::VolumeType::kFat16, support::VolumeType::kNtfs));

TEST_P(ReplaceFileCut, KeepsTheOldFileOrTheNewAndTheNextRunEndsIt) {
  const support::VolumeType kType = GetParam();
  // As many drivers as make the folder take clusters, or index blocks, of its own.
  support::FileTree tree{{"drivers/x.sys", kOld}, {"drivers/x.sys.~new", kNew}};
  for (int number = 0; number < 40; ++number) {
    tree["drivers/driver" + std::to_string(number) + ".sys"] = {1};
  }
  const support::ScratchDir scratch;
  support::MakeVolume(scratch / "volume.img", kType, 40 * kMiB, tree);
  SweepReplacement(support::ReadFile(scratch / "volume.img"), kType, [](Drivers& drivers) {
    const Bytes target = drivers.Content(u"x.sys");
    if (target.empty()) {
      EXPECT_EQ(drivers.Content(u"x.sys.~old"), kOld);
      EXPECT_EQ(drivers.Content(u"x.sys.~new"), kNew);
    } else {
      EXPECT_TRUE(target == kOld || target == kNew);
    }
  });
}

// What a run cut between its two renames leaves: the old file under its other name beside the new
// one. The next run puts the new one in place and the old one goes.
TEST(ReplaceFile, TheNextRunEndsWhatACutBetweenItsRenamesLeft) {
  for (const auto type : {support::VolumeType::kFat16, support::VolumeType::kNtfs}) {
    SCOPED_TRACE(static_cast<int>(type));
    const support::ScratchDir scratch;
    support::MakeVolume(scratch / "volume.img", type, 40 * kMiB,
                        {{"drivers/x.sys.~old", kOld}, {"drivers/x.sys.~new", kNew}});
    support::MemoryDisk disk(support::ReadFile(scratch / "volume.img"));
    Drivers drivers(disk, type);
    ExpectReplacementEnds(drivers, disk, type);
  }
}

// What a run cut between its renames leaves, beside a target that no look-up finds, as a cut create
// or removal of it leaves it, until a rename onto it settles it: that one is not the old file,
// which stays under one of its names until the new one stands, wherever the writes stop.
TEST(ReplaceFile, KeepsTheOldFileAsideOverATargetFoundOnTheWay) {
  const Bytes kLeft = support::RandomContent(5000, 3);
  const support::ScratchDir scratch;
  support::MakeVolume(
      scratch / "volume.img", support::VolumeType::kNtfs, 40 * kMiB,
      {{"drivers/x.sys", kLeft}, {"drivers/x.sys.~old", kOld}, {"drivers/x.sys.~new", kNew}});
  Bytes pristine;
  {
    support::MemoryDisk disk(support::ReadFile(scratch / "volume.img"));
    Drivers drivers(disk, support::VolumeType::kNtfs);
    auto& driver = static_cast<ntfs::NTFSDriver&>(*drivers.driver);
    const auto root = driver.GetDirectory(ntfs::kRootRecord);
    const auto folder = driver.GetDirectory(root->names().Find(u"drivers").value().file.record);
    folder->names().Exchange({folder->names().Find(u"x.sys").value().link}, {});
    EXPECT_TRUE(drivers.Content(u"x.sys").empty());
    ASSERT_TRUE(support::Succeeded(support::Dismount(*drivers.root)));
    pristine = disk.bytes;
  }
  SweepReplacement(pristine, support::VolumeType::kNtfs, [](Drivers& drivers) {
    // A failure that the run reports takes the new file with it.
    const Bytes target = drivers.Content(u"x.sys");
    if (target != kNew) {
      EXPECT_TRUE(target == kOld || drivers.Content(u"x.sys.~old") == kOld);
    }
  });
}

}  // namespace
}  // namespace ZazedadOzudedur
