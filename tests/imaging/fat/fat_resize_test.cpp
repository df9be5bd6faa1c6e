#include "imaging/fat/boot_code.h"
#include "support/sweep_stride.h"
#include "support/volume_fixture/volume_fixture.h"
#include "support/write_cuts.h"

namespace resizer {
namespace {

using namespace support;
using enum VolumeType;

// Fills `data_mib` of a new volume so that its larger files thread through the gaps of small ones.
FileTree MakeFragmented(const Path& image, VolumeType type, double mib, int cluster_sectors,
                        double data_mib) {
  const size_t data = data_mib * kMiB;
  FileTree tree = NumberedFiles("F/", data / 2, data / 150);
  MakeVolume(image, type, mib * kMiB, tree, {"-s", std::to_string(cluster_sectors), "-n", "OLD"});
  OutputOf({"mdel", "-i", image, "::/F/*[13579]"});
  std::erase_if(tree, [](const auto& file) { return file.first.back() % 2 == 1; });
  constexpr uint64_t kNextFreeHint = 512 + 492;
  if (type == kFat32) WriteFileRange(image, kNextFreeHint, BytesOf(le32(2)));

  FileTree later = NumberedFiles("BIG", data * 3 / 4, data / 4);
  later.merge(SeededTree(7, 30, 8 * kKiB));
  AddFiles(image, type, later);
  tree.merge(later);
  return tree;
}

struct Move {
  const char* name;
  VolumeType from;
  double from_mib;
  int from_cluster;
  double data_mib;
  FsType to;
  double to_mib;
  uint8_t to_cluster;
  int shift;  // of the start, in sectors
  bool disable_fitting = false;
  // A cut among the writes of the new tables and boot sector leaves a whole volume too.
  bool safe_tables = false;
};

class FatResize : public testing::TestWithParam<Move> {};

TEST_P(FatResize, KeepsEveryFileAndStaysInsideItsPartition) {
  const Move& move = GetParam();
  const ScratchDir scratch;
  const FileTree tree =
      MakeFragmented(scratch / "v", move.from, move.from_mib, move.from_cluster, move.data_mib);
  const uint32_t start = 63 + std::max(-move.shift, 0);
  const uint32_t target_end = start + move.shift + MiBSectors(move.to_mib);
  NoisyDisk disk(std::max(start + MiBSectors(move.from_mib), target_end) + 1);
  const PartitionParameters source = disk.Put(scratch / "v", start);
  PartitionParameters target = disk.Partition(start + move.shift, MiBSectors(move.to_mib));
  disk.ConfineWritesTo(target);

  bool modified = true;
  ASSERT_TRUE(Succeeded(CopyPartition(
      target, source,
      {.FS = move.to, .BlockSize = move.to_cluster, .DisableFitting = move.disable_fitting},
      modified)));
  EXPECT_TRUE(IsCleanAndHolds(disk.Extract(target), kFat16, tree));
  EXPECT_THAT(OutputOf({"fatlabel", disk.Extract(target)}), testing::StartsWith("OLD"));

  PartitionParameters reread = target;
  ASSERT_TRUE(Succeeded(ReadFileSystemStructures(reread)));
  EXPECT_EQ(reread.free_blocks, target.free_blocks);
  EXPECT_EQ(reread.state_flags, 0u);
}

constexpr FsType k16 = FsType::kFat16;
constexpr FsType k32 = FsType::kFat32;
constexpr Move kMoves[] = {
    {"Fat12GrowsIntoFat16", kFat12, 4, 4, 2.5, k16, 20, 0, 0},
    {"Fat16ShrinksIntoFat12", kFat16, 20, 4, 2.5, k16, 3.9, 2, 0},
    {"ShrinksTightly", kFat16, 64, 4, 38, k16, 41, 4, 0},
    {"MovesUpMisaligned", kFat16, 44, 4, 41, k16, 44, 4, 9001, true},
    {"MovesDownMisaligned", kFat16, 44, 4, 41, k16, 44, 4, -9001, true},
    {"MovesUpAndShrinks", kFat16, 64, 8, 38, k16, 42, 8, 40003},
    {"MovesClear", kFat16, 20, 2, 12, k16, 16, 0, 50000},
    {"ClustersGrow", kFat16, 48, 2, 38, k16, 48, 64, 777},
    {"ClustersShrink", kFat16, 48, 16, 38, k16, 42, 2, -5},
    {"Fat16BecomesFat32", kFat16, 48, 8, 38, k32, 48, 0, 0},
    {"Fat32BecomesFat16", kFat32, 48, 1, 38, k16, 44, 8, 1001},
    {"Fat32GrowsItsClusters", kFat32, 48, 1, 42, k32, 70, 2, 0},
    {"Fat32MovesDown", kFat32, 48, 1, 42, k32, 46, 1, -30000},
};
INSTANTIATE_TEST_SUITE_P(, FatResize, testing::ValuesIn(kMoves),
                         [](const auto& test) { return test.param.name; });

class FatCopy : public testing::Test {
 protected:
  static constexpr uint32_t kStart = 63;

