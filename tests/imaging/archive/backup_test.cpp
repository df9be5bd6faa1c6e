#include <atomic>
#include <cstdlib>
#include <regex>
#include <set>

#include "files/driver/failed_reads.h"
#include "files/factory/driver_factory.h"
#include "imaging/archive/capacity_count.h"
#include "imaging/archive/copier.h"
#include "imaging/archive/damaged_trees.h"
#include "imaging/archive/fixture.h"
#include "imaging/archive/tree_walk.h"
#include "imaging/media/multi_file_appender.h"
#include "platform/compute.h"
#include "platform/disks.h"
#include "platform/memory/manual_clock.h"
#include "runtime/base/arithmetic.h"
#include "support/command.h"
#include "support/memory_directory.h"

namespace Archive {
namespace {

// The archive's copy of `name` is a shorter start of the tree's: what a chain cut short holds.
void ExpectAPrefixOf(const FileTree& extracted, const FileTree& tree, const std::string& name) {
  ASSERT_TRUE(extracted.contains(name)) << name;
  const Bytes& kept = extracted.at(name);
  const Bytes& whole = tree.at(name);
  EXPECT_LT(kept.size(), whole.size()) << name;
  EXPECT_TRUE(std::equal(kept.begin(), kept.end(), whole.begin())) << name;
}

using enum Decision;
using testing::ElementsAre;
using testing::HasSubstr;

// The note that counts the chains of clusters found again on a FAT volume.
constexpr std::u16string_view kFoundChainsNote =
    u"C:\\[найденные файлы и папки]\\[потерянные цепочки кластеров]";

// What the checker saves of the chains that no file of a FAT volume in memory reaches.
FileTree FoundOnFat(ConstByteSpan image) {
  const ScratchDir folder;
  WriteFile(folder / "volume", image);
  return FoundByTheFatChecker(folder / "volume");
}

class BackupTest : public ArchiveTest {
 protected:
  void LetTimePass() { clock_.Advance(std::chrono::minutes(1)); }

  platform::memory::ManualClock clock_;
};

bool IsAscii(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return c > 0; });
}

class RoundTrip : public BackupTest, public testing::WithParamInterface<VolumeType> {};

TEST_P(RoundTrip, EveryPointRestoresAsItWas) {
  const VolumeType type = GetParam();
  FileTree tree = SeededTree(1);
  tree["large.bin"] = CompressibleContent(1300 * kKiB, 2);
  if (type == VolumeType::kExt2) std::erase_if(tree, [](auto& f) { return !IsAscii(f.first); });
  Mount(u'C', type, tree);

  std::vector<FileTree> points;
  for (const PointKind kind : {PointKind::kFull, PointKind::kIncremental, PointKind::kDifferential,
                               PointKind::kIncremental}) {
    ASSERT_TRUE(Succeeded(Backup({u"C:\\"}, nullptr, kind)));
    points.push_back(tree);
    LetTimePass();
    PutFile(root(), u"C:\\changes", tree["changes"] = RandomContent(kKiB, points.size()));
    if (type != VolumeType::kExt2) {  // Its names would be in a code page that the tools lack.
      ChangeTreeAtRandom(*Open(u"C:\\"), tree, points.size(), 25, 20 * kKiB, false);
    }
  }
  EXPECT_TRUE(Succeeded(Verify()));
  for (uint32_t index = 0; index < points.size(); ++index) {
    SCOPED_TRACE(index);
    EXPECT_TRUE(SameTree(Extract(index), points[index]));
    const Volume& target = Mount(u'C', type);
    Callback callback;
    ASSERT_TRUE(Succeeded(Restore(index, u"", &callback)));
    EXPECT_EQ(callback.percent, 100);
    target.ExpectHolds(points[index]);
  }
}

INSTANTIATE_TEST_SUITE_P(, RoundTrip,
                         testing::Values(VolumeType::kFat16, VolumeType::kExt2, VolumeType::kNtfs),
                         testing::PrintToStringParamName());

TEST_F(BackupTest, GivesEveryItemItsState) {
  Mount(u'C', VolumeType::kFat16,
        {{"back", Text("1")},
         {"dir/gone", Text("2")},
         {"hidden", Text("3")},
         {"same", Text("4")},
         {"touched", Text("5")},
         {"turns", Text("6")}});
  const auto c = Open(u"C:\\");
  ASSERT_TRUE(Succeeded(Backup({u"C:"})));
  LetTimePass();
  for (const auto name : {u"back", u"dir\\gone", u"turns"}) c->DeleteFile(name);
  c->RemoveDirectory(u"dir");
  c->CreateDirectory(u"turns");
  PutFile(*c, u"turns\\inside", Text("7"));
  PutFile(*c, u"touched", Text("5"));
  c->SetAttributes(u"hidden", DosAttribute::kHidden);
  ASSERT_TRUE(Succeeded(Backup({u"C:"}, nullptr, PointKind::kIncremental, {.compression = 10})));
  PutFile(*c, u"back", Text("8"));
  // What is no longer selected, but still there, stays in the point.
  ASSERT_TRUE(Succeeded(Backup({u"C:\\back"})));

  EXPECT_EQ(Listing(),
            "point 0 kind 2 compression 2 Копия\n1 C:/back\n1 C:/dir\n1 C:/dir/gone\n1 C:/hidden\n"
            "1 C:/same\n1 C:/touched\n1 C:/turns\n1 C:\\\n"
            "point 1 kind 0 compression 10 Копия\n3 C:/back\n3 C:/dir\n3 C:/dir/gone\n"
            "2 C:/hidden\n0 C:/same\n2 C:/touched\n2 C:/turns\n1 C:/turns/inside\n0 C:\\\n"
            "point 2 kind 0 compression 2 Копия\n1 C:/back\n4 C:/dir\n4 C:/dir/gone\n"
            "0 C:/hidden\n0 C:/same\n0 C:/touched\n0 C:/turns\n0 C:/turns/inside\n0 C:\\\n");
}

// Without compression the pieces are stored blocks, whatever their length: an empty file, those
// about the longest block and a piece, and a long file whose pieces go to long batches.
TEST_F(BackupTest, AnArchiveWithoutCompressionReadsBackInTheTool) {
  FileTree tree;
  for (const size_t size : {0, 1, 64, 65535, 65536, 131070, 262144, 262145, 3 * 262144 + 65535}) {
    tree["f" + std::to_string(size)] = RandomContent(size, size);
  }
  tree["long"] = CompressibleContent(6 * kMiB + 17, 5);
  Mount(u'C', VolumeType::kFat16, tree, 32 * kMiB);
  ASSERT_TRUE(Succeeded(Backup({u"C:"}, nullptr, PointKind::kFull, {.compression = 1})));
  EXPECT_THAT(Listing(), HasSubstr("compression 1 "));
  EXPECT_TRUE(Succeeded(Verify()));
  EXPECT_TRUE(SameTree(Extract(0), tree));
}

TEST_F(BackupTest, StoresLinkedFilesOncePerVolume) {
  const Bytes first = RandomContent(100 * kKiB, 1);
  const Bytes second = RandomContent(100 * kKiB, 2);
  Mount(u'C', VolumeType::kExt2, {{"a", first}});
  Mount(u'D', VolumeType::kExt2, {{"a", second}});
  root().CreateHardLink(u"C:\\b", u"C:\\a");
  root().CreateHardLink(u"D:\\b", u"D:\\a");
  root().CreateSymlink(u"C:\\symbolic", u"a");
  ASSERT_EQ(Open(u"C:")->Find(u"a")->GetFileId(), Open(u"D:")->Find(u"a")->GetFileId());
  ASSERT_TRUE(Succeeded(Backup({u"C:", u"D:"})));
  EXPECT_LT(archive_->GetSize(), 210 * kKiB);

  const Volume& c = Mount(u'C', VolumeType::kExt2, {{"b", Text("old")}});
  const Volume& d = Mount(u'D', VolumeType::kExt2);
  ASSERT_TRUE(Succeeded(Restore(0, u"")));
  d.ExpectHolds({{"a", second}, {"b", second}});
  EXPECT_TRUE(VolumeIsClean(c.image, c.type));
  EXPECT_EQ(OutputOf({"debugfs", "-R", "cat b", c.image}), BytesAsText(first));
  EXPECT_THAT(OutputOf({"debugfs", "-R", "stat b", c.image}), HasSubstr("Links: 2"));
  EXPECT_THAT(OutputOf({"debugfs", "-R", "stat symbolic", c.image}), HasSubstr("dest: \"a\""));

  // Where there are no links, the file that was to become one stays, and each link is asked about.
  const Volume& fat = Mount(u'C', VolumeType::kFat16, {{"b", Text("old")}});
  Callback skip({kSkip});
  ASSERT_TRUE(Succeeded(Restore(0, u"", &skip)));
  EXPECT_THAT(skip.asked, ElementsAre(u"symbolic", u"b"));
  fat.ExpectHolds({{"a", first}, {"b", Text("old")}});
}

// The point's tree is stored folder by folder as the walk finishes each: a later link finds the
// first one's data whether that one's folder is stored already or still open above it.
TEST_F(BackupTest, ALinkInAnotherFolderSharesTheFirstOnesData) {
  const Bytes first = RandomContent(60 * kKiB, 1);
  const Bytes second = RandomContent(2 * kMiB, 2);
  Mount(u'C', VolumeType::kExt2, {{"top", first}, {"x/a", second}, {"y/z/keep", Text("k")}});
  root().CreateHardLink(u"C:\\y\\z\\b", u"C:\\x\\a");
  root().CreateHardLink(u"C:\\y\\top", u"C:\\top");
  ASSERT_TRUE(Succeeded(Backup({u"C:"})));
  EXPECT_LT(archive_->GetSize(), 2 * kMiB + 70 * kKiB);
  LetTimePass();
  PutFile(root(), u"C:\\y\\z\\keep", Text("changed"));
  ASSERT_TRUE(Succeeded(Backup({u"C:"})));

  const FileTree expected = {{"top", first},
                             {"x/a", second},
                             {"y/top", first},
                             {"y/z/b", second},
                             {"y/z/keep", Text("changed")}};
  EXPECT_TRUE(SameTree(Extract(0), {{"top", first},
                                    {"x/a", second},
                                    {"y/top", first},
                                    {"y/z/b", second},
                                    {"y/z/keep", Text("k")}}));
  EXPECT_TRUE(SameTree(Extract(1), expected));
  const Volume& c = Mount(u'C', VolumeType::kExt2);
  ASSERT_TRUE(Succeeded(Restore(1, u"")));
  c.ExpectHolds(expected);
  EXPECT_THAT(OutputOf({"debugfs", "-R", "stat y/z/b", c.image}), HasSubstr("Links: 2"));
}

// More entries in one folder than the walk holds at a time, with a folder among them and the
// second link of a file that is long stored when the walk reaches it.
// The sector of the ext2 volume's inode table that holds the inode of the entry at `at`.
uint64_t InodeSectorOf(i_dir::iterator& at, const Path& image) {
  const uint64_t inode = at.GetFileId();
  const std::string where =
      OutputOf({"debugfs", "-R", "imap <" + std::to_string(inode) + ">", image});
  const std::string block_size = OutputOf({"dumpe2fs", "-h", image});
  std::smatch place;
  std::smatch size;
  const bool found =
      std::regex_search(where, place, std::regex("block (\\d+), offset 0x([0-9a-f]+)")) &&
      std::regex_search(block_size, size, std::regex("Block size: +(\\d+)"));
  if (!found) throw std::runtime_error("no place for the inode");
  return (std::stoull(place[1]) * std::stoull(size[1]) + std::stoull(place[2], nullptr, 16)) /
         kDefaultSectorSize;
}

class LargeFolder : public BackupTest {
 protected:
  static constexpr int kFiles = 9000;

  LargeFolder() {
    for (int number = 0; number < kFiles; ++number) {
      tree_[Name(number)] = number % 97 == 0 ? Text(std::to_string(number)) : Bytes();
    }
    tree_["big/f04500-folder/inner"] = Text("inner");
    volume_ = &Mount(u'C', VolumeType::kExt2, tree_, 64 * kMiB);
    root().CreateHardLink(u"C:\\big\\z-link", u"C:\\big\\f00000");
    tree_["big/z-link"] = tree_["big/f00000"];
  }

  static std::string Name(int number) {
    const std::string digits = std::to_string(number);
    return "big/f" + std::string(5 - digits.size(), '0') + digits;
  }

  uint64_t InodeSector(std::u16string_view path) {
    return InodeSectorOf(*root().OpenDir(u"C:\\big")->Find(path), volume_->image);
  }

  static size_t Count(std::string_view text, std::string_view part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != text.npos; at = text.find(part, at + 1)) ++count;
    return count;
  }

  FileTree tree_;
  Volume* volume_ = nullptr;
};

