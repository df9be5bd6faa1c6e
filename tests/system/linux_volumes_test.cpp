// A ReiserFS volume and a swap area, each restored into a smaller and a larger partition of a
// blank disk, with the target failing a write for good, once, or every sync, at places spread over
// the run, or with a read of the archive failing amid the files: a run with a lost write or read
// fails, and one that succeeds leaves a volume that reiserfsck accepts with every file whole, or a
// swap area that mkswap's reader takes with its UUID.
#include "imaging/reiserfs/reiserfs_volumes.h"
#include "runtime/base/byte_reader.h"
#include "sample_machine.h"

namespace support {
namespace {

constexpr uint64_t kReiserSectors = 64 * kMiB / 512;
constexpr PartitionEntry kReiser = {2048, kReiserSectors, 0x83};
constexpr PartitionEntry kSwap = {2048 + kReiserSectors, 16 * kMiB / 512, 0x82};
constexpr uint64_t kSourceSize = 84 * kMiB;
constexpr uint64_t kCylinder = 255 * 63;

struct Case {
  const char* name;
  const char* partition;  // of the source disk
  uint64_t cylinders;     // of the target partition
};

// Of an area that ends within its partition: mkswap's reader would not tell.
std::string SwapUuid(const Path& disk, const PartitionEntry& entry) {
  const ScratchDir folder;
  ExtractPartition(disk, entry, folder / "swap");
  constexpr uint64_t kLastPageOffset = 1028;
  const auto last_page = LoadRecord<le32>(ReadFileRange(folder / "swap", kLastPageOffset, 4));
  if (last_page >= entry.size * 512 / 4096) return "past the end";
  const std::string out = OutputOf({"swaplabel", folder / "swap"});
  return out.substr(0, out.find('\n'));
}

class LinuxVolumes : public SampleMachine, public testing::WithParamInterface<Case> {
 protected:
  LinuxVolumes() {
    const ScratchDir folder;
    tree_ = MakeScatteredReiserFs(folder / "reiser", kReiserSectors * 512 / kMiB);
    source_ = NewDisk(kSourceSize, {{kReiser, VolumeType::kReiserFs}, {kSwap, VolumeType::kSwap}});
    ReplacePartition(source_, kReiser, folder / "reiser");
    uuid_ = SwapUuid(source_, kSwap);
  }

  // The target's partition holds the volume.
  testing::AssertionResult Holds(const Path& target) const {
    const std::vector<PartitionEntry> entries = DataPartitions(target);
    if (entries.size() != 1) return testing::AssertionFailure() << testing::PrintToString(entries);
    if (std::string_view(GetParam().partition) == "1:1") {
      const ScratchDir folder;
      ExtractPartition(target, entries[0], folder / "reiser");
      return IsSoundReiserFs(folder / "reiser", tree_);
    }
    if (const std::string uuid = SwapUuid(target, entries[0]); uuid != uuid_) {
      return testing::AssertionFailure() << "swap: " << uuid << " for " << uuid_;
    }
    return testing::AssertionSuccess();
  }

