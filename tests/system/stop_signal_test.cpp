// Ctrl-C, SIGTERM or SIGHUP sent in the middle of a run: the run stops at its next safe point,
// says what it was doing and what it leaves, ends with 128 and the signal's number, and leaves
// nothing of its own in an archive's folder; the earlier archive stays whole, and the next run
// works.
#include <csignal>
#include <regex>

#include "sample_machine.h"

namespace support {
namespace {

constexpr PartitionEntry kSourcePartition = {2048, 40960, 0x83};

struct Stop {
  int signal;
  const char* name;
};

std::ostream& operator<<(std::ostream& stream, const Stop& stop) { return stream << stop.name; }

class FileRestores : public SampleMachine {
 protected:
  // Backs up every file of D: on `source`, and gives the run that restores them all into D:\ on
  // `target`.
  Command BackUpFilesAndRestoreOnto(const Path& source, const Path& target) {
    EXPECT_TRUE(Succeeded(
        RunScript("<backup>" + ArchiveElement() + "<files><include>D:\\</include></files></backup>",
                  {"--disk-ro", source})));
    return {"--disk", target, "run",
            NewFile("<restore>" + ArchiveElement() +
                    "<files><include/></files><destination>D:\\</destination></restore>")};
  }
};

class StopSignal : public FileRestores, public testing::WithParamInterface<Stop> {
 protected:
  StopSignal() { UseArchiveDisk(VolumeType::kFat32, 40 * kMiB); }

  static std::string Signalled(uint64_t write) {
    return std::to_string(write) + ":" + std::to_string(GetParam().signal);
  }

  // A run, watched on `file`, sent the signal after a share of the writes of a whole one. The
  // medium is a slow one: a run caches its writes, and a fast medium would take most of them once
  // the run has made its last report of progress, past which a signal no longer stops it.
  CommandResult Stopped(const Command& run, const Path& file, uint64_t whole_writes,
                        uint64_t eighths) {
    const ScopedEnvironment::Variables variables = {
        {"STELVARIN_SIGNAL", Signalled(whole_writes * eighths / 8)},
        {"STELVARIN_WRITE_PAUSE", "3000"}};
    const WatchedRun stopped = LaunchWatched(run, file, variables);
    EXPECT_EQ(stopped.result.status, 128 + GetParam().signal) << stopped.result.err;
    EXPECT_THAT(stopped.result.err, testing::HasSubstr(std::string("сигналом ") + GetParam().name));
    return stopped.result;
  }

  // No file of a run of its own is left beside the archive.
  void ExpectNoLeftovers() {
    for (const auto& [name, bytes] : ArchiveFiles()) {
      EXPECT_EQ(name.find("partial"), std::string::npos) << name;
    }
  }