TEST_F(LargeFolder, IsStoredWholeAndComparedWithItsBasePoint) {
  ASSERT_TRUE(Succeeded(Backup({u"C:"}, nullptr, PointKind::kFull)));
  const FileTree first = tree_;
  LetTimePass();
  PutFile(root(), u"C:\\big\\f08000", tree_["big/f08000"] = Text("changed"));
  PutFile(root(), u"C:\\big\\f-new", tree_["big/f-new"] = Text("new"));
  root().DeleteFile(u"C:\\big\\f00100");
  tree_.erase("big/f00100");
  // Listed where the deleted one was, before most of the folder.
  PutFile(root(), u"C:\\big\\f-mid", tree_["big/f-mid"] = Text("mid"));
  ASSERT_TRUE(Succeeded(Backup({u"C:"})));

  EXPECT_TRUE(Succeeded(Verify()));
  EXPECT_TRUE(SameTree(Extract(0), first));
  EXPECT_TRUE(SameTree(Extract(1), tree_));
  const std::string listing = Listing();
  const std::string increment = listing.substr(listing.find("point 1"));
  for (const auto* line :
       {"\n3 C:/big/f00100\n", "\n2 C:/big/f08000\n", "\n1 C:/big/f-new\n", "\n0 C:/big/f08001\n",
        "\n0 C:/big/f04500-folder/inner\n", "\n1 C:/big/f-mid\n"}) {
    EXPECT_THAT(increment, HasSubstr(line));
  }
  // The base point's items keep their order, and the new ones follow them in the listing's.
  const std::string order = TreeOrder(1);
  const std::string base = TreeOrder(0);
  const auto paths = [](const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0, end = 0; at < text.size(); at = end + 1) {
      end = text.find('\n', at);
      lines.push_back(text.substr(at, end - at));
    }
    return lines;
  };
  std::vector<std::string> stored = paths(order);
  const auto at = [&stored](std::string_view path) { return std::ranges::find(stored, path); };
  for (const auto* added : {"C:/big/f-new", "C:/big/f-mid"}) {
    EXPECT_GT(at(added), at("C:/big/z-link"));
    EXPECT_GT(at(added), at("C:/big/f08999"));
  }
  std::erase_if(stored, [](const std::string& path) { return path.starts_with("C:/big/f-"); });
  EXPECT_EQ(stored, paths(base));
  const Volume& target = Mount(u'C', VolumeType::kExt2, {}, 64 * kMiB);
  ASSERT_TRUE(Succeeded(Restore(1, u"")));
  target.ExpectHolds(tree_);
  EXPECT_THAT(OutputOf({"debugfs", "-R", "stat big/z-link", target.image}), HasSubstr("Links: 2"));
}

// The listing fails halfway through the folder, at the entry f06000, a few times, after the sector
// of a block of the folder that holds it, which the walk met first, has failed and been read on a
// Retry: the listing begun again on a Retry goes on past what the walk was given, which holds that
// sector's place once more than a fresh listing does.
TEST_F(LargeFolder, AListingThatFailsHalfwayGoesOnPastWhatItGaveOnARetry) {
  const Bytes image = ReadFile(volume_->image);
  const uint64_t sector =
      (std::ranges::search(image, Text("f06000")).begin() - image.begin()) / kDefaultSectorSize;
  const std::u16string block = u"C:\\big\\[блок 94 из 141, сектор 2 из 2]";
  volume_->Remount();
  // Mended as the user answers the block's second question. The reads ahead may come from other
  // threads.
  std::atomic<bool> mended = false;
  volume_->disk->fails = [&](Fdisk::IoCode code, uint64_t first, uint64_t count) {
    return code == Fdisk::IoCode::kRead && sector - first < count && !mended;
  };
  std::atomic<int> failed_steps = 0;
  int steps_to_fail = 3;
  volume_->faults = [&](std::string_view operation, std::u16string_view name) {
    if (operation == "steps") return true;
    if (operation != "step" || name != u"f06000" || failed_steps >= steps_to_fail) return false;
    ++failed_steps;
    return true;
  };
  Callback retry({kRetry, kRetry, kRetry, kRetry, kRetry, kSkip});
  retry.on_question = [&](Callback& callback) {
    if (callback.asked.size() == 2) mended = true;
  };
  ASSERT_TRUE(Succeeded(Backup({u"C:"}, &retry)));
  EXPECT_THAT(retry.asked, ElementsAre(block, block, u"C:\\big", u"C:\\big", u"C:\\big"));
  EXPECT_EQ(failed_steps, 3);
  EXPECT_TRUE(SameTree(Extract(0), tree_));
  // Each entry once: the files and the folder among them.
  const std::string listing = Listing();
  EXPECT_EQ(Count(listing, "\n1 C:/big/"), tree_.size() + 1);
  EXPECT_TRUE(Succeeded(Verify()));

  // Skipped, the rest of the listing is not taken for deleted.
  LetTimePass();
  failed_steps = 0;
  steps_to_fail = INT_MAX;
  Callback skip({kSkip});
  ASSERT_TRUE(Succeeded(Backup({u"C:"}, &skip)));
  EXPECT_THAT(skip.asked, ElementsAre(u"C:\\big"));
  EXPECT_TRUE(SameTree(Extract(1), tree_));
  EXPECT_THAT(Listing(), HasSubstr("\n0 C:/big/f08999\n"));
}

// The same on FAT, whose damaged place stands where its block is among the folder's, and on NTFS,
// whose index blocks are met down the tree: the listing that fails at the first entry of a block
// that a Retry has read goes on past what it gave, and each entry is stored once.
class HealedBlock : public BackupTest, public testing::WithParamInterface<VolumeType> {
 protected:
  // The sector of the folder's block that holds the entry of f070.dat.
  static uint64_t SectorOfEntry(const Bytes& image, VolumeType type) {
    if (type == VolumeType::kFat16) {
      return (std::ranges::search(image, Text("F070    DAT")).begin() - image.begin()) /
             kDefaultSectorSize;
    }
    return support::NtfsIndexSectorOf(image, u"f070.dat");
  }
};

TEST_P(HealedBlock, AListingThatFailsInItGoesOnPastWhatItGave) {
  FileTree tree;
  for (int index = 0; index < 150; ++index) {
    char name[16];
    std::snprintf(name, sizeof name, "d/f%03d.dat", index);
    tree[name] = Text(std::to_string(index));
  }
  Volume& volume = Mount(u'C', GetParam(), tree);
  const uint64_t sector = SectorOfEntry(ReadFile(volume.image), GetParam());
  std::atomic<bool> mended = false;
  volume.Remount();
  volume.disk->fails = [&](Fdisk::IoCode code, uint64_t first, uint64_t count) {
    return code == Fdisk::IoCode::kRead && sector - first < count && !mended;
  };
  int failed_steps = 0;
  volume.faults = [&](std::string_view operation, std::u16string_view name) {
    if (operation == "steps") return true;
    // At the first of the block's entries.
    if (operation != "step" || !mended || name.starts_with(u'[') || failed_steps >= 2) {
      return false;
    }
    ++failed_steps;
    return true;
  };
  Callback retry({kRetry, kRetry, kRetry, kRetry, kSkip});
  retry.on_question = [&](Callback& callback) {
    if (callback.asked.size() == 2) mended = true;
  };
  ASSERT_TRUE(Succeeded(Backup({u"C:"}, &retry)));
  ASSERT_EQ(retry.asked.size(), 4u) << testing::PrintToString(retry.asked);
  EXPECT_TRUE(retry.asked[0].starts_with(u"C:\\d\\[блок ")) << testing::PrintToString(retry.asked);
  EXPECT_EQ(retry.asked[1], retry.asked[0]);
  EXPECT_THAT(std::vector(retry.asked.begin() + 2, retry.asked.end()),
              testing::Each(std::u16string(u"C:\\d")));
  EXPECT_TRUE(SameTree(Extract(0), tree));
}

INSTANTIATE_TEST_SUITE_P(, HealedBlock, testing::Values(VolumeType::kFat16, VolumeType::kNtfs),
                         testing::PrintToStringParamName());

// A volume whose files' data cannot be read: a backup that reads no data still succeeds.
TEST_F(BackupTest, AnUnchangedIncrementReadsNoFilesData) {
  FileTree tree;
  for (int number = 0; number < 6; ++number) {
    tree["dir/" + std::to_string(number)] = RandomContent((number + 1) * 3 * kKiB, number);
  }
  Volume& volume = Mount(u'C', VolumeType::kFat16, tree);
  ASSERT_TRUE(Succeeded(Backup({u"C:"}, nullptr, PointKind::kFull)));
  std::vector<std::pair<uint64_t, uint64_t>> data;  // First sector and count of each file.
  for (const auto& [name, content] : tree) {
    data.emplace_back(volume.SectorOf(ConstByteSpan(content).first(64)),
                      DivideRoundingUp(content.size(), kDefaultSectorSize));
  }
  volume.Remount();
  volume.disk->fails = [&](Fdisk::IoCode code, uint64_t first, uint64_t count) {
    return code == Fdisk::IoCode::kRead && std::ranges::any_of(data, [&](const auto& file) {
             return first < file.first + file.second && file.first < first + count;
           });
  };
  Callback callback;
  ASSERT_TRUE(Succeeded(Backup({u"C:"}, &callback)));
  EXPECT_TRUE(callback.asked.empty());
  EXPECT_THAT(Listing(), HasSubstr("point 1 kind 0 compression 2 Копия\n0 C:/dir\n0 C:/dir/0\n"));
  // The same volume fails a new archive's backup, which reads the data.
  SetArchive({});
  EXPECT_FALSE(Succeeded(Backup({u"C:"}, &callback)));
  ASSERT_EQ(callback.asked.size(), 1u);
  EXPECT_TRUE(callback.asked[0].starts_with(u"C:\\dir\\"));
}

class FaultySource : public BackupTest {
 protected:
  FaultySource() : volume_(Mount(u'C', VolumeType::kFat16, base_)) {
    EXPECT_TRUE(Succeeded(Backup({u"C:"})));
    LetTimePass();
    for (const std::string name : {"changed", "new"}) {
      changed_[name] = RandomContent(600 * kKiB, name.size());
      PutFile(root(), u"C:\\" + std::u16string(name.begin(), name.end()), changed_[name]);
    }
    EXPECT_TRUE(Succeeded(volume_.Dismount()));
  }

  void Damage(const std::string& name, int times = INT_MAX) {
    volume_.FailReadsOf(volume_.SectorOf(ByteSpan(changed_[name]).subspan(500 * kKiB, 16)), times);
  }

  const FileTree base_ = {{"changed", Text("old")}, {"dir/file", Text("kept")}};
  FileTree changed_ = base_;
  Volume& volume_;
};

TEST_F(FaultySource, ASkippedFileIsAsInTheBasePointAndIsStoredNextTime) {
  for (const std::string name : {"changed", "new"}) {
    SCOPED_TRACE(name);
    const Bytes before = ArchiveBytes();
    Damage(name);
    Callback callback({kRetry, kSkip});
    ASSERT_TRUE(Succeeded(Backup({u"C:"}, &callback)));
    EXPECT_EQ(callback.asked.size(), 2u);
    FileTree expected = changed_;
    expected.erase(name);
    expected.insert(base_.begin(), base_.end());
    EXPECT_TRUE(SameTree(Extract(1), expected));

    Damage(name, 1);
    Callback retry({kRetry});
    ASSERT_TRUE(Succeeded(Backup({u"C:"}, &retry)));
    EXPECT_TRUE(SameTree(Extract(2), changed_));
    EXPECT_TRUE(Succeeded(Verify()));
    SetArchive(before);
  }
}

TEST_F(FaultySource, AFolderThatCannotBeListedIsNotEmpty) {
  volume_.FailReadsOf(volume_.SectorOf(Text(".          ")));
  EXPECT_TRUE(Backup({u"C:"}));
  Callback skip({kSkip});
  ASSERT_TRUE(Succeeded(Backup({u"C:"}, &skip)));
  // The sector of its one cluster stands in its listing in place of its entries.
  EXPECT_THAT(skip.asked, testing::Contains(u"C:\\dir\\[блок 1 из 1, сектор 1 из 4]"));
  EXPECT_THAT(Listing(), HasSubstr("0 C:/dir/file"));
}

