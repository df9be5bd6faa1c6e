#include "framework/holders/file_copy.h"

#include "files/driver/mount_manager.h"
#include "files/ext2/ext2_driver.h"
#include "files/layer/dos_dir.h"
#include "support/fat_volume.h"
#include "support/volume_drive.h"

namespace Processor {
namespace {

using namespace support;

constexpr CopyFlags kAll = CopyFlags::kReplace | CopyFlags::kRecursive;

TEST(CopyFolder, MakesMissingFoldersAndReportsItsProgress) {
  struct Sink : Implements<Progress> {
    bool Update(const ProgressReport& report) override {
      percentages.push_back(report.percentage.value());
      return true;
    }
    std::vector<uint32_t> percentages;
  };
  const auto sink = MakeRef<Sink>();
  const FileTree tree = SeededTree(3);
  FatVolume source(VolumeType::kFat16, tree);
  FatVolume target;
  ASSERT_TRUE(CopyFolder(*target.root, u"x\\y", *source.root, kAll, sink.get()));

  FileTree expected;
  for (const auto& [path, content] : tree) expected["x/y/" + path] = content;
  target.ExpectHolds(expected);
  EXPECT_TRUE(std::ranges::is_sorted(sink->percentages));
  EXPECT_EQ(sink->percentages.back(), 100u);
}

TEST(CopyFolder, WithoutFlagsKeepsFilesAndStaysAtTheTop) {
  FatVolume source(VolumeType::kFat12, {{"old", {1}}, {"new", {2}}, {"sub/deep", {3}}});
  FatVolume target(VolumeType::kFat12, {{"old", {9}}});
  EXPECT_TRUE(CopyFolder(*target.root, {}, *source.root, CopyFlags::kNone));
  target.ExpectHolds({{"old", {9}}, {"new", {2}}});

  const ScratchDir scratch;
  WriteTree(scratch.path(), {{"old", {9}}});
  dos_dir host(scratch.path().u16string());
  EXPECT_TRUE(CopyFolder(host, {}, *source.root, CopyFlags::kRecursive));
  EXPECT_TRUE(SameTree(ReadTree(scratch.path()), {{"old", {9}}, {"new", {2}}, {"sub/deep", {3}}}));
}

// What a copy leaves out is told by its path as the messages show paths: the names of its folders
// as well as its own, so that a tab in a folder's name reaches no terminal. A drive's path shows
// them so already, and is told as it stands.
TEST(CopyFolder, TellsWhatItLeavesOutByEveryNameOfItsPathShown) {
  const ScratchDir scratch;
  const Path from = scratch / "from.img";
  MakeExtVolumeFrom(from, VolumeType::kExt2, 8 * kMiB,
                    {{"tab\tdir/big", Bytes(3 * kMiB)}, {"tab\tdir/c", {2}}});
  FileDisk from_disk(from);
  const auto source = CreateExt2Driver(from_disk, 0, from_disk.sector_count());
  ASSERT_TRUE(source);
  const auto source_root = source->GetRoot();
  MountManager drives;
  drives.SetHandler(u'C', std::make_shared<VolumeDrive>(*source_root));
  const struct {
    std::unique_ptr<rio_dir> folder;
    std::u16string told;
  } kSources[] = {
      {source_root->OpenDir(u"tab\tdir"), u"/\"tab^Idir\"/big"},
      {drives.GetRoot().OpenDir(u"C:\\\"tab^Idir\""), u"C:\\\"tab^Idir\"\\big"},
  };
  for (const auto& [folder, expected] : kSources) {
    ASSERT_TRUE(folder);
    const Path to = scratch / "to.img";
    MakeExtVolumeFrom(to, VolumeType::kExt2, 2 * kMiB, {});
    FileDisk to_disk(to);
    const auto target = CreateExt2Driver(to_disk, 0, to_disk.sector_count());
    ASSERT_TRUE(target);
    std::vector<std::u16string> told;
    EXPECT_TRUE(CopyFolder(*target->GetRoot(), {}, *folder, kAll, nullptr,
                           [&](const String& path, LeftOut why) {
                             told.emplace_back(path.View());
                             EXPECT_EQ(why, LeftOut::kNotWritten);
                             return true;
                           }));
    EXPECT_THAT(told, testing::ElementsAre(expected));
  }
}

// Each entry left out is told by its path in the source, and the copy goes on past it; without a
// handler, or with one that accepts nothing, the copy is incomplete.
struct IncompleteCopy : testing::Test {
  // Chains of clusters that the damage leaves without a file come along as the checker saves them,
  // told by the note that counts them.
  void ExpectLeaves(const FileTree& tree, const std::string& left_out, LeftOut why,
                    FileTree found_chains = {}) {
    FileTree expected = tree;
    const bool found = !found_chains.empty();
    expected.merge(found_chains);
    EXPECT_FALSE(CopyFolder(*target.root, {}, From(), kAll));
    target.ExpectHolds(expected);

    FatVolume again{VolumeType::kFat12, {{"1", {9}}}};
    std::vector<std::string> told;
    EXPECT_TRUE(
        CopyFolder(*again.root, {}, From(), kAll, nullptr, [&](const String& path, LeftOut reason) {
          told.push_back(path.ToUtf8());
          if (!told.back().ends_with(kFoundNote)) {
            EXPECT_EQ(reason, why) << told.back();
          }
          return true;
        }));
    again.ExpectHolds(expected);
    ASSERT_EQ(told.size(), found ? 2u : 1u);
    EXPECT_TRUE(told[0].ends_with(left_out)) << told[0];
    if (found) {
      EXPECT_TRUE(told[1].ends_with(kFoundNote)) << told[1];
    }
  }

