// Runs whose target fills up: each ends with status 1 and says so, leaves the volume clean with
// every file that it did not reach as it was, and leaves no archive that passes as whole.
#include "sample_machine.h"

namespace support {
namespace {

using testing::HasSubstr;

constexpr std::string_view kFull = "Диск полон.";
constexpr uint64_t kArchiveVolume = 40 * kMiB;
// Of a Linux kind, so that it takes no letter before the archives' volume.
constexpr PartitionEntry kSourcePartition = {2048, 120000, 0x83};

// Files that stay on the archives' volume, whatever the runs do.
const FileTree& KeptFiles() {
  static const FileTree files = {{"keep/notes.txt", RandomContent(5000, 11)},
                                 {"keep/photo.bin", RandomContent(3 * kMiB, 12)}};
  return files;
}

class ArchiveOnAFullVolume : public SampleMachine,
                             public testing::WithParamInterface<ArchivePlace> {
 protected:
  ArchiveOnAFullVolume() { UseArchiveDisk(GetParam().volume, kArchiveVolume, KeptFiles()); }

  // Random data does not shrink, so its archive is no smaller than it.
  Path SourceWith(uint64_t size) {
    content_ = {kSourcePartition, VolumeType::kExt2, {{"data.bin", RandomContent(size, 21)}}};
    return NewDisk(64 * kMiB, {content_});
  }

  std::string Options(const std::string& more = {}) const {
    return "<options compression='none'" + std::string(GetParam().split ? " split='8000000'" : "") +
           more + "/>";
  }

  // The volume is clean, holds the kept files as they were, and whatever else it holds is refused
  // by a check.
  void ExpectNothingTakenAsWhole() {
    const FileTree files = ArchiveFiles();
    for (const auto& [name, content] : KeptFiles()) {
      ASSERT_TRUE(files.contains(name)) << name;
      EXPECT_TRUE(files.at(name) == content) << name;
    }
    if (files.size() > KeptFiles().size()) {
      EXPECT_EQ(Check().status, 1) << "an archive is left that checks as whole";
    }
  }

  PartitionContent content_;
};

TEST_P(ArchiveOnAFullVolume, AFullBackupFailsAndLeavesNoArchive) {
  const Path source = SourceWith(44 * kMiB);
  const CommandResult result = BackUp(source, Options());
  EXPECT_TRUE(FailedWith(result, std::string(kFull)));
  ExpectNothingTakenAsWhole();
}

TEST_P(ArchiveOnAFullVolume, AFullBackupOfFilesFailsAndLeavesNoArchive) {
  const Path source = SourceWith(44 * kMiB);
  const CommandResult result =
      RunScript("<backup>" + ArchiveElement() + "<files><include>D:\\</include></files>" +
                    Options() + "</backup>",
                {"--disk-ro", source});
  EXPECT_TRUE(FailedWith(result, std::string(kFull)));
  ExpectNothingTakenAsWhole();
}

TEST_P(ArchiveOnAFullVolume, AnAppendedPointThatDoesNotFitLeavesTheEarlierOnes) {
  const Path source = SourceWith(12 * kMiB);
  ASSERT_TRUE(Succeeded(BackUp(source, Options())));
  const PartitionContent first = content_;
  AddFilesToPartition(source, content_, {{"more.bin", RandomContent(30 * kMiB, 22)}});
  const CommandResult result = BackUp(source, Options(" incremental='true'"));
  EXPECT_TRUE(FailedWith(result, std::string(kFull)));

  const FileTree files = ArchiveFiles();
  for (const auto& [name, content] : KeptFiles()) EXPECT_TRUE(files.at(name) == content) << name;
  ASSERT_TRUE(Succeeded(Check()));
  const Path target = NewBlankDisk(64 * kMiB);
  ASSERT_TRUE(Succeeded(Restore(target)));
  EXPECT_TRUE(DiskHolds(target, {first}));
}

INSTANTIATE_TEST_SUITE_P(Volumes, ArchiveOnAFullVolume, testing::ValuesIn(kEveryArchivePlace));

// Files restored back over their older copies, onto the volume they came from.
class RestoreOverFiles : public SampleMachine, public testing::WithParamInterface<VolumeType> {
 protected:
  static constexpr PartitionEntry kPartition = {2048, 40960, 0};

  PartitionEntry Entry() const {
    PartitionEntry entry = kPartition;
    entry.type = PartitionTypeOf(GetParam());
    return entry;
  }