TEST_F(FaultySource, AFailedAppendLeavesTheArchiveAsItWas) {
  const Bytes before = ArchiveBytes();
  Callback cancel;
  cancel.cancel_at = -1;
  EXPECT_TRUE(FailedWith(Backup({u"C:"}, &cancel), FileError::kCancelled));
  EXPECT_EQ(ArchiveBytes(), before);
  Damage("new");
  EXPECT_TRUE(Backup({u"C:"}));
  EXPECT_EQ(ArchiveBytes(), before);

  // On a volume that fills up, where nobody is asked to skip the file.
  volume_.disk->fails = nullptr;
  const Volume& small = Mount(u'D', VolumeType::kFat12, {{"a", before}}, kMiB);
  archive_ = root().OpenFileReadWrite(u"D:\\a", false);
  Callback skip({kSkip});
  EXPECT_TRUE(FailedWith(Backup({u"C:"}, &skip), FileError::kDiskFull));
  EXPECT_THAT(skip.asked, testing::IsEmpty());
  archive_.reset();
  small.ExpectHolds({{"a", before}});
}

// The count of a full backup's bytes passes over a folder that cannot be listed, as the backup
// does, and counts the chain of its file, which the backup keeps among the files found.
TEST_F(FaultySource, AFullBackupsCountLeavesOutAFolderThatCannotBeListed) {
  volume_.FailReadsOf(volume_.SectorOf(Text(".          ")));
  const uint64_t counted = CountFullCapacity(*Select(root(), {u"C:"}), [] { return false; });
  // What a first backup keeps, with no base point to keep the folder as it was.
  archive_ = NewMemoryFile();
  Callback skip({kSkip});
  ASSERT_TRUE(Succeeded(Backup({u"C:"}, &skip, PointKind::kFull)));
  const FileTree kept = Extract(0);
  EXPECT_FALSE(kept.contains("dir/file"));
  const auto found = kept.find("[найденные файлы и папки]/FSCK0000.REC");
  ASSERT_NE(found, kept.end());
  EXPECT_EQ(counted, changed_["changed"].size() + changed_["new"].size() + found->second.size());
}

TEST_F(FaultySource, WorksOnASetOfVolumes) {
  Medium medium;
  const auto folder = OpenDirectory(medium);
  const backupmedia::VolumeOptions options{.no_prompt = true, .size_limit = 200 * kKiB};
  ErrorRef error;
  const auto reopen = [&] {
    archive_.reset();
    archive_ = OpenMultiFileArchiveAppender(*folder, u"a.vaz", nullptr, nullptr, options, error);
  };
  const auto first = CreateMultiFileArchiveWriter(*folder, u"a.vaz", nullptr, options, error);
  first->Write(ArchiveBytes());
  first->Flush();

  const auto before = medium.files;
  Damage("new");
  reopen();
  EXPECT_TRUE(Backup({u"C:"}));
  volume_.disk->fails = nullptr;
  reopen();
  EXPECT_TRUE(medium.files == before);
  ASSERT_TRUE(Succeeded(Backup({u"C:"})));
  reopen();
  EXPECT_GT(medium.files.size(), 5u);
  EXPECT_TRUE(Succeeded(Verify()));
  const Volume& target = Mount(u'C', VolumeType::kFat16);
  ASSERT_TRUE(Succeeded(Restore(1, u"")));
  target.ExpectHolds(changed_);
  archive_.reset();
}

TEST_F(BackupTest, APasswordGuardsAllButTheCheck) {
  Mount(u'C', VolumeType::kFat16, {{"a", Text("1")}});
  ASSERT_TRUE(Succeeded(Backup({u"C:"}, nullptr, PointKind::kFull, {.password = u"пароль"})));
  EXPECT_TRUE(Succeeded(Verify()));
  EXPECT_TRUE(FailedWith(Restore(0, u""), FileError::kAccessDenied));
  EXPECT_TRUE(FailedWith(Backup({u"C:"}), FileError::kAccessDenied));

  ErrorRef error;
  const auto archiver = OpenArchiver(*archive_, {}, PointKind::kIncremental, error);
  EXPECT_FALSE(archiver->Unlock(u"Пароль"));
  ASSERT_TRUE(archiver->Unlock(u"пароль"));
  const auto selection = Select(root(), {u"C:"});
  ASSERT_TRUE(Succeeded(archiver->CreateBackup(*selection, {}, nullptr, error)->Run()));
  const auto essence = OpenEssence(*archive_, error);
  EXPECT_EQ(essence->GetPointCount(error), 0u);
  ASSERT_TRUE(essence->Unlock(u"пароль"));
  EXPECT_EQ(essence->GetPointCount(error), 2u);
  EXPECT_EQ(essence->GetPoint(1, error)->Time(), static_cast<uint64_t>(clock_.kDefaultStartMs));
  EXPECT_FALSE(essence->GetPoint(2, error));
  EXPECT_TRUE(FailedWith(error, ErrorCode::kPointNotFound));
}

// Set in the copies of this program that the test below starts.
constexpr char kVolumeImage[] = "SAME_FILE_ARCHIVE_VOLUME";
// An ext2 volume in memory whose device hands its reads over to the pool, as a disk of the host
// does. A read of a sector in `refused` fails there, and is made again through the device, which
// may fail it too (`disk.fails`).
class HandingOverVolume final : public MountManager::DriveHandler,
                                public Fdisk::SimpleDisk,
                                public platform::ConcurrentReader {
 public:
  explicit HandingOverVolume(Bytes image)
      : SimpleDisk(kDefaultSectorSize, image.size() / kDefaultSectorSize, {}),
        disk(std::move(image)) {}

  std::unique_ptr<rio_dir> OpenPath(std::u16string_view driver_path) override {
    if (!root_) root_ = create_fs_driver(*this, 0, sector_count())->GetRoot();
    return root_->OpenDir(driver_path);
  }
  EntryKind GetKind() override { return EntryKind::kVolumeRoot; }
  ErrorRef Dismount() override { return support::Dismount(*root_); }

  ErrorRef IoOp(Fdisk::IoCode code, uint64_t first_sector, void* buffer, uint64_t count) override {
    if (code == Fdisk::IoCode::kRead) read_in_order += count * kDefaultSectorSize;
    return disk.IoOp(code, first_sector, buffer, count);
  }
  std::optional<Fdisk::ConcurrentRead> HandOverRead(uint64_t first_sector, uint64_t) override {
    if (!hands_over) return std::nullopt;
    return Fdisk::ConcurrentRead{.reader = this, .lba = first_sector};
  }
  bool ReadAt(uint64_t lba, std::span<uint8_t> buffer) const override {
    const uint64_t end = lba + DivideRoundingUp(buffer.size(), kDefaultSectorSize);
    if (refused.lower_bound(lba) != refused.lower_bound(end)) {
      ++refused_reads;
      return false;
    }
    std::copy_n(disk.bytes.begin() + lba * kDefaultSectorSize, buffer.size(), buffer.begin());
    if (lba < uncounted.first || lba >= uncounted.second) handed_over += buffer.size();
    return true;
  }

  // The sector that holds these bytes of a file.
  uint64_t SectorOf(ConstByteSpan bytes) const {
    const auto found = std::ranges::search(disk.bytes, bytes);
    EXPECT_FALSE(found.empty());
    return (found.begin() - disk.bytes.begin()) / kDefaultSectorSize;
  }

  MemoryDisk disk;
  bool hands_over = true;
  std::set<uint64_t> refused;
  mutable std::atomic<uint64_t> handed_over = 0;
  // Sectors whose handed-over reads `handed_over` does not count, from the first to the end.
  std::pair<uint64_t, uint64_t> uncounted;
  mutable std::atomic<uint64_t> refused_reads = 0;  // Handed over, and failed at `refused`.
  uint64_t read_in_order = 0;                       // Through the device.

 private:
  std::unique_ptr<rio_dir> root_;
};

// A volume of `tree_` under C: whose device hands its reads over, and what the tests of each file
// system check of it.
class HandingOverBackup : public BackupTest {
 protected:
  void Use(const Path& image) {
    volume_ = std::make_shared<HandingOverVolume>(ReadFile(image));
    drives_.SetHandler(u'C', volume_);
  }

  // Past the first mebibyte of the file, which a job reads.
  uint64_t SectorInside(const std::string& name, uint64_t offset = 3 * kMiB + 100 * kKiB) const {
    return volume_->SectorOf(ConstByteSpan(tree_.at(name)).subspan(offset, 32));
  }

  // The archive of a full backup, with what the user was asked on the way.
  std::pair<Bytes, Paths> BackUp(std::deque<Decision> answers = {kAbort}) {
    archive_ = NewMemoryFile();
    Callback callback(std::move(answers));
    EXPECT_TRUE(Succeeded(Backup({u"C:"}, &callback, PointKind::kFull)));
    return {ArchiveBytes(), callback.asked};
  }

  void ExpectTheSameBytesAsReadsMadeInOrder() {
    const auto [handed_over, asked] = BackUp();
    EXPECT_GT(volume_->handed_over, 4 * kMiB);
    EXPECT_THAT(asked, testing::IsEmpty());
    EXPECT_TRUE(SameTree(Extract(0), tree_));
    EXPECT_TRUE(Succeeded(Verify()));

    volume_->hands_over = false;
    EXPECT_TRUE(BackUp().first == handed_over);
  }

  // A read that fails in the job (`refused`) is made again through the device, which asks about
  // the sectors that still fail, here one of `failing`, when the file's turn comes: the user meets
  // the same questions, and the archive holds the same bytes, as where every read was made in
  // order.
  void ExpectAFailedReadMadeAgainInOrder(const std::string& failing) {
    const auto [mended, asked] = BackUp();
    EXPECT_THAT(asked, testing::IsEmpty());
    EXPECT_TRUE(SameTree(Extract(0), tree_));

    const uint64_t bad = SectorInside(failing);
    volume_->disk.fails = [&](Fdisk::IoCode code, uint64_t first, uint64_t count) {
      return code == Fdisk::IoCode::kRead && bad - first < count;
    };
    const Paths asked_twice = BackUp({kRetry, kSkip}).second;
    const std::u16string path = u"C:\\" + std::u16string(failing.begin(), failing.end());
    EXPECT_THAT(asked_twice, ElementsAre(path, path));
    FileTree expected = tree_;
    expected.erase(failing);
    EXPECT_TRUE(SameTree(Extract(0), expected));
    EXPECT_TRUE(Succeeded(Verify()));

    // Only where the failed file's data was cut off differs: nothing refers to it.
    volume_->hands_over = false;
    volume_->refused.clear();
    EXPECT_EQ(BackUp({kRetry, kSkip}).second, asked_twice);
    EXPECT_TRUE(SameTree(Extract(0), expected));
    volume_->disk.fails = nullptr;
    EXPECT_TRUE(BackUp().first == mended);
  }

  const ScratchDir scratch_;
  FileTree tree_;
  std::shared_ptr<HandingOverVolume> volume_;
};

// The number of the file record of the file at `path` of an NTFS image, as the tools take it.
std::string RecordOf(const Path& image, const std::string& path) {
  const std::string dump = OutputOf({"ntfsinfo", "-F", path, image});
  const size_t number = dump.find("Inode ") + 6;
  return dump.substr(number, dump.find(' ', number) - number);
}

// Files larger than the pieces that a job takes, one with a hole, which it stores as sparse blocks
// whose reads begin inside a piece.
class HandedOverReads : public HandingOverBackup {
 protected:
  HandedOverReads() {
    tree_["dense"] = RandomContent(5 * kMiB + 1000, 1);
    Bytes sparse = CompressibleContent(4 * kMiB + 333, 2);
    std::fill_n(sparse.begin() + 2 * kMiB, 64 * kKiB, 0);
    tree_["sparse"] = sparse;
    Bytes holes = CompressibleContent(4 * kMiB, 3);
    for (size_t hole = kHoleSpacing - kHoleSize; hole < holes.size(); hole += kHoleSpacing) {
      std::fill_n(holes.begin() + hole, kHoleSize, 0);
    }
    tree_["holes"] = holes;
    tree_["small"] = Text("small");
    MakeVolume(scratch_ / "volume.img", VolumeType::kExt2, 24 * kMiB, tree_);
    Use(scratch_ / "volume.img");
  }

  static constexpr size_t kHoleSize = 64 * kKiB;
  static constexpr size_t kHoleSpacing = 512 * kKiB;
};

TEST_F(HandedOverReads, StoreTheSameBytesAsReadsMadeInOrder) {
  ExpectTheSameBytesAsReadsMadeInOrder();
}

// Each of its runs of data begins with the head of a sparse block, which goes in order; the jobs
// still read all but the stream's first pieces.
TEST_F(HandedOverReads, OfAFileWithManyHolesTakeAllButItsFirstPieces) {
  volume_->handed_over = 0;
  ASSERT_TRUE(Succeeded(Backup({u"C:\\holes"})));
  const size_t data = tree_.at("holes").size() / kHoleSpacing * (kHoleSpacing - kHoleSize);
  EXPECT_GE(volume_->handed_over, data - 3 * kHoleSpacing);
}

