// A backup that is killed right after any of its writes to the archives' disk, as a power cut
// would end it, leaves every earlier point whole.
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

INSTANTIATE_TEST_SUITE_P(Part, PowerCut, testing::Range(0, kParts));

}  // namespace
}  // namespace support