  // Backs up `backed_up`, then lays `now` on the volume in its place, which stays the volume that
  // the files came from.
  void BackUpThenReplace(const FileTree& backed_up, const FileTree& now) {
    disk_ = NewDisk(24 * kMiB, {{Entry(), GetParam(), backed_up}});
    ASSERT_TRUE(Succeeded(BackUp(disk_, "<options compression='none'/>")));
    const ScratchDir folder;
    ExtractPartition(disk_, Entry(), folder / "before");
    MakeVolume(folder / "volume", GetParam(), kPartition.size * 512, now,
               OptionsFor({Entry(), GetParam()}));
    CopyVolumeSerial(folder / "before", folder / "volume", GetParam());
    ReplacePartition(disk_, Entry(), folder / "volume");
  }

  CommandResult RestoreFiles(const std::string& include = {}) {
    return RunScript("<restore>" + ArchiveElement() + "<files><include>" + include +
                         "</include></files></restore>",
                     {"--disk", disk_});
  }

  FileTree Files() {
    const ScratchDir folder;
    ExtractPartition(disk_, Entry(), folder / "volume");
    EXPECT_TRUE(VolumeIsClean(folder / "volume", GetParam()));
    return ExtractTree(folder / "volume", GetParam());
  }

  Path disk_;
};

// The newer copy of b.bin cannot fit, even in the room of the older one: the files before it are
// restored, it and those after it stay as they were, and the run names it.
TEST_P(RestoreOverFiles, AVolumeThatFillsMidwayKeepsEveryOtherFile) {
  const FileTree backed_up = {{"a.bin", RandomContent(kMiB, 31)},
                              {"b.bin", RandomContent(9 * kMiB, 32)},
                              {"c.bin", RandomContent(kMiB, 33)}};
  const FileTree now = {{"a.bin", RandomContent(kMiB, 41)},
                        {"b.bin", RandomContent(kMiB, 42)},
                        {"c.bin", RandomContent(kMiB, 43)},
                        {"filler.bin", RandomContent(10 * kMiB, 44)}};
  BackUpThenReplace(backed_up, now);
  const CommandResult result = RestoreFiles();
  EXPECT_TRUE(FailedWith(result, std::string(kFull)));
  EXPECT_THAT(result.err, HasSubstr("b.bin'"));

  const FileTree files = Files();
  // The copy that was there stays where the new one does not fit, and no copy is left beside it.
  FileTree expected = now;
  expected["a.bin"] = backed_up.at("a.bin");
  EXPECT_TRUE(SameTree(files, expected));
}

// The newer copies of a folder's files fit only in the room of the older ones, which no file
// could take beside its older copy: that room is freed as the newer copies need it.
TEST_P(RestoreOverFiles, UsesTheRoomOfTheFilesItReplaces) {
  // What the volume has free beside the older copies: less than the newer ones take, but more
  // than they add.
  const std::map<VolumeType, uint64_t> filler = {{VolumeType::kFat16, 11'360 * kKiB},
                                                 {VolumeType::kNtfs, 8'800 * kKiB},
                                                 {VolumeType::kExt2, 10'600 * kKiB}};
  FileTree backed_up;
  FileTree now = {{"filler.bin", RandomContent(filler.at(GetParam()), 53)}};
  for (int index = 0; index < 120; ++index) {
    const std::string name = "many/f" + std::to_string(index) + ".bin";
    backed_up[name] = RandomContent(64 * kKiB, 100 + index);
    now[name] = RandomContent(16 * kKiB, 300 + index);
  }
  BackUpThenReplace(backed_up, now);
  ASSERT_TRUE(Succeeded(RestoreFiles()));
  FileTree expected = backed_up;
  expected["filler.bin"] = now.at("filler.bin");
  EXPECT_TRUE(SameTree(Files(), expected));
}

// New files, each small, meet a volume with less room than they need in all: what was restored
// is whole, and the volume, its folders and its tables of files stay sound.
TEST_P(RestoreOverFiles, ManySmallFilesFillTheVolumeAndLeaveItSound) {
  const std::map<VolumeType, uint64_t> filler = {{VolumeType::kFat16, 19'800 * kKiB},
                                                 {VolumeType::kNtfs, 17'000 * kKiB},
                                                 {VolumeType::kExt2, 18'950 * kKiB}};
  FileTree backed_up;
  for (int index = 0; index < 400; ++index) {
    backed_up["many/f" + std::to_string(index) + ".bin"] = RandomContent(2 * kKiB, 400 + index);
  }
  const FileTree now = {{"filler.bin", RandomContent(filler.at(GetParam()), 54)}};
  BackUpThenReplace(backed_up, now);
  EXPECT_TRUE(FailedWith(RestoreFiles(), std::string(kFull)));
  const FileTree files = Files();
  EXPECT_TRUE(files.at("filler.bin") == now.at("filler.bin"));
  EXPECT_GT(files.size(), 1u);
  EXPECT_LT(files.size(), backed_up.size() + 1);
  for (const auto& [name, content] : files) {
    if (name == "filler.bin") continue;
    ASSERT_TRUE(backed_up.contains(name)) << name;
    EXPECT_TRUE(content == backed_up.at(name)) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Volumes, RestoreOverFiles,
                         testing::Values(VolumeType::kFat16, VolumeType::kNtfs, VolumeType::kExt2));

// A plan run with its target attached read-only writes nothing and fails.
TEST_F(SampleMachine, ARestoreOntoADiskAttachedReadOnlyFails) {
  const Path source =
      NewDisk(64 * kMiB, {{kSourcePartition, VolumeType::kExt2, SeededTree(61, 10)}});
  ASSERT_TRUE(Succeeded(BackUp(source)));
  const Path target = NewBlankDisk(64 * kMiB);
  const CommandResult plan = PlanRestore(target, {"--from", "1", "--to", "2"});
  ASSERT_TRUE(Succeeded(plan));
  const uint64_t before = FileChecksum(target);
  const CommandResult result = RunScript(plan.out, {"--disk-ro", target});
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_EQ(FileChecksum(target), before);
}

// A partition whose data cannot fit into the one it is to go over, with no free space behind it,
// is refused before that disk is written.
TEST_F(SampleMachine, APartitionTooLargeForItsTargetIsRefused) {
  const Path source = NewDisk(
      64 * kMiB,
      {{kSourcePartition, VolumeType::kExt2, {{"data.bin", RandomContent(20 * kMiB, 71)}}}});
  ASSERT_TRUE(Succeeded(BackUp(source)));
  const Path target =
      NewDisk(17 * kMiB, {{{2048, 32768, 0x06}, VolumeType::kFat16, SeededTree(72, 5)}});
  const uint64_t before = FileChecksum(target);
  const CommandResult result = Restore(target, {"--from", "1:1", "--to", "2:1"});
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_EQ(FileChecksum(target), before);
}

// An ext2 volume with room for the data but not for as many files: the run fails on the first
// file that finds no inode, and what it restored before is whole.
TEST_F(SampleMachine, AnExt2VolumeOutOfInodesFailsAndStaysSound) {
  FileTree tree;
  for (int index = 0; index < 200; ++index) {
    tree["many/f" + std::to_string(index) + ".bin"] = RandomContent(2 * kKiB, 400 + index);
  }
  const Path source = NewDisk(24 * kMiB, {{{2048, 40960, 0x83}, VolumeType::kExt2, tree}});
  ASSERT_TRUE(Succeeded(BackUp(source)));
  const PartitionContent content{
      {2048, 40960, 0x83}, VolumeType::kExt2, {{"keep.txt", RandomContent(100, 1)}}, {"-N", "64"}};
  const Path target = NewDisk(24 * kMiB, {content});
  const CommandResult result =
      RunScript("<restore>" + ArchiveElement() +
                    "<files><include/></files><destination>E:\\</destination></restore>",
                {"--disk-ro", source, "--disk", target});
  EXPECT_TRUE(FailedWith(result, std::string(kFull)));
  EXPECT_THAT(result.err,
              HasSubstr("Не удалось восстановить файл или папку: 'E:\\Drive(D)\\many\\f"));

  const ScratchDir folder;
  ExtractPartition(target, content.entry, folder / "volume");
  ASSERT_TRUE(VolumeIsClean(folder / "volume", VolumeType::kExt2));
  const FileTree files = ExtractTree(folder / "volume", VolumeType::kExt2);
  EXPECT_TRUE(files.at("keep.txt") == content.tree.at("keep.txt"));
  EXPECT_GT(files.size(), 1u);
  for (const auto& [name, data] : files) {
    if (name == "keep.txt") continue;
    ASSERT_TRUE(name.starts_with("Drive(D)/")) << name;
    EXPECT_TRUE(data == tree.at(name.substr(9))) << name;
  }
}

}  // namespace
}  // namespace support
