#include <sstream>

#include "ext2_volumes.h"
#include "support/write_cuts.h"

namespace resizer {
namespace {

using namespace support;
using namespace fs_option;
using enum FsType;

// Spreads files of every kind over all of a volume, then frees a good half of its blocks and
// inodes.
FileTree MakeFragmented(const Path& image, FsType type, double mib, const Command& options) {
  const auto volume_type = type == kExt3 ? VolumeType::kExt3 : VolumeType::kExt2;
  const size_t room = (mib - 8) * kMiB;
  FileTree tree = NumberedFiles("f/long-enough-to-need-an-index-", room * 3 / 4, room / 250);
  MakeVolume(image, volume_type, mib * kMiB, tree, options);
  std::ostringstream script;
  std::erase_if(tree, [&](const auto& file) {
    if (file.first.back() < '4') return false;
    script << "rm " << file.first << '\n';
    return true;
  });
  Debugfs(image, script.str());

  FileTree later = NumberedFiles("big", room / 8, room / 8);
  later.merge(SeededTree(7, 20, 8 * kKiB));
  later["sparse"] = Bytes(300 * kKiB);
  later["sparse"].back() = 1;
  AddFiles(image, volume_type, later);
  Debugfs(image, "symlink short big0\nsymlink long " + std::string(100, 'x') +
                     "\nmknod pipe p\nmknod disk b 8 1\nea_set big0 user.note kept\n"
                     "ea_set short trusted.note kept\nln big0 twin\nsif big0 links_count 2\n");
  later["twin"] = later["big0"];
  EXPECT_LE(RunCommand({"e2fsck", "-fyD", image}).status, 1);
  tree.merge(later);
  return tree;
}

struct Move {
  const char* name;
  FsType from;
  double from_mib;
  Command options;
  double to_mib;
  int shift;  // of the start, in sectors
  FormatParameters parameters;
};

class Ext2Resize : public testing::TestWithParam<Move> {};

TEST_P(Ext2Resize, KeepsEveryFileAndStaysInsideItsPartition) {
  const Move& move = GetParam();
  const ScratchDir scratch;
  const FileTree tree = MakeFragmented(scratch / "v", move.from, move.from_mib, move.options);
  // Boot code in the sectors before the superblock, which are not the file system's.
  const Bytes boot = RandomContent(1024, 3);
  WriteFileRange(scratch / "v", 0, boot);
  const uint32_t start = 63 + std::max(-move.shift, 0);
  const uint32_t target_end = start + move.shift + MiBSectors(move.to_mib);
  NoisyDisk disk(std::max(start + MiBSectors(move.from_mib), target_end) + 1);
  const PartitionParameters source = disk.Put(scratch / "v", start);
  PartitionParameters target = disk.Partition(start + move.shift, MiBSectors(move.to_mib));
  // A move over its own place may also move blocks aside inside the source.
  const uint32_t first = std::min(start, target.start_sector);
  const uint32_t end = std::max(start + source.partition_sectors, target_end);
  const bool overlaps =
      start < target_end && target.start_sector < start + source.partition_sectors;
  disk.ConfineWritesTo(overlaps ? disk.Partition(first, end - first) : target);

  bool modified = true;
  ASSERT_TRUE(Succeeded(CopyPartition(target, source, move.parameters, modified)));
  const Path result = disk.Extract(target);
  EXPECT_TRUE(IsFlawless(result, tree));
  EXPECT_TRUE(ReadFileRange(result, 0, boot.size()) == boot) << "the boot code is lost";
  const std::string details = Debugfs(result, "ea_get big0 user.note\nstat short\nstat disk\n");
  for (const char* expected : {"\"kept\"", "dest: \"big0\"", "08:01"}) {
    EXPECT_THAT(details, testing::HasSubstr(expected));
  }

  PartitionParameters reread = target;
  ASSERT_TRUE(Succeeded(ReadFileSystemStructures(reread)));
  EXPECT_EQ(reread.free_blocks, target.free_blocks);
  EXPECT_EQ(reread.free_inodes, target.free_inodes);
  EXPECT_EQ(reread.options, target.options);
}

const Command k1K{"-b", "1024"};
const Command k4K{"-b", "4096", "-g", "2048"};
// Groups of the largest size: a volume of 20 MiB has one.
const Command kOneGroup4K{"-b", "4096"};
const Move kMoves[] = {
    {"Grows", kExt3, 30, k1K, 70, 0, {.FS = kExt3}},
    {"Shrinks", kExt3, 64, k1K, 32, 0, {.FS = kExt3}},
    {"ShrinksToTheMinimum", kExt2, 50, k1K, 50, 0, {.FS = kExt2, .MinimizeSize = true}},
    {"MovesUpMisaligned", kExt3, 64, k4K, 40, 30003, {.FS = kExt3}},
    {"MovesDownMisaligned", kExt2, 64, k4K, 34, -9001, {.FS = kExt2}},
    {"MovesClear", kExt3, 30, k1K, 20, 70001, {.FS = kExt3}},
    {"GainsAJournal", kExt2, 40, k1K, 40, 6, {.FS = kExt3}},
    {"LosesItsJournal", kExt3, 40, k4K, 16, 0, {.FS = kExt2}},
    {"GrowsWithLargeBlocks", kExt2, 30, k4K, 60, 0, {.FS = kExt2}},
    {"GainsInodes",
     kExt2,
     40,
     {"-b", "2048", "-N", "600"},
     40,
     0,
     {.FS = kExt2, .BytesPerInode = 2048}},
    {"FoldsInodes", kExt3, 40, k1K, 40, 0, {.FS = kExt3, .BytesPerInode = 1 << 20}},
    {"LosesFeatures", kExt2, 40, k1K, 40, 0, {.FS = kExt2, .FSOptionsMask = ~0u}},
    {"GainsFeatures",
     kExt2,
     40,
     {"-b", "1024", "-O", "none,ext_attr"},
     30,
     0,
     {.FS = kExt2, .FSOptions = ~0u, .FSOptionsMask = ~0u}},
    // Only to a place clear of the source: over it, the copy is refused.
    {"LeavesMetaGroups",
     kExt3,
     40,
     {"-b", "1024", "-g", "512", "-O", "meta_bg,^resize_inode"},
     30,
     int{MiBSectors(41)},
     {.FS = kExt3}},
};
INSTANTIATE_TEST_SUITE_P(, Ext2Resize, testing::ValuesIn(kMoves),
                         [](const auto& test) { return test.param.name; });

class Ext2Copy : public testing::Test {
 protected:
  static constexpr uint32_t kStart = 64;