TEST_F(HandedOverReads, AReadThatFailsInTheJobIsMadeAgainInOrder) {
  volume_->refused = {SectorInside("dense"), SectorInside("sparse")};
  ExpectAFailedReadMadeAgainInOrder("sparse");
}

// The same on FAT32 and NTFS, whose drivers hand over the reads of a file's runs of clusters: the
// runs of "fragmented" lie apart, since it was written by turns with "between". On NTFS, "sparse"
// has a hole between two ranges of clusters, the second beyond the initialized size, which the
// jobs read as zeros.
class HandedOverRuns : public HandingOverBackup, public testing::WithParamInterface<VolumeType> {
 protected:
  void SetUp() override {
    const Path image = scratch_ / "volume.img";
    tree_["small"] = Text("small");
    MakeVolume(image, GetParam(), 40 * kMiB, tree_);
    WriteByTurns(image);
    if (GetParam() == VolumeType::kNtfs) AddSparseFile(image);
    ASSERT_TRUE(VolumeIsClean(image, GetParam()));
    Use(image);
  }

  void WriteByTurns(const Path& image) {
    tree_["fragmented"] = RandomContent(6 * kMiB + 1000, 1);
    tree_["between"] = RandomContent(kMiB + 3000, 3);
    FileDisk disk(image);
    const auto root = create_fs_driver(disk, 0, disk.sector_count())->GetRoot();
    {
      const auto fragmented = root->CreateFile(u"fragmented", false);
      const auto between = root->CreateFile(u"between", false);
      ThrowIfFailed(*root);
      ConstByteSpan first = tree_["fragmented"];
      ConstByteSpan second = tree_["between"];
      while (!first.empty()) {
        const size_t part = std::min<size_t>(first.size(), 700 * kKiB);
        EXPECT_TRUE(stream_write_exact(*fragmented, first.first(part)));
        first = first.subspan(part);
        const size_t other = std::min<size_t>(second.size(), 150 * kKiB);
        EXPECT_TRUE(stream_write_exact(*between, second.first(other)));
        second = second.subspan(other);
      }
    }
    EXPECT_TRUE(Succeeded(Dismount(*root)));
  }

  // Its data, then a hole of 1 MiB, then 2 MiB of clusters that were never written.
  void AddSparseFile(const Path& image) {
    Bytes& sparse = tree_["sparse"] = RandomContent(2 * kMiB, 4);
    WriteFile(scratch_ / "sparse", sparse);
    sparse.resize(5 * kMiB);
    OutputOf({"ntfscp", "-q", image, scratch_ / "sparse", "sparse"});
    OutputOf({"ntfstruncate", "-q", image, RecordOf(image, "/sparse"), std::to_string(3 * kMiB)});
    OutputOf({"ntfsfallocate", "-o", std::to_string(3 * kMiB), "-l", std::to_string(2 * kMiB),
              image, "/sparse"});
    EXPECT_THAT(OutputOf({"ntfsinfo", "-v", "-F", "/sparse", image}), HasSubstr("<HOLE>"));
  }
};

TEST_P(HandedOverRuns, StoreTheSameBytesAsReadsMadeInOrder) {
  const ConstByteSpan fragmented = tree_.at("fragmented");
  const uint64_t start = volume_->SectorOf(fragmented.first(32));
  ASSERT_NE(SectorInside("fragmented"), start + (3 * kMiB + 100 * kKiB) / kDefaultSectorSize);
  ExpectTheSameBytesAsReadsMadeInOrder();
}

TEST_P(HandedOverRuns, AReadThatFailsInTheJobIsMadeAgainInOrder) {
  volume_->refused = {SectorInside("fragmented"), SectorInside("fragmented", 4 * kMiB + 7)};
  if (GetParam() == VolumeType::kNtfs) {
    volume_->refused.insert(SectorInside("sparse", 3 * kMiB / 2));
  }
  ExpectAFailedReadMadeAgainInOrder("fragmented");
}

INSTANTIATE_TEST_SUITE_P(Volumes, HandedOverRuns,
                         testing::Values(VolumeType::kFat32, VolumeType::kNtfs));

// What each driver that hands its reads over meets in a volume made by its own hand or by the
// tools: its reads must give what the file's own reads give, wherever its data lies.
class HandedOverFiles : public HandingOverBackup, public testing::WithParamInterface<VolumeType> {
 protected:
  void SetUp() override {
    image_ = scratch_ / "volume.img";
    tree_["small"] = Text("small");
    const bool ext = GetParam() == VolumeType::kExt2 || GetParam() == VolumeType::kExt3;
    MakeVolume(image_, GetParam(), 48 * kMiB, tree_, ext ? Command{"-b", "1024"} : Command{});
  }

  // Changes the volume through our own driver.
  template <class Change>
  void ChangeVolume(Change&& change) {
    FileDisk disk(image_);
    const auto root = create_fs_driver(disk, 0, disk.sector_count())->GetRoot();
    change(*root);
    EXPECT_TRUE(Succeeded(Dismount(*root)));
  }

  static void Put(rio_dir& root, const std::string& name, ConstByteSpan content) {
    const auto file = root.CreateFile(std::u16string(name.begin(), name.end()), false);
    ThrowIfFailed(root);
    EXPECT_TRUE(stream_write_exact(*file, content));
  }

  // The same questions and the same archive whether the jobs read the data or the file does,
  // where the file "damaged" cannot be read: the user is asked about it alone, and the archive
  // holds every other file. Where its chain is `cut` short, the archive keeps what the chain
  // holds, as fsck.fat keeps it, and the question is about the file's end. Where its map names
  // blocks that its data cannot lie in, it is kept with `zeroed` blocks of that size in their
  // place, and the question is about those zeros.
  void ExpectTheSameArchiveEitherWay(bool cut = false, size_t zeroed = 0) {
    volume_->hands_over = true;
    const auto [handed_over, asked] = BackUp({kSkip, kSkip});
    FileTree expected = tree_;
    const FileTree extracted = Extract(0);
    if (cut) {
      // The rest of the chain, that nothing reaches, is found again.
      EXPECT_THAT(asked, ElementsAre(u"C:\\[конец файла damaged]", kFoundChainsNote));
      ExpectAPrefixOf(extracted, tree_, "damaged");
      if (extracted.contains("damaged")) expected["damaged"] = extracted.at("damaged");
      expected.merge(FoundOnFat(volume_->disk.bytes));
    } else if (zeroed != 0) {
      EXPECT_THAT(asked, ElementsAre(u"C:\\[нули в damaged]"));
      ASSERT_TRUE(extracted.contains("damaged"));
      const Bytes& kept = extracted.at("damaged");
      const Bytes& original = tree_.at("damaged");
      ASSERT_EQ(kept.size(), original.size());
      // Each block as it was or all zeros, and some of them zeros.
      size_t zeros = 0;
      for (size_t at = 0; at < kept.size(); at += zeroed) {
        const size_t size = std::min(zeroed, kept.size() - at);
        if (std::equal(kept.begin() + at, kept.begin() + at + size, original.begin() + at)) {
          continue;
        }
        EXPECT_TRUE(std::all_of(kept.begin() + at, kept.begin() + at + size, [](uint8_t byte) {
          return byte == 0;
        })) << at;
        ++zeros;
      }
      EXPECT_NE(zeros, 0u);
      expected["damaged"] = kept;
    } else {
      EXPECT_THAT(asked, ElementsAre(u"C:\\damaged"));
      expected.erase("damaged");
    }
    EXPECT_TRUE(SameTree(extracted, expected));

    volume_->hands_over = false;
    const auto [in_order, asked_in_order] = BackUp({kSkip, kSkip});
    EXPECT_EQ(asked_in_order, asked);
    EXPECT_TRUE(in_order == handed_over);
  }

  // A volume of "small" and "damaged", which the caller then damages.
  void UseVolumeWithDamagedFile(const Command& options = {}) {
    tree_ = {{"small", Text("small")}, {"damaged", RandomContent(6 * kMiB + 99, 8)}};
    MakeVolume(image_, GetParam(), 48 * kMiB, tree_, options);
    Use(image_);
  }

  Path image_;
};

// Free space cut into small gaps, which the file then fills: its data lies in hundreds of runs, on
// NTFS more than its file record holds, so that the runs go on in records of their own.
TEST_P(HandedOverFiles, OfAFileInHundredsOfRuns) {
  ChangeVolume([&](rio_dir& root) {
    root.CreateDirectory(u"gaps");
    const auto gaps = root.OpenDir(u"gaps");
    ThrowIfFailed(root);
    constexpr int kFiles = 800;
    for (int index = 0; index < kFiles; ++index) {
      const std::string name = std::to_string(index);
      Put(*gaps, name, RandomContent(4 * kKiB, 100 + index));
      if (index % 2 == 0) tree_["gaps/" + name] = RandomContent(4 * kKiB, 100 + index);
    }
    for (int index = 1; index < kFiles; index += 2) {
      const std::string name = std::to_string(index);
      gaps->DeleteFile(std::u16string(name.begin(), name.end()));
      ThrowIfFailed(*gaps);
    }
    Put(root, "scattered", tree_["scattered"] = RandomContent(6 * kMiB + 777, 5));
  });
  ASSERT_TRUE(VolumeIsClean(image_, GetParam()));
  if (GetParam() == VolumeType::kNtfs) {
    EXPECT_THAT(OutputOf({"ntfsinfo", "-v", "-F", "/scattered", image_}),
                HasSubstr("$ATTRIBUTE_LIST"));
  }
  Use(image_);
  ExpectTheSameBytesAsReadsMadeInOrder();
}

// Bytes that the driver's cache has changed and not yet written come from the cache, not from
// the medium, which still holds the old ones.
TEST_P(HandedOverFiles, OfAFileWhoseChangeIsNotYetWritten) {
  ChangeVolume([&](rio_dir& root) {
    Put(root, "changed", tree_["changed"] = RandomContent(6 * kMiB + 333, 6));
  });
  Use(image_);
  const uint64_t at = 3 * kMiB + 100 * kKiB;
  const Bytes change = RandomContent(3000, 7);
  {
    const auto file = Open(u"C:\\")->OpenFileReadWrite(u"changed", false);
    ASSERT_TRUE(file);
    file->SeekSet(at);
    EXPECT_TRUE(stream_write_exact(*file, change));
  }
  std::ranges::copy(change, tree_["changed"].begin() + at);
  ASSERT_TRUE(std::ranges::search(volume_->disk.bytes, change).empty());
  ExpectTheSameBytesAsReadsMadeInOrder();
}

INSTANTIATE_TEST_SUITE_P(Volumes, HandedOverFiles,
                         testing::Values(VolumeType::kFat12, VolumeType::kFat16, VolumeType::kFat32,
                                         VolumeType::kNtfs, VolumeType::kExt2, VolumeType::kExt3),
                         testing::PrintToStringParamName());

// The byte of the volume image at which `value` stands, alone, as a le32 on a multiple of 4.
size_t PlaceOfWord(ConstByteSpan image, uint32_t value) {
  std::vector<size_t> places;
  for (size_t offset = 0; offset + 4 <= image.size(); offset += 4) {
    if (LoadRecord<le32>(image, offset) == value) places.push_back(offset);
  }
  EXPECT_EQ(places.size(), 1u);
  return places.empty() ? 0 : places.front();
}

class HandedOverExt2Files : public HandedOverFiles {
 protected:
  static constexpr uint32_t kBlockSize = 1024;
  static constexpr uint32_t kPastTheVolume = 0x7FFFFF00;
};

// Data in the trees of two and of three levels of pointers, and holes between, where tables of
// pointers are missing or hold zeros.
TEST_P(HandedOverExt2Files, OfASparseFileDeepInItsTreeOfPointers) {
  Bytes& sparse = tree_["sparse"];
  sparse.resize(68 * kMiB + 555);
  const std::vector<FileExtent> parts = {
      {2 * kMiB, 3 * kMiB},
      {65 * kMiB, kMiB},
      {66 * kMiB + kMiB / 4, sparse.size() - 66 * kMiB - kMiB / 4}};
  for (const FileExtent& part : parts) {
    const Bytes data = RandomContent(part.length, part.start);
    std::ranges::copy(data, sparse.begin() + part.start);
  }
  ChangeVolume([&](rio_dir& root) {
    const auto file = root.CreateFile(u"sparse", false);
    ThrowIfFailed(root);
    for (const FileExtent& part : parts) {
      file->SeekSet(part.start);
      EXPECT_TRUE(
          stream_write_exact(*file, ConstByteSpan(sparse).subspan(part.start, part.length)));
    }
  });
  ASSERT_TRUE(VolumeIsClean(image_, GetParam()));
  Use(image_);
  ExpectTheSameBytesAsReadsMadeInOrder();
}