  void Make(const FileTree& tree, uint64_t size = 16 * kMiB) {
    MakeVolume(image_, kFat16, size, tree, {"-s", "4"});
    source_ = disk_.Put(image_, kStart);
    ThrowIfError(ReadFileSystemStructures(source_));
  }

  ErrorRef CopyTo(uint32_t start, double mib, const FormatParameters& parameters = {.FS = k16}) {
    target_ = disk_.Partition(start, MiBSectors(mib));
    return CopyPartition(target_, source_, parameters, modified_);
  }

  void MarkBad(uint32_t cluster) {
    for (uint32_t copy = 0; copy < source_.fat_count; ++copy) {
      const uint32_t sector = kStart + source_.reserved_sectors + copy * source_.fat_sectors;
      WriteFileRange(disk_.path(), sector * 512 + (cluster + 2) * 2, BytesOf(le16(0xFFF7)));
    }
  }

  ScratchDir scratch_;
  Path image_ = scratch_ / "v";
  NoisyDisk disk_{MiBSectors(60)};
  PartitionParameters source_;
  PartitionParameters target_;
  bool modified_ = false;
};

TEST_F(FatCopy, GrowingInPlaceLeavesTheDataWhereItIs) {
  Make(NumberedFiles("A", 12 * kMiB, kMiB));
  uint32_t written = 0;
  const auto record = [&](uint32_t done, uint32_t) { written = done; };
  ASSERT_TRUE(Succeeded(CopyTo(kStart, 25, {.FS = k16, .BlockSize = 4, .Callback = record})));
  EXPECT_LT(written, MiBSectors(0.25));
}

// A file whose entry is marked deleted while its chain stays taken, so that no entry reaches the
// chain: a copy in place, grown or shrunk, keeps the chain byte for byte as the checker saves it,
// as a file of the folder of found files, tells how many it kept there, and keeps every other file
// as it was.
TEST_F(FatCopy, InPlaceKeepsTheChainsThatNoEntryReachesAsTheCheckerSavesThem) {
  const FileTree tree = {{"KEEP.BIN", RandomContent(100'000, 1)},
                         {"LOST.BIN", RandomContent(70'001, 2)},
                         {"DIR/IN.TXT", RandomContent(5'000, 3)}};
  MakeVolume(image_, kFat16, 16 * kMiB, tree, {"-s", "4"});
  const Bytes bytes = ReadFile(image_);
  const auto entry = std::ranges::search(bytes, std::string_view("LOST    BIN"));
  ASSERT_FALSE(entry.empty());
  WriteFileRange(image_, entry.begin() - bytes.begin(), Bytes{0xE5});
  FileTree expected = tree;
  expected.erase("LOST.BIN");
  const FileTree found = FoundByTheFatChecker(image_);
  ASSERT_EQ(found.size(), 1u);
  expected.merge(FileTree(found));

  for (const double mib : {25.0, 12.0}) {
    SCOPED_TRACE(mib);
    source_ = disk_.Put(image_, kStart);
    ASSERT_TRUE(Succeeded(ReadFileSystemStructures(source_)));
    ASSERT_TRUE(Succeeded(CopyTo(kStart, mib)));
    EXPECT_EQ(target_.found_chains_written, 1u);
    EXPECT_EQ(target_.found_chains_beyond, 0u);
    EXPECT_EQ(target_.found_folder, u"[найденные файлы и папки]");
    EXPECT_TRUE(IsCleanAndHolds(disk_.Extract(target_), kFat16, expected));
  }
}

TEST_F(FatCopy, MinimumFromThePlanHoldsTheDataAndOneSectorLessIsRefusedUnwritten) {
  const FileTree tree = SeededTree(3);
  Make(tree);
  PartitionParameters plan = disk_.Partition(0, MiBSectors(16));
  ASSERT_TRUE(Succeeded(CalculateCopyParameters(plan, source_, {.FS = k16, .MinimizeSize = true})));
  const double mib = plan.fs_sectors / 2048.0;

  disk_.device().writes = 0;
  EXPECT_TRUE(FailedWith(CopyTo(kStart, mib - 1 / 2048.0), ErrorCode::kResizeImpossible));
  EXPECT_EQ(disk_.device().writes, 0u);
  ASSERT_TRUE(Succeeded(CopyTo(kStart, mib)));
  EXPECT_EQ(target_.free_blocks, 0u);
  EXPECT_TRUE(IsCleanAndHolds(disk_.Extract(target_), kFat16, tree));
}

// No target cluster is free until its neighbour has been read, so blocks wait between batches.
TEST_F(FatCopy, AFullVolumeMovesUpByOneSector) {
  const FileTree tree = NumberedFiles("A", 36 * kMiB, 2 * kMiB);
  Make(tree, 40 * kMiB);
  const FormatParameters parameters{
      .FS = k16, .BlockSize = 4, .DisableFitting = true, .MinimizeSize = true};
  PartitionParameters plan = source_;
  ASSERT_TRUE(Succeeded(CalculateCopyParameters(plan, source_, parameters)));
  const uint32_t start = kStart + FirstDataSector(source_) + 1 - FirstDataSector(plan);
  ASSERT_TRUE(Succeeded(CopyTo(start, 40, parameters)));
  EXPECT_TRUE(IsCleanAndHolds(disk_.Extract(target_), kFat16, tree));
}

TEST_F(FatCopy, BadClustersAreAvoidedOrRefused) {
  const FileTree tree = NumberedFiles("A", 6 * kMiB, kMiB);
  Make(tree);
  constexpr uint32_t kBadCluster = 4000;
  MarkBad(kBadCluster);
  const uint32_t bad = kStart + FirstDataSector(source_) + kBadCluster * 4;
  disk_.device().fails = [&](Fdisk::IoCode, uint64_t first, uint64_t count) {
    return first < bad + 4 && first + count > bad;
  };

  EXPECT_TRUE(FailedWith(CopyTo(bad - 10, 16), ErrorCode::kBadBlocks));
  EXPECT_FALSE(modified_);
  ASSERT_TRUE(Succeeded(CopyTo(bad - 5000, 8)));
  EXPECT_GT(target_.bad_blocks, 0u);
  EXPECT_TRUE(IsCleanAndHolds(disk_.Extract(target_), kFat16, tree));
}

TEST_F(FatCopy, BootSectorCopiesFollowAChangeOfVariant) {
  Bytes loader(512);
  fat::GetBootCodeTemplate(loader, {fat::OsKind::kNtLoader}, false);
  Make({{"CMDCONS/BOOTSECT.DAT", loader}});
  source_.placement_tag = {kStart, kStart + FirstDataSector(source_) + 4, 5, 0};
  ASSERT_TRUE(Succeeded(CopyTo(1000, 40, {.FS = k32})));

  const Path result = disk_.Extract(target_);
  const Bytes copy = ExtractTree(result, kFat32).at("CMDCONS/BOOTSECT.DAT");
  EXPECT_EQ(fat::DetectOs(copy, true).kind, fat::OsKind::kNtLoader);
  EXPECT_EQ(Bytes(&copy[11], &copy[90]), ReadFileRange(result, 11, 79));
  EXPECT_EQ(target_.placement_tag[0], 1000u);
  EXPECT_EQ(ReadFileRange(disk_.path(), target_.placement_tag[1] * 512, 512), copy);
  EXPECT_EQ(target_.placement_tag[2], 0u);
}

TEST_F(FatCopy, TheLoaderProgramAndItsLoaderFollowAChangeOfVariant) {
  const fat::ShortName name = {'F', '1', '1', ' ', ' ', ' ', ' ', ' ', 'S', 'Y', 'S'};
  Bytes program(512);
  fat::GetBootCodeTemplate(program, {fat::OsKind::kOwnSecond, name}, false);
  MakeVolume(image_, kFat16, 16 * kMiB, {}, {"-s", "4"});
  const Bytes sector = ReadFileRange(image_, 0, 512);
  std::copy(sector.begin() + 11, sector.begin() + 62, program.begin() + 11);
  WriteFileRange(image_, 0, program);
  source_ = disk_.Put(image_, kStart);
  ThrowIfError(ReadFileSystemStructures(source_));
  ASSERT_TRUE(Succeeded(CopyTo(1000, 40, {.FS = k32})));

  const fat::BootCode code = fat::DetectOs(ReadFileRange(disk_.Extract(target_), 0, 512), true);
  EXPECT_EQ(code.kind, fat::OsKind::kOwnSecond);
  EXPECT_EQ(code.loader_name, name);
}

}  // namespace
}  // namespace resizer

namespace resizer {
namespace {

using namespace support;

// The volume holds the tree, after the checker's repair if it needs one.
testing::AssertionResult HoldsAfterRepair(const Path& image, VolumeType type,
                                          const FileTree& tree) {
  if (IsCleanAndHolds(image, type, tree)) return testing::AssertionSuccess();
  RunCommand({"fsck.fat", "-a", image});
  return IsCleanAndHolds(image, type, tree);
}

// A resize or a move over the volume's own sectors, cut short after any of its writes. Files and
// folders that have to move are first copied into clusters that hold nothing of the old volume, so
// that a cut among those writes leaves it whole where the partition table still names it. Then
// come the new tables and boot sector: where the new tables fall on the old ones, a FAT32 volume
// whose first cluster stays where it was goes through a boot sector that names only its last
// table, which the old volume can spare, and so is whole, or mended by the checker with every
// file, at each cut; elsewhere a cut among those last writes may leave neither.
class FatCutResize : public testing::TestWithParam<Move> {};

TEST_P(FatCutResize, LeavesTheOldVolumeOrTheNewWhole) {
  const Move& resize = GetParam();
  const ScratchDir scratch;
  const FileTree tree = MakeFragmented(scratch / "v", resize.from, resize.from_mib,
                                       resize.from_cluster, resize.data_mib);
  const uint32_t start = 63 + std::max(-resize.shift, 0);
  NoisyDisk disk(start + std::max(resize.shift, 0) +
                 MiBSectors(std::max(resize.from_mib, resize.to_mib)) + 1);
  PartitionParameters source;
  PartitionParameters target;
  std::vector<uint64_t> firsts;  // of the writes, without a cut
  const auto copy_with = [&](const std::optional<WriteCut>& cut) {
    source = disk.Put(scratch / "v", start);
    target = disk.Partition(start + resize.shift, MiBSectors(resize.to_mib));
    disk.device().writes = 0;
    const auto fails = cut ? cut->Fails() : nullptr;
    disk.device().fails = [&](Fdisk::IoCode code, uint64_t first, uint64_t) {
      if (!cut && code == Fdisk::IoCode::kWrite) firsts.push_back(first);
      return fails && fails(code);
    };
    bool modified = false;
    const bool copied = Succeeded(
        CopyPartition(target, source, {.FS = resize.to, .BlockSize = resize.to_cluster}, modified));
    disk.device().fails = {};
    return copied;
  };
  ASSERT_TRUE(copy_with(std::nullopt));
  const VolumeType to = resize.to == FsType::kFat32 ? kFat32 : kFat16;
  ASSERT_TRUE(IsCleanAndHolds(disk.Extract(target), to, tree));
  // The writes of the new tables and boot sector.
  const uint64_t clusters = target.start_sector + FirstDataSector(target);
  const auto is_table = [&](uint64_t first) {
    return first >= target.start_sector && first < clusters;
  };
  const uint64_t first_table = std::ranges::find_if(firsts, is_table) - firsts.begin();
  const uint64_t after_tables =
      firsts.size() -
      (std::ranges::find_if(firsts.rbegin(), firsts.rend(), is_table) - firsts.rbegin());
  ASSERT_GT(first_table, 0u);
  ASSERT_LT(first_table, firsts.size());
  for (uint64_t made = 0; made < firsts.size(); made += SweepStride(5)) {
    const bool among_tables = made > first_table && made < after_tables;
    if (among_tables && !resize.safe_tables) continue;
    const WriteCut cut{made};
    SCOPED_TRACE(cut.Name());
    EXPECT_FALSE(copy_with(cut));
    if (made <= first_table) {
      EXPECT_TRUE(IsCleanAndHolds(disk.Extract(source), resize.from, tree));
    } else if (!IsCleanAndHolds(disk.Extract(target), to, tree)) {
      EXPECT_TRUE(HoldsAfterRepair(disk.Extract(among_tables ? source : target),
                                   among_tables ? resize.from : to, tree));
    }
  }
}

constexpr Move kCutResizes[] = {
    {"Fat16Grows", kFat16, 20, 4, 8, k16, 40, 4, 0},
    {"Fat16Shrinks", kFat16, 40, 4, 8, k16, 20, 4, 0},
    {"Fat16ShrinksTightly", kFat16, 64, 4, 38, k16, 41, 4, 0},
    {"Fat12GrowsIntoFat16", kFat12, 4, 4, 2.5, k16, 20, 0, 0},
    {"Fat16ShrinksIntoFat12", kFat16, 20, 4, 2.5, k16, 3.9, 2, 0},
    {"Fat32Grows", kFat32, 48, 1, 20, k32, 70, 0, 0},
    {"Fat32Shrinks", kFat32, 70, 1, 40, k32, 44, 0, 0, false, true},
    {"ClustersGrow", kFat16, 40, 2, 8, k16, 40, 8, 0},
    {"ClustersShrink", kFat16, 40, 16, 20, k16, 40, 2, 0},
    {"Fat16BecomesFat32", kFat16, 48, 8, 20, k32, 48, 0, 0},
    {"Fat32BecomesFat16", kFat32, 48, 1, 8, k16, 48, 8, 0},
    {"MovesUpOntoItsTables", kFat16, 20, 4, 8, k16, 20, 4, 101},
    {"MovesDownOntoItsFiles", kFat16, 20, 4, 8, k16, 20, 4, -1001},
    {"MovesUpBeyondItsFiles", kFat16, 20, 4, 6.7, k16, 20, 4, 20001, false, true},
    {"MovesDownBeforeItsFiles", kFat16, 20, 4, 6.7, k16, 20, 4, -20001, false, true},
};
INSTANTIATE_TEST_SUITE_P(, FatCutResize, testing::ValuesIn(kCutResizes),
                         [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace resizer