  Ext2Copy() { MakeVolume(image_, VolumeType::kExt3, 20 * kMiB, tree_, k1K); }

  ErrorRef CopyTo(uint32_t start, uint32_t sectors, const FormatParameters& parameters) {
    const PartitionParameters source = disk_.Put(image_, kStart);
    target_ = disk_.Partition(start, sectors);
    disk_.device().writes = 0;
    bool modified = false;
    return CopyPartition(target_, source, parameters, modified);
  }

  ScratchDir scratch_;
  Path image_ = scratch_ / "v";
  FileTree tree_ = SeededTree(2);
  NoisyDisk disk_{MiBSectors(40)};
  PartitionParameters target_;
};

TEST_F(Ext2Copy, MinimumFromThePlanHoldsTheDataAndLessIsRefusedUnwritten) {
  tree_.merge(NumberedFiles("fill", 7 * kMiB, kMiB));
  AddFiles(image_, VolumeType::kExt3, tree_);
  FileDisk volume(image_);
  PartitionParameters source = WholeDisk(volume);
  ASSERT_TRUE(Succeeded(ReadFileSystemStructures(source)));
  PartitionParameters plan = source;
  ASSERT_TRUE(
      Succeeded(CalculateCopyParameters(plan, source, {.FS = kExt3, .MinimizeSize = true})));

  EXPECT_TRUE(
      FailedWith(CopyTo(kStart, plan.fs_sectors - 2, {.FS = kExt3}), ErrorCode::kResizeImpossible));
  EXPECT_EQ(disk_.device().writes, 0u);
  ASSERT_TRUE(Succeeded(CopyTo(kStart + 1, plan.fs_sectors, {.FS = kExt3})));
  EXPECT_EQ(target_.free_blocks, 0u);
  EXPECT_TRUE(IsFlawless(disk_.Extract(target_), tree_));
}

// Plans a resize in place of the volume read at `start` to `to_mib`, then resizes the volume kept
// in `volume`, put there anew, and checks that it holds every file.
struct PlannedResize {
  PartitionParameters plan;
  PartitionParameters target;
};
PlannedResize ResizeInPlaceAsPlanned(NoisyDisk& disk, const PartitionParameters& read,
                                     const support::Path& volume, uint32_t start, double to_mib,
                                     const FileTree& tree) {
  PlannedResize resize{
      .plan = {.sector_size = kDefaultSectorSize, .partition_sectors = MiBSectors(to_mib)},
      .target = disk.Partition(start, MiBSectors(to_mib))};
  EXPECT_TRUE(
      Succeeded(CalculateCopyParameters(resize.plan, read, {.FS = kExt2, .InPlace = true})));
  bool modified = false;
  EXPECT_TRUE(
      Succeeded(CopyPartition(resize.target, disk.Put(volume, start), {.FS = kExt2}, modified)));
  EXPECT_TRUE(IsFlawless(disk.Extract(resize.target), tree));
  return resize;
}

TEST(Ext2CopyInPlace, OfOneGroupWithInodeTablesOfAnotherSizeIsRefusedUnwritten) {
  const ScratchDir scratch;
  const FileTree tree = SeededTree(5);
  MakeVolume(scratch / "v", VolumeType::kExt2, 20 * kMiB, tree, kOneGroup4K);
  NoisyDisk disk(MiBSectors(30));
  constexpr uint32_t kStart = 64;
  const PartitionParameters source = disk.Put(scratch / "v", kStart);
  for (const double to_mib : {20.0, 14.0}) {
    SCOPED_TRACE(to_mib);
    PartitionParameters target = disk.Partition(kStart, MiBSectors(to_mib));
    disk.device().writes = 0;
    bool modified = false;
    EXPECT_TRUE(
        FailedWith(CopyPartition(target, source, {.FS = kExt2, .BytesPerInode = 1 << 14}, modified),
                   ErrorCode::kResizeImpossible));
    EXPECT_EQ(disk.device().writes, 0u);
  }
  EXPECT_TRUE(IsFlawless(disk.Extract(source), tree));
  // A plan of it, which knows no device, refuses it too.
  PartitionParameters read = source;
  ASSERT_TRUE(Succeeded(ReadFileSystemStructures(read)));
  PartitionParameters plan{.sector_size = kDefaultSectorSize, .partition_sectors = MiBSectors(14)};
  EXPECT_TRUE(FailedWith(
      CalculateCopyParameters(plan, read, {.FS = kExt2, .BytesPerInode = 1 << 14, .InPlace = true}),
      ErrorCode::kResizeImpossible));
  // Without a density asked for, the table keeps its size, in the plan as in the resize.
  for (const double to_mib : {20.0, 14.0}) {
    SCOPED_TRACE(to_mib);
    const auto [planned, target] =
        ResizeInPlaceAsPlanned(disk, read, scratch / "v", kStart, to_mib, tree);
    EXPECT_EQ(planned.inodes, target.inodes);
    EXPECT_EQ(planned.inodes, read.inodes);
  }
}

// In place, a volume of one group keeps its bitmaps and inode table where they lie, behind the
// descriptor blocks that mke2fs keeps for growth: the smallest size that a plan of the partition
// offers is one that the resize makes, and a sector less is refused by both, unwritten. What an
// image recalls holds no place of the tables, so a plan from it offers only sizes that hold them
// wherever mke2fs may have put them.
struct LoneShrink {
  const char* name;
  VolumeType type;
  Command options;
  double mib;
  size_t fill;  // bytes of files besides the tree
};

class Ext2LoneShrinkInPlace : public testing::TestWithParam<LoneShrink> {};

TEST_P(Ext2LoneShrinkInPlace, TakesThePlansMinimumAndRefusesASectorLessUnwritten) {
  const LoneShrink& shrink = GetParam();
  const FsType type = shrink.type == VolumeType::kExt3 ? kExt3 : kExt2;
  const ScratchDir scratch;
  FileTree tree = {{"a", RandomContent(3000, 1)}};
  if (shrink.fill != 0) tree.merge(NumberedFiles("fill", shrink.fill, 400 * kKiB));
  MakeVolume(scratch / "v", shrink.type, shrink.mib * kMiB, tree, shrink.options);
  constexpr uint32_t kStart = 2048;
  NoisyDisk disk(kStart + MiBSectors(shrink.mib));
  PartitionParameters read = disk.Put(scratch / "v", kStart);
  ASSERT_TRUE(Succeeded(ReadFileSystemStructures(read)));
  const auto plan_of = [&](const PartitionParameters& source, uint32_t sectors, bool minimize) {
    PartitionParameters plan{.sector_size = kDefaultSectorSize, .partition_sectors = sectors};
    const ErrorRef error = CalculateCopyParameters(
        plan, source, {.FS = type, .MinimizeSize = minimize, .InPlace = true});
    return std::pair(plan, error);
  };
  const auto resize_to = [&](uint32_t sectors) {
    const PartitionParameters source = disk.Put(scratch / "v", kStart);
    PartitionParameters target = disk.Partition(kStart, sectors);
    disk.device().writes = 0;
    bool modified = false;
    return std::pair(CopyPartition(target, source, {.FS = type}, modified), target);
  };

  const auto [smallest, planned] = plan_of(read, read.partition_sectors, true);
  ASSERT_TRUE(Succeeded(planned));
  ASSERT_GE(smallest.blocks_per_group, smallest.blocks - 1) << "a volume of one group";
  EXPECT_TRUE(FailedWith(plan_of(read, smallest.fs_sectors - 1, false).second,
                         ErrorCode::kResizeImpossible));
  EXPECT_TRUE(FailedWith(resize_to(smallest.fs_sectors - 1).first, ErrorCode::kResizeImpossible));
  EXPECT_EQ(disk.device().writes, 0u);
  EXPECT_TRUE(IsFlawless(disk.Extract(read), tree));
  const auto [error, target] = resize_to(smallest.fs_sectors);
  ASSERT_TRUE(Succeeded(error));
  EXPECT_TRUE(IsFlawless(disk.Extract(target), tree));

  PartitionParameters recalled = read;
  recalled.blocks_per_group = recalled.lone_tables_end = 0;
  const auto [from_image, planned_from_image] = plan_of(recalled, read.partition_sectors, true);
  ASSERT_TRUE(Succeeded(planned_from_image));
  EXPECT_GE(from_image.fs_sectors, smallest.fs_sectors);
  const auto [image_error, image_target] = resize_to(from_image.fs_sectors);
  ASSERT_TRUE(Succeeded(image_error));
  EXPECT_TRUE(IsFlawless(disk.Extract(image_target), tree));
}

const LoneShrink kLoneShrinks[] = {
    // Nearly empty, so that the kept tables set the size.
    {"NearlyEmpty", VolumeType::kExt2, k1K, 8, 0},
    {"NearlyEmptyWithLargeBlocks",
     VolumeType::kExt2,
     {"-b", "4096", "-E", "resize=100000000"},
     100,
     0},
    {"WithoutRoomForGrowth", VolumeType::kExt2, {"-b", "4096", "-O", "^resize_inode"}, 40, 0},
    // The data sets the size.
    {"Filled", VolumeType::kExt3, {"-b", "2048"}, 30, 10 * kMiB},
    {"FilledWithItsJournal", VolumeType::kExt3, kOneGroup4K, 60, 30 * kMiB},
};
INSTANTIATE_TEST_SUITE_P(, Ext2LoneShrinkInPlace, testing::ValuesIn(kLoneShrinks),
                         [](const auto& test) { return test.param.name; });

// A plan of a partition knows the size of its groups, which a resize in place keeps where the data
// fits them: the plan has the groups and inode tables that the resize makes.
TEST(Ext2PlanInPlace, HasTheSmallGroupsThatTheResizeKeeps) {
  const ScratchDir scratch;
  const FileTree tree = SeededTree(8);
  MakeVolume(scratch / "v", VolumeType::kExt2, 20 * kMiB, tree, k4K);
  constexpr uint32_t kStart = 2048;
  NoisyDisk disk(kStart + MiBSectors(30));
  PartitionParameters read = disk.Put(scratch / "v", kStart);
  ASSERT_TRUE(Succeeded(ReadFileSystemStructures(read)));
  for (const double to_mib : {14.0, 26.0}) {
    SCOPED_TRACE(to_mib);
    const auto [plan, target] =
        ResizeInPlaceAsPlanned(disk, read, scratch / "v", kStart, to_mib, tree);
    EXPECT_EQ(plan.blocks_per_group, 2048u);
    EXPECT_EQ(plan.blocks_per_group, target.blocks_per_group);
    EXPECT_EQ(plan.blocks, target.blocks);
    EXPECT_EQ(plan.inodes, target.inodes);
  }
}

// The copy writes no meta groups, whose superblocks and descriptors lie elsewhere than its own:
// over the source's blocks it would rewrite the source's group tables where they lie, so that a
// cut left neither volume whole.
TEST(Ext2CopyOverItself, OfAVolumeWithMetaGroupsIsRefusedUnwrittenAndClearOfItKeepsEveryFile) {
  const Command kLayouts[] = {
      {"-b", "1024", "-O", "meta_bg,^resize_inode"},
      // Groups so small that the descriptors of the first meta group do not all follow the
      // superblock.
      {"-b", "1024", "-g", "256", "-O", "meta_bg,^resize_inode"},
      {"-b", "4096", "-g", "1024", "-O", "meta_bg,^resize_inode"},
  };
  constexpr uint32_t kStart = MiBSectors(2);
  // Grown and shrunk in place, moved down and up over itself.
  const std::pair<int, double> kOverItself[] = {
      {0, 30}, {0, 14}, {-int{MiBSectors(1)}, 20}, {8, 20}};
  for (const Command& options : kLayouts) {
    SCOPED_TRACE(testing::PrintToString(options));
    const ScratchDir scratch;
    const FileTree tree = SeededTree(6, 20, 200 * kKiB);
    MakeVolume(scratch / "v", VolumeType::kExt3, 20 * kMiB, tree, options);
    NoisyDisk disk(MiBSectors(50));
    const PartitionParameters source = disk.Put(scratch / "v", kStart);
    for (const auto& [shift, to_mib] : kOverItself) {
      SCOPED_TRACE(testing::Message() << shift << " sectors, " << to_mib << " MiB");
      PartitionParameters target = disk.Partition(kStart + shift, MiBSectors(to_mib));
      disk.device().writes = 0;
      bool modified = false;
      const ErrorRef error = CopyPartition(target, source, {.FS = kExt3}, modified);
      EXPECT_TRUE(FailedWith(error, ErrorCode::kResizeImpossible));
      EXPECT_TRUE(FailedWith(error.Cause(), ErrorCode::kUnsupportedFsVersion));
      EXPECT_EQ(disk.device().writes, 0u);
    }
    EXPECT_TRUE(IsFlawless(disk.Extract(source), tree));

    // A plan in place, which knows no devices, offers no size either.
    PartitionParameters read = source;
    ASSERT_TRUE(Succeeded(ReadFileSystemStructures(read)));
    ASSERT_NE(read.options & kMetaBlockGroups, 0u);
    for (const double to_mib : {30.0, 14.0}) {
      PartitionParameters plan{.sector_size = kDefaultSectorSize,
                               .partition_sectors = MiBSectors(to_mib)};
      EXPECT_TRUE(
          FailedWith(CalculateCopyParameters(
                         plan, read, {.FS = kExt3, .MinimizeSize = to_mib < 20, .InPlace = true}),
                     ErrorCode::kResizeImpossible));
    }

    PartitionParameters target = disk.Partition(kStart + MiBSectors(21), MiBSectors(14));
    bool modified = false;
    ASSERT_TRUE(Succeeded(CopyPartition(target, source, {.FS = kExt3}, modified)));
    EXPECT_TRUE(IsFlawless(disk.Extract(target), tree));
    EXPECT_EQ(target.options & kMetaBlockGroups, 0u);
  }
}

TEST_F(Ext2Copy, CommittedTransactionsAreCarriedOut) {
  Bytes content = RandomContent(30 * kKiB, 9);
  std::ranges::copy(BytesOf(be32(0xC03B3998)), content.begin() + 1024);  // must be escaped
  LeaveFileInJournal(image_, content);
  tree_["journalled"] = content;
  for (const FsType type : {kExt3, kExt2}) {
    for (const uint32_t start : {kStart, kStart + 500, MiBSectors(25)}) {
      SCOPED_TRACE(start);
      ASSERT_TRUE(Succeeded(CopyTo(start, MiBSectors(10), {.FS = type})));
      EXPECT_TRUE(IsFlawless(disk_.Extract(target_), tree_));
    }
  }
}

TEST_F(Ext2Copy, FilesDeletedWhileOpenAreFreed) {
  AddFiles(image_, VolumeType::kExt3, {{"open", RandomContent(50 * kKiB, 1)}});
  const std::string status = OutputOf({"debugfs", "-R", "stat open", image_});
  const std::string number = std::to_string(std::stoi(status.substr(status.find(':') + 1)));
  Debugfs(image_, "sif open links_count 0\nunlink open\nssv last_orphan " + number + "\n");
  ASSERT_TRUE(Succeeded(CopyTo(kStart, MiBSectors(20), {.FS = kExt3})));
  EXPECT_TRUE(IsFlawless(disk_.Extract(target_), tree_));
}

TEST_F(Ext2Copy, BadBlocksForbidOnlyAnOverlappingCopy) {
  WriteFile(scratch_ / "bad", TextBytes("15000\n"));
  RunCommand({"e2fsck", "-fy", "-l", scratch_ / "bad", image_});
  EXPECT_TRUE(FailedWith(CopyTo(kStart, MiBSectors(30), {.FS = kExt3}), ErrorCode::kBadBlocks));
  ASSERT_TRUE(Succeeded(CopyTo(MiBSectors(21), MiBSectors(18), {.FS = kExt3})));
  EXPECT_TRUE(IsFlawless(disk_.Extract(target_), tree_));
}

// A copy over the source's own place, cut short after any of its writes or in the middle of a short
// one, where a superblock and its descriptors go out together: the source, where the
// partition table still finds it, holds every file, and is flawless or made so by the check that
// runs unasked at start-up. Moved, the blocks of its files that lie where the new volume puts its
// superblocks and tables first move aside inside it, which may leave space that nothing uses and
// totals. In place, inode tables of another size go where the source has nothing, and only the
// superblocks and descriptors are rewritten over the source's, last; tables that keep their size
// are rewritten where they lie, the resize inode among them.
struct CutCopy {
  const char* name;
  int shift;  // of the start, in sectors
  double to_mib;
  Command options = k1K;
  size_t fill = 0;  // bytes of files besides the tree
  VolumeType type = VolumeType::kExt2;
  uint32_t bytes_per_inode = 0;  // of the copy; 0 keeps the inode tables
  // Blocks put where the copy's second group has its superblock and descriptors.
  enum class Placed {
    kNothing,
    kLinkAndAttributes,  // a link's target and a file's block of attributes
    kResizePointers,     // the resize inode's block of pointers, which only checkers look at
    kOrphansAttributes,  // a file's block of attributes, shared with a file deleted while open
  } placed = Placed::kNothing;
  // Where inode tables of another size leave the superblock and the descriptors behind it
  // describing different volumes after a write torn between them: the spare superblock that mends
  // the volume, as e2fsck's -b and -B.
  Command spare = {};
};

// The new volume's spare, written before the primary, describes it whole.
const Command kNewSpare1K{"-b", "8193", "-B", "1024"};
// A volume left with one group has no spare of its own, but the old volume's, which the copy has
// not touched, brings back the old one.
const Command kOldSpare1K = kNewSpare1K;

// Moves the block that `field` of the inode of `path` names to the first free one from `goal` on,
// and returns where it went.
uint32_t PutBlockAt(const Path& image, const std::string& path, const std::string& field,
                    uint32_t goal) {
  const std::string status = Debugfs(image, "stat " + path);
  const std::string label = field == "file_acl"      ? "File ACL: "
                            : field == "block[DIND]" ? "(DIND):"
                                                     : "(0):";
  const size_t at = status.find(label);
  EXPECT_NE(at, std::string::npos) << status;
  const uint32_t from = std::stoul(status.substr(at + label.size()));
  const std::string found = Debugfs(image, "ffb 1 " + std::to_string(goal));
  const uint32_t to = std::stoul(found.substr(found.find("found:") + 6));
  WriteFileRange(image, uint64_t{to} * kKiB, ReadFileRange(image, uint64_t{from} * kKiB, kKiB));
  Debugfs(image, "setb " + std::to_string(to) + "\nfreeb " + std::to_string(from) + "\nsif " +
                     path + " " + field + " " + std::to_string(to) + "\n");
  return to;
}

class Ext2CutCopy : public testing::TestWithParam<CutCopy> {};

TEST_P(Ext2CutCopy, LeavesTheSourceWhole) {
  const CutCopy& copy = GetParam();
  const ScratchDir scratch;
  FileTree tree = SeededTree(3, 30, 300 * kKiB);
  tree["d/e/deep"] = RandomContent(700 * kKiB, 4);
  if (copy.fill != 0) tree.merge(NumberedFiles("fill", copy.fill, 400 * kKiB));
  constexpr double kSourceMiB = 20;
  MakeVolume(scratch / "v", copy.type, kSourceMiB * kMiB, tree, copy.options);
  // Files beyond the end of the copy, so that they have to move.
  tree.merge(NumberedFiles("late", 2 * kMiB, 300 * kKiB));
  AddFiles(scratch / "v", copy.type, tree);
  // In the source's numbers, with blocks of 1 KiB.
  const uint32_t second_group = 8193 + copy.shift / 2;
  if (copy.placed == CutCopy::Placed::kLinkAndAttributes) {
    Debugfs(scratch / "v", "symlink long " + std::string(100, 'x') + "\nea_set d/e/deep user.n " +
                               std::string(300, 'v') + "\n");
    EXPECT_EQ(PutBlockAt(scratch / "v", "long", "block[0]", second_group), second_group);
    EXPECT_EQ(PutBlockAt(scratch / "v", "d/e/deep", "file_acl", second_group), second_group + 1);
  } else if (copy.placed == CutCopy::Placed::kResizePointers) {
    EXPECT_EQ(PutBlockAt(scratch / "v", "<7>", "block[DIND]", second_group), second_group);
  } else if (copy.placed == CutCopy::Placed::kOrphansAttributes) {
    WriteFile(scratch / "gone", TextBytes("gone"));
    Debugfs(scratch / "v", "ea_set d/e/deep user.n " + std::string(300, 'v') + "\nwrite " +
                               (scratch / "gone").string() + " gone\n");
    const uint32_t block = PutBlockAt(scratch / "v", "d/e/deep", "file_acl", second_group);
    EXPECT_EQ(block, second_group);
    constexpr uint8_t kTwoReferences[] = {2, 0, 0, 0};
    WriteFileRange(scratch / "v", uint64_t{block} * kKiB + 4, kTwoReferences);
    const std::string status = Debugfs(scratch / "v", "stat gone");
    const std::string inode = std::to_string(std::stoul(status.substr(status.find("Inode:") + 6)));
    Debugfs(scratch / "v", "sif gone file_acl " + std::to_string(block) +
                               "\nsif gone block_count 4\nsif gone links_count 0\nunlink gone\n"
                               "ssv last_orphan " +
                               inode + "\n");
  }
  // A file deleted while open is for the check at start-up to finish deleting.
  if (copy.placed != CutCopy::Placed::kOrphansAttributes) {
    ASSERT_TRUE(IsFlawless(scratch / "v", tree));
  }
  constexpr uint32_t kSourceStart = MiBSectors(4);
  NoisyDisk disk(MiBSectors(std::max(30.0, 5 + copy.to_mib)));
  PartitionParameters source = disk.Put(scratch / "v", kSourceStart);
  // Without a cut, the sizes of the writes in sectors.
  std::vector<uint64_t> sizes;
  const auto copy_to = [&](uint32_t start, double mib, const std::optional<WriteCut>& cut) {
    PartitionParameters target = disk.Partition(start, MiBSectors(mib));
    disk.device().writes = 0;
    const auto fails = cut ? cut->Fails() : nullptr;
    disk.device().torn_sectors = cut ? cut->torn : 0;
    bool first_failure = true;
    disk.device().fails = [&](Fdisk::IoCode code, uint64_t, uint64_t count) {
      if (!cut && code == Fdisk::IoCode::kWrite) sizes.push_back(count);
      if (!fails || !fails(code)) return false;
      // The power fails once: the writes after the torn one reach nothing.
      if (!std::exchange(first_failure, false)) disk.device().torn_sectors = 0;
      return true;
    };
    bool modified = false;
    const FsType type = copy.type == VolumeType::kExt3 ? kExt3 : kExt2;
    const bool copied = Succeeded(CopyPartition(
        target, source, {.FS = type, .BytesPerInode = copy.bytes_per_inode}, modified));
    disk.device().fails = {};
    return copied;
  };
  ASSERT_TRUE(copy_to(kSourceStart + copy.shift, copy.to_mib, std::nullopt));
  const uint64_t writes = disk.device().writes;
  ASSERT_GT(writes, 2u);
  std::vector<WriteCut> cuts;
  for (uint64_t made = 0; made < writes; made += std::max<uint64_t>(1, writes / 40)) {
    cuts.push_back({made});
  }
  for (const WriteCut& cut : TornCuts(sizes, kKiB / kDefaultSectorSize)) cuts.push_back(cut);
  for (const WriteCut& cut : cuts) {
    SCOPED_TRACE(cut.Name());
    source = disk.Put(scratch / "v", kSourceStart);
    EXPECT_FALSE(copy_to(kSourceStart + copy.shift, copy.to_mib, cut));
    // A volume that grows in place is judged on its new partition, which holds the old one too.
    const Path left = disk.Extract(copy.to_mib > kSourceMiB && copy.shift == 0
                                       ? disk.Partition(kSourceStart, MiBSectors(copy.to_mib))
                                       : source);
    const bool from_spare = cut.torn != 0 && !copy.spare.empty();
    if (!IsFlawless(left, tree)) {
      Command check{"e2fsck", from_spare ? "-fy" : "-fp"};
      if (from_spare) check.insert(check.end(), copy.spare.begin(), copy.spare.end());
      check.push_back(left);
      EXPECT_LE(RunCommand(check).status, 1);
    }
    EXPECT_TRUE(IsFlawless(left, tree));
  }
}

const CutCopy kCutCopies[] = {
    {"MovesDownAndShrinks", -int{MiBSectors(3)}, 14},
    {"MovesDownAndGrows", -int{MiBSectors(3)}, 24},
    {"ShrinksInPlace", 0, 14},
    {"MovesDownOntoItsFiles", -int{MiBSectors(3)}, 18, k1K, 9 * kMiB},
    // Its superblock goes onto the first blocks of the journal.
    {"MovesUpOntoItsJournal", 622, 14, k1K, 0, VolumeType::kExt3},
    // Inode tables of another size, and inodes that take other numbers.
    {"FoldsInodesInPlace", 0, 20, k1K, 0, VolumeType::kExt2, 1 << 16, CutCopy::Placed::kNothing,
     kNewSpare1K},
    {"GainsInodesInPlace", 0, 20, k1K, 0, VolumeType::kExt2, 2048, CutCopy::Placed::kNothing,
     kNewSpare1K},
    // Groups smaller than the largest keep their size, and with it their tables.
    {"ShrinksInPlaceWithSmallGroups", 0, 14, k4K},
    // Out of three groups into one, whose tables take another size; the files fill the first group.
    {"ShrinksInPlaceToOneGroup", 0, 7.9, k1K, 3 * kMiB, VolumeType::kExt2, 0,
     CutCopy::Placed::kNothing, kOldSpare1K},
    // A lone group has no spare superblock, so its inode table keeps its size.
    {"ShrinksInPlaceInOneGroup", 0, 14, kOneGroup4K},
    {"ShrinksInPlaceInOneGroupWithItsJournal", 0, 12, kOneGroup4K, 0, VolumeType::kExt3},
    // New groups behind the old ones.
    {"GrowsInPlace", 0, 26},
    {"GrowsInPlaceWithItsJournal", 0, 26, k1K, 0, VolumeType::kExt3},
    {"GrowsInPlaceInOneGroup", 0, 26, kOneGroup4K},
    {"GrowsInPlaceWithSmallGroups", 0, 26, k4K},
    {"GrowsInPlaceWithBlocksOf2K", 0, 26, {"-b", "2048"}},
    {"GrowsInPlaceWithBlocksOf8K", 0, 26, {"-b", "8192"}},
    // Out of one group into two, whose tables go behind the old volume's end.
    {"GrowsInPlaceOutOfOneGroup", 0, 40, {"-b", "2048"}},
    {"MovesDownOntoALinkAndAttributes", -int{MiBSectors(3)}, 18, k1K, 0, VolumeType::kExt2, 0,
     CutCopy::Placed::kLinkAndAttributes},
    {"MovesDownOntoTheResizeInodesPointers", -int{MiBSectors(3)}, 18, k1K, 0, VolumeType::kExt2, 0,
     CutCopy::Placed::kResizePointers},
    {"MovesDownOntoAnOrphansAttributes", -int{MiBSectors(3)}, 18, k1K, 0, VolumeType::kExt3, 0,
     CutCopy::Placed::kOrphansAttributes},
};
INSTANTIATE_TEST_SUITE_P(, Ext2CutCopy, testing::ValuesIn(kCutCopies),
                         [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace resizer