// A pointer past the volume's end, to a block of data or to a table of pointers, in the part of
// the file that the jobs read: they read nothing there, the file is kept with zeros in place of
// what the pointer stands for, as in order, and the user is told of those zeros.
TEST_P(HandedOverExt2Files, OfAFileWithAPointerPastTheVolume) {
  for (const bool table : {false, true}) {
    SCOPED_TRACE(table);
    UseVolumeWithDamagedFile({"-b", "1024"});
    const uint64_t block = SectorInside("damaged") * kDefaultSectorSize / kBlockSize;
    ByteSpan image = volume_->disk.bytes;
    size_t entry = PlaceOfWord(image, static_cast<uint32_t>(block));
    if (table) entry = PlaceOfWord(image, static_cast<uint32_t>(entry / kBlockSize));
    StoreRecord<le32>(image, entry, kPastTheVolume);
    ExpectTheSameArchiveEitherWay(false, kBlockSize);
  }
}

INSTANTIATE_TEST_SUITE_P(Volumes, HandedOverExt2Files, testing::Values(VolumeType::kExt2),
                         testing::PrintToStringParamName());

// A device that asks about each sector that still fails on a read through it, as a disk does, and
// is told to give up: each read through it that meets the bad sector is one question. Reads handed
// over fail there unasked.
class AskingBackup : public HandedOverFiles {
 protected:
  void FailAsking(uint64_t bad) {
    volume_->refused = {bad};
    volume_->disk.fails = [this, bad](Fdisk::IoCode code, uint64_t first, uint64_t count) {
      const bool meets = code == Fdisk::IoCode::kRead && bad - first < count;
      // A disk of the machine asks about a read that fails, unless the reader wants no question.
      questions_ += meets && !Fdisk::UnaskedReads::Active();
      return meets;
    };
  }

  int questions_ = 0;
};

class HandedOverFolders : public AskingBackup {};

class HandedOverRecords : public AskingBackup {
 protected:
  // The first sector of the record that describes the file at `path`: its inode, or its FILE
  // record, which on a volume this young lies in the first run of the MFT.
  uint64_t RecordSector(const std::string& path) const {
    if (GetParam() != VolumeType::kNtfs) {
      const std::string where = OutputOf({"debugfs", "-R", "imap " + path, image_});
      std::smatch place;
      EXPECT_TRUE(std::regex_search(where, place, std::regex("block (\\d+), offset 0x([0-9a-f]+)")))
          << where;
      return (std::stoull(place[1]) * kBlockSize + std::stoull(place[2], nullptr, 16)) /
             kDefaultSectorSize;
    }
    const ConstByteSpan boot = volume_->disk.bytes;
    const uint64_t cluster = LoadRecord<le16>(boot, 11) * uint64_t{boot[13]};
    const uint64_t record = std::stoull(RecordOf(image_, path));
    return (LoadRecord<le64>(boot, 48) * cluster + record * 1024) / kDefaultSectorSize;
  }

  static constexpr uint32_t kBlockSize = 4096;
};

// A sector under a file's record that cannot be read: the walk ahead, the count and the backup's
// own walk each come to it, and the MFT's read ahead and a record's own read, but the user is
// asked about it once, and then about the file. The records that share its block are read from
// their own sectors.
TEST_P(HandedOverRecords, AnUnreadableSectorUnderAFileIsAskedAboutOnce) {
  const bool ext = GetParam() != VolumeType::kNtfs;
  tree_ = {{"small", Text("small")}, {"damaged", RandomContent(200 * kKiB, 9)}};
  for (int index = 0; index < 20; ++index) tree_["f" + std::to_string(index)] = Text("f");
  MakeVolume(image_, GetParam(), 48 * kMiB, tree_,
             ext ? Command{"-b", "4096", "-I", "512"} : Command{});
  Use(image_);
  FailAsking(RecordSector("/damaged"));
  EXPECT_THAT(BackUp({kSkip, kSkip}).second, ElementsAre(u"C:\\damaged"));
  EXPECT_EQ(questions_, 1);
  FileTree expected = tree_;
  expected.erase("damaged");
  EXPECT_TRUE(SameTree(Extract(0), expected));
}

// One bad sector of the table of records under a folder of 500 files: the count, the walk ahead,
// the backup's walk and the reads of single records each want the records in it, but the sector is
// read a few times in all, handed over or through the device, not once for each time that one of
// its records is wanted. Only the files whose records lie in it are left out.
TEST_P(HandedOverRecords, AFailedSectorOfRecordsIsReadAFewTimesInAll) {
  tree_ = {{"small", Text("small")}};
  for (int index = 0; index < 500; ++index) tree_["d/f" + std::to_string(index)] = Text("f");
  MakeVolume(image_, GetParam(), 48 * kMiB, tree_,
             GetParam() != VolumeType::kNtfs ? Command{"-b", "4096"} : Command{});
  Use(image_);
  const uint64_t bad = RecordSector("/d/f201");
  int reads = 0;
  volume_->refused = {bad};
  volume_->disk.fails = [&](Fdisk::IoCode code, uint64_t first, uint64_t count) {
    const bool meets = code == Fdisk::IoCode::kRead && bad - first < count;
    reads += meets;
    return meets;
  };
  const Paths asked = BackUp(std::deque<Decision>(10, kSkip)).second;
  EXPECT_THAT(asked, testing::Contains(u"C:\\d\\f201"));
  EXPECT_LE(asked.size(), 4u);
  EXPECT_EQ(reads, 1);
  EXPECT_LE(reads + volume_->refused_reads, FailedReads::kMostReads);
  FileTree expected = tree_;
  std::erase_if(expected, [&](const auto& file) {
    std::u16string path = u"C:\\" + std::u16string(file.first.begin(), file.first.end());
    std::ranges::replace(path, u'/', u'\\');
    return std::ranges::count(asked, path) != 0;
  });
  EXPECT_TRUE(SameTree(Extract(0), expected));
}

INSTANTIATE_TEST_SUITE_P(Volumes, HandedOverRecords,
                         testing::Values(VolumeType::kNtfs, VolumeType::kExt2),
                         testing::PrintToStringParamName());

// A folder whose listing meets a sector that cannot be read: the count and the backup's own walk
// each list it, and the walk ahead too, but the user is asked about the sector once, and then
// about the part of the folder that it holds: the block's sector, which stands in the listing in
// place of its entries.
TEST_P(HandedOverFolders, AnUnreadableSectorOfAFolderIsAskedAboutOnce) {
  tree_ = {{"small", Text("small")}};
  for (int index = 0; index < 60; ++index) tree_["d/f" + std::to_string(index)] = Text("f");
  MakeVolume(image_, GetParam(), 48 * kMiB, tree_);
  Use(image_);
  // The folder's entry of "f30", as each kind of volume stores it.
  const Bytes entry = GetParam() == VolumeType::kExt2 ? Text("f30") : Text("F30        ");
  const ConstByteSpan image = volume_->disk.bytes;
  FailAsking((std::ranges::search(image, entry).begin() - image.begin()) / kDefaultSectorSize);
  // Which sector of the cluster holds it is the order in which the tool wrote the entries.
  const auto place = [ext2 = GetParam() == VolumeType::kExt2](const std::u16string& path) {
    return path.starts_with(u"C:\\d\\[блок 1 из 1, сектор ") &&
           path.ends_with(ext2 ? u" из 2]" : u" из 4]");
  };
  // The files of the block passed over are found again, and named so: on ext2 by their inodes, on
  // FAT as the chains of their clusters.
  const std::u16string_view found =
      GetParam() == VolumeType::kExt2 ? u"C:\\[потерянные папки]" : kFoundChainsNote;
  EXPECT_THAT(BackUp({kSkip, kSkip}).second, ElementsAre(testing::Truly(place), found));
  EXPECT_EQ(questions_, 1);
}

// The same for a sector of a file's data, which its reads ahead meet before its own reads.
TEST_P(HandedOverFolders, AnUnreadableSectorOfAFileIsAskedAboutOnce) {
  tree_ = {{"small", Text("small")}, {"damaged", RandomContent(20 * kKiB, 9)}};
  MakeVolume(image_, GetParam(), 48 * kMiB, tree_);
  Use(image_);
  FailAsking(SectorInside("damaged", 10 * kKiB + 7));
  EXPECT_THAT(BackUp({kSkip, kSkip}).second, ElementsAre(u"C:\\damaged"));
  EXPECT_EQ(questions_, 1);
}

INSTANTIATE_TEST_SUITE_P(Volumes, HandedOverFolders,
                         testing::Values(VolumeType::kFat16, VolumeType::kExt2),
                         testing::PrintToStringParamName());

// The FAT table of a volume's image: the cluster that holds a sector, and setting the entry that
// follows a cluster in every copy of the table.
uint32_t FatClusterOf(ConstByteSpan image, uint64_t sector) {
  const uint32_t per_cluster = image[13];
  const uint32_t reserved = LoadRecord<le16>(image, 14);
  const uint32_t copies = image[16];
  const uint32_t root_sectors = LoadRecord<le16>(image, 17) * 32 / kDefaultSectorSize;
  uint32_t table_sectors = LoadRecord<le16>(image, 22);
  if (table_sectors == 0) table_sectors = LoadRecord<le32>(image, 36);
  const uint64_t data = reserved + copies * table_sectors + root_sectors;
  return static_cast<uint32_t>((sector - data) / per_cluster + 2);
}

void SetNextFatCluster(ByteSpan image, VolumeType type, uint32_t cluster, uint32_t next) {
  const uint32_t reserved = LoadRecord<le16>(image, 14);
  const uint32_t copies = image[16];
  uint32_t table_sectors = LoadRecord<le16>(image, 22);
  if (table_sectors == 0) table_sectors = LoadRecord<le32>(image, 36);
  for (uint32_t copy = 0; copy < copies; ++copy) {
    const ByteSpan table = image.subspan((reserved + copy * table_sectors) * kDefaultSectorSize);
    switch (type) {
      case VolumeType::kFat12: {
        const size_t place = cluster * 3 / 2;
        const uint16_t word = LoadRecord<le16>(table, place);
        const auto value = static_cast<uint16_t>(cluster % 2 == 0 ? (word & 0xF000) | next
                                                                  : (word & 0x000F) | (next << 4));
        StoreRecord<le16>(table, place, value);
        break;
      }
      case VolumeType::kFat16:
        StoreRecord<le16>(table, cluster * 2, static_cast<uint16_t>(next));
        break;
      default:
        StoreRecord<le32>(table, cluster * 4, next);
    }
  }
}

// The number of the first cluster past the volume's end, and the end mark of a chain.
uint32_t FatClusterPastTheVolume(ConstByteSpan image) {
  return static_cast<uint32_t>(image.size() / kDefaultSectorSize / image[13] + 2);
}

uint32_t FatEndOfChain(VolumeType type) {
  switch (type) {
    case VolumeType::kFat12:
      return 0xFFF;
    case VolumeType::kFat16:
      return 0xFFFF;
    default:
      return 0x0FFFFFFF;
  }
}

class HandedOverFatFiles : public HandedOverFiles {
 protected:
  // Sets the entry of the table that follows the cluster which holds `sector`.
  void SetNextCluster(uint64_t sector, uint32_t next) {
    const ByteSpan image = volume_->disk.bytes;
    SetNextFatCluster(image, GetParam(), FatClusterOf(image, sector), next);
  }
  uint32_t PastTheVolume() const { return FatClusterPastTheVolume(volume_->disk.bytes); }
  uint32_t EndOfChain() const { return FatEndOfChain(GetParam()); }
};

// The chain of a file cut short in the part that the jobs read, by an end, a cluster past the
// volume or a free one: they read nothing that the file's own reads refuse.
TEST_P(HandedOverFatFiles, OfAFileWhoseChainEndsBeforeItsSize) {
  for (const int cut : {0, 1, 2}) {
    SCOPED_TRACE(cut);
    UseVolumeWithDamagedFile();
    SetNextCluster(SectorInside("damaged"), std::array{EndOfChain(), PastTheVolume(), 0u}[cut]);
    ExpectTheSameArchiveEitherWay(/*cut=*/true);
    EXPECT_GT(volume_->handed_over, kMiB);
  }
}

INSTANTIATE_TEST_SUITE_P(Volumes, HandedOverFatFiles,
                         testing::Values(VolumeType::kFat12, VolumeType::kFat16,
                                         VolumeType::kFat32),
                         testing::PrintToStringParamName());

