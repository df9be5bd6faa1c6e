// A restore of files over older copies that is killed on its way, as a power cut would end it, and
// then run again: the second run leaves the tree that a run never killed leaves, and no copy of its
// own beside it.
#include <csignal>
#include <regex>
#include <sstream>

#include "imaging/archive/replacement.h"
#include "sample_machine.h"
#include "support/text_content.h"

namespace support {
namespace {

using testing::HasSubstr;
using testing::Not;

constexpr PartitionEntry kVolume = {2048, 90112, 0x83};

// What e2fsck -fn finds that a kill of our driver's write-back may leave, as README names it:
// blocks and inodes taken that nothing uses, counts of free ones that say too few, and a file that
// its volume counts under one name where a rename cut in two has left it under two, or as deleted
// where its name is still there.
const std::regex kLeftByAKill(
    R"((Block|Inode) bitmap differences: ( +-(\d+|\(\d+--\d+\)))+)"
    R"(|Free (blocks|inodes) count wrong( for group #\d+)? \(\d+, counted=\d+\)\.)"
    R"(|Inode \d+ ref count is 1, should be 2\.  Fix\? no)"
    R"(|Entry '.*' in .* \(\d+\) has deleted/unused inode \d+\.  Clear\? no)"
    R"(|Fix\? no|Padding at end of inode bitmap is not set\. )"
    R"(|.*: \*+ WARNING: Filesystem still has errors \*+|.*: \d+/\d+ files .*)"
    R"(|Pass \d.*|)");

// The lines of the report beyond those, one a line; empty if none.
std::string BeyondAKill(const std::string& report) {
  std::istringstream lines(report);
  std::string beyond;
  for (std::string line; std::getline(lines, line);) {
    if (!std::regex_match(line, kLeftByAKill)) beyond += line + '\n';
  }
  return beyond;
}

// Onto ext3 or FAT32, over older copies of the files or onto a volume without them, where the run
// makes every folder.
struct Case {
  VolumeType type;
  bool over_older;
};

class KilledRestore : public SampleMachine, public testing::WithParamInterface<Case> {
 protected:
  struct Target {
    FileTree files;
    std::string report;  // e2fsck -fn's; of FAT what fsck.fat finds beyond what a cut leaves
  };
  static Target Read(const Path& disk, VolumeType type = VolumeType::kExt3) {
    const ScratchDir folder;
    ExtractPartition(disk, Entry(type), folder / "volume");
    Target target;
    target.report = type == VolumeType::kExt3 ? RunCommand({"e2fsck", "-fn", folder / "volume"}).out
                                              : FatFaultsBeyondACut(folder / "volume");
    target.files = ExtractTree(folder / "volume", type);
    return target;
  }
  static PartitionEntry Entry(VolumeType type) {
    return {kVolume.start, kVolume.size, PartitionTypeOf(type)};
  }
  // e2fsck -fy, as README says.
  static void Mend(const Path& disk) {
    const ScratchDir folder;
    ExtractPartition(disk, kVolume, folder / "volume");
    RunCommand({"e2fsck", "-fy", folder / "volume"});
    ReplacePartition(disk, kVolume, folder / "volume");
  }
};

// Killed at a fifth of its writes and at each further fifth: over older copies the first part
// writes the new ones, the last ones give them their names. A rename cut in two, which leaves one
// file under two names, is named and left alone until e2fsck has mended the count; every other copy
// the next run removes.
TEST_P(KilledRestore, ARunAfterAKillLeavesTheTreeOfARunNeverKilled) {
  const auto [type, over_older] = GetParam();
  const bool ext = type == VolumeType::kExt3;
  FileTree fresh;
  FileTree old;
  for (uint64_t file = 0; file < 240; ++file) {
    const std::string name = (file % 3 == 0   ? ""
                              : file % 3 == 1 ? "docs/"
                                              : "docs/old/") +
                             std::string("f") + std::to_string(file) + ".dat";
    const size_t size = file % 7 * 20 * kKiB + file;
    fresh[name] = (file % 2 == 0 ? RandomContent : CompressibleContent)(size, file);
    old[name] = CompressibleContent(size / 2, file + 1000);
  }
  // A user's file that merely has the form of a copy's name stays.
  const std::string lookalike = "docs/f1.dat~KOCTR6OP";
  old[lookalike] = CompressibleContent(100, 1);
  const Path source = NewDisk(48 * kMiB, {{kVolume, VolumeType::kExt3, fresh}});
  UseArchiveDisk(VolumeType::kFat32, 64 * kMiB);
  ASSERT_TRUE(Succeeded(
      RunScript("<backup>" + ArchiveElement() + "<files><include>D:\\</include></files></backup>",
                {"--disk-ro", source})));

  if (!over_older) old = {};
  const Path target = NewDisk(48 * kMiB, {{Entry(type), type, Under("Drive(D)", old)}});
  if (ext) {
    // Older than the archive's copies, which take their places; on FAT every file is replaced.
    std::string script = "\n";
    for (const auto& [name, bytes] : old)
      script += "sif \"/Drive(D)/" + name + "\" mtime 20000101\n";
    EditExtPartition(target, kVolume, script);
  }
  const Bytes older = ReadFile(target);
  const Command run = {"--disk", target, "run",
                       NewFile("<restore>" + ArchiveElement() +
                               "<files><include/></files><destination>D:\\</destination>"
                               "<file_restoring overwrite_new='" +
                               (ext ? "older" : "always") + "'/></restore>")};
  const auto beyond = [ext](const std::string& report) {
    return ext ? BeyondAKill(report) : report;
  };
  const WatchedRun whole = LaunchWatched(run, target, {{"STELVARIN_CUT_AFTER", "0"}});
  ASSERT_TRUE(Succeeded(whole.result));
  const Target restored = Read(target, type);
  FileTree expected = fresh;
  if (over_older) expected[lookalike] = old[lookalike];
  ASSERT_TRUE(SameTree(restored.files, Under("Drive(D)", expected)));
  ASSERT_EQ(beyond(restored.report), "");
  ASSERT_GT(whole.writes, 20u);

  for (const int fifth : {1, 2, 3, 4}) {
    const uint64_t cut = whole.writes * fifth / 5;
    SCOPED_TRACE(testing::Message() << "killed after write " << cut << " of " << whole.writes);
    WriteFile(target, older);
    const WatchedRun killed =
        LaunchWatched(run, target, {{"STELVARIN_CUT_AFTER", std::to_string(cut)}});
    ASSERT_EQ(killed.result.status, 128 + SIGKILL) << killed.result.err;
    EXPECT_EQ(beyond(Read(target, type).report), "");

    CommandResult again = Launch(run);
    if (ext && again.status == 1) {
      // Each file that the volume counts under one name of two is named, and its names stay.
      EXPECT_THAT(again.err, HasSubstr("так его оставило прерванное восстановление")) << again.err;
      Mend(target);
      again = Launch(run);
    }
    EXPECT_TRUE(Succeeded(again));
    const Target second = Read(target, type);
    EXPECT_TRUE(SameTree(second.files, restored.files));
    EXPECT_EQ(beyond(second.report), "");
    EXPECT_THAT(second.report, Not(HasSubstr("ref count"))) << second.report;
    EXPECT_THAT(second.report, Not(HasSubstr("deleted/unused"))) << second.report;
  }
}

// What a kill leaves, made by hand with debugfs: a copy of its own under a second name of the old
// file that the volume does not count ("ln" counts no link), a name left to a file that the volume
// counts as deleted (its count cleared and "kill_file", which removes no name), and a whole copy
// beside its old file. The run names the first two, keeps their names and goes on; after e2fsck -fy
// the next run restores them. The copy it removes, and a user's file that merely looks like one
// stays.
TEST_F(KilledRestore, NamesWhatOnlyTheCheckerCanMendAndRemovesTheRest) {
  const FileTree fresh = {
      {"f.dat", Text("new f")}, {"g.dat", Text("new g")}, {"h.dat", Text("new h")}};
  const Path source = NewDisk(48 * kMiB, {{kVolume, VolumeType::kExt3, fresh}});
  UseArchiveDisk(VolumeType::kFat32, 64 * kMiB);
  ASSERT_TRUE(Succeeded(
      RunScript("<backup>" + ArchiveElement() + "<files><include>D:\\</include></files></backup>",
                {"--disk-ro", source})));
  const auto copy_of = [](std::string_view name) {
    const std::u16string copy = Archive::TemporaryName(std::u16string(name.begin(), name.end()));
    return std::string(copy.begin(), copy.end());  // All of it ASCII.
  };
  const std::string f_copy = copy_of("f.dat");
  const std::string g_copy = copy_of("g.dat");
  const std::string h_copy = copy_of("h.dat");
  const std::string lookalike = "f.dat~KOCTR6OP";
  const Path target = NewDisk(48 * kMiB, {{kVolume,
                                           VolumeType::kExt3,
                                           {{"Drive(D)/f.dat", Text("old f")},
                                            {"Drive(D)/g.dat", Text("old g")},
                                            {"Drive(D)/h.dat", Text("old h")},
                                            {"Drive(D)/" + g_copy, Text("new")},
                                            {"Drive(D)/" + h_copy, Text("new h")},
                                            {"Drive(D)/" + lookalike, Text("mine")}}}});
  EditExtPartition(
      target, kVolume,
      "cd /Drive(D)\nln f.dat " + f_copy + "\nsif h.dat links_count 0\nkill_file h.dat\n");
  const Command run = {
      "--disk", target, "run",
      NewFile("<restore>" + ArchiveElement() +
              "<files><include/></files><destination>D:\\</destination></restore>")};
  const CommandResult first = Launch(run);
  EXPECT_EQ(first.status, 1) << first.err;
  EXPECT_THAT(first.err,
              HasSubstr("'D:\\Drive(D)\\f.dat'.\nФайл записан на томе под именами 'f.dat' и '" +
                        f_copy + "', а том учитывает только одно из них"));
  EXPECT_THAT(first.err, HasSubstr("'D:\\Drive(D)\\h.dat'.\nИмя 'h.dat' ведет к файлу, который том "
                                   "считает удаленным"));
  EXPECT_THAT(first.err, HasSubstr("пропущено файлов и папок: 2."));
  const Target named = Read(target);
  EXPECT_TRUE(SameTree(named.files, {{"Drive(D)/f.dat", Text("old f")},
                                     {"Drive(D)/" + f_copy, Text("old f")},
                                     {"Drive(D)/g.dat", Text("new g")},
                                     // debugfs still reads what the freed file held.
                                     {"Drive(D)/h.dat", Text("old h")},
                                     {"Drive(D)/" + h_copy, Text("new h")},
                                     {"Drive(D)/" + lookalike, Text("mine")}}));
  EXPECT_THAT(named.report, HasSubstr("ref count is 1, should be 2"));
  EXPECT_THAT(named.report, HasSubstr("has deleted/unused inode"));

  Mend(target);
  EXPECT_TRUE(Succeeded(Launch(run)));
  const Target mended = Read(target);
  EXPECT_TRUE(SameTree(mended.files, {{"Drive(D)/f.dat", Text("new f")},
                                      {"Drive(D)/g.dat", Text("new g")},
                                      {"Drive(D)/h.dat", Text("new h")},
                                      {"Drive(D)/" + lookalike, Text("mine")}}));
  EXPECT_EQ(BeyondAKill(mended.report), "");
  EXPECT_THAT(mended.report, Not(HasSubstr("ref count")));
}

INSTANTIATE_TEST_SUITE_P(, KilledRestore,
                         testing::Values(Case{VolumeType::kExt3, true},
                                         Case{VolumeType::kExt3, false},
                                         Case{VolumeType::kFat32, true}),
                         [](const auto& info) {
                           return testing::PrintToString(info.param.type) +
                                  (info.param.over_older ? "OverOlderCopies" : "IntoNewFolders");
                         });

}  // namespace
}  // namespace support
