/*
 * Merges two small volumes made by outside tools and checks the result with such tools: the first
 * volume's files keep their places, and the second's tree appears in a new folder of the root.
 * FatMerge runs this over pairs of types, cluster sizes and positions on the disk. In
 * FatMergeNames, Make has to come before Merge and Merge before FolderOf, since each uses the
 * parameters that the one before left in the fixture. The last tests call the folder name helpers
 * without a disk.
 */
#include <gmock/gmock.h>

#include "imaging/fat/merge_source.h"
#include "runtime/base/unit_text.h"
#include "support/volume_fixture/volume_fixture.h"

namespace resizer {
namespace {

using namespace support;
using enum VolumeType;

constexpr FsType k16 = FsType::kFat16;
constexpr FsType k32 = FsType::kFat32;

fat::ShortName ToShortName(std::string_view text) {
  fat::ShortName name;
  name.fill(' ');
  std::ranges::copy(text, name.begin());
  return name;
}

// Volume sizes are in MiB and cluster sizes in sectors. A to_cluster of 0 names no size and leaves
// the choice to the merge.
struct Pair {
  const char* name;
  VolumeType first;
  double first_mib;
  int first_cluster;
  VolumeType second;
  double second_mib;
  int second_cluster;
  FsType to;
  uint8_t to_cluster;
  // The target covers both volumes, which lie side by side in this order or the other.
  bool in_place = false;
  bool second_lies_first = false;
};

class FatMerge : public testing::TestWithParam<Pair> {
 protected:
  static constexpr uint32_t kStart = 63;
};

TEST_P(FatMerge, TheSecondVolumeBecomesAFolderOfTheFirst) {
  const Pair& pair = GetParam();
  const ScratchDir scratch;
  const FileTree first_tree = SeededTree(1, 30, 300 * kKiB);
  const FileTree second_tree = SeededTree(2, 30, 300 * kKiB);
  MakeVolume(scratch / "a", pair.first, pair.first_mib * kMiB, first_tree,
             {"-s", std::to_string(pair.first_cluster), "-n", "FIRST"});
  MakeVolume(scratch / "b", pair.second, pair.second_mib * kMiB, second_tree,
             {"-s", std::to_string(pair.second_cluster), "-n", "SECOND"});

  const uint32_t a_sectors = MiBSectors(pair.first_mib);
  const uint32_t b_sectors = MiBSectors(pair.second_mib);
  // The sources touch, so an in-place target covers exactly their sum. With 24 MiB first and 4 MiB
  // second in front, the second starts at sector 63, the first at 63 + 8192 = 8255, and both take
  // 57344 sectors.
  const uint32_t a_start = pair.second_lies_first ? kStart + b_sectors : kStart;
  const uint32_t b_start = pair.second_lies_first ? kStart : kStart + a_sectors;
  const uint32_t both = a_sectors + b_sectors;
  NoisyDisk disk(kStart + 2 * both + 1);
  PartitionParameters first = disk.Put(scratch / "a", a_start);
  PartitionParameters second = disk.Put(scratch / "b", b_start);
  ASSERT_TRUE(Succeeded(ReadFileSystemStructures(first)));
  ASSERT_TRUE(Succeeded(ReadFileSystemStructures(second)));

  PartitionParameters target =
      pair.in_place ? disk.Partition(kStart, both) : disk.Partition(kStart + both, both);
  disk.ConfineWritesTo(target);
  bool modified = false;
  ASSERT_TRUE(Succeeded(MergePartitions(
      target, first, second, {.FS = pair.to, .BlockSize = pair.to_cluster, .MergeDirName = u"Data"},
      modified)));

  const Path result = disk.Extract(target);
  FileTree expected = first_tree;
  expected.merge(Under("Data", second_tree));
  EXPECT_TRUE(IsCleanAndHolds(result, pair.to == k32 ? kFat32 : kFat16, expected));
  EXPECT_THAT(OutputOf({"fatlabel", result}), testing::StartsWith("FIRST"));
  // A mixed-case name keeps its case in a long name beside the short one.
  EXPECT_THAT(OutputOf({"mdir", "-i", result, "::/"}),
              testing::ContainsRegex("DATA +<DIR> .* Data\n"));
}

// Where a FAT16 volume is the second one, its root lies outside the clusters and has to move into
// clusters of the new folder. In the third pair, data from clusters of 4 sectors also has to be
// spread over clusters of one.
constexpr Pair kPairs[] = {
    {"Fat12AndFat16", kFat12, 4, 4, kFat16, 20, 2, k16, 0},
    {"Fat16AndFat32IntoFat32", kFat16, 20, 8, kFat32, 40, 1, k32, 0},
    {"Fat32TakesAFixedRoot", kFat32, 40, 1, kFat16, 16, 4, k32, 1},
    {"InPlaceOverNeighbours", kFat16, 20, 4, kFat16, 20, 8, k16, 4, true},
    {"InPlaceWithTheSecondInFront", kFat16, 24, 8, kFat12, 4, 4, k16, 0, true, true},
    {"InPlaceIntoFat32", kFat32, 40, 1, kFat16, 20, 4, k32, 1, true, true},
};
INSTANTIATE_TEST_SUITE_P(, FatMerge, testing::ValuesIn(kPairs),
                         [](const auto& test) { return test.param.name; });

class FatMergeNames : public testing::Test {
 protected:
  static constexpr uint32_t kStart = 63;

