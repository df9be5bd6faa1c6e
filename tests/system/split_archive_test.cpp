// A split and protected archive whose volume files are missing, cut, foreign or read-only: each job
// either does all of its work or fails with a reason that names the file to seek, and none of them
// changes or deletes a volume that was there.
#include <csignal>
#include <functional>
#include <optional>
#include <regex>

#include "sample_machine.h"

namespace support {
namespace {

const std::string kPassword = "<password>пароль-1</password>";
const std::string kSplit = "<options split='1000000'/>";
const std::string kIncremental = "<options incremental='true'/>";
constexpr PartitionEntry kFilesTarget = {2048, 40960, 0x06};

class SplitArchive : public SampleMachine {
 protected:
  SplitArchive() { UseArchiveDisk(VolumeType::kFat32, 40 * kMiB); }

  // Two points: a full one over a1 to a4, and an incremental one in a5.
  void BackUpTwoPoints() {
    ASSERT_TRUE(Succeeded(BackUp(source_, kSplit, kPassword)));
    first_ = content_;
    AddFilesToPartition(source_, content_, {{"more.bin", RandomContent(1500 * kKiB, 2)}});
    ASSERT_TRUE(Succeeded(BackUp(source_, kIncremental, kPassword)));
    ASSERT_EQ(ArchiveFiles().size(), 5u);
  }

  CommandResult RestoreFiles(const Path& target) {
    return RunScript("<restore>" + ArchiveElement(kPassword) +
                         "<files><include/></files><destination>D:\\</destination></restore>",
                     {"--disk", target});
  }

  Path PasswordFile() { return NewFile("пароль-1\n"); }