// The entry of the unnamed data, non-resident, of the file record that names `name`, in an NTFS
// image; to the end of its record.
ByteSpan NtfsDataEntryOf(ByteSpan image, std::u16string_view name) {
  const ConstByteSpan wanted(reinterpret_cast<const uint8_t*>(name.data()),
                             name.size() * sizeof(char16_t));
  constexpr std::string_view kMagic = "FILE";
  for (auto found = std::ranges::search(image, wanted); !found.empty();
       found = std::ranges::search(image.subspan(found.end() - image.begin()), wanted)) {
    const size_t record = (found.begin() - image.begin()) / kKiB * kKiB;
    if (!std::ranges::equal(image.subspan(record, 4),
                            ConstByteSpan(reinterpret_cast<const uint8_t*>(kMagic.data()), 4))) {
      continue;
    }
    for (size_t at = record + LoadRecord<le16>(image, record + 0x14);
         LoadRecord<le32>(image, at) != 0xFFFFFFFF; at += LoadRecord<le32>(image, at + 4)) {
      if (LoadRecord<le32>(image, at) == 0x80 && image[at + 8] == 1 && image[at + 9] == 0) {
        return image.subspan(at, record + kKiB - at);
      }
    }
  }
  ADD_FAILURE() << "no data entry";
  return {};
}

// Its run list.
ByteSpan NtfsRunListOf(ByteSpan image, std::u16string_view name) {
  const ByteSpan entry = NtfsDataEntryOf(image, name);
  return entry.empty() ? entry : entry.subspan(LoadRecord<le16>(entry, 0x20));
}

class HandedOverNtfsFiles : public HandedOverFiles {};

// A run of the file's data that lies past the volume's end, in the part that the jobs would read:
// the driver refuses the file's map as it reads it, and hands nothing over that it refuses.
TEST_P(HandedOverNtfsFiles, OfAFileWithARunPastTheVolume) {
  tree_ = {{"small", Text("small")}};
  MakeVolume(image_, GetParam(), 48 * kMiB, tree_);
  // Written by turns with "between", its runs lie apart.
  const ConstByteSpan damaged = tree_["damaged"] = RandomContent(6 * kMiB + 99, 8);
  const ConstByteSpan between = tree_["between"] = RandomContent(9 * 200 * kKiB, 9);
  ChangeVolume([&](rio_dir& root) {
    const auto first = root.CreateFile(u"damaged", false);
    const auto second = root.CreateFile(u"between", false);
    ThrowIfFailed(root);
    for (size_t turn = 0; turn * 700 * kKiB < damaged.size(); ++turn) {
      const size_t done = turn * 700 * kKiB;
      EXPECT_TRUE(stream_write_exact(
          *first, damaged.subspan(done, std::min(700 * kKiB, damaged.size() - done))));
      EXPECT_TRUE(stream_write_exact(*second, between.subspan(turn * 200 * kKiB, 200 * kKiB)));
    }
  });
  ASSERT_TRUE(VolumeIsClean(image_, GetParam()));
  Use(image_);

  // The first run that begins past 2 MiB moves far past the volume's end, with those after it.
  const uint64_t cluster_size =
      volume_->disk.bytes[13] * uint64_t{LoadRecord<le16>(volume_->disk.bytes, 11)};
  const ByteSpan runs = NtfsRunListOf(volume_->disk.bytes, u"damaged");
  uint64_t vcn = 0;
  for (size_t at = 0; at < runs.size() && runs[at] != 0;) {
    const size_t length_size = runs[at] & 0xF;
    const size_t offset_size = runs[at] >> 4;
    if (vcn * cluster_size >= 2 * kMiB) {
      ASSERT_GE(offset_size, 2u);
      std::fill_n(runs.begin() + at + 1 + length_size, offset_size, 0xFF);
      runs[at + length_size + offset_size] = 0x7F;
      break;
    }
    uint64_t length = 0;
    for (size_t byte = 0; byte < length_size; ++byte) {
      length |= uint64_t{runs[at + 1 + byte]} << (8 * byte);
    }
    vcn += length;
    at += 1 + length_size + offset_size;
  }
  ASSERT_GE(vcn * cluster_size, 2 * kMiB);
  ExpectTheSameArchiveEitherWay(/*cut=*/false, cluster_size);
}

// An initialized size inside a sector of a run, which goes on as clusters that were never written
// and a hole: what the medium holds past that size, here not zeros, reads as zeros.
TEST_P(HandedOverNtfsFiles, OfAFileInitializedToInsideASector) {
  tree_ = {{"small", Text("small")}};
  MakeVolume(image_, GetParam(), 48 * kMiB, tree_);
  constexpr uint64_t kInitialized = 6 * kMiB + 777;
  Bytes& content = tree_["initialized"] = RandomContent(kInitialized, 10);
  WriteFile(scratch_ / "initialized", content);
  OutputOf({"ntfscp", "-q", image_, scratch_ / "initialized", "initialized"});
  OutputOf(
      {"ntfstruncate", "-q", image_, RecordOf(image_, "/initialized"), std::to_string(9 * kMiB)});
  EXPECT_THAT(OutputOf({"ntfsinfo", "-v", "-F", "/initialized", image_}),
              HasSubstr("Initialized size:\t " + std::to_string(kInitialized)));
  content.resize(9 * kMiB);
  ASSERT_TRUE(VolumeIsClean(image_, GetParam()));
  Use(image_);

  const ConstByteSpan last = ConstByteSpan(content).subspan(kInitialized - 32, 32);
  const uint64_t end = volume_->SectorOf(last) * kDefaultSectorSize + 777 % kDefaultSectorSize;
  const uint64_t cluster_end = RoundUp(end, 4 * kKiB);
  ASSERT_EQ(cluster_end - end, 4 * kKiB - 777);
  std::fill(volume_->disk.bytes.begin() + end, volume_->disk.bytes.begin() + cluster_end, 0xA5);
  ExpectTheSameBytesAsReadsMadeInOrder();
}

// A compressed file, whose clusters do not hold its bytes as they are: nothing of it is handed
// over.
TEST_P(HandedOverNtfsFiles, OfACompressedFile) {
  Bytes content = CompressibleContent(3 * kMiB, 11);
  for (const Bytes& part :
       {RandomContent(2 * kMiB, 12), Bytes(kMiB), CompressibleContent(kMiB + 555, 13)}) {
    content.insert(content.end(), part.begin(), part.end());
  }
  tree_ = {{"small", Text("small")}, {"compressed", content}};
  MakeVolume(image_, GetParam(), 48 * kMiB, tree_, {"-C"});
  ASSERT_THAT(OutputOf({"ntfsinfo", "-v", "-F", "/compressed", image_}),
              HasSubstr("Compression unit:\t 4"));
  Use(image_);
  // The records of the MFT, which the survey of the files' clusters reads ahead of the walk, are no
  // data of the file: on a volume this young they lie in the MFT's first run.
  const ConstByteSpan boot = volume_->disk.bytes;
  const uint64_t cluster = LoadRecord<le16>(boot, 11) * uint64_t{boot[13]};
  const uint64_t mft = LoadRecord<le64>(boot, 48) * cluster;
  const ConstByteSpan record0 = boot.subspan(mft, kKiB);
  size_t data = LoadRecord<le16>(record0, 0x14);
  while (LoadRecord<le32>(record0, data) != 0x80) data += LoadRecord<le32>(record0, data + 4);
  const size_t runs = data + LoadRecord<le16>(record0, data + 0x20);
  ASSERT_EQ(record0[runs] & 0xF, 1);
  volume_->uncounted = {mft / kDefaultSectorSize,
                        (mft + record0[runs + 1] * cluster) / kDefaultSectorSize};
  const Bytes handed_over = BackUp().first;
  EXPECT_EQ(volume_->handed_over, 0u);
  EXPECT_TRUE(SameTree(Extract(0), tree_));
  volume_->hands_over = false;
  EXPECT_TRUE(BackUp().first == handed_over);
}

INSTANTIATE_TEST_SUITE_P(Volumes, HandedOverNtfsFiles, testing::Values(VolumeType::kNtfs),
                         testing::PrintToStringParamName());

// Small files in nested folders, which the volume prepares ahead of the backup's walk and whose
// data the pool reads, among files that go in order: a large one and an empty one. Each file holds
// bytes of its own, so that a sector of one is found.
class SmallFilesAhead : public HandingOverBackup, public testing::WithParamInterface<VolumeType> {
 protected:
  SmallFilesAhead() {
    for (int number = 0; number < 150; ++number) {
      const std::string folder =
          number % 4 == 0 ? "" : "d" + std::to_string(number % 5) + (number % 3 ? "/sub/" : "/");
      tree_[folder + "f" + std::to_string(number)] =
          RandomContent(1 + (number * 7919) % (60 * kKiB), number);
    }
    tree_["d1/empty"] = {};
    tree_["d2/large"] = RandomContent(2 * kMiB + 5, 1000);
    // Deflated in several pieces; prepared where the volume hands all of it over at once.
    tree_["d3/pieces"] = CompressibleContent(700 * kKiB + 3, 1001);
    // FAT32 wants more clusters than a smaller volume has.
    MakeVolume(image_, GetParam(), GetParam() == VolumeType::kFat32 ? 48 * kMiB : 32 * kMiB, tree_);
    Use(image_);
  }
  // The volume outlives this, and a driver may read it as it ends: a FAT driver stores its free
  // count.
  ~SmallFilesAhead() override { volume_->disk.fails = {}; }

  uint64_t SmallFileBytes() const {
    uint64_t total = 0;
    for (const auto& [name, content] : tree_) total += content.size() <= kMiB ? content.size() : 0;
    return total;
  }

  // A backup whose reads go to the pool and one in order, with the same answers and the same
  // doings on the way: they write the same archive and meet the same questions.
  void ExpectTheSameAsInOrder(const std::deque<Decision>& answers = {kAbort}, bool succeeds = true,
                              uint32_t compression = PitRecord::kOldCompression) {
    // Each on the volume as it was made, with nothing in its cache.
    const auto run = [&](bool hands_over) {
      Use(image_);
      volume_->hands_over = hands_over;
      volume_->refused = refused_;
      volume_->disk.fails = fails_;
      archive_ = NewMemoryFile();
      Callback callback(answers);
      callback.on_question = on_question_;
      const ErrorRef error =
          Backup({u"C:"}, &callback, PointKind::kFull, {.compression = compression});
      return std::tuple(ArchiveBytes(), callback.asked, error.Code());
    };
    const auto ahead = run(true);
    const auto in_order = run(false);
    EXPECT_EQ(std::get<2>(ahead) == 0, succeeds);
    EXPECT_EQ(std::get<1>(ahead), std::get<1>(in_order));
    EXPECT_EQ(std::get<2>(ahead), std::get<2>(in_order));
    EXPECT_TRUE(std::get<0>(ahead) == std::get<0>(in_order));
  }

  const Path image_ = scratch_ / "volume.img";
  // Every read of the sector fails, in the jobs and through the device. The device holds its own
  // copy of the sectors: a volume's driver may still read when it is let go after the test.
  void FailReadsOf(uint64_t sector) {
    refused_.insert(sector);
    failing_.insert(sector);
    fails_ = [failing = failing_](Fdisk::IoCode code, uint64_t first, uint64_t count) {
      return code == Fdisk::IoCode::kRead &&
             failing.lower_bound(first) != failing.lower_bound(first + count);
    };
  }

  std::set<uint64_t> refused_;  // In the jobs only.
  std::set<uint64_t> failing_;
  std::function<bool(Fdisk::IoCode code, uint64_t first_sector, uint64_t count)> fails_;
  std::function<void(Callback&)> on_question_;
};

TEST_P(SmallFilesAhead, AreReadByThePoolAndStoredAsReadsInOrder) {
  ASSERT_TRUE(Succeeded(Backup({u"C:"}, nullptr, PointKind::kFull)));
  // The device read the folders and the first pieces of the large file, but none of the others;
  // on ext2 the listing reads each file's tables of pointers too, for the blocks that it claims,
  // and the cache's read ahead around a table may take a few of a small file's blocks along.
  EXPECT_LT(volume_->read_in_order, SmallFileBytes() / 2);
  EXPECT_GE(volume_->handed_over, SmallFileBytes() / 100 * 99);
  volume_->hands_over = false;
  volume_->read_in_order = 0;
  archive_ = NewMemoryFile();
  ASSERT_TRUE(Succeeded(Backup({u"C:"}, nullptr, PointKind::kFull)));
  EXPECT_GE(volume_->read_in_order, SmallFileBytes());
  volume_->hands_over = true;
  EXPECT_TRUE(SameTree(Extract(0), tree_));
  EXPECT_TRUE(Succeeded(Verify()));
  ExpectTheSameAsInOrder();
}

// The jobs that read the files deflate their streams too, as the writer deflates them in order:
// stored, by the fast encoder and by zlib.
TEST_P(SmallFilesAhead, ArePackedByThePoolAsInOrderAtEveryCompression) {
  for (const uint32_t compression : {1u, PitRecord::kOldCompression, 10u}) {
    SCOPED_TRACE(compression);
    ExpectTheSameAsInOrder({kAbort}, /*succeeds=*/true, compression);
  }
  FailReadsOf(SectorInside("d3/pieces", 300 * kKiB));
  ExpectTheSameAsInOrder({kSkip}, /*succeeds=*/true, 10u);
}