  // A test may call this again to replace both volumes. Reading errors are thrown, because an
  // ASSERT would leave only this method and let the test go on.
  void Make(const FileTree& first_tree, const FileTree& second_tree,
            VolumeType second_type = kFat16) {
    MakeVolume(scratch_ / "a", kFat16, 16 * kMiB, first_tree, {"-s", "4"});
    MakeVolume(scratch_ / "b", second_type, 16 * kMiB, second_tree);
    first_ = disk_.Put(scratch_ / "a", kStart);
    second_ = disk_.Put(scratch_ / "b", kStart + MiBSectors(16));
    ThrowIfError(ReadFileSystemStructures(first_));
    ThrowIfError(ReadFileSystemStructures(second_));
  }

  ErrorRef Merge(const std::u16string& folder) {
    target_ = disk_.Partition(kStart + MiBSectors(32), MiBSectors(32));
    // Counting restarts here, so a test can tell that a refused merge wrote nothing.
    disk_.device().writes = 0;
    return MergePartitions(target_, first_, second_, {.FS = k16, .MergeDirName = folder},
                           modified_);
  }

  // The first cluster that the entry of a directory in the target's root names, and where the
  // clusters begin.
  std::pair<uint32_t, uint64_t> FolderOf(std::string_view short_name) const {
    // This holds for FAT12 and FAT16 targets only, whose root is a fixed area between the tables
    // and the clusters.
    const uint64_t root = target_.start_sector + target_.reserved_sectors +
                          uint64_t{target_.fat_count} * target_.fat_sectors;
    const Bytes entries = ReadFileRange(disk_.path(), root * 512, target_.root_sectors * 512);
    for (size_t offset = 0; offset < entries.size(); offset += 32) {
      if (std::string(entries.begin() + offset, entries.begin() + offset + 11) != short_name) {
        continue;
      }
      // Bytes 26 and 27 hold the cluster with the low byte first; FAT16 numbers need no more than
      // these 16 bits.
      const uint32_t cluster = entries[offset + 26] | entries[offset + 27] << 8;
      return {cluster, root + target_.root_sectors};
    }
    // No real cluster has the number 0, so callers can take it as "not found".
    return {0, 0};
  }