  FileTree tree_;
  Path source_;
  std::string uuid_;
};

TEST_P(LinuxVolumes, ARestoreWithALostWriteOrReadFailsAndASuccessFitsTheVolume) {
  ASSERT_TRUE(Succeeded(BackUp(source_)));
  const Path target = NewBlankDisk(kSourceSize * 2);
  const CommandResult plan =
      PlanRestore(target, {"--from", GetParam().partition, "--to", "2", "--size",
                           std::to_string(GetParam().cylinders * kCylinder)});
  ASSERT_TRUE(Succeeded(plan));
  const Command run = {"--disk", target, "run", NewFile(plan.out)};
  const Bytes blank = ReadFile(target);

  const WatchedRun whole = LaunchWatched(run, target, {});
  ASSERT_TRUE(Succeeded(whole.result));
  ASSERT_TRUE(Holds(target));
  // The first track stays free.
  ASSERT_EQ(DataPartitions(target)[0].size, GetParam().cylinders * kCylinder - 63);
  // The blank disk gets an active partition, but never a swap area, which cannot boot.
  EXPECT_EQ(DataPartitions(target)[0].active, std::string_view(GetParam().partition) == "1:1");

  struct Fault {
    WriteFault kind;
    uint64_t at;
  };
  const Fault faults[] = {{WriteFault::kWrite, 0}, {WriteFault::kWrite, 2}, {WriteFault::kWrite, 4},
                          {WriteFault::kWrite, 6}, {WriteFault::kWrite, 8}, {WriteFault::kSync, 0},
                          {WriteFault::kOnce, 3},  {WriteFault::kOnce, 7}};
  for (const auto& [kind, at] : faults) {
    SCOPED_TRACE(testing::Message() << "fault " << static_cast<int>(kind) << " at " << at);
    WriteFile(target, blank);
    const WatchedRun failed =
        LaunchWatched(run, target, WriteFaultVariables(kind, at, whole.writes, blank.size()));
    if (kind == WriteFault::kOnce) {
      EXPECT_TRUE(Succeeded(failed.result));
      EXPECT_TRUE(Holds(target));
    } else {
      EXPECT_EQ(failed.result.status, 1) << failed.result.err;
    }
  }

  // A read of the archive that fails amid a file's blocks, which are stored as they are.
  if (std::string_view(GetParam().partition) != "1:1") return;
  const Bytes archives = ReadFile(archives_);
  for (const char* name : {"alpha", "foxtrot"}) {
    SCOPED_TRACE(name);
    const Bytes& content = tree_.at(name);
    // A block of its own, wherever the volume put it.
    const auto slice =
        content.begin() + static_cast<std::ptrdiff_t>(content.size() / 2 / 4096 * 4096);
    const auto found = std::search(archives.begin(), archives.end(), slice, slice + 4096);
    ASSERT_NE(found, archives.end());
    const uint64_t spot = static_cast<uint64_t>(found - archives.begin()) / 512 * 512 + 1024;
    WriteFile(target, blank);
    const WatchedRun failed = LaunchWatched(
        run, archives_,
        {{"STELVARIN_BAD_READS", std::to_string(spot) + ":" + std::to_string(spot + 1)}});
    EXPECT_EQ(failed.result.status, 1) << failed.result.err;
  }
}

// A ReiserFS volume whose bitmap lacks blocks that its files use, or whose journal is of a kind not
// read here, can only be imaged sector by sector, and comes back so, noise in its free blocks and
// all.
TEST_F(SampleMachine, ADamagedReiserFsIsImagedSectorBySector) {
  constexpr uint64_t kFirstBitmap = 17 * 4096;
  constexpr uint64_t kMagic = 64 * kKiB + 52;
  // A damaged bitmap is named as damage, and the run ends with 1; a volume of a version not read
  // is no damage.
  const std::tuple<uint64_t, Bytes, int> kDamages[] = {
      {kFirstBitmap + 1100, Bytes(500), 1}, {kMagic, Bytes{'R', 'e', 'I', 's', 'E', 'r', '3'}, 0}};
  for (const auto& [offset, bytes, status] : kDamages) {
    SCOPED_TRACE(offset);
    const ScratchDir folder;
    MakeScatteredReiserFs(folder / "reiser", kReiserSectors * 512 / kMiB);
    WriteFileRange(folder / "reiser", offset, bytes);
    const Path source = NewDisk(kSourceSize, {{kReiser, VolumeType::kReiserFs}});
    ReplacePartition(source, kReiser, folder / "reiser");
    // Where the bitmap says free.
    WriteFileRange(source, kReiser.start * 512 + 40 * kMiB, RandomContent(kMiB, 5));
    const CommandResult image = BackUp(source);
    ASSERT_EQ(image.status, status) << image.err;
    const Path target = NewBlankDisk(kSourceSize);
    ASSERT_TRUE(RestoredAsStored(Restore(target), LastImageSaid()));
    EXPECT_EQ(ReadFileRange(target, kReiser.start * 512, kReiser.size * 512),
              ReadFileRange(source, kReiser.start * 512, kReiser.size * 512));
  }
}

// A swap area keeps its size, but was not saved sector by sector: a disk too small for it is not
// said to be refused for a partition saved so, and the refusal says what each partition needs.
TEST_F(SampleMachine, ADiskTooSmallForASwapAreaIsNotBlamedOnASectorCopy) {
  constexpr PartitionEntry kData = {2048, 40960, 0x83};
  constexpr PartitionEntry kArea = {2048 + 40960, 16 * kMiB / 512, 0x82};
  const Path source = NewDisk(40 * kMiB, {{kData, VolumeType::kExt2}, {kArea, VolumeType::kSwap}});
  ASSERT_TRUE(Succeeded(BackUp(source)));
  const CommandResult plan = PlanRestore(NewBlankDisk(12 * kMiB), {"--from", "1", "--to", "2"});
  // Each partition with what it needs, and why.
  EXPECT_TRUE(FailedWith(plan,
                         "Данные не помещаются на целевой диск размером 12 Мб: раздел 1 — "
                         "не меньше "));
  EXPECT_THAT(plan.err, testing::HasSubstr("столько занимают его данные; раздел 2 — "));
  EXPECT_THAT(plan.err,
              testing::HasSubstr("размер области подкачки не меняется; всего диску нужно "));
  EXPECT_THAT(plan.err, testing::Not(testing::HasSubstr("посекторно")));
}

// A partition that fits nowhere on the disk that --to names is told with what it needs there, and
// why, against the room there is.
TEST_F(SampleMachine, APartitionThatDoesNotFitSaysWhatItNeedsAgainstTheRoom) {
  constexpr PartitionEntry kData = {2048, 40960, 0x83};
  constexpr PartitionEntry kArea = {2048 + 40960, 16 * kMiB / 512, 0x82};
  const Path source =
      NewDisk(40 * kMiB, {{kData, VolumeType::kExt2, {{"data.bin", RandomContent(6 * kMiB, 4)}}},
                          {kArea, VolumeType::kSwap}});
  ASSERT_TRUE(Succeeded(BackUp(source)));
  const Path small = NewDisk(12 * kMiB, {{{2048, 4096, 0x83}, VolumeType::kExt2}});
  struct Case {
    const char* from;
    const char* to;
    std::string line;
  };
  const Case kCases[] = {
      {"1:1", "2",
       "Раздел 1:1 архива не помещается на диск 2, где наибольшее свободное место — 4,83 Мб: ему "
       "нужно не меньше "},
      // A swap area restored alone is fitted to its place, but takes a whole cylinder.
      {"1:2", "2",
       "Раздел 1:2 архива не помещается на диск 2, где наибольшее свободное место — 4,83 Мб: "
       "разделы ставятся на целые цилиндры, и ему нужен хотя бы один, 7,844 Мб."},
      {"1:1", "2:1",
       "Раздел 1:1 архива не помещается в раздел 1 диска 2 размером 2 Мб: ему нужно не меньше "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.from) + " to " + c.to);
    const CommandResult plan = PlanRestore(small, {"--from", c.from, "--to", c.to});
    EXPECT_TRUE(FailedWith(plan, c.line));
    EXPECT_THAT(plan.err, testing::Not(testing::HasSubstr("в указанном месте")));
  }