// A read that fails in a job leaves the file to be read in its turn: where the device reads it,
// nobody hears of the failure; where the device fails it too, the user is asked in the file's
// place, and a retry and a skip leave the same archive.
TEST_P(SmallFilesAhead, WhoseReadFailsInAJobAreReadInTheirTurn) {
  refused_ = {SectorInside("d1/sub/f1", 0), SectorInside("f8", 1000)};
  ExpectTheSameAsInOrder();
  FailReadsOf(SectorInside("d2/sub/f7", 2000));
  ExpectTheSameAsInOrder({kRetry, kSkip});
  Use(image_);
  volume_->refused = refused_;
  volume_->disk.fails = fails_;
  archive_ = NewMemoryFile();
  Callback callback({kRetry, kSkip});
  ASSERT_TRUE(Succeeded(Backup({u"C:"}, &callback, PointKind::kFull)));
  EXPECT_THAT(callback.asked, ElementsAre(u"C:\\d2\\sub\\f7", u"C:\\d2\\sub\\f7"));
  FileTree expected = tree_;
  expected.erase("d2/sub/f7");
  EXPECT_TRUE(SameTree(Extract(0), expected));
}

// A Cancel while the user is asked about a file, early, halfway and last in the walk.
TEST_P(SmallFilesAhead, LeaveWhatACancelLeavesInOrder) {
  on_question_ = [](Callback& callback) { callback.activity->Cancel(); };
  for (const std::string name : {"d0/f105", "d2/sub/f7", "f8"}) {
    SCOPED_TRACE(name);
    refused_.clear();
    failing_.clear();
    FailReadsOf(SectorInside(name, 0));
    ExpectTheSameAsInOrder({kRetry}, /*succeeds=*/false);
  }
}

// Files changed on the volume after they were prepared, here while the user is asked about the
// first file of their folder, are saved as they are when the backup comes to them; files made
// meanwhile in a folder that the walk ahead has listed already are listed by the backup's walk.
TEST_P(SmallFilesAhead, ChangedWhileTheBackupRunsAreStoredAsTheyAreWhenItComesToThem) {
  FailReadsOf(SectorInside("d0/f105", 0));
  FileTree changed = tree_;
  changed.erase("d0/f105");
  on_question_ = [&](Callback&) {
    for (int number = 5; number < 150; number += 10) {
      const std::string name = "d0/sub/f" + std::to_string(number);
      changed[name] = RandomContent(3000, number + 500);
      PutFile(root(), u"C:\\" + std::u16string(name.begin(), name.end()), changed[name]);
    }
    for (const std::string name : {"d0/sub/a new", "d0/sub/f6 new", "d0/sub/z new"}) {
      changed[name] = RandomContent(2000, name.size());
      PutFile(root(), u"C:\\" + std::u16string(name.begin(), name.end()), changed[name]);
    }
  };
  ExpectTheSameAsInOrder({kSkip});
  EXPECT_TRUE(SameTree(Extract(0), changed));
}

// The backup's walk takes a folder's entries from what the walk ahead listed of it. Where the
// volume changes while it goes through such a folder, here while the user is asked about one of its
// files, it lists the rest of the folder from the volume: one entry listed after that file has gone
// and new ones are there.
TEST_P(SmallFilesAhead, ListedAheadAndChangedWhileTheBackupGoesThroughThemAreListedAnew) {
  FailReadsOf(SectorInside("d4/sub/f109", 0));
  FileTree changed = tree_;
  changed.erase("d4/sub/f109");
  changed.erase("d4/sub/f119");
  on_question_ = [&](Callback&) {
    for (const std::string name : {"d4/sub/f110 new", "d4/sub/z new"}) {
      changed[name] = RandomContent(2500, name.size());
      PutFile(root(), u"C:\\" + std::u16string(name.begin(), name.end()), changed[name]);
    }
    root().DeleteFile(u"C:\\d4\\sub\\f119");
    ASSERT_TRUE(root().ok());
  };
  ExpectTheSameAsInOrder({kSkip});
  EXPECT_TRUE(SameTree(Extract(0), changed));
}

// A folder whose listing cannot be read, which the walk ahead meets before the backup's walk: the
// backup meets it in its turn, with the questions that it asks in order.
TEST_P(SmallFilesAhead, WhoseFolderCannotBeListedAreMetInTheirTurn) {
  // As each kind of volume stores the name of a file of the folder.
  const Bytes ascii = Text("f109");
  Bytes name;
  for (const uint8_t byte : ascii) name.insert(name.end(), {byte, 0});
  const bool fat = GetParam() == VolumeType::kFat16 || GetParam() == VolumeType::kFat32;
  FailReadsOf(volume_->SectorOf(GetParam() == VolumeType::kExt2 ? ascii
                                : fat                           ? Text("F109       ")
                                                                : name));
  for (const Decision answer : {kSkip, kRetry}) {
    SCOPED_TRACE(static_cast<int>(answer));
    ExpectTheSameAsInOrder({answer, answer, answer, kSkip, kSkip, kSkip}, /*succeeds=*/true);
  }
  if (GetParam() != VolumeType::kExt2) return;
  // On the inodes of its files, which its listing reads.
  refused_.clear();
  failing_.clear();
  Use(image_);
  FailReadsOf(InodeSectorOf(*root().OpenDir(u"C:\\d4\\sub")->Find(u"f79"), image_));
  for (const Decision answer : {kSkip, kRetry}) {
    SCOPED_TRACE(static_cast<int>(answer));
    ExpectTheSameAsInOrder({answer, answer, answer, kSkip, kSkip, kSkip}, /*succeeds=*/true);
  }
}

// A folder of a damaged volume that holds itself and its parent under other names: the backup's
// walk, its count and a copy meet each of those as damaged at once, in their turn, and go on with
// the rest, however often the loops would lead back into the tree.
TEST_P(SmallFilesAhead, WhoseFolderHoldsItselfOrItsParentAreMetAtOnce) {
  Paths looped;
  // Files that only a read of their data finds damaged, in the backup's order after `looped`.
  Paths damaged_files;
  FileTree expected = tree_;
  if (GetParam() == VolumeType::kNtfs) {
    // Three files' index entries name the folder that holds them, its parent and the root, whose
    // own entry "." names it in the root's index alone. Each entry is named at a place of its own,
    // and its file is taken by its own record, which names it in that folder.
    Bytes damaged = ReadFile(image_);
    const size_t parent = NtfsIndexEntriesOf(damaged, u"d1").front();
    PointNtfsIndexEntries(damaged, u"f1", NtfsIndexEntryIn(damaged, parent, u"sub"));
    PointNtfsIndexEntries(damaged, u"f11", parent);
    PointNtfsIndexEntries(damaged, u"f41", NtfsIndexEntriesOf(damaged, u".").front());
    WriteFile(image_, damaged);
    looped = {u"C:\\d1\\sub\\[запись папки f1]", u"C:\\d1\\sub\\[запись папки f11]",
              u"C:\\d1\\sub\\[запись папки f41]"};
  } else if (GetParam() == VolumeType::kExt2) {
    for (const char* link : {"link /d1/sub /d1/sub/self", "link /d1 /d1/sub/up"}) {
      OutputOf({"debugfs", "-w", "-R", link, image_});
    }
    looped = {u"C:\\d1\\sub\\self", u"C:\\d1\\sub\\up"};
  } else {
    Bytes damaged = ReadFile(image_);
    const auto cluster_at = [&](ByteSpan record) {
      return uint32_t{LoadRecord<le16>(record, 20)} << 16 | LoadRecord<le16>(record, 26);
    };
    const auto record_of = [&](std::string_view name) {
      const auto found = std::ranges::search(damaged, Text(name));
      if (found.empty()) throw std::runtime_error("No entry " + std::string(name));
      return ByteSpan(damaged).subspan(found.begin() - damaged.begin(), 32);
    };
    const uint32_t parent = cluster_at(record_of("D1         "));
    // The first cluster of a file becomes a folder that holds itself and its parent.
    const uint64_t place = SectorInside("f8", 0) * kDefaultSectorSize;
    const uint32_t cluster = FatClusterOf(damaged, place / kDefaultSectorSize);
    const auto entry = [&](size_t at, std::string_view name, uint32_t first) {
      const ByteSpan record = ByteSpan(damaged).subspan(place + at * 32, 32);
      std::ranges::fill(record, 0);
      std::ranges::copy(name, record.begin());
      record[11] = 0x10;
      StoreRecord<le16>(record, 20, static_cast<uint16_t>(first >> 16));
      StoreRecord<le16>(record, 26, static_cast<uint16_t>(first));
    };
    entry(0, ".          ", cluster);
    entry(1, "..         ", parent);
    entry(2, "LOOP       ", cluster);
    entry(3, "UP         ", parent);
    damaged[place + 4 * 32] = 0;
    // The empty file below d1 becomes that folder.
    const ByteSpan empty = record_of("EMPTY      ");
    empty[11] = 0x10;
    StoreRecord<le16>(empty, 20, static_cast<uint16_t>(cluster >> 16));
    StoreRecord<le16>(empty, 26, static_cast<uint16_t>(cluster));
    WriteFile(image_, damaged);
    looped = {u"C:\\d1\\empty\\LOOP", u"C:\\d1\\empty\\UP"};
    expected.erase("d1/empty");
    // Its cluster is still the file's too, which runs into the folder's clusters so.
    damaged_files = {u"C:\\f8"};
    expected.erase("f8");
  }
  ExpectTheSameAsInOrder({kSkip});

  Use(image_);
  archive_ = NewMemoryFile();
  Callback callback({kSkip});
  ASSERT_TRUE(Succeeded(Backup({u"C:"}, &callback, PointKind::kFull)));
  Paths named = looped;
  named.insert(named.end(), damaged_files.begin(), damaged_files.end());
  EXPECT_EQ(callback.asked, named);
  EXPECT_TRUE(SameTree(Extract(0), expected));

  // The count leaves out what the walk leaves out.
  uint64_t walked = 0;
  Slot tree;
  Paths skipped;
  const auto skip = [&](std::u16string_view path, const ErrorRef&) {
    skipped.emplace_back(path);
    return kSkip;
  };
  for (TreeWalk walk(tree, *Select(root(), {u"C:"}), skip); !walk.AtEnd(); walk.Advance()) {
    walked += walk.Current().entry->size;
  }
  EXPECT_EQ(skipped, looped);
  EXPECT_EQ(CountFullCapacity(*Select(root(), {u"C:"}), [] { return false; }), walked);

  // A copy straight from the volume.
  Volume& target = Mount(u'D', VolumeType::kFat16, {}, 24 * kMiB);
  Callback copy_callback({kSkip});
  const auto source = Select(root(), {u"C:"});
  const auto destination = Open(u"D:\\");
  auto copy = MakeCopier(*source, *destination, RestoreFlags::kNone, &copy_callback);
  ASSERT_TRUE(Succeeded(Run(std::move(copy), NoError, &copy_callback)));
  // Each once, by the path that it was to have.
  Paths looped_there;
  for (const std::u16string& path : named) {
    looped_there.push_back(u"D:\\Drive(C)" + path.substr(2));
  }
  EXPECT_EQ(copy_callback.asked_at, looped_there);
  target.ExpectHolds(Under("Drive(C)", expected));
}

