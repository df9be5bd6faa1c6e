// A full backup under the name of an archive that is there: the old archive is written over only
// once the new one is whole, so a run that fails, is killed or finds no room for both keeps it.
#include <csignal>
#include <map>
#include <tuple>

#include "sample_machine.h"
#include "support/sweep_stride.h"

namespace support {
namespace {

constexpr std::string_view kNoRoomBesideOld = "рядом со старым архивом с тем же именем";
constexpr uint64_t kArchiveVolume = 40 * kMiB;
constexpr PartitionEntry kSourcePartition = {2048, 120000, 0x83};

class ReplaceArchive : public SampleMachine, public testing::WithParamInterface<ArchivePlace> {
 protected:
  ReplaceArchive() { UseArchiveDisk(GetParam().volume, kArchiveVolume); }

  // Random data does not shrink, so its archive is no smaller than it.
  std::pair<Path, PartitionContent> Source(uint64_t size, uint32_t seed) {
    PartitionContent content = {
        kSourcePartition, VolumeType::kExt2, {{"data.bin", RandomContent(size, seed)}}};
    return {NewDisk(64 * kMiB, {content}), std::move(content)};
  }

  std::string Options() const {
    return std::string("<options compression='none'") +
           (GetParam().split ? " split='8000000'" : "") + "/>";
  }

  // An archive of 12 MiB of data, and a run watched that replaces it with one of 9 MiB of other
  // data: its command, its count of writes, and the archive disk as it stood before it.
  struct Replacement {
    PartitionContent first, second;
    Bytes before;
    Command run;
    WatchedRun whole;
  };
  Replacement ReplaceWatched() {
    Replacement made;
    Path first_disk, second_disk;
    std::tie(first_disk, made.first) = Source(12 * kMiB, 1);
    EXPECT_TRUE(Succeeded(BackUp(first_disk, Options())));
    made.before = ReadFile(archives_);
    std::tie(second_disk, made.second) = Source(9 * kMiB, 2);
    const Path script =
        NewFile("<backup>" + ArchiveElement() + "<source disk='2'/>" + Options() + "</backup>");
    made.run = {"--disk-ro", second_disk, "run", script};
    made.whole = LaunchWatched(made.run, archives_, {});
    return made;
  }

