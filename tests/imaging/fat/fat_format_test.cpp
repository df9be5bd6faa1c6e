#include "imaging/fat/boot_code.h"
#include "support/volume_fixture/volume_fixture.h"
#include "support/write_cuts.h"

namespace resizer {
namespace {

using namespace support;
using enum FsType;

PartitionParameters Plan(uint32_t sectors, const FormatParameters& parameters) {
  PartitionParameters plan{.sector_size = 512, .partition_sectors = sectors};
  plan.read_error = CalculateNewParameters(plan, parameters);
  return plan;
}

TEST(FatLayout, ClusterSizeDoublesAtTheseSizes) {
  const std::pair<FsType, std::vector<uint32_t>> kSteps[] = {
      {kFat16, {66064, 131583, 262621, 524697, 1048849, 2097153}},
      {kFat32, {132130, 263202, 525346, 16810026, 33587250, 67141698}},
  };
  for (const auto& [type, steps] : kSteps) {
    for (size_t i = 0; i < steps.size(); ++i) {
      EXPECT_EQ(Plan(steps[i] - 1, {.FS = type}).block_size, 1u << i) << steps[i];
      EXPECT_EQ(Plan(steps[i], {.FS = type}).block_size, 2u << i) << steps[i];
    }
  }
}

TEST(FatLayout, RefusesWhatCannotBeAndAvoidsTheAmbiguousClusterCount) {
  EXPECT_TRUE(FailedWith(Plan(66593, {.FS = kFat32}).read_error, ErrorCode::kFormatImpossible));
  EXPECT_TRUE(Succeeded(Plan(66594, {.FS = kFat32}).read_error));
  EXPECT_TRUE(FailedWith(Plan(99999, {.FS = kFat16, .BlockSize = 128}).read_error,
                         ErrorCode::kFormatImpossible));
  for (uint32_t sectors = 4100; sectors < 4200; ++sectors) {
    EXPECT_NE(Plan(sectors, {.FS = kFat16}).blocks, 4085u);
  }
}

TEST(FatFormat, OtherToolsCanFillTheVolume) {
  const std::pair<uint32_t, FormatParameters> kCases[] = {
      {2880, {.FS = kFat16}},
      {4142, WithLabel("TWELVE", {.FS = kFat16})},
      {70000, WithLabel("SIXTEEN", {.FS = kFat16, .ReservedSectors = 3, .FATCount = 1})},
      {70000, WithLabel("THIRTYTWO", {.FS = kFat32})},
  };
  const FileTree tree = SeededTree(1, 12, 20 * kKiB);
  for (const auto& [sectors, parameters] : kCases) {
    SCOPED_TRACE(sectors);
    NoisyDisk disk(sectors + 63);
    PartitionParameters target = disk.Partition(63, sectors);
    ASSERT_TRUE(Succeeded(FormatPartition(target, parameters)));
    const Path image = disk.Extract(target);
    EXPECT_TRUE(VolumeIsClean(image, VolumeType::kFat16));
    AddFiles(image, VolumeType::kFat16, tree);
    EXPECT_TRUE(IsCleanAndHolds(image, VolumeType::kFat16, tree));
  }
}

// A FAT32 volume's backup boot sector gets the new label too, or the checkers see two boot sectors.
TEST(FatLabel, IsSetInPlaceOrByRewritingAFullRoot) {
  const std::tuple<VolumeType, uint64_t, size_t, Command> kCases[] = {
      {VolumeType::kFat12, 2 * kMiB, 3, {"-a", "-r", "16"}},
      {VolumeType::kFat12, 2 * kMiB, 16, {"-a", "-r", "16"}},
      {VolumeType::kFat32, 40 * kMiB, 3, {"-a", "-n", "OLD NAME"}},
  };
  for (const auto& [type, size, files, options] : kCases) {
    SCOPED_TRACE(files);
    const ScratchDir scratch;
    const FileTree tree = NumberedFiles("A", files, 1);
    MakeVolume(scratch / "v", type, size, tree, options);
    FileDisk disk(scratch / "v");
    PartitionParameters information = WholeDisk(disk);
    bool modified = false;
    ASSERT_TRUE(Succeeded(SetPartitionLabel(information, WithLabel("NEW NAME"), modified)));
    EXPECT_EQ(OutputOf({"fatlabel", scratch / "v"}), "NEW NAME\n");
    EXPECT_TRUE(IsCleanAndHolds(scratch / "v", type, tree));
  }
}

// Wherever the writes of a new label stop, the volume carries the old label or the new one, and
// the checker leaves it sound with every file.
TEST(FatLabel, ACutLeavesTheOldLabelOrTheNew) {
  const std::tuple<VolumeType, uint64_t, size_t, Command> kCases[] = {
      {VolumeType::kFat16, 16 * kMiB, 3, {"-n", "OLD NAME"}},
      {VolumeType::kFat12, 2 * kMiB, 15, {"-a", "-r", "16", "-n", "OLD NAME"}},
      {VolumeType::kFat32, 40 * kMiB, 3, {"-a", "-n", "OLD NAME"}},
  };
  for (const auto& [type, size, files, options] : kCases) {
    SCOPED_TRACE(testing::PrintToString(type));
    const ScratchDir scratch;
    const FileTree tree = NumberedFiles("A", files, 1);
    MakeVolume(scratch / "v", type, size, tree, options);
    const Bytes before = ReadFile(scratch / "v");
    // Labels the volume as `before` holds it; true when that succeeded.
    const auto label_with = [&](const std::function<bool(Fdisk::IoCode)>& fails) {
      WriteFile(scratch / "v", before);
      FileDisk disk(scratch / "v");
      disk.fails = [&](Fdisk::IoCode code, uint64_t, uint64_t) { return fails(code); };
      PartitionParameters information = WholeDisk(disk);
      bool modified = false;
      const bool labelled =
          Succeeded(SetPartitionLabel(information, WithLabel("NEW NAME"), modified));
      return std::pair(labelled, disk.writes);
    };
    const auto [labelled, writes] = label_with([](Fdisk::IoCode) { return false; });
    ASSERT_TRUE(labelled);
    // The engine syncs the disk after the step, so a failing flush is not the step's.
    for (uint64_t made = 0; made < writes; ++made) {
      const WriteCut cut{made};
      SCOPED_TRACE(cut.Name());
      EXPECT_FALSE(label_with(cut.Fails()).first);
      // Between a FAT32 boot sector and its backup the tool first warns that they differ.
      std::string label = OutputOf({"fatlabel", scratch / "v"});
      label = label.substr(label.rfind('\n', label.size() - 2) + 1);
      EXPECT_TRUE(label == "NEW NAME\n" || label == "OLD NAME\n") << label;
      // Between the root and the boot sector the two labels differ, which the checker mends by
      // copying the root's.
      EXPECT_LE(RunCommand({"fsck.fat", "-a", scratch / "v"}).status, 1);
      EXPECT_TRUE(IsCleanAndHolds(scratch / "v", type, tree));
      EXPECT_TRUE(OutputOf({"fatlabel", scratch / "v"}).ends_with(label));
    }
  }
}

TEST(FatBootCode, EveryTemplateIsRecognisedAsItsKind) {
  for (const bool is_fat32 : {false, true}) {
    for (uint8_t number = 0; number <= ToNumber(fat::OsKind::kOwnSecond); ++number) {
      Bytes sector(512);
      fat::GetBootCodeTemplate(sector, {fat::OsKind{number}}, is_fat32);
      EXPECT_EQ(fat::DetectOs(sector, is_fat32).kind, fat::OsKind{number});
    }
  }
}

}  // namespace
}  // namespace resizer
