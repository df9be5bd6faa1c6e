// Damaged trees whose entries lead to one folder by several ways: every walk over a volume's tree
// goes into each folder once, names each other way to it once, and leaves it out.
#include <gmock/gmock.h>

#include "imaging/archive/capacity_count.h"
#include "imaging/archive/copier.h"
#include "imaging/archive/damaged_trees.h"
#include "imaging/archive/entry_kinds.h"
#include "imaging/archive/fixture.h"
#include "imaging/archive/tree_walk.h"

namespace Archive {
namespace {

using testing::UnorderedElementsAreArray;

constexpr Decision kSkip = Decision::kSkip;
constexpr uint64_t kVolumeSize = 32 * kMiB;
constexpr int kDepth = 30;

struct DamagedTree {
  const char* name;
  VolumeType type;
  // Damages the image, and gives the paths of the entries that a walk leaves out.
  std::function<Paths(const Path& image)> make;
  FileTree expected;  // What a walk finds of the volume's files.
  // The folders that it goes into, the root and the ext2 "lost+found" among them.
  size_t folders;
  // The entries named are damaged: each leads to another file's record, and the file is taken by
  // its own record behind a place that names the entry; else each leads to a folder entered
  // already and is left out.
  bool damaged_entries = false;
};

std::ostream& operator<<(std::ostream& stream, const DamagedTree& tree) {
  return stream << tree.name;
}

// Links made with debugfs beside the folder's own entries.
Paths LinkFolders(const Path& image, const FileTree& tree,
                  const std::vector<std::pair<std::string, std::string>>& links) {
  MakeVolume(image, VolumeType::kExt2, kVolumeSize, tree);
  Paths named;
  std::string commands;
  for (const auto& [folder, entry] : links) {
    commands += "link " + folder + " " + entry + "\n";
    std::u16string path = u"C:";
    for (const char unit : entry) path += unit == '/' ? u'\\' : char16_t(unit);
    named.push_back(path);
  }
  OutputOf({"debugfs", "-w", "-f", "-", image.string()}, commands);
  return named;
}

// Index entries of files made to name folders: the places named are those of the entries, beside
// the files that their own records give.
Paths PointNtfsEntries(const Path& image, const FileTree& tree,
                       const std::vector<std::pair<std::u16string, std::u16string>> entries) {
  MakeVolume(image, VolumeType::kNtfs, kVolumeSize, tree);
  Bytes bytes = ReadFile(image);
  Paths named;
  for (const auto& [path, folder] : entries) {
    const size_t leaf = path.rfind(u'\\') + 1;
    PointNtfsIndexEntries(bytes, path.substr(leaf), NtfsIndexEntriesOf(bytes, folder).front());
    named.push_back(u"C:\\" + path.substr(0, leaf) + u"[запись папки " + path.substr(leaf) + u"]");
  }
  WriteFile(image, bytes);
  return named;
}

const FileTree kTwoFolders = {
    {"d0", Text("0")}, {"d1/x/f", Text("f")}, {"d2/y/g", Text("g")}, {"m", Text("m")}};
const FileTree kSelfAndParent = {
    {"d/s/f1", Text("1")}, {"d/s/f2", Text("2")}, {"d/s/f3", Text("3")}};

const DamagedTree kDamagedTrees[] = {
    {"ext2 folders reached twice at depth",
     VolumeType::kExt2,
     [](const Path& image) { return MakeFoldersReachedTwice(image, VolumeType::kExt2, kDepth); },
     {{LeafOfFoldersReachedTwice(VolumeType::kExt2, kDepth), Text("leaf")}},
     kDepth + 2},
    {"FAT folder entries of one first cluster at depth",
     VolumeType::kFat16,
     [](const Path& image) { return MakeFoldersReachedTwice(image, VolumeType::kFat16, kDepth); },
     {{LeafOfFoldersReachedTwice(VolumeType::kFat16, kDepth), Text("leaf")}},
     kDepth + 1},
    {"NTFS index entries of one record, the folder's own name first", VolumeType::kNtfs,
     [](const Path& image) {
       return PointNtfsEntries(image, kTwoFolders, {{u"m", u"d1"}});
     },
     kTwoFolders, 5, true},
    {"NTFS index entries of one record, the folder's own name last", VolumeType::kNtfs,
     [](const Path& image) {
       return PointNtfsEntries(image, kTwoFolders, {{u"d0", u"d2"}});
     },
     kTwoFolders, 5, true},
    {"ext2 folder that holds itself and its parent", VolumeType::kExt2,
     [](const Path& image) {
       return LinkFolders(image, kSelfAndParent, {{"/d/s", "/d/s/self"}, {"/d", "/d/s/up"}});
     },
     kSelfAndParent, 4},
    {"NTFS folder that holds itself and its parent", VolumeType::kNtfs,
     [](const Path& image) {
       return PointNtfsEntries(image, kSelfAndParent, {{u"d\\s\\f1", u"s"}, {u"d\\s\\f2", u"d"}});
     },
     kSelfAndParent, 3, true},
};

class DamagedTreeWalks : public ArchiveTest, public testing::WithParamInterface<DamagedTree> {
 protected:
  DamagedTreeWalks() {
    const ScratchDir scratch;
    const Path image = scratch / "damaged.img";
    named_ = GetParam().make(image);
    volume_ = &Mount(u'C', GetParam().type, {}, kVolumeSize);
    WriteFile(volume_->image, ReadFile(image));
    volume_->Remount();
    // Set before the selections are made, so that their folders go through it.
    volume_->faults = [this](std::string_view operation, std::u16string_view) {
      listings_ += operation == "list";
      return false;
    };
  }

