#include "ntfs_volumes.h"
#include "support/write_cuts.h"
#include "texts/imaging_errors.h"

namespace resizer {
namespace {

using namespace support;

constexpr FsType kNtfs = FsType::kNtfs;
constexpr int kElsewhere = MiBSectors(40);

struct Change {
  const char* name;
  uint32_t from_cluster;
  double to_mib;  // from 32
  uint8_t to_cluster;
  int shift;  // of the start, in sectors
  bool compressed = false;
  bool disable_fitting = false;
};

class NtfsResize : public testing::TestWithParam<Change> {};

TEST_P(NtfsResize, KeepsEveryFileAndStaysInsideItsPartition) {
  const Change& change = GetParam();
  const ScratchDir scratch;
  const FileTree tree = MakeHardNtfs(scratch / "v", 32, change.from_cluster, change.compressed);
  const uint32_t start = 63 + std::max(-change.shift, 0);
  const uint32_t target_end = start + change.shift + MiBSectors(change.to_mib);
  NoisyDisk disk(std::max(start + MiBSectors(32), target_end) + 1);
  const PartitionParameters source = disk.Put(scratch / "v", start);
  PartitionParameters target = disk.Partition(start + change.shift, MiBSectors(change.to_mib));
  // A start that moves up onto the volume may clear room in its old place first.
  const bool moves_up = change.shift > 0 && change.shift < kElsewhere;
  const uint32_t end = std::max(start + MiBSectors(32), target_end);
  disk.ConfineWritesTo(moves_up ? disk.Partition(start, end - start) : target);

  bool modified = true;
  ASSERT_TRUE(Succeeded(CopyPartition(
      target, source,
      {.FS = kNtfs, .BlockSize = change.to_cluster, .DisableFitting = change.disable_fitting},
      modified)));
  EXPECT_EQ(target.block_size, change.to_cluster);
  EXPECT_EQ(target.start_sector + target.partition_sectors, target_end);
  const Path image = disk.Extract(target);
  EXPECT_TRUE(IsSoundNtfs(image, tree, &target));
  EXPECT_EQ(OutputOf({"ntfslabel", image}), "Old\n");
}

// The first records of the MFT and their mirror, as they lie in a volume's image.
std::pair<Bytes, Bytes> MirroredRecords(const Path& image) {
  constexpr size_t kMirrored = 4 * 1024;
  const Bytes boot = ReadFileRange(image, 0, 512);
  const auto number = [&](size_t offset, size_t size) {
    uint64_t value = 0;
    for (size_t byte = size; byte-- > 0;) value = value << 8 | boot[offset + byte];
    return value;
  };
  const uint64_t cluster = number(11, 2) * boot[13];
  return {ReadFileRange(image, number(0x30, 8) * cluster, kMirrored),
          ReadFileRange(image, number(0x38, 8) * cluster, kMirrored)};
}

// A volume that grows where it lies leaves the records that the MFT's mirror repeats as they were,
// so that no write that stops between a record and its copy can leave the two different.
TEST(NtfsResizeInPlace, AGrowthLeavesTheMirroredRecordsAsTheyWere) {
  const ScratchDir scratch;
  const FileTree tree = MakeHardNtfs(scratch / "v", 32, 8, false);
  NoisyDisk disk(63 + MiBSectors(48) + 1);
  const PartitionParameters source = disk.Put(scratch / "v", 63);
  PartitionParameters target = disk.Partition(63, MiBSectors(48));
  disk.ConfineWritesTo(target);

  bool modified = true;
  ASSERT_TRUE(Succeeded(CopyPartition(target, source, {.FS = kNtfs}, modified)));
  const Path image = disk.Extract(target);
  EXPECT_TRUE(IsSoundNtfs(image, tree, &target));
  EXPECT_EQ(MirroredRecords(image), MirroredRecords(scratch / "v"));
}

// A volume whose record has no place for a label: a resize that also changes the label refuses it,
// as a change of the label alone does, and writes nothing.
TEST(NtfsResizeLabel, RefusesALabelThatTheVolumeCannotTake) {
  const ScratchDir scratch;
  const Path image = scratch / "v";
  MakeVolume(image, VolumeType::kNtfs, 16 * kMiB);
  DropLabelAttribute(image);
  const FormatParameters label = WithLabel({"N\0e\0w\0", 6}, {.FS = kNtfs});
  NoisyDisk disk(MiBSectors(24) + 63);
  PartitionParameters source = disk.Put(image, 63);
  const uint64_t writes = disk.device().writes;

  bool modified = false;
  EXPECT_TRUE(FailedWith(SetPartitionLabel(source, label, modified), ErrorCode::kUnableToSetLabel));
  PartitionParameters target = disk.Partition(63, MiBSectors(24));
  EXPECT_TRUE(
      FailedWith(CopyPartition(target, source, label, modified), ErrorCode::kUnableToSetLabel));
  EXPECT_EQ(disk.device().writes, writes);
}

TEST(NtfsRecords, FullOnesGetExtensionsWhenTheirRunsGrow) {
  const ScratchDir scratch;
  const Path image = scratch / "v";
  FileTree tree = MakeHardNtfs(image, 32, 8);
  FileTree more = NumberedFiles("more/", 40 * kKiB, 100);
  AddFiles(image, VolumeType::kNtfs, more);
  tree.merge(more);
  Shred(image, "$MFT");
  const auto lists = [&] {
    return std::ranges::count_if(std::array{"full", "$MFT"}, [&](const char* name) {
      return OutputOf({"ntfsinfo", "-F", name, image}).find("ATTRIBUTE_LIST") != std::string::npos;
    });
  };
  ASSERT_EQ(lists(), 0);

  // The second change starts from an MFT in two records.
  for (const uint8_t cluster : {1, 8}) {
    FileDisk disk(image);
    PartitionParameters target = WholeDisk(disk);
    bool modified = false;
    ASSERT_TRUE(Succeeded(
        CopyPartition(target, WholeDisk(disk), {.FS = kNtfs, .BlockSize = cluster}, modified)));
    EXPECT_EQ(lists(), 2);
    EXPECT_TRUE(IsSoundNtfs(image, tree, &target));
  }
}

TEST(NtfsRecords, ASmallMftFillsTheLargerClusterItMovesInto) {
  const ScratchDir scratch;
  const Path image = scratch / "v";
  MakeVolume(image, VolumeType::kNtfs, 24 * kMiB, {}, {"-c", "4096"});
  FileDisk disk(image);
  PartitionParameters target = WholeDisk(disk);
  ASSERT_TRUE(Succeeded(ReadFileSystemStructures(target)));
  ASSERT_LT(target.inodes, 64u);

  bool modified = false;
  ASSERT_TRUE(
      Succeeded(CopyPartition(target, WholeDisk(disk), {.FS = kNtfs, .BlockSize = 128}, modified)));
  EXPECT_EQ(target.inodes, 64u);
  EXPECT_TRUE(IsSoundNtfs(image, {}, &target));
}

const Change kChanges[] = {
    {"Grow", 8, 48, 8, 0},
    {"Shrink", 8, 14, 8, 0},
    {"ShrinkSmallClusters", 1, 11, 1, 0},
    {"Copy", 8, 13, 8, kElsewhere},
    {"MoveUp", 1, 32, 1, 2048},
    {"MoveDown", 8, 32, 8, -2048},
    {"MoveUpWithFitting", 8, 20, 8, 1003},
    {"MoveUpOffTheGrid", 8, 32, 8, 3, false, true},
    {"MoveDownOffTheGrid", 2, 16, 2, -3, false, true},
    {"SmallerClusters", 8, 32, 1, 0},
    {"SmallerClustersPacked", 8, 16, 2, 5, false, true},
    {"LargerClusters", 1, 32, 8, 0},
    {"LargerClustersPacked", 1, 13, 8, -1, false, true},
    {"LargestClustersUp", 8, 48, 128, 77, false, true},
    {"LargerClustersElsewhere", 2, 24, 32, kElsewhere},
    {"CompressedShrink", 8, 14, 8, 0, true},
    {"CompressedLargerClusters", 8, 32, 32, 1, true, true},
    {"CompressedSmallerClusters", 8, 32, 2, 0, true},
    {"CompressedBeyondItsUnit", 1, 32, 32, 0, true},
};

INSTANTIATE_TEST_SUITE_P(, NtfsResize, testing::ValuesIn(kChanges),
                         [](const auto& test) { return test.param.name; });

// A resize over the volume's own place, cut short after any of its writes: the source is whole
// where the partition table still names it until the boot sector names the new volume, which is
// whole from then on; in place, at worst its spare boot sector is missing, which ntfsfix mends. A
// partition that only grows has its larger entry stored first, once the volume is ready for it, so
// there the old volume or the new one is whole under that entry.
struct CutResize {
  const char* name;
  int shift;  // of the start, in sectors
  double to_mib;
};

class NtfsCutResize : public testing::TestWithParam<CutResize> {};

// What ntfsfix does to a volume whose spare boot sector is missing, without marking it for chkdsk.
void CopyBootSectorToTheEnd(const Path& volume) {
  WriteFileRange(volume, std::filesystem::file_size(volume) - 512, ReadFileRange(volume, 0, 512));
}

// Of a volume of 32 MiB in clusters of 8 sectors, whose partition grew first, with `missing` writes
// of the resize not made. The last three are the boot sector, its spare and the bits of the cluster
// bitmap behind the old volume, which stay set as the old volume has them until the boot sector
// makes those clusters part of the new one. Until the spare follows, the partition ends in the old
// boot sector, which ntfsfix copies again from the new one; until the bits are cleared, the cluster
// that held the old spare is taken by nothing.
void JudgeGrowthCut(const Path& left, const FileTree& tree, uint64_t missing) {
  if (missing > 2) {
    EXPECT_TRUE(IsSoundNtfs(left, tree));
    return;
  }
  if (missing == 2) {
    EXPECT_FALSE(CommandSucceeds({"ntfsfix", "-n", left}));
    CopyBootSectorToTheEnd(left);
  }
  EXPECT_TRUE(NtfsIsSoundAfterCut(left));
  constexpr uint32_t kOldClusters = (MiBSectors(32) - 1) / 8;
  const std::string report =
      RunCommand({"ntfsresize", "--info", "--force", "--no-progress-bar", left}).out;
  EXPECT_THAT(report, testing::ContainsRegex(" at " + std::to_string(kOldClusters) +
                                             " \\(0x[0-9a-f]+\\): extra cluster"));
  EXPECT_EQ(ExtractTree(left, VolumeType::kNtfs), tree);
}

TEST_P(NtfsCutResize, LeavesAWholeVolume) {
  const CutResize& resize = GetParam();
  const ScratchDir scratch;
  const FileTree tree = MakeHardNtfs(scratch / "v", 32, 8);
  constexpr uint32_t kStart = MiBSectors(4);
  const bool grows_in_place = resize.shift == 0 && resize.to_mib > 32;
  NoisyDisk disk(kStart + MiBSectors(40));
  PartitionParameters source;
  PartitionParameters target;
  const auto resize_with = [&](const std::function<bool(Fdisk::IoCode)>& fails) {
    source = disk.Put(scratch / "v", kStart);
    target = disk.Partition(kStart + resize.shift, MiBSectors(resize.to_mib));
    if (grows_in_place) {
      PartitionParameters read = source;
      EXPECT_TRUE(Succeeded(ReadFileSystemStructures(read)));
      EXPECT_TRUE(Succeeded(PrepareToGrowInPlace(read, target.partition_sectors)));
    }
    disk.device().writes = 0;
    disk.device().fails = [&](Fdisk::IoCode code, uint64_t, uint64_t) { return fails(code); };
    bool modified = false;
    const bool resized = Succeeded(CopyPartition(target, source, {.FS = kNtfs}, modified));
    disk.device().fails = {};
    return resized;
  };
  {
    // The check that plans it reads the volume and refuses nothing that can be done.
    PartitionParameters planned = disk.Partition(kStart + resize.shift, MiBSectors(resize.to_mib));
    const PartitionParameters placed = disk.Put(scratch / "v", kStart);
    disk.device().writes = 0;
    EXPECT_TRUE(Succeeded(CheckCopy(planned, placed, {.FS = kNtfs})));
    EXPECT_EQ(disk.device().writes, 0u);
  }
  ASSERT_TRUE(resize_with([](Fdisk::IoCode) { return false; }));
  const uint64_t writes = disk.device().writes;
  ASSERT_GT(writes, 3u);
  std::vector<uint64_t> cuts;
  for (uint64_t made = 0; made < writes - 3; made += std::max<uint64_t>(1, writes / 25)) {
    cuts.push_back(made);
  }
  // About the boot sector and its spare, and the bitmap that a growth writes either side of them.
  cuts.insert(cuts.end(), {writes - 3, writes - 2, writes - 1});
  for (const uint64_t made : cuts) {
    const WriteCut cut{made};
    SCOPED_TRACE(cut.Name());
    EXPECT_FALSE(resize_with(cut.Fails()));
    if (grows_in_place) {
      JudgeGrowthCut(disk.Extract(target), tree, writes - made);
      continue;
    }
    const Path old_place = disk.Extract(source);
    if (IsSoundNtfs(old_place, tree)) continue;
    // A start that moves up may first clear room for its boot sectors over the old place, which
    // at worst leaves it without its spare there.
    if (resize.shift > 0) {
      CopyBootSectorToTheEnd(old_place);
      if (IsSoundNtfs(old_place, tree)) continue;
    }
    const Path left = disk.Extract(target);
    if (resize.shift == 0 && !IsSoundNtfs(left, tree)) RunCommand({"ntfsfix", left});
    EXPECT_TRUE(IsSoundNtfs(left, tree));
  }
}

const CutResize kCutResizes[] = {
    {"ShrinksInPlace", 0, 14},
    {"GrowsInPlace", 0, 36},
    {"MovesDownAndShrinks", -int{MiBSectors(3)}, 14},
    {"MovesDownAndGrows", -int{MiBSectors(3)}, 36},
    {"MovesDownToTheSameEnd", -int{MiBSectors(3)}, 35},
    // Its new spare boot sector lies on the volume's files, which move away first.
    {"MovesUpAndShrinks", int{MiBSectors(3)}, 14},
    {"MovesUpAndGrows", int{MiBSectors(3)}, 36},
};
INSTANTIATE_TEST_SUITE_P(, NtfsCutResize, testing::ValuesIn(kCutResizes),
                         [](const auto& test) { return test.param.name; });

// A start that moves up onto a volume with too little room beside its files for what moves: no
// copy could leave the source whole until the new volume is named, so the move is refused with its
// reason. Where there is no room even to clear the place of its new boot sectors, the refusal comes
// before anything is written, already from the check that plans it. Where there is room for that
// but not for the move, the clearing leaves the whole volume at its old place, and the user is told
// so, not that it may be damaged.
struct MoveUp {
  const char* name;
  uint32_t mib;
  uint32_t shift_mib;
  TextId refusal;
  bool clears;
};

class NtfsResizeMovesUp : public testing::TestWithParam<MoveUp> {};

TEST_P(NtfsResizeMovesUp, IsRefusedWithoutRoomBesideTheFiles) {
  const MoveUp& move = GetParam();
  const ScratchDir scratch;
  const FileTree tree = MakeHardNtfs(scratch / "v", move.mib, 8);
  constexpr uint32_t kStart = MiBSectors(4);
  NoisyDisk disk(kStart + MiBSectors(move.mib));
  const PartitionParameters source = disk.Put(scratch / "v", kStart);
  PartitionParameters target =
      disk.Partition(kStart + MiBSectors(move.shift_mib), MiBSectors(move.mib - move.shift_mib));
  disk.device().writes = 0;
  const Processor::String refusal(CatalogueText(move.refusal));
  if (!move.clears) {
    PartitionParameters planned = target;
    EXPECT_EQ(CheckCopy(planned, source, {.FS = kNtfs}).GetText(), refusal);
  }

  bool modified = true;
  const ErrorRef error = CopyPartition(target, source, {.FS = kNtfs}, modified);
  EXPECT_EQ(error.GetText(), refusal) << error;
  EXPECT_FALSE(modified);
  EXPECT_EQ(disk.device().writes != 0, move.clears);
  EXPECT_TRUE(IsSoundNtfs(disk.Extract(source), tree));
}

const MoveUp kMovesUp[] = {
    {"WithoutRoomToClear", 12, 1, texts::kErrorMoveOntoOwnData, false},
    {"WithoutRoomOnceCleared", 13, 3, texts::kErrorMoveAfterClearing, true},
};
INSTANTIATE_TEST_SUITE_P(, NtfsResizeMovesUp, testing::ValuesIn(kMovesUp),
                         [](const auto& test) { return test.param.name; });

// A volume read through the copy of its boot sector or of its MFT record 0 is never written where
// it lies: a label, a resize in place and the preparing of a growth are refused, with nothing
// written. Copied elsewhere, at its own cluster size or another, it is written anew from what the
// copy gave, and is sound.
enum class Lost { kBootSector, kMftRecord0, kBoth };

class NtfsReadThroughCopy : public testing::TestWithParam<Lost> {};

TEST_P(NtfsReadThroughCopy, IsNeverWrittenInPlaceButCopiesSoundElsewhere) {
  const ScratchDir scratch;
  const Path image = scratch / "v";
  const FileTree tree = MakeHardNtfs(image, 32, 8);
  const bool boot_lost = GetParam() != Lost::kMftRecord0;
  const bool record_lost = GetParam() != Lost::kBootSector;
  if (record_lost) WriteFileRange(image, OffsetOfRecord(image, 0), TextBytes("BAAD"));
  if (boot_lost) WriteFileRange(image, 0, Bytes(512));
  ASSERT_FALSE(CommandSucceeds({"ntfsfix", "-n", image}));
  NoisyDisk disk(63 + MiBSectors(48) + kElsewhere);
  PartitionParameters source = disk.Put(image, 63);
  ASSERT_TRUE(Succeeded(ReadFileSystemStructures(source)));
  // Each lost record is named with its copy.
  EXPECT_EQ(source.kept_damage.find(u"Загрузочный сектор") != std::u16string::npos, boot_lost);
  EXPECT_EQ(source.kept_damage.find(u"$MFTMirr") != std::u16string::npos, record_lost);
  const uint64_t writes = disk.device().writes;

  bool modified = false;
  EXPECT_TRUE(FailedWith(SetPartitionLabel(source, WithLabel({"N\0e\0w\0", 6}), modified),
                         ErrorCode::kReadThroughCopy));
  PartitionParameters in_place = disk.Partition(63, MiBSectors(40));
  EXPECT_TRUE(FailedWith(CopyPartition(in_place, source, {.FS = kNtfs}, modified),
                         ErrorCode::kReadThroughCopy));
  if (boot_lost) {
    EXPECT_TRUE(
        FailedWith(PrepareToGrowInPlace(source, MiBSectors(40)), ErrorCode::kReadThroughCopy));
  }
  EXPECT_EQ(disk.device().writes, writes);
  EXPECT_FALSE(modified);

  for (const uint8_t cluster_sectors : {8, 2}) {
    SCOPED_TRACE(int{cluster_sectors});
    PartitionParameters target = disk.Partition(63 + MiBSectors(48), MiBSectors(36));
    ASSERT_TRUE(Succeeded(
        CopyPartition(target, source, {.FS = kNtfs, .BlockSize = cluster_sectors}, modified)));
    EXPECT_TRUE(IsSoundNtfs(disk.Extract(target), tree, &target));
  }
}

INSTANTIATE_TEST_SUITE_P(LostRecords, NtfsReadThroughCopy,
                         testing::Values(Lost::kBootSector, Lost::kMftRecord0, Lost::kBoth));

}  // namespace
}  // namespace resizer