  // The archive checks and restores `content`. Unless a fault has left the volume unfinished, its
  // checker finds it clean, and it holds nothing that was written beside the archive.
  void ExpectArchiveHolds(const PartitionContent& content, bool clean = true) {
    for (const auto& [name, bytes] : clean ? ArchiveFiles() : FileTree()) {
      EXPECT_EQ(name.find("partial"), std::string::npos) << name;
    }
    ASSERT_TRUE(Succeeded(Check()));
    const Path target = NewBlankDisk(64 * kMiB);
    ASSERT_TRUE(Succeeded(Restore(target)));
    EXPECT_TRUE(DiskHolds(target, {content}));
    std::filesystem::remove(target);  // A test restores a dozen times.
  }
};

TEST_P(ReplaceArchive, TakesTheNameOnlyWhenThereIsRoomForBoth) {
  // With what the file system takes, some 20 MiB, 22 MiB and 10 MiB of archive.
  const auto [first_disk, first] = Source(15 * kMiB, 1);
  ASSERT_TRUE(Succeeded(BackUp(first_disk, Options())));

  const auto [large_disk, large] = Source(17 * kMiB, 2);
  EXPECT_TRUE(FailedWith(BackUp(large_disk, Options()), std::string(kNoRoomBesideOld)));
  ExpectArchiveHolds(first);

  const auto [small_disk, small] = Source(5 * kMiB, 3);
  ASSERT_TRUE(Succeeded(BackUp(small_disk, Options())));
  ExpectArchiveHolds(small);
  if (GetParam().split) {
    // The old archive had three volumes, the new one has two.
    EXPECT_FALSE(ArchiveFiles().contains("a3.svb"));
  }
}

INSTANTIATE_TEST_SUITE_P(Volumes, ReplaceArchive, testing::ValuesIn(kEveryArchivePlace));

class ReplaceArchiveOnFat : public ReplaceArchive {};

// A run that loses a write or is killed after any of a spread of its writes leaves the old
// archive or the new one whole, and the next run replaces it.
TEST_P(ReplaceArchiveOnFat, AFailingOrKilledRunLeavesAWholeArchive) {
  const auto [first, second, before, run, whole] = ReplaceWatched();
  ASSERT_TRUE(Succeeded(whole.result));
  ASSERT_GT(whole.writes, 16u);
  ExpectArchiveHolds(second);

  WriteFile(archives_, before);
  const WatchedRun failed = LaunchWatched(
      run, archives_, WriteFaultVariables(WriteFault::kWrite, 4, whole.writes, before.size()));
  EXPECT_EQ(failed.result.status, 1) << failed.result.err;
  // The disk lost the writes that would have freed the new archive's room again.
  ExpectArchiveHolds(first, false);
  ASSERT_TRUE(SucceededBesideSavedLeftovers(Launch(run)));
  ExpectArchiveHolds(second);

  // The old archive or the new one checks and restores, and the next run replaces it.
  const auto expect_one_whole = [&] {
    ASSERT_TRUE(Succeeded(Check()));
    const Path target = NewBlankDisk(64 * kMiB);
    ASSERT_TRUE(Succeeded(Restore(target)));
    EXPECT_TRUE(DiskHolds(target, {first}) || DiskHolds(target, {second}));
    std::filesystem::remove(target);
    ASSERT_TRUE(SucceededBesideSavedLeftovers(Launch(run)));
    ExpectArchiveHolds(second);
  };
  for (const uint64_t cut :
       {whole.writes / 4, whole.writes / 2, whole.writes - 8, whole.writes - 3, whole.writes - 1}) {
    SCOPED_TRACE(testing::Message() << "cut after write " << cut << " of " << whole.writes);
    WriteFile(archives_, before);
    const WatchedRun killed =
        LaunchWatched(run, archives_, {{"STELVARIN_CUT_AFTER", std::to_string(cut)}});
    EXPECT_EQ(killed.result.status, 128 + SIGKILL) << killed.result.err;
    expect_one_whole();
  }
  // The last writes remove the old archive, where one may fail after a directory entry is gone,
  // and rename the new one.
  constexpr uint64_t kLastWrites = 8;
  for (uint64_t write = whole.writes - kLastWrites + 1; write <= whole.writes; ++write) {
    SCOPED_TRACE(testing::Message() << "write " << write << " of " << whole.writes << " fails");
    WriteFile(archives_, before);
    const WatchedRun failed = LaunchWatched(
        run, archives_,
        {{"STELVARIN_FAIL_WRITE", std::to_string(write)}, {"STELVARIN_FAIL_AGAIN", "1"}});
    EXPECT_EQ(failed.result.status, 1) << failed.result.err;
    expect_one_whole();
  }
}

// A cut while a new archive took the name over, once the old one was gone, leaves it under the
// names that it was written under: all its volumes, or those that had not yet been renamed.
TEST_P(ReplaceArchiveOnFat, AnArchiveLeftUnderItsTemporaryNamesIsCheckedAndRestored) {
  const auto [disk, content] = Source(9 * kMiB, 2);
  ASSERT_TRUE(Succeeded(BackUp(disk, Options())));
  const FileTree whole = ArchiveFiles();
  ASSERT_EQ(whole.size(), GetParam().split ? 2u : 1u);
  // "a2.svb" was written as "a.svb2.partial".
  const auto temporary = [](const std::string& name) {
    return "a.svb" + name.substr(1, name.size() - 5) + ".partial";
  };
  for (const bool first_renamed : {false, true}) {
    if (first_renamed && !GetParam().split) continue;
    SCOPED_TRACE(first_renamed ? "first volume renamed" : "none renamed");
    FileTree cut;
    for (const auto& [name, bytes] : whole) {
      cut[first_renamed && name == "a1.svb" ? name : temporary(name)] = bytes;
    }
    UseArchiveDisk(VolumeType::kFat32, kArchiveVolume, cut);
    ASSERT_TRUE(Succeeded(Check()));
    const Path target = NewBlankDisk(64 * kMiB);
    ASSERT_TRUE(Succeeded(Restore(target)));
    EXPECT_TRUE(DiskHolds(target, {content}));
  }
}

// The old archive holds two points, the second in a volume of its own. A cut after its removal
// took that volume leaves the first point readable under the name, and the new archive whole
// beside it: the new one is what the name reads as.
TEST_F(SampleMachine, AnOldArchiveCutShortByItsRemovalGivesWayToTheNewOne) {
  const std::string split = "<options compression='none' split='8000000'/>";
  UseArchiveDisk(VolumeType::kFat32, kArchiveVolume);
  const Path old_disk =
      NewDisk(64 * kMiB,
              {{kSourcePartition, VolumeType::kExt2, {{"data.bin", RandomContent(9 * kMiB, 1)}}}});
  ASSERT_TRUE(Succeeded(BackUp(old_disk, split)));
  ASSERT_TRUE(Succeeded(BackUp(old_disk, "<options compression='none' differential='true'/>")));
  FileTree cut = ArchiveFiles();
  ASSERT_EQ(cut.erase("a3.svb"), 1u);

  UseArchiveDisk(VolumeType::kFat32, kArchiveVolume);
  const PartitionContent content = {
      kSourcePartition, VolumeType::kExt2, {{"data.bin", RandomContent(5 * kMiB, 2)}}};
  ASSERT_TRUE(Succeeded(BackUp(NewDisk(64 * kMiB, {content}), split)));
  // "a2.svb" was written as "a.svb2.partial".
  for (const auto& [name, bytes] : ArchiveFiles()) {
    cut["a.svb" + name.substr(1, name.size() - 5) + ".partial"] = bytes;
  }

  UseArchiveDisk(VolumeType::kFat32, kArchiveVolume, cut);
  ASSERT_TRUE(Succeeded(Check()));
  const Path target = NewBlankDisk(64 * kMiB);
  ASSERT_TRUE(Succeeded(Restore(target)));
  EXPECT_TRUE(DiskHolds(target, {content}));
}

INSTANTIATE_TEST_SUITE_P(Fat, ReplaceArchiveOnFat,
                         testing::Values(ArchivePlace{VolumeType::kFat32, false},
                                         ArchivePlace{VolumeType::kFat32, true}));

class ReplaceArchiveCut : public ReplaceArchive {
 protected:
  // Room for the chain that a cut leaves beside both archives.
  ReplaceArchiveCut() { UseArchiveDisk(GetParam().volume, 64 * kMiB); }
};

// A power cut after any write of the run's last ones, where the new archive's entries are written,
// the old archive goes and the new one takes its name, leaves one of the two whole, which the
// check and the restore find under the name, and a volume with nothing worse than a cut flush
// leaves. The next run replaces it, and leaves the volume clean: the chain of the new archive that
// the cut left to no file is saved in the root as FSCKnnnn.REC, as the checker saves it, for no
// cluster that no entry names is known to be ours.
TEST_P(ReplaceArchiveCut, AtAnyWriteOfTheFinishLeavesOneArchiveWholeOnASoundVolume) {
  // More than the finish takes on FAT16 and FAT32, with one volume or several.
  constexpr uint64_t kLastWrites = 32;
  const auto [first, second, before, run, whole] = ReplaceWatched();
  ASSERT_TRUE(Succeeded(whole.result));
  ASSERT_GT(whole.writes, kLastWrites);

  const Path target = NewBlankDisk(64 * kMiB);
  const ScratchDir folder;
  std::map<std::string, int> left;
  for (uint64_t cut = whole.writes - kLastWrites; cut < whole.writes; cut += SweepStride(5)) {
    SCOPED_TRACE(testing::Message() << "cut after write " << cut << " of " << whole.writes);
    WriteFile(archives_, before);
    const WatchedRun killed =
        LaunchWatched(run, archives_, {{"STELVARIN_CUT_AFTER", std::to_string(cut)}});
    ASSERT_EQ(killed.result.status, 128 + SIGKILL) << killed.result.err;
    ExtractPartition(archives_, DataPartitions(archives_).front(), folder / "volume");
    EXPECT_EQ(FatFaultsBeyondACut(folder / "volume"), "");
    ASSERT_TRUE(Succeeded(Check()));
    ASSERT_TRUE(Succeeded(Restore(target)));
    const bool old_one = DiskHolds(target, {first});
    ASSERT_TRUE(old_one || DiskHolds(target, {second}));
    ++left[old_one ? "old" : "new"];

    ASSERT_TRUE(SucceededBesideSavedLeftovers(Launch(run)));
    for (const auto& [name, bytes] : ArchiveFiles()) {
      EXPECT_EQ(name.find("partial"), std::string::npos) << name;
    }
    ExtractPartition(archives_, DataPartitions(archives_).front(), folder / "volume");
    EXPECT_TRUE(VolumeIsClean(folder / "volume", GetParam().volume));
    ASSERT_TRUE(Succeeded(Check()));
  }
  // The cuts span the finish: the early ones keep the old archive, the late ones the new.
  EXPECT_EQ(left.size(), 2u) << testing::PrintToString(left);
}

INSTANTIATE_TEST_SUITE_P(Fat, ReplaceArchiveCut,
                         testing::Values(ArchivePlace{VolumeType::kFat16, false},
                                         ArchivePlace{VolumeType::kFat16, true},
                                         ArchivePlace{VolumeType::kFat32, false},
                                         ArchivePlace{VolumeType::kFat32, true}));

// The new archive takes the name as the user wrote it.
TEST_F(SampleMachine, AReplacedArchiveOnFatKeepsTheLetterCaseOfItsName) {
  const Path source =
      NewDisk(64 * kMiB, {{kSourcePartition, VolumeType::kExt2, SeededTree(5, 10)}});
  const std::string script =
      "<backup><archive><file>C:\\My.Svb</file></archive><source disk='2'/></backup>";
  ASSERT_TRUE(Succeeded(RunScript(script, {"--disk-ro", source})));
  ASSERT_TRUE(Succeeded(RunScript(script, {"--disk-ro", source})));
  const FileTree files = ArchiveFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files.begin()->first, "My.Svb");
}

}  // namespace
}  // namespace support