  // The listings that `step` makes of the source's folders.
  template <class Step>
  size_t ListingsOf(const Step& step) {
    listings_ = 0;
    step();
    return listings_;
  }

  Volume* volume_ = nullptr;
  Paths named_;
  size_t listings_ = 0;
};

// The backup's own walk and its count go into each folder once, and leave out the same entries.
TEST_P(DamagedTreeWalks, AreWalkedOnceByTheBackupsWalkAndItsCount) {
  Paths skipped;
  uint64_t walked = 0;
  size_t folders = 0;
  const size_t walk_listings = ListingsOf([&] {
    Slot tree;
    const auto skip = [&](std::u16string_view path, const ErrorRef& error) {
      skipped.emplace_back(path);
      EXPECT_TRUE(GetParam().damaged_entries ? error.Is(FileError::kDamaged)
                                             : error.Is(ErrorCode::kFolderReachedTwice))
          << error;
      return kSkip;
    };
    for (TreeWalk walk(tree, *Select(root(), {u"C:"}), skip); !walk.AtEnd(); walk.Advance()) {
      walked += walk.Current().entry->size;
      folders += IsFolder(walk.Current().item->type);
    }
  });
  EXPECT_THAT(skipped, UnorderedElementsAreArray(named_));
  EXPECT_EQ(folders, GetParam().folders);
  EXPECT_EQ(walk_listings, GetParam().folders);

  uint64_t counted = 0;
  const size_t count_listings = ListingsOf(
      [&] { counted = CountFullCapacity(*Select(root(), {u"C:"}), [] { return false; }); });
  EXPECT_EQ(counted, walked);
  EXPECT_EQ(count_listings, GetParam().folders);
}

// The backup names each entry once and stores none of them: what is back holds every file that the
// tree reaches once, and no folder for an entry that was left out. So does an increment, whose
// walk goes beside the base point's tree.
TEST_P(DamagedTreeWalks, AreBackedUpWithEachFolderOnce) {
  for (const PointKind kind : {PointKind::kFull, PointKind::kIncremental}) {
    const uint32_t point = kind == PointKind::kFull ? 0 : 1;
    SCOPED_TRACE(point);
    Callback callback({kSkip});
    ASSERT_TRUE(Succeeded(Backup({u"C:"}, &callback, kind)));
    EXPECT_THAT(callback.asked, UnorderedElementsAreArray(named_));
    EXPECT_TRUE(SameTree(Extract(point), GetParam().expected));
    const std::string order = TreeOrder(point);
    const size_t items = std::ranges::count(order, '\n');
    EXPECT_EQ(items, GetParam().folders + GetParam().expected.size()) << order;
  }
}

// A copy, as a restore of files out of an image makes one, goes into each folder once, names each
// entry left out where it would have made it, and makes no folder for it.
TEST_P(DamagedTreeWalks, AreCopiedWithEachFolderOnce) {
  Volume& target = Mount(u'D', VolumeType::kFat16, {}, 24 * kMiB);
  Callback callback({kSkip});
  const size_t listings = ListingsOf([&] {
    const auto source = Select(root(), {u"C:"});
    const auto destination = Open(u"D:\\");
    auto copy = MakeCopier(*source, *destination, RestoreFlags::kNone, &callback);
    ASSERT_TRUE(Succeeded(Run(std::move(copy), NoError, &callback)));
  });
  // The measure of what it copies goes through the tree beside it, and stops where the copy ends
  // first: each folder is listed once by the copy and at most once by the measure.
  EXPECT_GE(listings, GetParam().folders);
  EXPECT_LE(listings, 2 * GetParam().folders);
  Paths there;
  for (const std::u16string& path : named_) there.push_back(u"D:\\Drive(C)" + path.substr(2));
  EXPECT_THAT(callback.asked_at, UnorderedElementsAreArray(there));
  for (const std::u16string& path : named_) {
    const size_t leaf = path.rfind(u'\\');
    const auto folder = Open(u"D:\\Drive(C)" + path.substr(2, leaf - 2));
    ASSERT_TRUE(folder);
    EXPECT_FALSE(folder->Find(path.substr(leaf + 1))) << testing::PrintToString(path);
  }
  target.ExpectHolds(Under("Drive(C)", GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Trees, DamagedTreeWalks, testing::ValuesIn(kDamagedTrees));

}  // namespace
}  // namespace Archive
