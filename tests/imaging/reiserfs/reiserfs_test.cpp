/*
 * Formats, restores, resizes, moves and copies ReiserFS volumes on scratch disks, then judges the
 * results with the volume checker and by reading files and figures back. All tests but the
 * formatting one start from the scattered 64 MiB volume, so that blocks in use lie all over the
 * space behind the journal. For two of them LogFirstBitmap makes the bitmap on disk stale and
 * leaves the true one in the journal. The same stale bitmap without that transaction has to be
 * refused before anything is written.
 */
#include "imaging/reiserfs/records.h"
#include "reiserfs_volumes.h"
#include "runtime/base/byte_reader.h"

namespace resizer {
namespace {

using namespace support;
using namespace reiserfs;

constexpr FsType kReiser = FsType::kReiser;
constexpr uint64_t kBlock = 4096;

// Journals of other than the usual size, on small volumes or the smallest, carry another magic.
TEST(ReiserFs, FormatsWhatTheCheckerAccepts) {
  const std::tuple<double, uint8_t, bool> kCases[] = {
      {40, 8, false}, {40, 2, false}, {6, 8, false}, {40, 8, true}};
  for (const auto& [mib, block_size, minimize] : kCases) {
    SCOPED_TRACE(testing::Message() << mib << " MiB, " << int(block_size) << ", " << minimize);
    NoisyDisk disk(MiBSectors(mib));
    PartitionParameters made = disk.Partition(0, MiBSectors(mib));
    const FormatParameters parameters{
        .FS = kReiser, .BlockSize = block_size, .MinimizeSize = minimize};
    ASSERT_TRUE(Succeeded(FormatPartition(made, WithLabel("new", parameters))));
    EXPECT_TRUE(VolumeIsClean(disk.Extract(made), VolumeType::kReiserFs));

    // Read into fresh parameters, so that the figures compared come from the disk and not from
    // what formatting left in `made`.
    PartitionParameters read = disk.Partition(0, MiBSectors(mib));
    ASSERT_TRUE(Succeeded(ReadFileSystemStructures(read)));
    EXPECT_EQ(read.free_blocks, made.free_blocks);
    EXPECT_EQ(read.label, made.label);
  }
}

// Leaves the true first bitmap only in a transaction that has not been flushed.
void LogFirstBitmap(const Path& image) {
  // The block right behind the superblock's, and a place in the journal counted in blocks from its
  // start.
  constexpr uint64_t kBitmap = 17;
  constexpr uint64_t kOffset = 5;
  const auto superblock = LoadRecord<Superblock>(ReadFileRange(image, kSuperblockOffset, kBlock));
  const uint64_t start = (superblock.journal.first_block + kOffset) * kBlock;
  // Three blocks make the transaction: a description naming block 17 as the home of the one block
  // logged, the copy of that block, and a commit that repeats the id 21 and the length 1.
  WriteFileRange(image, start, BytesOf(std::array<le32, 4>{21, 1, 10, kBitmap}));
  WriteFileRange(image, start + kBlock - 12, TextBytes(TransactionDescription::kMagic));
  WriteFileRange(image, start + kBlock, ReadFileRange(image, kBitmap * kBlock, kBlock));
  WriteFileRange(image, start + 2 * kBlock, BytesOf(TransactionCommit{21, 1}));
  // The journal's header lies right behind its last block. It gives 20 as the last flushed
  // transaction and 5 as the place to go on from, so transaction 21 is still to be replayed.
  WriteFileRange(image, (superblock.journal.first_block + superblock.journal.size) * kBlock,
                 BytesOf(std::array<le32, 3>{20, kOffset, 10}));
  // This has to follow the copy above. Clearing bytes 1100 to 1599 shows blocks 8800 to 12799 as
  // free; they lie behind the journal, where the files are scattered.
  WriteFileRange(image, kBitmap * kBlock + 1100, Bytes(500));
}

TEST(ReiserFs, ImagesBlocksThatOnlyTheJournalHasAllocated) {
  const ScratchDir scratch;
  const FileTree tree = MakeScatteredReiserFs(scratch / "v", 64);
  LogFirstBitmap(scratch / "v");
  NoisyDisk disk(MiBSectors(64));
  PartitionParameters restored = disk.Restore(scratch / "v", 0);
  ASSERT_TRUE(Succeeded(ReadFileSystemStructures(restored)));
  EXPECT_EQ(restored.files, tree.size());
  // Going by the bitmap on disk would leave out file blocks of the cleared stretch, and their
  // contents would differ here.
  EXPECT_TRUE(IsSoundReiserFs(disk.Extract(restored), tree));
}

TEST(ReiserFs, RefusesDamageBeforeWriting) {
  const ScratchDir scratch;
  MakeScatteredReiserFs(scratch / "v", 64);
  // The bytes that LogFirstBitmap clears, but here no transaction holds the true ones.
  WriteFileRange(scratch / "v", 17 * kBlock + 1100, Bytes(500));
  FileDisk disk(scratch / "v");
  PartitionParameters target = PartitionOn(disk, 0, MiBSectors(56));
  bool modified = false;
  EXPECT_TRUE(FailedWith(CopyPartition(target, WholeDisk(disk), {.FS = kReiser}, modified),
                         ErrorCode::kBlockBitmapCorrupted));
  EXPECT_EQ(disk.writes, 0u);
}

TEST(ReiserFs, MinimumFromThePlanHoldsTheDataAndLessIsRefusedUnwritten) {
  const ScratchDir scratch;
  const FileTree tree = MakeScatteredReiserFs(scratch / "v", 64);
  NoisyDisk disk(MiBSectors(140));
  PartitionParameters source = disk.Put(scratch / "v", 0);
  ASSERT_TRUE(Succeeded(ReadFileSystemStructures(source)));
  PartitionParameters plan = disk.Partition(0, MiBSectors(64));
  ASSERT_TRUE(
      Succeeded(CalculateCopyParameters(plan, source, {.FS = kReiser, .MinimizeSize = true})));

  // Behind the 64 MiB source, so that the second attempt and the comparison do not depend on
  // overwritten blocks.
  const uint32_t start = MiBSectors(70);
  bool modified = false;
  disk.device().writes = 0;
  // One block, 8 sectors, below the planned minimum.
  PartitionParameters target = disk.Partition(start, plan.fs_sectors - kBlock / 512);
  EXPECT_TRUE(FailedWith(CopyPartition(target, source, {.FS = kReiser}, modified),
                         ErrorCode::kResizeImpossible));
  EXPECT_EQ(disk.device().writes, 0u);
  target = disk.Partition(start, plan.fs_sectors);
  ASSERT_TRUE(Succeeded(CopyPartition(target, source, {.FS = kReiser}, modified)));
  EXPECT_TRUE(IsSoundReiserFs(disk.Extract(target), tree));
}

struct Change {
  const char* name;
  double to_mib;  // from 64
  int shift;      // of the start, in sectors
  bool disable_fitting = false;
};

class ReiserFsResize : public testing::TestWithParam<Change> {};

TEST_P(ReiserFsResize, KeepsEveryFileAndTheJournalsWork) {
  const Change& change = GetParam();
  const ScratchDir scratch;
  const FileTree tree = MakeScatteredReiserFs(scratch / "v", 64);
  LogFirstBitmap(scratch / "v");
  // The lower of the two starts is sector 63: a shift of -8000 puts the source at 8063 and the
  // target at 63, a shift of 5003 leaves the source at 63 and puts the target at 5066.
  const uint32_t start = 63 + std::max(-change.shift, 0);
  NoisyDisk disk(start + std::max(MiBSectors(64), change.shift + MiBSectors(change.to_mib)));
  const PartitionParameters source = disk.Put(scratch / "v", start);
  PartitionParameters target = disk.Partition(start + change.shift, MiBSectors(change.to_mib));

  bool modified = false;
  ASSERT_TRUE(Succeeded(CopyPartition(
      target, source, {.FS = kReiser, .DisableFitting = change.disable_fitting}, modified)));
  EXPECT_TRUE(IsSoundReiserFs(disk.Extract(target), tree));
  PartitionParameters read = disk.Partition(target.start_sector, target.partition_sectors);
  ASSERT_TRUE(Succeeded(ReadFileSystemStructures(read)));
  EXPECT_EQ(read.free_blocks, target.free_blocks);
  EXPECT_EQ(read.safe_end_sectors, target.safe_end_sectors);
  EXPECT_EQ(read.label, WithLabel("old").VolumeLabel);
}

// One bitmap block covers 128 MiB, so growing to 130 needs a second. Shifts of 5003, 9003 and -3
// sectors are no multiple of a block's 8, while -8000 is 1000 whole blocks. Source and target
// overlap in all cases but the last, whose target begins where the source ends.
const Change kChanges[] = {
    {"GrowByAGroup", 130, 0},
    {"Shrink", 53, 0},
    {"MoveUpWithFitting", 56, 5003},
    {"MoveDown", 56, -8000},
    {"MoveUpOffTheGrid", 64, 9003, true},
    {"MoveDownOffTheGrid", 54, -3, true},
    {"CopyBehind", 54, MiBSectors(64)},
};

INSTANTIATE_TEST_SUITE_P(, ReiserFsResize, testing::ValuesIn(kChanges),
                         [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace resizer