  PartitionContent Content(uint32_t seed) const {
    return {kSourcePartition, VolumeType::kExt2, {{"data.bin", RandomContent(6 * kMiB, seed)}}};
  }
};

TEST_P(StopSignal, AReplacingSplitBackupKeepsTheEarlierArchive) {
  const std::string options = "<options compression='none' split='1000000'/>";
  const PartitionContent first = Content(1);
  ASSERT_TRUE(Succeeded(BackUp(NewDisk(24 * kMiB, {first}), options)));
  const FileTree before = ArchiveFiles();
  const Bytes disk_before = ReadFile(archives_);
  const PartitionContent second = Content(2);
  const Path source = NewDisk(24 * kMiB, {second});
  const Command run = {
      "--disk-ro", source, "run",
      NewFile("<backup>" + ArchiveElement() + "<source disk='2'/>" + options + "</backup>")};
  const WatchedRun whole = LaunchWatched(run, archives_, {});
  ASSERT_TRUE(Succeeded(whole.result));
  for (const uint64_t eighths : {1u, 2u}) {
    SCOPED_TRACE(eighths);
    WriteFile(archives_, disk_before);
    const CommandResult stopped = Stopped(run, archives_, whole.writes, eighths);
    EXPECT_THAT(stopped.err, testing::HasSubstr("Резервное копирование прервано"));
    EXPECT_THAT(stopped.err, testing::HasSubstr("остался прежним"));
    ExpectNoLeftovers();
    EXPECT_TRUE(SameTree(ArchiveFiles(), before));
    EXPECT_TRUE(Succeeded(Check()));
    // And the next run takes the name.
    ASSERT_TRUE(Succeeded(Launch(run)));
    ExpectNoLeftovers();
    const Path target = NewBlankDisk(24 * kMiB);
    EXPECT_TRUE(Succeeded(Restore(target)));
    EXPECT_TRUE(DiskHolds(target, {second}));
  }
}

TEST_P(StopSignal, AnAppendLeavesTheArchiveAsItWas) {
  const Path source = NewDisk(24 * kMiB, {Content(1)});
  ASSERT_TRUE(Succeeded(BackUp(source, "<options compression='none' split='1000000'/>")));
  PartitionContent content = Content(1);
  AddFilesToPartition(source, content, {{"more.bin", RandomContent(3 * kMiB, 3)}});
  const FileTree before = ArchiveFiles();
  const Bytes disk_before = ReadFile(archives_);
  const Command run = {"--disk-ro", source, "run",
                       NewFile("<backup>" + ArchiveElement() +
                               "<source disk='2'/><options incremental='true'/></backup>")};
  const WatchedRun whole = LaunchWatched(run, archives_, {});
  ASSERT_TRUE(Succeeded(whole.result));
  WriteFile(archives_, disk_before);
  Stopped(run, archives_, whole.writes, 2);
  ExpectNoLeftovers();
  EXPECT_TRUE(SameTree(ArchiveFiles(), before));
  EXPECT_TRUE(Succeeded(Check()));
  ASSERT_TRUE(Succeeded(Launch(run)));
  const Path target = NewBlankDisk(24 * kMiB);
  EXPECT_TRUE(Succeeded(Restore(target)));
  EXPECT_TRUE(DiskHolds(target, {content}));
}

TEST_P(StopSignal, ARestoreSaysThatItsTargetIsIncomplete) {
  const PartitionContent content = Content(1);
  ASSERT_TRUE(Succeeded(BackUp(NewDisk(24 * kMiB, {content}))));
  const Path target = NewBlankDisk(24 * kMiB);
  const CommandResult plan = PlanRestore(target, {"--from", "1", "--to", "2"});
  ASSERT_TRUE(Succeeded(plan));
  const Command run = {"--disk", target, "run", NewFile(plan.out)};
  const WatchedRun whole = LaunchWatched(run, target, {});
  ASSERT_TRUE(Succeeded(whole.result));
  WriteFile(target, Bytes(24 * kMiB, 0));
  const CommandResult stopped = Stopped(run, target, whole.writes, 4);
  EXPECT_THAT(stopped.err, testing::HasSubstr("записаны не полностью"));
  EXPECT_FALSE(DiskHolds(target, {content}));
  // The target is no longer the disk that the plan was made for.
  EXPECT_TRUE(Succeeded(Restore(target)));
  EXPECT_TRUE(DiskHolds(target, {content}));
}

// A signal after the last writes of a restore, once its steps have looked for a stop for the last
// time, stops nothing: the run writes the target out, ends with its own status and names the
// signal. Wherever the signal comes, a run that says it is whole leaves the target whole.
TEST_P(StopSignal, ARestoreSignalledAfterItsLastWriteSaysItsTargetIsWhole) {
  const PartitionContent content = Content(1);
  ASSERT_TRUE(Succeeded(BackUp(NewDisk(24 * kMiB, {content}))));
  const Path target = NewBlankDisk(24 * kMiB);
  const CommandResult plan = PlanRestore(target, {"--from", "1", "--to", "2"});
  ASSERT_TRUE(Succeeded(plan));
  const Command run = {"--disk", target, "run", NewFile(plan.out)};
  const WatchedRun whole = LaunchWatched(run, target, {});
  ASSERT_TRUE(Succeeded(whole.result));
  const std::string said = std::string("Сигнал ") + GetParam().name +
                           " пришел, когда все шаги восстановления уже были выполнены";
  for (const uint64_t before_end : {0u, 1u, 8u}) {
    SCOPED_TRACE(testing::Message() << before_end << " writes before the end");
    WriteFile(target, Bytes(24 * kMiB, 0));
    const CommandResult result =
        LaunchWatched(run, target, {{"STELVARIN_SIGNAL", Signalled(whole.writes - before_end)}})
            .result;
    if (result.status == 0) {
      EXPECT_THAT(result.err, testing::HasSubstr(said));
      EXPECT_TRUE(DiskHolds(target, {content}));
    } else {
      EXPECT_NE(before_end, 0u) << "a signal after the last write stopped the run";
      EXPECT_EQ(result.status, 128 + GetParam().signal) << result.err;
      EXPECT_THAT(result.err, testing::HasSubstr("записаны не полностью"));
    }
  }
}

TEST_P(StopSignal, AFileRestoreSaysThatItRestoredOnlyAPart) {
  PartitionContent content = Content(1);
  for (int file = 0; file < 8; ++file) {
    content.tree["f" + std::to_string(file)] = RandomContent(kMiB, 10 + file);
  }
  const Path target = NewDisk(40 * kMiB, {{{2048, 71680, 0x06}, VolumeType::kFat16, {}}});
  const Bytes blank = ReadFile(target);
  const Command run = BackUpFilesAndRestoreOnto(NewDisk(24 * kMiB, {content}), target);
  const WatchedRun whole = LaunchWatched(run, target, {});
  ASSERT_TRUE(Succeeded(whole.result));
  WriteFile(target, blank);
  const CommandResult stopped = Stopped(run, target, whole.writes, 4);
  EXPECT_THAT(stopped.err, testing::HasSubstr("восстановлена только часть файлов"));
  FileTree expected;
  for (const auto& [name, bytes] : content.tree) expected["Drive(D)/" + name] = bytes;
  const ScratchDir folder;
  // The line above says how many files stand whole, and so many do; the one that the signal cut
  // short is not there.
  std::smatch kept;
  ASSERT_TRUE(std::regex_search(stopped.err, kept,
                                std::regex("Восстановлено до остановки файлов: ([0-9]+), каждый "
                                           "целиком; остальные файлы и папки не восстановлены.")))
      << stopped.err;
  ExtractPartition(target, {2048, 71680, 0x06}, folder / "stopped");
  FileTree part = ExtractTree(folder / "stopped", VolumeType::kFat16);
  part.erase("Drive(D)/lost+found");
  EXPECT_EQ(part.size(), std::stoul(kept[1].str()));
  for (const auto& [name, bytes] : part) {
    EXPECT_TRUE(expected.contains(name) && expected.at(name) == bytes) << name;
  }
  ASSERT_TRUE(Succeeded(Launch(run)));
  ExtractPartition(target, {2048, 71680, 0x06}, folder / "volume");
  FileTree restored = ExtractTree(folder / "volume", VolumeType::kFat16);
  restored.erase("Drive(D)/lost+found");
  EXPECT_TRUE(SameTree(restored, expected));
}

// A stop request while the program waits for the medium to take in the closing writes of a
// replacing backup: until the new copy takes the place of the earlier archive, the run is
// interrupted and the earlier archive stays whole; from then on the request is answered at once,
// and the run writes the copy out and ends with a line that names the signal.
TEST_P(StopSignal, ASignalWhileTheCopyIsWrittenOutIsAnswered) {
  constexpr int kMostSyncs = 16;
  ASSERT_TRUE(Succeeded(BackUp(NewDisk(24 * kMiB, {Content(1)}))));
  const FileTree before = ArchiveFiles();
  const Bytes disk_before = ReadFile(archives_);
  const PartitionContent second = Content(2);
  const Command run = {"--disk-ro", NewDisk(24 * kMiB, {second}), "run",
                       NewFile("<backup>" + ArchiveElement() + "<source disk='2'/></backup>")};
  const std::string name = GetParam().name;
  int interrupted = 0;
  int made = 0;
  for (int sync = 1; sync <= kMostSyncs; ++sync) {
    SCOPED_TRACE(testing::Message() << "signal as sync " << sync << " begins");
    WriteFile(archives_, disk_before);
    const ScopedEnvironment::Variables at = {
        {"STELVARIN_SIGNAL_AT_SYNC",
         std::to_string(sync) + ":" + std::to_string(GetParam().signal)},
        {"STELVARIN_SYNC_PAUSE", "50000"}};
    const CommandResult result = LaunchWatched(run, archives_, at).result;
    ExpectNoLeftovers();
    if (result.err.find("Резервное копирование прервано сигналом " + name) != std::string::npos) {
      EXPECT_EQ(made, 0) << "interrupted after an earlier sync found the copy made";
      EXPECT_EQ(result.status, 128 + GetParam().signal) << result.err;
      EXPECT_TRUE(SameTree(ArchiveFiles(), before));
      ++interrupted;
      continue;
    }
    ASSERT_EQ(result.status, 0) << result.err;
    const size_t answer = result.err.find("Получен сигнал " + name + ", но новая копия");
    // Past the run: the disks are synced as the program ends.
    if (answer == std::string::npos) break;
    EXPECT_LT(answer, result.err.find("Создана копия")) << result.err;
    EXPECT_THAT(result.err, testing::HasSubstr("Сигнал " + name +
                                               " пришел, когда новая копия уже была создана"));
    EXPECT_FALSE(SameTree(ArchiveFiles(), before));
    EXPECT_TRUE(Succeeded(Check()));
    if (made++ != 0) continue;
    const Path target = NewBlankDisk(24 * kMiB);
    EXPECT_TRUE(Succeeded(Restore(target)));
    EXPECT_TRUE(DiskHolds(target, {second}));
  }
  EXPECT_GE(interrupted, 1);
  EXPECT_GE(made, 1);
}

// A stop request while a restore of files waits for the medium to take in what it wrote: every
// file stands whole by then, so the request is answered at once, and the run writes the files out
// and ends with its own status and a line that names the signal.
TEST_P(StopSignal, ASignalWhileRestoredFilesAreWrittenOutIsAnswered) {
  constexpr int kMostSyncs = 8;
  constexpr PartitionEntry kTarget = {2048, 71680, 0x06};
  PartitionContent content = Content(1);
  for (int file = 0; file < 4; ++file) {
    content.tree["f" + std::to_string(file)] = RandomContent(kMiB, 20 + file);
  }
  const Path target = NewDisk(40 * kMiB, {{kTarget, VolumeType::kFat16, {}}});
  const Bytes blank = ReadFile(target);
  const Command run = BackUpFilesAndRestoreOnto(NewDisk(24 * kMiB, {content}), target);
  FileTree expected;
  for (const auto& [name, bytes] : content.tree) expected["Drive(D)/" + name] = bytes;
  const std::string name = GetParam().name;
  int answered = 0;
  for (int sync = 1; sync <= kMostSyncs; ++sync) {
    SCOPED_TRACE(testing::Message() << "signal as sync " << sync << " begins");
    WriteFile(target, blank);
    const ScopedEnvironment::Variables at = {
        {"STELVARIN_SIGNAL_AT_SYNC",
         std::to_string(sync) + ":" + std::to_string(GetParam().signal)},
        {"STELVARIN_SYNC_PAUSE", "50000"}};
    const CommandResult result = LaunchWatched(run, target, at).result;
    ASSERT_EQ(result.status, 0) << result.err;
    const size_t answer = result.err.find("Получен сигнал " + name + ", но все файлы");
    // Past the run: the disks are synced as the program ends.
    if (answer == std::string::npos) break;
    ++answered;
    EXPECT_LT(answer, result.err.find("Восстановлено из копии")) << result.err;
    EXPECT_THAT(result.err, testing::HasSubstr("Сигнал " + name +
                                               " пришел, когда все файлы были уже восстановлены"));
    const ScratchDir folder;
    ExtractPartition(target, kTarget, folder / "volume");
    EXPECT_TRUE(VolumeIsClean(folder / "volume", VolumeType::kFat16));
    FileTree restored = ExtractTree(folder / "volume", VolumeType::kFat16);
    restored.erase("Drive(D)/lost+found");
    EXPECT_TRUE(SameTree(restored, expected));
  }
  EXPECT_GE(answered, 1);
}

// A stop request while the program starts, at each step where what a signal does is set, ends it
// before its run with the signal's status and a line that says so, and the target untouched; one
// that comes once the run is over leaves the run's own lines and its whole work.
TEST_P(StopSignal, ARequestWhileTheProgramStartsIsSaid) {
  PartitionContent content = Content(1);
  const Path target = NewDisk(40 * kMiB, {{{2048, 71680, 0x06}, VolumeType::kFat16, {}}});
  const Bytes blank = ReadFile(target);
  const Command run = BackUpFilesAndRestoreOnto(NewDisk(24 * kMiB, {content}), target);
  const std::string said = std::string("Работа прервана сигналом ") + GetParam().name + ".";
  int stopped = 0;
  for (int change = 1; change <= 8; ++change) {
    SCOPED_TRACE(testing::Message() << "signal after change " << change);
    WriteFile(target, blank);
    const ScopedEnvironment::Variables at = {
        {"STELVARIN_SIGNAL_AT_ACTION",
         std::to_string(change) + ":" + std::to_string(GetParam().signal)}};
    const CommandResult result = LaunchWatched(run, target, at).result;
    if (result.err.find(said) != std::string::npos) {
      EXPECT_EQ(result.status, 128 + GetParam().signal) << result.err;
      EXPECT_EQ(ReadFile(target), blank);
      ++stopped;
      continue;
    }
    // Past the run's end: its work is whole, and it said so.
    EXPECT_THAT(result.status, testing::AnyOf(0, 128 + GetParam().signal)) << result.err;
    EXPECT_NE(ReadFile(target), blank);
    EXPECT_THAT(result.err, testing::Not(testing::HasSubstr("прерван")));
    if (result.status == 0) break;
  }
  // The program's own action and the stop catcher's at least, before the run.
  EXPECT_GE(stopped, 2);
}

// Over a source whose sector cannot be read, a backup stopped in its middle says that it was
// interrupted and leaves no archive; so does one stopped after its last write, while the medium
// takes in what the new archive needs to take its name: the skipped sector is said all the same.
TEST_P(StopSignal, OverAFailingSectorTheRunSaysHowItEnded) {
  const PartitionContent content = Content(1);
  const Path source = NewDisk(24 * kMiB, {content});
  const Bytes all = ReadFile(source);
  const Bytes& file = content.tree.at("data.bin");
  const auto at =
      std::search(all.begin(), all.end(), file.begin() + 3 * kMiB, file.begin() + 3 * kMiB + 512);
  ASSERT_NE(at, all.end());
  const Path list =
      NewFile(source.string() + " " + std::to_string((at - all.begin()) / 512) + " 1\n");
  const ScopedEnvironment failing({{"STELVARIN_FAILING_SECTORS", list.string()}});
  const Bytes blank = ReadFile(archives_);
  for (const bool of_files : {true, false}) {
    SCOPED_TRACE(of_files ? "files" : "image");
    const std::string what =
        of_files ? "<files><include>D:\\</include></files>" : "<source disk='2'/>";
    const Command run = {"--disk-ro", source, "run",
                         NewFile("<backup>" + ArchiveElement() + what + "</backup>")};
    WriteFile(archives_, blank);
    const WatchedRun whole = LaunchWatched(run, archives_, {});
    ASSERT_EQ(whole.result.status, 1) << whole.result.err;
    WriteFile(archives_, blank);
    const CommandResult stopped = Stopped(run, archives_, whole.writes, 1);
    EXPECT_THAT(stopped.err, testing::HasSubstr("Резервное копирование прервано"));
    EXPECT_THAT(stopped.err, testing::Not(testing::HasSubstr("Выполнено")));
    EXPECT_TRUE(ArchiveFiles().empty());

    WriteFile(archives_, blank);
    const ScopedEnvironment::Variables late = {{"STELVARIN_SIGNAL", Signalled(whole.writes)},
                                               {"STELVARIN_WRITE_PAUSE", "3000"}};
    const CommandResult ended = LaunchWatched(run, archives_, late).result;
    EXPECT_EQ(ended.status, 128 + GetParam().signal) << ended.err;
    EXPECT_THAT(ended.err, testing::HasSubstr("Сектор пропущен"));
    EXPECT_THAT(ended.err, testing::HasSubstr("Резервное копирование прервано"));
    EXPECT_THAT(ended.err, testing::Not(testing::HasSubstr("Выполнено")));
    EXPECT_TRUE(ArchiveFiles().empty());
  }
}

// A restore of files onto ext3 killed after any of the writes of its last write-out, or earlier,
// and then run again leaves the volume as its checker wants it: nothing that the killed run took
// in the bitmaps stays taken, no name that it stored names an inode that it did not store in use,
// and no folder keeps a link to a folder whose name it did not store.
using KilledRun = FileRestores;

TEST_F(KilledRun, AFileRestoreOntoExt3RunAgainLeavesTheVolumeClean) {
  FileTree tree;
  for (int file = 0; file < 300; ++file) {
    tree["docs/f" + std::to_string(file)] = RandomContent(3000 + file, 20 + file);
  }
  const Path target = NewDisk(24 * kMiB, {{kSourcePartition, VolumeType::kExt3, {}}});
  const Bytes blank = ReadFile(target);
  const Command run = BackUpFilesAndRestoreOnto(
      NewDisk(24 * kMiB, {{kSourcePartition, VolumeType::kExt3, tree}}), target);
  const WatchedRun whole = LaunchWatched(run, target, {});
  ASSERT_TRUE(Succeeded(whole.result));
  std::vector<uint64_t> cuts = {whole.writes / 4, whole.writes / 2};
  for (uint64_t cut = whole.writes * 7 / 8; cut < whole.writes; ++cut) cuts.push_back(cut);
  FileTree expected;
  for (const auto& [name, bytes] : tree) expected["Drive(D)/" + name] = bytes;
  for (const uint64_t cut : cuts) {
    SCOPED_TRACE(testing::Message() << "killed after write " << cut << " of " << whole.writes);
    WriteFile(target, blank);
    const WatchedRun killed =
        LaunchWatched(run, target, {{"STELVARIN_CUT_AFTER", std::to_string(cut)}});
    EXPECT_EQ(killed.result.status, 128 + SIGKILL) << killed.result.err;
    ASSERT_TRUE(Succeeded(Launch(run)));
    const ScratchDir folder;
    ExtractPartition(target, kSourcePartition, folder / "volume");
    EXPECT_TRUE(VolumeIsClean(folder / "volume", VolumeType::kExt3));
    FileTree restored = ExtractTree(folder / "volume", VolumeType::kExt3);
    restored.erase("lost+found");
    restored.erase("Drive(D)/lost+found");
    EXPECT_TRUE(SameTree(restored, expected));
  }
}

INSTANTIATE_TEST_SUITE_P(, StopSignal,
                         testing::Values(Stop{SIGINT, "SIGINT"}, Stop{SIGTERM, "SIGTERM"},
                                         Stop{SIGHUP, "SIGHUP"}),
                         testing::PrintToStringParamName());

}  // namespace
}  // namespace support