  ScratchDir scratch_;
  // Two sources of 16 MiB and a target of 32 MiB take 131072 sectors; the 100 more make room for
  // the 63 in front.
  NoisyDisk disk_{MiBSectors(64) + 100};
  PartitionParameters first_;
  PartitionParameters second_;
  PartitionParameters target_;
  bool modified_ = false;
};

// The folder DATA clashes with "Data" despite its case, while "data (2).txt" is a different name
// from "Data (2)", so the number 2 is free. The short name drops the space and keeps six
// characters before "~1".
TEST_F(FatMergeNames, AClashTakesANumberAndTheFolderLinksBackToTheRoot) {
  const FileTree first_tree = {{"DATA/old.txt", Bytes(700, 1)}, {"data (2).txt", Bytes(5, 2)}};
  const FileTree second_tree = SeededTree(5, 12, 20 * kKiB);
  Make(first_tree, second_tree);
  ASSERT_TRUE(Succeeded(Merge(u"Data")));

  const Path result = disk_.Extract(target_);
  FileTree expected = first_tree;
  expected.merge(Under("Data (2)", second_tree));
  EXPECT_TRUE(IsCleanAndHolds(result, kFat16, expected));

  const auto [cluster, data_start] = FolderOf("DATA(2~1   ");
  ASSERT_GE(cluster, 2u);
  // Cluster numbers begin at 2: with 4 sectors to a cluster, cluster 5 starts 12 sectors after
  // data_start.
  const uint64_t sector = data_start + uint64_t{cluster - 2} * target_.block_size;
  const Bytes dots = ReadFileRange(disk_.path(), sector * 512, 64);
  EXPECT_EQ(std::string(dots.begin(), dots.begin() + 11), ".          ");
  EXPECT_EQ(dots[26] | dots[27] << 8, cluster);
  EXPECT_EQ(std::string(dots.begin() + 32, dots.begin() + 43), "..         ");
  // A parent that is the root is written as cluster 0.
  EXPECT_EQ(dots[32 + 26] | dots[32 + 27] << 8, 0);
}

TEST_F(FatMergeNames, AnUpperCaseNameNeedsNoLongName) {
  Make({{"a.txt", Bytes(3, 1)}}, {{"b.txt", Bytes(3, 2)}});
  ASSERT_TRUE(Succeeded(Merge(u"OLD.D")));
  const Path result = disk_.Extract(target_);
  EXPECT_TRUE(
      IsCleanAndHolds(result, kFat16, {{"a.txt", Bytes(3, 1)}, {"OLD.D/b.txt", Bytes(3, 2)}}));
  const std::string listing = OutputOf({"mdir", "-i", result, "::/"});
  // The pattern allows only spaces between the time and the line's end, where mdir would show a
  // long name.
  EXPECT_THAT(listing, testing::ContainsRegex("OLD +D +<DIR> +[0-9-]+ +[0-9:]+ *\n"));
}

TEST_F(FatMergeNames, OnlyFatVolumesMergeAndADamagedOneIsRefusedUnwritten) {
  Make({{"a.txt", Bytes(3, 1)}}, {{"b.txt", Bytes(3, 2)}}, kExt2);
  EXPECT_TRUE(FailedWith(Merge(u"Data"), ErrorCode::kMergeImpossible));
  EXPECT_EQ(disk_.device().writes, 0u);

  Make({{"a.txt", Bytes(3, 1)}}, {{"D/b.txt", Bytes(3000, 2)}});
  // Every cluster of the second volume's tables now reads as free, its folder D's first too.
  for (uint32_t copy = 0; copy < second_.fat_count; ++copy) {
    const uint64_t table =
        second_.start_sector + second_.reserved_sectors + uint64_t{copy} * second_.fat_sectors;
    // The first 4 bytes are the two reserved FAT16 entries and stay as they are. The volume was
    // read before this damage, so the merge has to find it in the tables and not in second_.
    WriteFileRange(disk_.path(), table * 512 + 4, Bytes(second_.fat_sectors * 512 - 4, 0));
  }
  EXPECT_FALSE(Succeeded(Merge(u"Data")));
  EXPECT_EQ(disk_.device().writes, 0u);
}

// A plan knows only the counts that a reading stored, so it reserves room for the longest name.
TEST_F(FatMergeNames, TheSmallestPlannedTargetHoldsTheMerge) {
  const FileTree second_tree = SeededTree(6, 20, 100 * kKiB);
  Make(SeededTree(7, 20, 100 * kKiB), second_tree);
  PartitionParameters plan = disk_.Partition(0, MiBSectors(32));
  ASSERT_TRUE(Succeeded(CalculateMergeParameters(
      plan, first_, second_, {.FS = k16, .MinimizeSize = true, .MergeDirName = u"Data"})));
  // The target gets exactly the planned size, so a plan that is too small shows as a failed merge.
  target_ = disk_.Partition(kStart + MiBSectors(32), plan.fs_sectors);
  ASSERT_TRUE(Succeeded(MergePartitions(target_, first_, second_,
                                        {.FS = k16, .MinimizeSize = true, .MergeDirName = u"Data"},
                                        modified_)));
  EXPECT_LE(target_.fs_sectors, plan.fs_sectors);
  FileTree expected = SeededTree(7, 20, 100 * kKiB);
  expected.merge(Under("Data", second_tree));
  EXPECT_TRUE(IsCleanAndHolds(disk_.Extract(target_), kFat16, expected));
}

TEST(FatMergeFolderName, ForbiddenUnitsBecomeUnderscoresAndTrailingOnesGo) {
  const std::pair<std::u16string, std::u16string> kCases[] = {
      {u" . .", u"_"},
      {u"a:b*", u"a_b"},
      {u"x\x01y", u"x_y"},
      {u"Name. ", u"Name"},
      {u"??", u"_"},
      {u"in\0side", u"in"},
      {u"C:\\Old <1>", u"C__Old _1"},
  };
  for (const auto& [given, stored] : kCases) {
    EXPECT_EQ(fat::CleanFolderName(given), stored) << Utf16ToUtf8(given);
  }
  EXPECT_EQ(fat::CleanFolderName(std::nullopt), u"");
  EXPECT_EQ(fat::CleanFolderName(std::u16string(300, u'a')).size(), 255u);
  // Up to 255 units of name and the short entry.
  EXPECT_EQ(fat::RootEntriesForFolder(u"", 7), 21u);
  // One long-name entry holds 13 units, so "Data" needs one besides its short entry. The 255 units
  // above need 20, which makes 21.
  EXPECT_EQ(fat::RootEntriesForFolder(u"Data", 100), 2u);
}

TEST(FatMergeFolderName, ShortNamesFollowTheLongOnes) {
  const auto short_of = [](std::u16string_view name, std::span<const fat::Tree::Entry> root = {}) {
    // The short entry comes last, after the long-name entries, so the count is theirs plus one.
    const std::vector<fat::DirEntry> entries = fat::MakeFolderEntries(name, root);
    return std::pair{std::string(BytesAsText(entries.back().name)), entries.size()};
  };
  EXPECT_EQ(short_of(u"DATA"), std::pair(std::string("DATA       "), size_t{1}));
  EXPECT_EQ(short_of(u"Data"), std::pair(std::string("DATA       "), size_t{2}));
  // The 18 units fill two long-name entries. The short name drops the spaces, keeps six characters
  // before "~1" and cuts the extension to three.
  EXPECT_EQ(short_of(u"My old disk.backup"), std::pair(std::string("MYOLDD~1BAC"), size_t{3}));
  EXPECT_EQ(short_of(u"a+b=c"), std::pair(std::string("A_B_C~1    "), size_t{2}));
  EXPECT_EQ(short_of(u"Данные"), std::pair(std::string("______~1   "), size_t{2}));

  // "data" clashes with the folder and becomes "data (2)", whose short name DATA(2~1 is taken too,
  // by a file, so the tail goes up to ~2.
  const std::vector<fat::Tree::Entry> root = {
      {fat::MakeEntry(ToShortName("DATA"), DosAttribute::kDirectory)},
      {fat::MakeEntry(ToShortName("DATA(2~1"), 0)}};
  EXPECT_EQ(short_of(u"data", root), std::pair(std::string("DATA(2~2   "), size_t{2}));
}

}  // namespace
}  // namespace resizer