  // A disk or partition that is not there is named with where it was sought, and a size asked
  // for is told against the room there is.
  const Path large = NewBlankDisk(40 * kMiB);
  const std::vector<std::pair<Command, std::string>> kRefusals = {
      {{"--from", "2", "--to", "2"},
       "В копии 1 архива C:\\a.svb нет диска с номером 2; дисков в ней: 1."},
      {{"--from", "1", "--to", "3"}, "Нет подключённого диска с номером 3; подключено дисков: 2."},
      {{"--from", "1:3", "--to", "2"},
       "На диске 1 копии 1 архива C:\\a.svb нет раздела с номером 3; разделов на нём: 2."},
      {{"--from", "1:1", "--to", "2:1"}, "На диске 2 нет раздела с номером 1; разделов на нём: 0."},
      {{"--from", "1:2", "--to", "2", "--size", "90000"},
       "Раздел 1:2 архива не помещается на диск 2 в 96390 секторов (47,07 Мб), размер --size, "
       "округлённый до целых цилиндров: наибольшее свободное место на нём — "},
  };
  for (const auto& [options, line] : kRefusals) {
    SCOPED_TRACE(line);
    EXPECT_TRUE(FailedWith(PlanRestore(large, options), line));
  }
}

INSTANTIATE_TEST_SUITE_P(, LinuxVolumes,
                         testing::Values(Case{"ReiserFsIntoSmaller", "1:1", 7},
                                         Case{"ReiserFsIntoLarger", "1:1", 17},
                                         Case{"SwapIntoSmaller", "1:2", 1},
                                         Case{"SwapIntoLarger", "1:2", 4}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace support
