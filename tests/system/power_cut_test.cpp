// A backup that is killed right after any of its writes to the archives' disk, as a power cut
// would end it, leaves every earlier point whole.
#include <algorithm>
#include <cctype>
#include <csignal>

#include "sample_machine.h"

namespace support {
namespace {

// Each part cuts after every n-th write in turn.
constexpr int kParts = 3;

class PowerCut : public SampleMachine, public testing::WithParamInterface<int> {
 protected:
  struct Cut {
    CommandResult result;
    uint64_t writes;  // to the archives' disk
  };
  // Runs the program with `arguments`, and kills it right after its n-th write to the archives'
  // disk returns; with n = 0 it runs to its end.
  Cut LaunchCutAfter(const Command& arguments, uint64_t n) {
    WatchedRun run =
        LaunchWatched(arguments, archives_, {{"STELVARIN_CUT_AFTER", std::to_string(n)}});
    return {std::move(run.result), run.writes};
  }
};

TEST_P(PowerCut, AnAppendKilledAfterAnyWriteLeavesTheEarlierPointsWhole) {
  PartitionContent content = {
      {2048, 16384, 0x83}, VolumeType::kExt2, {{"noise.bin", RandomContent(kMiB, 1)}}};
  const Path source = NewDisk(10 * kMiB, {content});
  ASSERT_TRUE(Succeeded(BackUp(source)));
  const PartitionContent first = content;
  AddFilesToPartition(source, content, {{"more.bin", RandomContent(600 * kKiB, 2)}});
  const Bytes one_point = ReadFile(archives_);
  const Path append = NewFile("<backup>" + ArchiveElement() +
                              "<source disk='2'/><options incremental='true'/></backup>");
  const Command run = {"--disk-ro", source, "run", append};

  const Cut whole = LaunchCutAfter(run, 0);
  ASSERT_TRUE(Succeeded(whole.result));
  ASSERT_GT(whole.writes, 1u);
  ASSERT_TRUE(Succeeded(Check()));
  const Path target = NewBlankDisk(10 * kMiB);
  ASSERT_TRUE(Succeeded(Restore(target)));
  EXPECT_TRUE(DiskHolds(target, {content}));

  for (uint64_t n = 1 + GetParam(); n <= whole.writes; n += kParts) {
    SCOPED_TRACE(testing::Message() << "cut after write " << n << " of " << whole.writes);
    WriteFile(archives_, one_point);
    const Cut cut = LaunchCutAfter(run, n);
    EXPECT_EQ(cut.result.status, 128 + SIGKILL) << cut.result.err;
    EXPECT_EQ(cut.writes, n);
    EXPECT_TRUE(Succeeded(Check()));
    // The new point, where it is there and restores, is whole.
    if (Restore(target, {"--from", "1", "--to", "2", "--point", "2"}).status == 0) {
      EXPECT_TRUE(DiskHolds(target, {content}));
    }
    ASSERT_TRUE(Succeeded(Restore(target, {"--from", "1", "--to", "2", "--point", "1"})));
    EXPECT_TRUE(DiskHolds(target, {first}));
  }
}

// fsck.fat's report on the Keepvault's volume, copied out to `copy`.
CommandResult CheckVolume(const Path& vault, const PartitionEntry& entry, const Path& copy) {
  ExtractPartition(vault, entry, copy);
  return RunCommand({"fsck.fat", "-n", copy.string()});
}

// The same into the Keepvault, which adds a volume to its newest archive: the earlier point stays
// whole, the volume holds nothing worse than a cut flush leaves, and the next run appends and
// leaves it sound.
TEST_P(PowerCut, AKeepvaultAppendKilledAfterAnyWriteLeavesTheEarlierPointAndTheVolumeSound) {
  const PartitionEntry entry{2048, 100000, 0xBC};
  const Path vault = NewDisk(60 * kMiB, {{entry, VolumeType::kFat32, {}, {"-n", "CORVANE KV"}}});
  PartitionContent content = {
      {2048, 16384, 0x83}, VolumeType::kExt2, {{"noise.bin", RandomContent(kMiB, 1)}}};
  const Path source = NewDisk(10 * kMiB, {content});
  const std::string place = "<archive><place>0</place></archive>";
  ASSERT_TRUE(Succeeded(RunScript("<backup>" + place + "<source disk='2'/></backup>",
                                  {"--disk-ro", source, "--disk", vault})));
  const PartitionContent first = content;
  AddFilesToPartition(source, content, {{"more.bin", RandomContent(600 * kKiB, 2)}});
  const Bytes one_point = ReadFile(vault);
  const Path append =
      NewFile("<backup>" + place + "<source disk='2'/><options incremental='true'/></backup>");
  const Command run = {"--disk-ro", source, "--disk", vault, "run", append};
  const Command check = {"--disk", vault, "run", NewFile("<check>" + place + "</check>")};
  const Path copy = scratch_ / "keepvault";
  const Path target = NewBlankDisk(10 * kMiB);
  // Restores the point from the Keepvault's volumes, copied out to the archives' disk.
  const auto restores = [&](int point,
                            const PartitionContent& expected) -> testing::AssertionResult {
    FileTree volumes;
    ExtractPartition(vault, entry, copy);
    for (auto& [name, bytes] : ExtractTree(copy, VolumeType::kFat32)) {
      // AAA.SVB, AAA2.SVB...: a.svb, a2.svb...
      std::string lower = "a" + name.substr(3);
      std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
      volumes[lower] = std::move(bytes);
    }
    UseArchiveDisk(VolumeType::kFat32, 64 * kMiB, volumes);
    const CommandResult restored =
        Restore(target, {"--from", "1", "--to", "2", "--point", std::to_string(point)});
    if (!Succeeded(restored)) return Succeeded(restored);
    return DiskHolds(target, {expected});
  };

  const WatchedRun whole = LaunchWatched(run, vault, {{"STELVARIN_CUT_AFTER", "0"}});
  ASSERT_TRUE(Succeeded(whole.result));
  ASSERT_GT(whole.writes, 1u);
  const CommandResult sound = CheckVolume(vault, entry, copy);
  EXPECT_EQ(sound.status, 0) << sound.out;

  for (uint64_t n = 1 + GetParam(); n <= whole.writes; n += kParts) {
    SCOPED_TRACE(testing::Message() << "cut after write " << n << " of " << whole.writes);
    WriteFile(vault, one_point);
    const WatchedRun cut = LaunchWatched(run, vault, {{"STELVARIN_CUT_AFTER", std::to_string(n)}});
    EXPECT_EQ(cut.result.status, 128 + SIGKILL) << cut.result.err;
    EXPECT_EQ(cut.writes, n);
    ExtractPartition(vault, entry, copy);
    EXPECT_EQ(FatFaultsBeyondACut(copy), "") << "after the cut";
    EXPECT_TRUE(Succeeded(Launch(check)));
    EXPECT_TRUE(restores(1, first));

    ASSERT_TRUE(Succeeded(Launch(run)));
    const CommandResult repaired = CheckVolume(vault, entry, copy);
    EXPECT_EQ(repaired.status, 0) << "after the next run:\n" << repaired.out << repaired.err;
    EXPECT_TRUE(Succeeded(Launch(check)));
  }
  EXPECT_TRUE(restores(1, first));
  EXPECT_TRUE(restores(2, content));
}

INSTANTIATE_TEST_SUITE_P(Part, PowerCut, testing::Range(0, kParts));

}  // namespace
}  // namespace support