// A folder of a damaged volume that holds a second entry for one of its folders: the walk ahead
// and the backup's walk go through that folder once, under the entry that comes first, and the
// backup names the other, as in order.
TEST_P(SmallFilesAhead, WhoseFolderIsReachedTwiceAreWalkedOnce) {
  // d1 holds "sub" and a second entry for it: "again" on ext2, the empty file "empty" elsewhere.
  bool sub_first = true;
  if (GetParam() == VolumeType::kExt2) {
    OutputOf({"debugfs", "-w", "-R", "link /d1/sub /d1/again", image_});
  } else if (GetParam() == VolumeType::kNtfs) {
    Bytes damaged = ReadFile(image_);
    const size_t d1 = NtfsIndexEntriesOf(damaged, u"d1").front();
    PointNtfsIndexEntries(damaged, u"empty", NtfsIndexEntryIn(damaged, d1, u"sub"));
    WriteFile(image_, damaged);
  } else {
    Bytes damaged = ReadFile(image_);
    const size_t empty = FatEntryOf(damaged, "EMPTY      ");
    // Of the folders "sub", the one nearest to "empty": d1's own, in the folder's few sectors.
    size_t sub = 0;
    for (size_t at = 0; at + 32 <= damaged.size(); at += 32) {
      if (!std::ranges::equal(ByteSpan(damaged).subspan(at, 11), Text("SUB        "))) continue;
      const auto distance = [empty](size_t place) {
        return place < empty ? empty - place : place - empty;
      };
      if (sub == 0 || distance(at) < distance(sub)) sub = at;
    }
    ASSERT_LT(sub < empty ? empty - sub : sub - empty, 4 * kKiB);
    MakeFatFolderEntry(damaged, empty, FatFirstClusterOf(damaged, sub));
    WriteFile(image_, damaged);
  }
  const std::string second = GetParam() == VolumeType::kExt2 ? "again" : "empty";
  // Which of the two the folder's listing gives first.
  Use(image_);
  for (auto at = root().OpenDir(u"C:\\d1")->CreateIterator(); at && at->ok(); at->Next()) {
    const std::u16string name = at->GetName();
    if (name == u"sub" || name == std::u16string(second.begin(), second.end())) {
      sub_first = name == u"sub";
      break;
    }
  }
  // The record of an NTFS folder names it "sub" there: "empty" is the damaged entry, whichever
  // comes first, named at a place of its own, and the file "empty" is taken by its own record.
  const bool own_name_known = GetParam() == VolumeType::kNtfs;
  const bool under_sub = sub_first || own_name_known;
  FileTree expected;
  for (const auto& [path, content] : tree_) {
    if (path == "d1/empty" && !own_name_known && GetParam() != VolumeType::kExt2) continue;
    expected[!under_sub && path.starts_with("d1/sub/") ? "d1/" + second + path.substr(6) : path] =
        content;
  }
  const std::u16string leaf(second.begin(), second.end());
  const std::u16string named = u"C:\\d1\\" + (own_name_known ? u"[запись папки " + leaf + u"]"
                                              : under_sub ? leaf
                                                          : u"sub");
  ExpectTheSameAsInOrder({kSkip});

  Use(image_);
  archive_ = NewMemoryFile();
  Callback callback({kSkip});
  ASSERT_TRUE(Succeeded(Backup({u"C:"}, &callback, PointKind::kFull)));
  EXPECT_EQ(callback.asked, Paths{named});
  EXPECT_TRUE(own_name_known ? callback.last_error.Is(FileError::kDamaged)
                             : callback.last_error.Is(ErrorCode::kFolderReachedTwice))
      << callback.last_error;
  EXPECT_TRUE(SameTree(Extract(0), expected));
}

// The same on FAT volumes alone, for what only their tables can say.
class SmallFatFilesAhead : public SmallFilesAhead {};

// A small file of a FAT volume whose chain loops, runs out of the volume or ends before its size:
// the file is met in its turn, with the question that its error asks in order.
TEST_P(SmallFatFilesAhead, WhoseChainIsDamagedAreMetInTheirTurn) {
  const Bytes sound = ReadFile(image_);
  const uint32_t first = FatClusterOf(sound, SectorInside("d1/sub/f1", 0));
  // A chain that ends early, leaves the volume or comes back to a cluster of its own is cut there:
  // the file keeps what it holds up to there, as fsck.fat keeps it, and its end is named.
  const uint32_t kNexts[] = {first, FatClusterPastTheVolume(sound), FatEndOfChain(GetParam())};
  for (const uint32_t next : kNexts) {
    SCOPED_TRACE(next);
    Bytes damaged = sound;
    SetNextFatCluster(damaged, GetParam(), first, next);
    WriteFile(image_, damaged);
    ExpectTheSameAsInOrder({kSkip});
    Use(image_);
    archive_ = NewMemoryFile();
    Callback callback({kSkip});
    ASSERT_TRUE(Succeeded(Backup({u"C:"}, &callback, PointKind::kFull)));
    FileTree expected = tree_;
    expected.merge(FoundByTheFatChecker(image_));
    const FileTree extracted = Extract(0);
    EXPECT_THAT(callback.asked, ElementsAre(u"C:\\d1\\sub\\[конец файла f1]", kFoundChainsNote));
    ExpectAPrefixOf(extracted, tree_, "d1/sub/f1");
    if (extracted.contains("d1/sub/f1")) expected["d1/sub/f1"] = extracted.at("d1/sub/f1");
    EXPECT_TRUE(SameTree(extracted, expected));
  }
}

// An end mark over the root's entry of f0 leaves the root's other files behind it, kept, and one
// more entry that names them and cannot be listed: the walk ahead passes that entry by, so that
// each file before it is handed over once, where its listing was walked and its files read again
// for each of them.
TEST_P(SmallFatFilesAhead, BeforeAnEntryThatCannotBeListedAreReadOnce) {
  Bytes damaged = ReadFile(image_);
  constexpr std::string_view kEntry = "F0         \x20";
  constexpr size_t kEntryBytes = 32;
  size_t at = 0;
  while ((at = std::string_view(reinterpret_cast<const char*>(damaged.data()), damaged.size())
                   .find(kEntry, at + 1)) %
             kEntryBytes !=
         0) {
    ASSERT_NE(at, std::string_view::npos);
  }
  damaged[at] = 0;
  WriteFile(image_, damaged);
  ExpectTheSameAsInOrder({kSkip});
  Use(image_);
  archive_ = NewMemoryFile();
  Callback callback({kSkip});
  EXPECT_TRUE(Succeeded(Backup({u"C:"}, &callback, PointKind::kFull)));
  EXPECT_LT(volume_->read_in_order, SmallFileBytes() / 2);
  EXPECT_LT(volume_->handed_over, SmallFileBytes() * 3 / 2);
  FileTree expected = tree_;
  expected.erase("f0");
  // Its chain, that nothing reaches, is found again.
  expected.merge(FoundByTheFatChecker(image_));
  EXPECT_EQ(expected.size(), tree_.size());
  EXPECT_TRUE(SameTree(Extract(0), expected));
}

// The same on NTFS volumes alone.
class SmallNtfsFilesAhead : public SmallFilesAhead {};

// A small NTFS file whose run list or sizes are damaged, or whose run lies on the boot sector's
// clusters: the file is met in its turn, with the question that its error asks in order, and
// nothing is read past what the volume holds.
TEST_P(SmallNtfsFilesAhead, WhoseRunsAreDamagedAreMetInTheirTurn) {
  const Bytes sound = ReadFile(image_);
  const std::string name = "d4/sub/f149";
  ASSERT_GT(tree_.at(name).size(), 3 * kKiB);
  const auto distance = [](ByteSpan runs) {
    return runs.subspan(1 + (runs[0] & 0xF), runs[0] >> 4);
  };
  const std::vector<std::pair<const char*, std::function<void(ByteSpan entry)>>> damages = {
      {"a run past the volume",
       [&](ByteSpan entry) {
         const ByteSpan far = distance(entry.subspan(LoadRecord<le16>(entry, 0x20)));
         ASSERT_GE(far.size(), 2u);
         std::ranges::fill(far, 0xFF);
         far.back() = 0x7F;
       }},
      {"no runs", [](ByteSpan entry) { entry[LoadRecord<le16>(entry, 0x20)] = 0; }},
      {"a run of a length wider than a run may be",
       [](ByteSpan entry) { entry[LoadRecord<le16>(entry, 0x20)] = 0x19; }},
      {"more allocated than the runs hold",
       [](ByteSpan entry) {
         StoreRecord<le64>(entry, 0x28, LoadRecord<le64>(entry, 0x28) + kMiB);
       }},
      {"a size past the allocation",
       [](ByteSpan entry) {
         StoreRecord<le64>(entry, 0x30, LoadRecord<le64>(entry, 0x28) + 1);
         StoreRecord<le64>(entry, 0x38, LoadRecord<le64>(entry, 0x28) + 1);
       }},
      {"a run on the volume's first clusters",
       [&](ByteSpan entry) {
         std::ranges::fill(distance(entry.subspan(LoadRecord<le16>(entry, 0x20))), 0);
       }},
  };
  for (const auto& [damage, apply] : damages) {
    SCOPED_TRACE(damage);
    Bytes damaged = sound;
    const ByteSpan entry = NtfsDataEntryOf(damaged, u"f149");
    ASSERT_FALSE(entry.empty());
    apply(entry);
    WriteFile(image_, damaged);
    ExpectTheSameAsInOrder({kSkip});
    Use(image_);
    const auto [archive, asked] = BackUp({kSkip});
    FileTree expected = tree_;
    const FileTree extracted = Extract(0);
    // The data of a file whose run lies past the volume, or whose size runs past its clusters,
    // is kept but for those bytes, and the question is about them; one whose allocated size
    // alone is wrong is kept whole by its runs, and the question names that size.
    const Bytes& original = tree_.at(name);
    if (std::string_view(damage) == "more allocated than the runs hold") {
      EXPECT_THAT(asked, ElementsAre(u"C:\\d4\\sub\\[отведенный размер f149]"));
    } else if (std::string_view(damage) == "a run past the volume") {
      EXPECT_THAT(asked, ElementsAre(u"C:\\d4\\sub\\[нули в f149]"));
      expected[name] = Bytes(original.size(), 0);
    } else if (std::string_view(damage) == "a size past the allocation") {
      EXPECT_THAT(asked, ElementsAre(u"C:\\d4\\sub\\[конец файла f149]"));
      ASSERT_TRUE(extracted.contains(name));
      const Bytes& kept = extracted.at(name);
      EXPECT_TRUE(kept.size() > original.size() &&
                  std::equal(original.begin(), original.end(), kept.begin()));
      expected[name] = kept;
    } else {
      EXPECT_THAT(asked, ElementsAre(u"C:\\d4\\sub\\f149"));
      expected.erase(name);
    }
    EXPECT_TRUE(SameTree(extracted, expected));
  }
}

INSTANTIATE_TEST_SUITE_P(Volumes, SmallFilesAhead,
                         testing::Values(VolumeType::kExt2, VolumeType::kNtfs, VolumeType::kFat16,
                                         VolumeType::kFat32),
                         testing::PrintToStringParamName());
INSTANTIATE_TEST_SUITE_P(Volumes, SmallNtfsFilesAhead, testing::Values(VolumeType::kNtfs),
                         testing::PrintToStringParamName());
INSTANTIATE_TEST_SUITE_P(Volumes, SmallFatFilesAhead,
                         testing::Values(VolumeType::kFat16, VolumeType::kFat32),
                         testing::PrintToStringParamName());

constexpr char kArchiveOutput[] = "SAME_FILE_ARCHIVE_OUTPUT";
constexpr char kExpectedCores[] = "SAME_FILE_ARCHIVE_CORES";

// Many small files to a job and large ones in pieces, far more than one core keeps in flight, and
// an incremental point over them: the archive is the same whatever cores made it.
TEST_F(BackupTest, MakesTheSameArchiveOnOneCoreAsOnEight) {
  if (const char* const output = std::getenv(kArchiveOutput)) {
    ASSERT_EQ(std::to_string(platform::ComputeThreadCount()), std::getenv(kExpectedCores));
    Volume& volume = Mount(u'C', VolumeType::kFat16, {}, 48 * kMiB);
    WriteFile(volume.image, ReadFile(std::getenv(kVolumeImage)));
    volume.Remount();
    ASSERT_TRUE(Succeeded(Backup({u"C:"}, nullptr, PointKind::kFull)));
    LetTimePass();
    PutFile(root(), u"C:\\small\\7", RandomContent(5 * kKiB, 7));
    PutFile(root(), u"C:\\large1", CompressibleContent(kMiB, 8));
    ASSERT_TRUE(Succeeded(Backup({u"C:"})));
    ASSERT_TRUE(Succeeded(Verify()));
    WriteFile(output, ArchiveBytes());
    return;
  }

  FileTree tree = SeededTree(3);
  for (int number = 0; number < 600; ++number) {
    tree["small/" + std::to_string(number)] =
        CompressibleContent(number % 7 == 0 ? 40 : (number * 37) % (12 * kKiB), number);
  }
  for (int number = 0; number < 3; ++number) {
    tree["large" + std::to_string(number)] = CompressibleContent((3 + number) * kMiB, number);
  }
  const ScratchDir folder;
  const Path image = folder / "volume.img";
  MakeVolume(image, VolumeType::kFat16, 48 * kMiB, tree);
  std::vector<Bytes> archives;
  for (const auto& [cores, count] : {std::pair("0", "1"), std::pair("0-7", "8")}) {
    const Path archive = folder / count;
    EXPECT_TRUE(CurrentTestSucceeds(cores, {std::string(kVolumeImage) + "=" + image.string(),
                                            std::string(kArchiveOutput) + "=" + archive.string(),
                                            std::string(kExpectedCores) + "=" + count}));
    archives.push_back(ReadFile(archive));
  }
  EXPECT_GT(archives[0].size(), 4 * kMiB);
  EXPECT_TRUE(archives[0] == archives[1]);
}

}  // namespace
}  // namespace Archive