  PartitionContent content_{
      {2048, 40960, 0x83}, VolumeType::kExt2, {{"noise.bin", RandomContent(3 * kMiB, 1)}}};
  PartitionContent first_;
  const Path source_ = NewDisk(24 * kMiB, {content_});
};

testing::AssertionResult KeptEvery(const FileTree& after, const FileTree& before) {
  for (const auto& [name, bytes] : before) {
    if (!after.contains(name)) return testing::AssertionFailure() << name << " deleted";
    if (after.at(name) != bytes) return testing::AssertionFailure() << name << " changed";
  }
  return testing::AssertionSuccess();
}

// How a job may end on the damaged archive: done in full, or failed naming `reason`.
enum class Outcome { kDone, kFails, kEither };

struct Case {
  const char* what;
  std::function<void(FileTree&, const FileTree& other)> damage;
  std::string reason;  // in a failure
  Outcome read;        // check, list, restores
  Outcome append;
};

TEST_F(SplitArchive, EachJobDoesAllOfItsWorkOrNamesTheFileToSeek) {
  const Path other_source = NewDisk(
      24 * kMiB, {{content_.entry, VolumeType::kExt2, {{"x.bin", RandomContent(kMiB, 9)}}}});
  ASSERT_TRUE(Succeeded(BackUp(other_source, kSplit, kPassword)));
  const FileTree other = ArchiveFiles();
  UseArchiveDisk(VolumeType::kFat32, 40 * kMiB);
  ASSERT_NO_FATAL_FAILURE(BackUpTwoPoints());
  const FileTree archive = ArchiveFiles();

  using enum Outcome;
  const auto cut = [](const char* name, size_t size) {
    return [=](FileTree& files, const FileTree&) { files[name].resize(size); };
  };
  const Case kCases[] = {
      {"a volume in the middle missing", [](FileTree& f, const FileTree&) { f.erase("a2.svb"); },
       "a2.svb", kFails, kFails},
      {"the first volume missing", [](FileTree& f, const FileTree&) { f.erase("a1.svb"); },
       "a1.svb", kFails, kFails},
      {"the last of the first point missing",
       [](FileTree& f, const FileTree&) { f.erase("a4.svb"); }, "a4.svb", kFails, kFails},
      {"a volume renamed",
       [](FileTree& f, const FileTree&) { f["a02.svb"] = f.extract("a2.svb").mapped(); }, "a2.svb",
       kFails, kFails},
      {"a volume of another set of that name",
       [](FileTree& f, const FileTree& o) { f["a2.svb"] = o.at("a2.svb"); }, "a2.svb", kFails,
       kFails},
      // The tables lie in the last volume, so an append would not read the one cut short and
      // would add a point to an archive that nothing can restore.
      {"a volume cut short inside a chunk", cut("a2.svb", 500000), "a2.svb", kFails, kFails},
      {"the sizes at the end of the last volume damaged",
       [](FileTree& f, const FileTree&) { f["a5.svb"][f["a5.svb"].size() - 10] ^= 1; }, "a5.svb",
       kFails, kFails},
      // An append writes under names of its own until it is done, so the newest point is lost
      // there: each job names the file, and no append writes over it.
      {"the last volume cut in the middle", cut("a5.svb", 900000), "a5.svb", kFails, kFails},
      {"the last volume cut by a byte",
       [](FileTree& f, const FileTree&) { f["a5.svb"].pop_back(); }, "a5.svb", kFails, kFails},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    FileTree files = archive;
    c.damage(files, other);
    const PartitionContent& latest = content_;
    const FileTree& kept = files;
    const auto judge = [&](const char* job, Outcome outcome, const CommandResult& result) {
      const bool done = result.status == 0;
      if (outcome == kDone || (outcome == kEither && done)) {
        EXPECT_TRUE(Succeeded(result)) << job;
      } else {
        EXPECT_TRUE(FailedWith(result, c.reason)) << job;
      }
      EXPECT_TRUE(KeptEvery(ArchiveFiles(), kept)) << job;
      return done;
    };

    UseArchiveDisk(VolumeType::kFat32, 40 * kMiB, files);
    judge("check", c.read, Check(kPassword));
    judge("list", c.read == kFails ? kEither : kDone,
          Launch({"list", kArchivePath, "--password-file", PasswordFile()}));
    const Path disk = NewBlankDisk(24 * kMiB);
    if (judge("restore", c.read,
              Restore(disk, {"--from", "1", "--to", "2", "--password-file", PasswordFile()}))) {
      EXPECT_TRUE(DiskHolds(disk, {latest}));
    }
    const Path target = NewDisk(24 * kMiB, {{kFilesTarget, VolumeType::kFat16, {}}});
    if (judge("file restore", c.read, RestoreFiles(target))) {
      const ScratchDir folder;
      ExtractPartition(target, kFilesTarget, folder / "volume");
      FileTree expected;
      for (const auto& [name, bytes] : latest.tree) expected["Drive(D)/" + name] = bytes;
      EXPECT_TRUE(SameTree(ExtractTree(folder / "volume", VolumeType::kFat16), expected));
    }
    for (const std::string kind : {"incremental", "differential"}) {
      UseArchiveDisk(VolumeType::kFat32, 40 * kMiB, files);
      const std::string options = "<options " + kind + "='true'/>";
      if (!judge(kind.c_str(), c.append, BackUp(source_, options, kPassword))) continue;
      // What the append made is whole.
      EXPECT_TRUE(Succeeded(Launch({"list", kArchivePath, "--password-file", PasswordFile()})));
      if (c.read == kDone) {
        EXPECT_TRUE(Succeeded(Check(kPassword))) << kind;
        const Path again = NewBlankDisk(24 * kMiB);
        EXPECT_TRUE(Succeeded(
            Restore(again, {"--from", "1", "--to", "2", "--password-file", PasswordFile()})));
        EXPECT_TRUE(DiskHolds(again, {content_})) << kind;
      }
    }
  }
}

// A volume missing below a later point: whatever would take its newest point, which needs that
// volume, fails naming it, the listing names each point that needs it, and an earlier point asked
// for by its number is restored.
TEST_F(SplitArchive, AVolumeMissingBelowALaterPointFailsWhatWouldTakeTheLatest) {
  ASSERT_NO_FATAL_FAILURE(BackUpTwoPoints());
  AddFilesToPartition(source_, content_, {{"third.bin", RandomContent(500 * kKiB, 3)}});
  ASSERT_TRUE(Succeeded(BackUp(source_, kIncremental, kPassword)));
  const Path target = NewBlankDisk(24 * kMiB);
  // A script of its own names no point.
  CommandResult plan =
      PlanRestore(target, {"--from", "1", "--to", "2", "--password-file", PasswordFile()});
  ASSERT_TRUE(Succeeded(plan));
  const std::string script = std::regex_replace(plan.out, std::regex("<pit>[^<]*</pit>"), "");
  ASSERT_NE(script, plan.out);
  FileTree files = ArchiveFiles();
  ASSERT_EQ(files.erase("a5.svb"), 1u);
  UseArchiveDisk(VolumeType::kFat32, 40 * kMiB, files);

  const std::string reason = "Том архива a5.svb не найден";
  EXPECT_TRUE(FailedWith(Check(kPassword), reason));
  // The listing shows every point, and says which of them cannot be restored.
  const CommandResult list = Launch({"list", kArchivePath, "--password-file", PasswordFile()});
  EXPECT_TRUE(FailedWith(list, "Копии 2, 3 архива C:\\a.svb восстановить нельзя: " + reason));
  EXPECT_THAT(list.out, testing::HasSubstr("Копия 3:"));
  EXPECT_EQ(Occurrences(list.out, "Эту копию восстановить нельзя: " + reason), 2u);
  EXPECT_TRUE(FailedWith(
      PlanRestore(target, {"--from", "1", "--to", "2", "--password-file", PasswordFile()}),
      reason));
  EXPECT_TRUE(FailedWith(RunScript(script, {"--disk", target}), reason));
  EXPECT_EQ(ReadFileRange(target, 0, 512), Bytes(512, 0));
  const Path files_target = NewDisk(24 * kMiB, {{kFilesTarget, VolumeType::kFat16, {}}});
  const uint64_t before = FileChecksum(files_target);
  EXPECT_TRUE(FailedWith(RestoreFiles(files_target), reason));
  EXPECT_EQ(FileChecksum(files_target), before);
  EXPECT_TRUE(FailedWith(BackUp(source_, kIncremental, kPassword), reason));
  EXPECT_TRUE(SameTree(ArchiveFiles(), files));

  EXPECT_TRUE(Succeeded(Restore(
      target, {"--from", "1", "--to", "2", "--point", "1", "--password-file", PasswordFile()})));
  EXPECT_TRUE(DiskHolds(target, {first_}));
}

// Picked by its last volume, the set opens without one in the middle and fails where it reads
// there, naming that volume, in place of asking for a disk with its number alone.
TEST_F(SplitArchive, PickedByItsLastVolumeNamesTheOneThatIsMissing) {
  ASSERT_NO_FATAL_FAILURE(BackUpTwoPoints());
  FileTree files = ArchiveFiles();
  ASSERT_EQ(files.erase("a2.svb"), 1u);
  UseArchiveDisk(VolumeType::kFat32, 40 * kMiB, files);
  const std::string last = "<file>C:\\a5.svb</file>" + kPassword;
  const std::string reason = "Том архива a2.svb не найден";
  EXPECT_TRUE(FailedWith(RunScript("<check><archive>" + last + "</archive></check>"), reason));
  const Path target = NewDisk(24 * kMiB, {{kFilesTarget, VolumeType::kFat16, {}}});
  EXPECT_TRUE(FailedWith(
      RunScript("<restore><archive>" + last +
                    "</archive><files><include/></files><destination>D:\\</destination></restore>",
                {"--disk", target}),
      reason));
  EXPECT_TRUE(SameTree(ArchiveFiles(), files));
}

// An earlier volume of the archive of two points missing or cut short, and the reason that names
// it.
struct EarlierVolumeDamage {
  const char* volume;
  std::optional<size_t> size;  // none: the volume is missing
  const char* reason;