  // FAT never writes a name that holds '\\', and its driver renames one that a damaged entry holds;
  // ext2 takes it as a name's own byte, which a FAT or DOS path reads as a separator.
  void CopyFromExt2(const FileTree& tree) {
    MakeVolume(ext2_image, VolumeType::kExt2, 2 * kMiB, tree);
    ext2_disk.emplace(ext2_image);
    ext2 = CreateExt2Driver(*ext2_disk, 0, ext2_disk->sector_count());
    ASSERT_TRUE(ext2);
    ext2_root = ext2->GetRoot();
    ASSERT_TRUE(ext2_root);
  }

  // The FAT source is mounted again after each patch.
  rio_dir& From() const { return ext2_root ? *ext2_root : *source.root; }

  static constexpr std::string_view kFoundNote =
      "[найденные файлы и папки]\\[потерянные цепочки кластеров]";
  FatVolume source{VolumeType::kFat16, {{"1", {1}}, {"2/3", {2}}, {"4", {3}}}};
  FatVolume target{VolumeType::kFat12, {{"1", {9}}}};
  const ScratchDir scratch;
  const Path ext2_image = scratch / "ext2.img";
  std::optional<FileDisk> ext2_disk;
  std::shared_ptr<FileSystemDriver> ext2;
  std::unique_ptr<rio_dir> ext2_root;
};

TEST_F(IncompleteCopy, ASourceThatDoesNotOpenCostsNoDestination) {
  const auto lock = source.root->OpenFileWrite(u"1", false);
  ExpectLeaves({{"1", {9}}, {"2/3", {2}}, {"4", {3}}}, "1", LeftOut::kNotRead);
}

TEST_F(IncompleteCopy, AFileThatDoesNotFitIsRemoved) {
  PutFile(*source.root, u"2/3", Bytes(13 * kMiB));
  ExpectLeaves({{"1", {1}}, {"4", {3}}}, "2\\3", LeftOut::kNotWritten);
}

TEST_F(IncompleteCopy, AFolderThatCannotBeListedIsNotTakenForEmpty) {
  constexpr uint64_t kFirstClusterField = 26;
  source.Patch(source.EntryOffset(u"2") + kFirstClusterField, {0xF0, 0xFF});
  // The damaged entry alone: the one after it is copied.
  ExpectLeaves({{"1", {1}}, {"4", {3}}}, "2", LeftOut::kNotRead,
               FoundByTheFatChecker(source.image));
}

// A damaged tree whose entry "4" names folder 2 a second time: the copy enters it once.
TEST_F(IncompleteCopy, AFolderNamedTwiceIsCopiedOnce) {
  Bytes second_name = support::ReadFileRange(source.image, source.EntryOffset(u"2"), 32);
  second_name[0] = '4';
  source.Patch(source.EntryOffset(u"4"), second_name);
  ExpectLeaves({{"1", {1}}, {"2/3", {2}}}, "4", LeftOut::kNotRead,
               FoundByTheFatChecker(source.image));
}

// Shown in quotes, as a name that holds a separator is.
TEST_F(IncompleteCopy, AStoredNameIsNoPath) {
  CopyFromExt2({{"1", {1}}, {"2/3", {2}}, {"2\\3", {3}}});
  ExpectLeaves({{"1", {1}}, {"2/3", {2}}}, "\"2\\3\"", LeftOut::kNameActsAsPath);
}

// The name the handler refuses is the source's first, ahead of the files it would stop.
TEST_F(IncompleteCopy, AHandlerThatAcceptsNothingStopsTheCopy) {
  CopyFromExt2({{"0\\1", {1}}, {"2/3", {2}}, {"4", {3}}});
  int told = 0;
  EXPECT_FALSE(CopyFolder(*target.root, {}, From(), kAll, nullptr, [&](const String&, LeftOut) {
    ++told;
    return false;
  }));
  EXPECT_EQ(told, 1);
  target.ExpectHolds({{"1", {9}}});
  EXPECT_TRUE(CopyFolder(*target.root, {}, From(), kAll, nullptr,
                         [](const String&, LeftOut) { return true; }));
  target.ExpectHolds({{"1", {9}}, {"2/3", {2}}, {"4", {3}}});
}

}  // namespace
}  // namespace Processor
