/*
 * Checks how picked paths become one tree of folders, and how that tree is then read, filtered,
 * redirected or restored. The fixture mounts a small C and D; selections are made over the live
 * root or over a point of an archive, and FilesOf flattens the result into a string to compare. A
 * filter and a snapshot creator can take part while a selection is built. Tests that open a point
 * back up first, since points count from 0 in the order they were taken. The slider test needs no
 * volume and runs on a manual clock.
 */
#include "files/factory/driver_factory.h"
#include "imaging/archive/fixture.h"
#include "imaging/archive/slider.h"
#include "platform/memory/manual_clock.h"

namespace Archive {
namespace {

using testing::ElementsAre;

// Writes each file as its path, '=', its content and a blank, so a folder that holds no file
// leaves no trace in the result.
std::string FilesOf(i_dir& folder) {
  std::string paths;
  for (const auto& [path, content] : GetTree(folder)) {
    paths += path + '=' + std::string(BytesAsText(content)) + ' ';
  }
  return paths;
}

class SelectionTest : public ArchiveTest {
 protected:
  SelectionTest() {
    Mount(u'C', VolumeType::kFat16,
          {{"a/x", Text("1")}, {"a/y", Text("2")}, {"a/b/z", Text("3")}, {"top", Text("4")}});
    // Ext2 tells a and A apart, while FAT16 on C does not, so the same pair of spellings is two
    // folders here and one there.
    Mount(u'D', VolumeType::kExt2, {{"a/x", Text("5")}, {"A/x", Text("6")}});
  }
};

TEST_F(SelectionTest, MergesWhatWasPickedIntoOneTree) {
  // In order: two spellings of one file count once and a missing path is passed over; a folder
  // picked after a file inside it does not repeat that file; exclusions thin out what a folder
  // brings in, but a\b\z, picked by its own name, stays although it is excluded too. In the last
  // case nothing is picked, which stands for all drives less the exclusions.
  const struct {
    Paths included, excluded;
    std::string files;
  } cases[] = {
      {{u"C:\\a\\x", u"c:/A/X", u"C:\\a\\y", u"C:\\none"}, {}, "C:/a/x=1 C:/a/y=2 "},
      {{u"C:\\a\\b\\z", u"C:\\a\\\\"}, {}, "C:/a/b/z=3 C:/a/x=1 C:/a/y=2 "},
      {{u"C:\\a", u"C:\\a\\b\\z"}, {u"C:\\a\\y"}, "C:/a/b/z=3 C:/a/x=1 "},
      {{u"C:\\a\\b", u"C:\\a\\b\\z"}, {u"C:\\a\\b\\z"}, "C:/a/b/z=3 "},
      {{u"D:\\a", u"D:\\A", u"C:\\top"}, {}, "C:/top=4 D:/A/x=6 D:/a/x=5 "},
      {{u"D:"}, {u"D:\\a"}, "D:/A/x=6 "},
      {{}, {u"C:\\a", u"D:\\A\\x"}, "C:/top=4 D:/a/x=5 "},
  };
  for (const auto& [included, excluded, files] : cases) {
    EXPECT_EQ(FilesOf(*Select(root(), included, excluded)), files);
  }
  ErrorRef error;
  // With neither picks nor exclusions there is no selection at all, unlike the last case above.
  EXPECT_FALSE(MakeSelectionFromPaths(root(), {}, {}, error));
}

// Below a picked folder, the filter is given each folder's path as the folder itself shows it,
// names that only quotes can show in quotes, as the exclusions are written; the stored names stay
// the real ones.
TEST_F(SelectionTest, TheFilterSeesEachPathAsTheFolderShowsIt) {
  // Made by the file system's own tools, which take any name.
  struct Drive final : MountManager::DriveHandler {
    std::unique_ptr<rio_dir> OpenPath(std::u16string_view path) override {
      return root->OpenDir(path);
    }
    EntryKind GetKind() override { return EntryKind::kVolumeRoot; }
    ErrorRef Dismount() override { return support::Dismount(*root); }
    // The order of these members matters: the image is made in the scratch folder, the disk opens
    // the image and the root reads from the disk. Destruction runs backwards, so each outlives
    // what depends on it.
    const ScratchDir scratch;
    const Path image = [this] {
      Path made = scratch / "volume.img";
      MakeExtVolumeFrom(made, VolumeType::kExt2, 24 * kMiB,
                        {{"\"x\"/tab\tdir/f", Text("7")}, {"\"x\"/g", Text("8")}});
      return made;
    }();
    FileDisk disk{image};
    std::unique_ptr<rio_dir> root = create_fs_driver(disk, 0, disk.sector_count())->GetRoot();
  };
  drives_.SetHandler(u'E', std::make_shared<Drive>());
  // Accepts everything and records what it was shown, so the selection stays whole.
  struct Recorder final : FileFilterer {
    bool AcceptFolder(uint32_t, i_dir& folder, i_dir::iterator&, std::u16string_view,
                      std::u16string_view path) override {
      EXPECT_EQ(path, folder.GetPath());
      folders.emplace_back(path);
      return true;
    }
    bool AcceptFile(uint32_t, i_dir& folder, const file_identifier&, i_dir::iterator&,
                    std::u16string_view name, std::u16string_view path) override {
      EXPECT_EQ(path, folder.GetPath());
      files.push_back(JoinName(path, name));
      return true;
    }
    Paths folders, files;
  } filter;
  ErrorRef error;
  const auto selection =
      MakeSelection(ResolvePaths(root(), Paths{u"E:\\\"\"\"x\"\"\""}), filter, nullptr, error);
  ASSERT_TRUE(selection);
  EXPECT_EQ(FilesOf(*selection), "E:/\"x\"/g=8 E:/\"x\"/tab\tdir/f=7 ");
  // The name "x" is itself written with quotes, so it is put in quotes with each of its own
  // doubled, giving three on either side; the tab is shown as ^I.
  EXPECT_THAT(filter.folders, testing::Contains(u"E:\\\"\"\"x\"\"\"\\\"tab^Idir\"\\"));
  EXPECT_THAT(filter.files, testing::Contains(u"E:\\\"\"\"x\"\"\"\\\"tab^Idir\"\\f"));
}

TEST_F(SelectionTest, MovesOntoASnapshot) {
  struct Creator final : DirSnapshotCreator {
    // Null offers no mapping by the folder itself, which leaves the mapping by name below.
    std::unique_ptr<i_dir> MapFolder(i_dir&, uint32_t&) override { return nullptr; }
    std::unique_ptr<i_dir> MapFolderByName(i_dir&, i_dir* opener, uint32_t& key,
                                           std::u16string_view name) override {
      key = 1;
      // Without an opener this yields the snapshot's root; otherwise the name is opened below the
      // opener.
      return opener ? opener->OpenDir(name) : snapshot->OpenDir(u".");
    }
    std::unique_ptr<i_dir> snapshot;
  } creator;
  // D plays the snapshot of C. The 5 expected for C:/a/x is D's content under C's path, while top,
  // which D lacks, still gives C's 4.
  creator.snapshot = Open(u"D:\\");
  ExclusionFilter filter;
  ErrorRef error;
  const auto items = ResolvePaths(root(), Paths{u"C:\\a\\x", u"C:\\top"});
  EXPECT_EQ(FilesOf(*MakeSelection(items, filter, &creator, error)), "C:/a/x=5 C:/top=4 ");
}

TEST_F(SelectionTest, APointIsBrowsedAndRestoredInPart) {
  ASSERT_TRUE(Succeeded(Backup({u"C:"})));
  root().DeleteFile(u"C:\\a\\y");
  ASSERT_TRUE(Succeeded(Backup({u"C:"})));

  ErrorRef error;
  const auto essence = OpenEssence(*archive_, error);
  // Point 1 is the second backup, taken after y was deleted.
  const auto point = essence->GetPoint(1, error)->OpenDir(error);
  EXPECT_EQ(FilesOf(*point), "C:\\/a/b/z=3 C:\\/a/x=1 C:\\/top=4 ");
  const auto folder = point->OpenDir(u"C:\\a/b");
  // The path that a folder reports must lead back to that folder when opened from the point.
  EXPECT_EQ(GetFile(*point->OpenDir(folder->GetPath()), u"z"), Text("3"));
  EXPECT_EQ(folder->OpenDir(u"..")->Compare(folder.get()), DirRelation::kInside);
  // One was deleted before this point, one differs in case, which a point minds even for a FAT16
  // drive, and one leads through a file.
  for (const auto absent : {u"C:\\a\\y", u"C:\\A\\x", u"C:\\top\\x"}) {
    EXPECT_FALSE(point->Find(absent));
    EXPECT_TRUE(point->failed_with(FileError::kNotFound));
  }

  // A fresh, empty C shows that what is found there afterwards came from the restore. Point 0
  // still has y.
  const Volume& target = Mount(u'C', VolumeType::kFat16);
  ASSERT_TRUE(Succeeded(Restore(0, u"", nullptr, RestoreFlags::kNone, {u"C:\\a\\y", u"C:\\a\\b"})));
  target.ExpectHolds({{"a/y", Text("2")}, {"a/b/z", Text("3")}});
}

// A selection made over the restore's own point leads to its items; one made over another opening
// of the point has them found by name. Both restore what they name.
TEST_F(SelectionTest, ASelectionOverAnotherOpeningOfThePointRestoresTheSame) {
  ASSERT_TRUE(Succeeded(Backup({u"C:"})));
  ErrorRef error;
  const auto restoring = OpenEssence(*archive_, error);
  const auto browsed = OpenEssence(*archive_, error);
  ASSERT_TRUE(restoring && browsed);
  // The first round selects over the very opening that restores, the second over a separate one.
  for (Essence* over : {restoring.get(), browsed.get()}) {
    // Mounted anew in each round, or the files of the first would hide a failure of the second.
    const Volume& target = Mount(u'C', VolumeType::kFat16);
    const auto selection =
        Select(*over->GetPoint(0, error)->OpenDir(error), {u"C:\\a\\y", u"C:\\a\\b", u"C:\\top"});
    const auto folder = Open(u".");
    ASSERT_TRUE(Succeeded(Run(
        restoring->CreateRestorer(0, *folder, RestoreFlags::kNone, selection.get(), nullptr, error),
        error, nullptr)));
    target.ExpectHolds({{"a/y", Text("2")}, {"a/b/z", Text("3")}, {"top", Text("4")}});
  }
}

// Each entry is shown by its whole path, or by its folder and name, which the slider joins only
// when it shows them.
TEST(Slider, ShowsFoldersAndSlowFiles) {
  // The first two name the same folder, with and without the closing separator, and so give one
  // text between them.
  const std::pair<std::u16string_view, std::u16string_view> entries[] = {
      {u"C:\\a", u"1"}, {u"C:\\a\\", u"2"}, {u"C:\\", u"top"}, {u"C:\\b", u"4\t"}};
  for (const bool whole : {true, false}) {
    struct : Activity, Progress {
      void Execute() override {}
      void SetText(std::u16string_view text) override { texts.emplace_back(text); }
      void SetPercent(int percent) override { percents.push_back(percent); }
      Paths texts;
      std::vector<int> percents;
    } job;
    platform::memory::ManualClock clock;
    Slider slider(job, &job);
    slider.AddDone(10);
    slider.SetTotal(200);
    for (const auto& [folder, name] : entries) {
      if (whole) {
        slider.ShowName(JoinName(folder, name));
      } else {
        slider.ShowName(folder, name);
      }
    }
    // With 10 done before, position 40 makes 50 of 200, or 25 percent.
    slider.BeginItem(90);
    slider.Progress(40);
    // The item has now run long enough for its own name to be shown, in quotes because of the tab.
    clock.Advance(std::chrono::seconds(6));
    // 41 makes 51 of 200, still 25 in whole percent and not reported again. 500 exceeds the item's
    // 90 and counts as 90, so 100 of 200 gives 50.
    for (const uint64_t position : {41, 500}) slider.Progress(position);
    EXPECT_THAT(job.texts, ElementsAre(u"C:\\a\\", u"C:\\", u"C:\\b\\", u"C:\\b\\\"4^I\""))
        << whole;
    EXPECT_THAT(job.percents, ElementsAre(0, 25, 50));
  }
}

}  // namespace
}  // namespace Archive