  FileTree Applied(FileTree files) const {
    if (size) {
      files[volume].resize(*size);
    } else {
      files.erase(volume);
    }
    return files;
  }
  std::string What() const {
    return std::string(volume) + " " + (size ? std::to_string(*size) : "missing");
  }
};

std::vector<EarlierVolumeDamage> EarlierVolumeDamages(const FileTree& archive) {
  return {
      {"a2.svb", std::nullopt, "Том архива a2.svb не найден"},
      {"a1.svb", std::nullopt, "Том архива a1.svb не найден"},
      {"a2.svb", 500000, "Том архива a2.svb короче, чем записано в архиве"},
      {"a2.svb", archive.at("a2.svb").size() - 1,
       "Том архива a2.svb короче, чем записано в архиве"},
  };
}

// An earlier volume missing or cut short, with the set named by its first name or by its last
// volume: whatever would show, check or extend the whole archive fails naming that volume, and
// leaves every file as it was.
TEST_F(SplitArchive, AnEarlierVolumeMissingOrCutFailsEveryJobThatNeedsTheWholeArchive) {
  ASSERT_NO_FATAL_FAILURE(BackUpTwoPoints());
  const FileTree archive = ArchiveFiles();
  for (const EarlierVolumeDamage& damage : EarlierVolumeDamages(archive)) {
    for (const std::string name : {"C:\\a.svb", "C:\\a5.svb"}) {
      SCOPED_TRACE(damage.What() + ", named " + name);
      const FileTree files = damage.Applied(archive);
      UseArchiveDisk(VolumeType::kFat32, 40 * kMiB, files);
      const std::string element = "<archive><file>" + name + "</file>" + kPassword + "</archive>";
      EXPECT_TRUE(
          FailedWith(Launch({"list", name, "--password-file", PasswordFile()}), damage.reason));
      EXPECT_TRUE(FailedWith(RunScript("<check>" + element + "</check>"), damage.reason));
      for (const std::string kind : {"incremental", "differential"}) {
        EXPECT_TRUE(FailedWith(RunScript("<backup>" + element + "<source disk='2'/><options " +
                                             kind + "='true'/></backup>",
                                         {"--disk-ro", source_}),
                               damage.reason))
            << kind;
      }
      EXPECT_TRUE(SameTree(ArchiveFiles(), files));
    }
  }
}

// The same damage after the restores were planned from the whole archive: each run, of a disk, a
// partition or files, fails naming the volume before it writes, and leaves its target byte for
// byte as it was; planning one anew fails the same way.
TEST_F(SplitArchive, AnEarlierVolumeMissingOrCutFailsARestoreBeforeItWrites) {
  ASSERT_NO_FATAL_FAILURE(BackUpTwoPoints());
  const FileTree archive = ArchiveFiles();
  const Path disk_target = NewBlankDisk(24 * kMiB);
  const Path partition_target = NewBlankDisk(24 * kMiB);
  const Path files_target = NewDisk(24 * kMiB, {{kFilesTarget, VolumeType::kFat16, {}}});
  const CommandResult disk_plan =
      PlanRestore(disk_target, {"--from", "1", "--to", "2", "--password-file", PasswordFile()});
  const CommandResult partition_plan = PlanRestore(
      partition_target, {"--from", "1:1", "--to", "2", "--password-file", PasswordFile()});
  ASSERT_TRUE(Succeeded(disk_plan));
  ASSERT_TRUE(Succeeded(partition_plan));
  ASSERT_THAT(disk_plan.out, testing::HasSubstr(kArchivePath));
  const std::string files_script =
      "<restore>" + ArchiveElement(kPassword) +
      "<files><include/></files><destination>D:\\</destination></restore>";
  struct Run {
    const char* what;
    std::string script;
    const Path& target;
  };
  for (const EarlierVolumeDamage& damage : EarlierVolumeDamages(archive)) {
    const FileTree files = damage.Applied(archive);
    UseArchiveDisk(VolumeType::kFat32, 40 * kMiB, files);
    for (const std::string name : {"C:\\a.svb", "C:\\a5.svb"}) {
      SCOPED_TRACE(damage.What() + ", named " + name);
      // The scripts name the archive as the plans did.
      const auto named = [&](std::string script) {
        for (size_t at = 0; (at = script.find(kArchivePath, at)) != std::string::npos;
             at += name.size()) {
          script.replace(at, kArchivePath.size(), name);
        }
        return script;
      };
      const Run kRuns[] = {
          {"disk", named(disk_plan.out), disk_target},
          {"partition", named(partition_plan.out), partition_target},
          {"files", named(files_script), files_target},
      };
      for (const Run& run : kRuns) {
        const uint64_t before = FileChecksum(run.target);
        EXPECT_TRUE(FailedWith(RunScript(run.script, {"--disk", run.target}), damage.reason))
            << run.what;
        EXPECT_EQ(FileChecksum(run.target), before) << run.what;
      }
      EXPECT_TRUE(FailedWith(Launch({"--disk", disk_target, "plan-restore", name, "--from", "1",
                                     "--to", "2", "--password-file", PasswordFile()}),
                             damage.reason));
    }
    EXPECT_TRUE(SameTree(ArchiveFiles(), files));
  }
}

// The disk of the archive attached read-only: everything that reads it works, and a backup into
// it fails without a change.
TEST_F(SplitArchive, OnAReadOnlyDiskIsReadAndRefusesAppends) {
  ASSERT_NO_FATAL_FAILURE(BackUpTwoPoints());
  const FileTree archive = ArchiveFiles();
  const auto read_only = [&](Command arguments) {
    arguments.insert(arguments.begin(),
                     {PROGRAM_FOLDER "/stelvarin-script", "--disk-ro", archives_});
    return RunCommand(arguments);
  };
  const std::string check = "<check>" + ArchiveElement(kPassword) + "</check>";
  EXPECT_TRUE(Succeeded(read_only({"run", NewFile(check)})));
  for (const std::string& options : {kIncremental, std::string()}) {
    const std::string backup =
        "<backup>" + ArchiveElement(kPassword) + "<source disk='2'/>" + options + "</backup>";
    EXPECT_TRUE(
        FailedWith(read_only({"--disk-ro", source_, "run", NewFile(backup)}), "только для чтения"));
  }
  const Path target = NewBlankDisk(24 * kMiB);
  const CommandResult plan = read_only({"--disk", target, "plan-restore", kArchivePath, "--from",
                                        "1", "--to", "2", "--password-file", PasswordFile()});
  ASSERT_TRUE(Succeeded(plan));
  EXPECT_TRUE(Succeeded(read_only({"--disk", target, "run", NewFile(plan.out)})));
  EXPECT_TRUE(DiskHolds(target, {content_}));
  EXPECT_TRUE(SameTree(ArchiveFiles(), archive));
}

// A wrong, empty or missing password, or a password file that is not there, opens nothing and
// changes nothing.
TEST_F(SplitArchive, WithoutItsPasswordOpensNothing) {
  ASSERT_NO_FATAL_FAILURE(BackUpTwoPoints());
  const FileTree archive = ArchiveFiles();
  for (const std::string wrong : {"<password>пароль-2</password>", "<password></password>", ""}) {
    SCOPED_TRACE(wrong);
    EXPECT_TRUE(FailedWith(Check(wrong), "пароля"));
    EXPECT_TRUE(FailedWith(BackUp(source_, kIncremental, wrong), "пароля"));
    EXPECT_TRUE(FailedWith(
        RunScript("<restore>" + ArchiveElement(wrong) +
                      "<files><include/></files><destination>D:\\</destination>"
                      "</restore>",
                  {"--disk", NewDisk(24 * kMiB, {{kFilesTarget, VolumeType::kFat16, {}}})}),
        "пароля"));
  }
  const Path target = NewBlankDisk(24 * kMiB);
  for (const std::string_view content : {"", "\n", "пароль-2\n"}) {
    const Command options = {"--from", "1", "--to", "2", "--password-file", NewFile(content)};
    EXPECT_TRUE(FailedWith(PlanRestore(target, options), "не подходит к архиву C:\\a.svb."));
  }
  EXPECT_TRUE(FailedWith(Launch({"list", kArchivePath}), "защищён паролем"));
  EXPECT_TRUE(FailedWith(
      PlanRestore(target, {"--from", "1", "--to", "2", "--password-file", "/none/password"}),
      "/none/password"));
  EXPECT_TRUE(SameTree(ArchiveFiles(), archive));
}

// An append that is killed midway leaves the set as it was, for the check and for the next append,
// which continues it.
TEST_F(SplitArchive, AfterAnAppendKilledMidwayTheNextOneWorks) {
  ASSERT_TRUE(Succeeded(BackUp(source_, kSplit, kPassword)));
  const FileTree one_point = ArchiveFiles();
  const PartitionContent first = content_;
  AddFilesToPartition(source_, content_, {{"more.bin", RandomContent(1500 * kKiB, 2)}});
  const Command append = {"--disk-ro", source_, "run",
                          NewFile("<backup>" + ArchiveElement(kPassword) + "<source disk='2'/>" +
                                  kIncremental + "</backup>")};
  const Bytes before = ReadFile(archives_);
  const WatchedRun whole = LaunchWatched(append, archives_, {});
  ASSERT_TRUE(Succeeded(whole.result));
  for (const uint64_t share : {2u, 4u, 6u}) {
    SCOPED_TRACE(share);
    WriteFile(archives_, before);
    const WatchedRun cut = LaunchWatched(
        append, archives_, {{"STELVARIN_CUT_AFTER", std::to_string(whole.writes * share / 8)}});
    EXPECT_EQ(cut.result.status, 128 + SIGKILL) << cut.result.err;
    EXPECT_TRUE(Succeeded(Check(kPassword)));
    const Path target = NewBlankDisk(24 * kMiB);
    EXPECT_TRUE(Succeeded(
        Restore(target, {"--from", "1", "--to", "2", "--password-file", PasswordFile()})));
    EXPECT_TRUE(DiskHolds(target, {first}));

    // The killed append's leftovers on the archive's volume are kept as its checker keeps them.
    EXPECT_TRUE(SucceededBesideSavedLeftovers(BackUp(source_, kIncremental, kPassword)));
    EXPECT_TRUE(KeptEvery(ArchiveFiles(), one_point));
    EXPECT_TRUE(Succeeded(Check(kPassword)));
    EXPECT_TRUE(Succeeded(
        Restore(target, {"--from", "1", "--to", "2", "--password-file", PasswordFile()})));
    EXPECT_TRUE(DiskHolds(target, {content_}));
  }
}

}  // namespace
}  // namespace support
