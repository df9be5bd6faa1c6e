// A run whose disk fails a write for good, or fails to sync what was written, ends as a failure and
// says so, however late the failure comes; and the disks that it only read stay as they were. A
// write that fails once and is made again loses nothing.
#include <regex>

#include "files/ntfs/create_ntfs_driver.h"
#include "files/ntfs/ntfs_driver.h"
#include "sample_machine.h"
#include "support/sweep_stride.h"
#include "support/test_disk.h"

namespace support {
namespace {

enum class Run {
  kAppend,      // an incremental backup onto the archive of a first one: the archives' disk fails
  kRestore,     // a whole disk onto a blank one of its size: the target fails
  kShrink,      // a whole disk onto a smaller used one, its partitions moved and resized
  kFiles,       // the files of an ext2 partition into a FAT16 one of another disk, the target
  kFileBackup,  // the files of an ext2 partition into a new archive: the archives' disk fails
};

using Fault = WriteFault;

struct Case {
  const char* name;
  Run run;
  Fault fault;
  uint64_t at = 0;
};

std::ostream& operator<<(std::ostream& stream, const Case& failure) {
  return stream << failure.name;
}

constexpr uint64_t kSourceSize = 40 * kMiB;
constexpr PartitionEntry kFilesTarget = {2048, 60000, 0x06};
const std::string kFilesArchive = "<archive><file>C:\\files.svb</file></archive>";

// Every file of the archive into `destination`, a folder of the target's volume.
std::string RestoreFilesScript(const std::string& destination) {
  return "<restore>" + ArchiveElement() + "<files><include/></files><destination>" + destination +
         "</destination></restore>";
}

Command RestoreFilesRun(const Path& source, const Path& target, const Path& script) {
  return {"--disk-ro", source, "--disk", target, "run", script};
}

// What a checker and another reader find on the files' target.
FileTree TargetTree(const Path& disk) {
  const ScratchDir folder;
  ExtractPartition(disk, kFilesTarget, folder / "volume");
  EXPECT_TRUE(VolumeIsClean(folder / "volume", VolumeType::kFat16));
  return ExtractTree(folder / "volume", VolumeType::kFat16);
}

class WriteFailure : public SampleMachine, public testing::WithParamInterface<Case> {
 protected:
  std::vector<PartitionContent> partitions_ = {
      {{2048, 30000, 0x06}, VolumeType::kFat16, SeededTree(1, 6, 200 * kKiB)},
      {{32048, 40000, 0x83}, VolumeType::kExt2, SeededTree(2, 8, 300 * kKiB)}};
};

TEST_P(WriteFailure, FailsTheRunWhenAWriteIsLostAndLeavesTheOtherDisksAsTheyWere) {
  const Case& failure = GetParam();
  const bool of_files = failure.run == Run::kFiles || failure.run == Run::kFileBackup;
  const Path source =
      of_files ? NewDisk(kSourceSize, {partitions_[1]}) : NewDisk(kSourceSize, partitions_);
  ASSERT_TRUE(Succeeded(BackUp(source)));

  Path failing = archives_;
  Command run;
  std::vector<Path> others = {source};
  if (failure.run == Run::kAppend) {
    AddFilesToPartition(source, partitions_[1], {{"more.bin", RandomContent(2 * kMiB, 3)}});
    const Path script = NewFile("<backup>" + ArchiveElement() +
                                "<source disk='2'/><options incremental='true'/></backup>");
    run = {"--disk-ro", source, "run", script};
  } else if (failure.run == Run::kFileBackup) {
    const Path script =
        NewFile("<backup>" + kFilesArchive + "<files><include>D:\\</include></files></backup>");
    run = {"--disk-ro", source, "run", script};
  } else if (failure.run == Run::kFiles) {
    failing = NewDisk(kSourceSize, {{kFilesTarget, VolumeType::kFat16, {}}});
    run = RestoreFilesRun(source, failing, NewFile(RestoreFilesScript("D:\\")));
    others.push_back(archives_);
  } else {
    failing = failure.run == Run::kShrink
                  ? NewDisk(kSourceSize - 4 * kMiB,
                            {{{63, 50000, 0x06}, VolumeType::kFat16, SeededTree(9, 5)}})
                  : NewBlankDisk(kSourceSize);
    const CommandResult plan = PlanRestore(failing, {"--from", "1", "--to", "2"});
    ASSERT_TRUE(Succeeded(plan));
    run = {"--disk", failing, "run", NewFile(plan.out)};
    others.push_back(archives_);
  }
  const Bytes before = ReadFile(failing);

  // The same run without a fault, for its count of writes; then the disk as it was.
  const WatchedRun whole = LaunchWatched(run, failing, {});
  ASSERT_TRUE(Succeeded(whole.result));
  ASSERT_GT(whole.writes, 8u);
  const Bytes done = ReadFile(failing);
  WriteFile(failing, before);

  std::vector<uint64_t> checksums;
  for (const Path& other : others) checksums.push_back(FileChecksum(other));
  const ScopedEnvironment::Variables fault =
      WriteFaultVariables(failure.fault, failure.at, whole.writes, before.size());
  const WatchedRun failed = LaunchWatched(run, failing, fault);
  for (size_t index = 0; index < others.size(); ++index) {
    EXPECT_EQ(FileChecksum(others[index]), checksums[index]) << others[index];
  }
  // The disk's medium took the write when it was made again.
  if (failure.fault == Fault::kOnce) {
    EXPECT_TRUE(Succeeded(failed.result));
    EXPECT_GT(failed.writes, whole.writes);
    if (failure.run == Run::kFileBackup) {
      EXPECT_TRUE(Succeeded(RunScript("<check>" + kFilesArchive + "</check>")));
    } else if (failure.run == Run::kAppend) {
      // An archive holds the time of each point: the check and the restore judge it.
      EXPECT_TRUE(Succeeded(Check()));
      const Path target = NewBlankDisk(kSourceSize);
      ASSERT_TRUE(Succeeded(Restore(target)));
      EXPECT_TRUE(DiskHolds(target, partitions_));
    } else if (failure.run != Run::kRestore) {
      // Restored entries and resized volumes take the time of the run.
      const Path expected = scratch_ / "without a fault";
      WriteFile(expected, done);
      if (failure.run == Run::kFiles) {
        EXPECT_EQ(TargetTree(failing), TargetTree(expected));
      } else {
        EXPECT_EQ(ReadPartitionTable(failing), ReadPartitionTable(expected));
        EXPECT_TRUE(DiskHolds(failing, partitions_));
      }
    } else {
      EXPECT_TRUE(ReadFile(failing) == done);
    }
    return;
  }
  EXPECT_EQ(failed.result.status, 1) << failed.result.err;
  // The fault did come: fewer writes reached the disk.
  if (failure.fault == Fault::kLimit) {
    EXPECT_LT(failed.writes, whole.writes);
  }
  // The run itself failed, not only the sync as the program ended.
  EXPECT_THAT(failed.result.err, testing::HasSubstr("Операция не выполнена."));
  EXPECT_THAT(failed.result.err, testing::AnyOf(testing::HasSubstr("Не удалось записать данные"),
                                                testing::HasSubstr("Ошибка записи файла.")));
  // A plan of disks leaves its target as far as it got, and says so.
  if (failure.run == Run::kRestore || failure.run == Run::kShrink) {
    EXPECT_THAT(failed.result.err, testing::HasSubstr("могут быть записаны не полностью"));
  }
  // Said once, as the user reads it, however many steps the failure ends: by the step that it
  // ended, which is named, and not again as the program ends. Each error has its text.
  EXPECT_LE(Occurrences(failed.result.err, "Не удалось записать данные в архив."), 1u);
  // What could not be written is named: only a backup writes the archive; the others write the
  // disk that they restore onto, and only read the archive.
  if (failure.run != Run::kAppend && failure.run != Run::kFileBackup) {
    EXPECT_THAT(failed.result.err, testing::Not(testing::HasSubstr("в архив")));
  }
  EXPECT_THAT(failed.result.err, testing::Not(testing::HasSubstr("Tag = 0x")));
  // One failed write, one question: the disk's about the sector. Declined, it ends the run, a
  // file restore too: the entry that met it is not asked about again.
  EXPECT_LE(Occurrences(failed.result.err, "Выполнение остановлено:"), 1u) << failed.result.err;
  EXPECT_LE(Occurrences(failed.result.err, "была прервана."), 1u) << failed.result.err;
  EXPECT_THAT(failed.result.err, testing::Not(testing::HasSubstr("\"\" была прервана")));
  // The step that the failure ended is named in plain words.
  EXPECT_THAT(failed.result.err, testing::Not(testing::HasSubstr("Операция с: раздел")));
  // By its place in the archive's point: its letter is one that the archive saw.
  if (failure.run == Run::kRestore && failure.fault == Fault::kLimit) {
    EXPECT_THAT(failed.result.err,
                testing::HasSubstr("\nОперация с разделом 2 диска 1 копии 1 архива C:\\a.svb была "
                                   "прервана.\nПодробно:\n"));
  }
  constexpr char kTransferFailed[] = "Сбой чтения или записи секторов диска. (0x1003EB)";
  EXPECT_EQ(Occurrences(failed.result.err, kTransferFailed), 1u) << failed.result.err;
  for (const char* textless : {"\n (0x", "  (0x"}) {
    EXPECT_THAT(failed.result.err, testing::Not(testing::HasSubstr(textless)));
  }
  // Whatever the failed append left, the first point is still whole.
  if (failure.run == Run::kAppend) {
    EXPECT_TRUE(Succeeded(Check()));
    const Path target = NewBlankDisk(kSourceSize);
    ASSERT_TRUE(Succeeded(Restore(target, {"--from", "1", "--to", "2", "--point", "1"})));
  }
  // Also where the errors are printed with their tags.
  if (failure.fault == Fault::kSync) {
    WriteFile(failing, before);
    Command verbose = run;
    verbose.insert(verbose.begin(), "--verbose");
    const WatchedRun told = LaunchWatched(verbose, failing, fault);
    EXPECT_EQ(told.result.status, 1);
    EXPECT_EQ(Occurrences(told.result.err, kTransferFailed), 1u) << told.result.err;
  }
}

// Small files, whose data the target's cache gathers, onto a target with a bad spot: the failure is
// told with the path of the file whose data could not be written, and that file is not left behind
// with other contents. Whatever else the target holds is whole.
TEST_F(SampleMachine, AFailedWriteOfAFilesDataNamesThatFile) {
  FileTree tree;
  for (int index = 0; index < 40; ++index) {
    tree[(index % 2 == 0 ? "docs/f" : "f") + std::to_string(index) + ".bin"] =
        RandomContent((index % 24 + 1) * kKiB, index);
  }
  const Path source = NewDisk(kSourceSize, {{{2048, 40000, 0x83}, VolumeType::kExt2, tree}});
  ASSERT_TRUE(Succeeded(BackUp(source)));
  for (const auto& [type, partition_type, letter] :
       {std::tuple(VolumeType::kFat16, uint8_t{0x06}, "D"),
        std::tuple(VolumeType::kExt2, uint8_t{0x83}, "E"),
        std::tuple(VolumeType::kNtfs, uint8_t{0x07}, "D")}) {
    SCOPED_TRACE(partition_type);
    const PartitionEntry partition = {kFilesTarget.start, kFilesTarget.size, partition_type};
    const Path target = NewDisk(kSourceSize, {{partition, type, {}}});
    const std::string destination = std::string(letter) + ":\\";
    const Command run = RestoreFilesRun(source, target, NewFile(RestoreFilesScript(destination)));
    const Bytes before = ReadFile(target);
    const WatchedRun whole = LaunchWatched(run, target, {});
    ASSERT_TRUE(Succeeded(whole.result));
    ASSERT_GT(whole.writes, tree.size());
    WriteFile(target, before);

    const WatchedRun failed =
        LaunchWatched(run, target,
                      {{"STELVARIN_FAIL_WRITE", std::to_string(whole.writes / 2)},
                       {"STELVARIN_FAIL_AGAIN", "1"}});
    EXPECT_EQ(failed.result.status, 1) << failed.result.err;
    const std::string named =
        "Не удалось восстановить файл или папку: '" + destination + "Drive(D)\\";
    const size_t at = failed.result.err.find(named);
    ASSERT_NE(at, std::string::npos) << failed.result.err;
    const size_t name_begin = at + named.size();
    std::string name = failed.result.err.substr(
        name_begin, failed.result.err.find("'.\n", name_begin) - name_begin);
    EXPECT_THAT(failed.result.err, testing::HasSubstr("\nОшибка записи файла. (0x40003)\n"));
    std::ranges::replace(name, '\\', '/');
    ASSERT_TRUE(tree.contains(name)) << failed.result.err;

    // The disk keeps the failed sectors as unwritten, so the last sync fails too, and on FAT and
    // NTFS the space of the file given up is not released: space that nothing uses, which a
    // checker reclaims.
    const ScratchDir folder;
    ExtractPartition(target, partition, folder / "volume");
    const FileTree restored = ExtractTree(folder / "volume", type);
    EXPECT_FALSE(restored.contains("Drive(D)/" + name));
    for (const auto& [path, content] : restored) {
      ASSERT_TRUE(path.starts_with("Drive(D)/")) << path;
      EXPECT_EQ(content, tree.at(path.substr(9))) << path;
    }
  }
}

// What e2fsck finds on a volume beyond space, inodes or directories that nothing names and the
// totals of its groups: findings that lose nothing that the volume held, and that a repair settles.
testing::AssertionResult FindsOnlyWhatNothingNames(const Path& volume) {
  const CommandResult check = RunCommand({"e2fsck", "-fn", volume});
  constexpr std::string_view kHarmless[] = {"Block bitmap differences:  -",
                                            "Inode bitmap differences:  -",
                                            "Free blocks count wrong",
                                            "Free inodes count wrong",
                                            "Directories count wrong",
                                            "Unattached inode",
                                            "Unconnected directory inode",
                                            "'..' in ",
                                            "Inode "};
  std::istringstream lines(check.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line.starts_with("Pass ") || line.ends_with("? no") ||
        line.starts_with(volume.string()) || line.starts_with("e2fsck ")) {
      continue;
    }
    const bool harmless = std::ranges::any_of(kHarmless, [&](std::string_view start) {
      return line.starts_with(start) &&
             (start != "Inode " || line.find(" ref count is ") != std::string::npos) &&
             (!start.ends_with("-") || line.find('+') == std::string::npos);
    });
    if (!harmless) return testing::AssertionFailure() << line << "\n" << check.out;
  }
  return testing::AssertionSuccess();
}

// Files onto an ext2 target whose medium fails a write for good, at each of the run's writes in
// turn: the run fails, and no inode or directory that reaches the medium points at a block that
// did not. A failure of a file's data gives up that file alone and leaves the volume clean with
// the files before it; one of the final write-back of the volume's own tables, which names no
// file, leaves at worst what nothing names. Each file that the volume holds is whole.
TEST_F(SampleMachine, AFailedWriteLeavesAnExt2TargetSound) {
  FileTree tree;
  for (int index = 0; index < 15; ++index) {
    const std::string folder = index % 3 == 0 ? "" : index % 3 == 1 ? "docs/" : "docs/old/";
    // Files of many blocks have an indirect one, which the cache writes, as it does directories.
    tree[folder + "f" + std::to_string(index) + ".bin"] =
        RandomContent(index == 0 ? 300 * kKiB : (index % 7) * 3 * kKiB + 100, index);
  }
  const Path source = NewDisk(kSourceSize, {{{2048, 40000, 0x83}, VolumeType::kExt2, tree}});
  ASSERT_TRUE(Succeeded(BackUp(source)));
  const PartitionEntry partition = {kFilesTarget.start, kFilesTarget.size, 0x83};
  const Path target = NewDisk(kSourceSize, {{partition, VolumeType::kExt2, {}}});
  const Command run = RestoreFilesRun(source, target, NewFile(RestoreFilesScript("E:\\")));
  const Bytes before = ReadFile(target);
  const WatchedRun whole = LaunchWatched(run, target, {});
  ASSERT_TRUE(Succeeded(whole.result));

  // At each failure of a file's data, the files restored before it.
  size_t files_kept = 0;
  constexpr uint64_t kStride = SweepStride(3);
  for (uint64_t failing = 1; failing <= whole.writes; failing += kStride) {
    SCOPED_TRACE("write " + std::to_string(failing) + " of " + std::to_string(whole.writes));
    WriteFile(target, before);
    const WatchedRun failed = LaunchWatched(
        run, target,
        {{"STELVARIN_FAIL_WRITE", std::to_string(failing)}, {"STELVARIN_FAIL_AGAIN", "1"}});
    const std::string& err = failed.result.err;
    // Runs differ by a write or so: one that ends before the failing write meets no fault.
    const bool faulted = failed.writes >= failing;
    EXPECT_EQ(failed.result.status, faulted ? 1 : 0) << err;
    if (faulted) {
      EXPECT_THAT(err, testing::EndsWith("\nОперация не выполнена.\n"));
    }
    EXPECT_LE(Occurrences(err, "Выполнение остановлено:"), 1u) << err;
    const ScratchDir folder;
    ExtractPartition(target, partition, folder / "volume");
    const bool of_a_file =
        err.find("Не удалось восстановить файл или папку: ") != std::string::npos;
    if (of_a_file || !faulted) {
      EXPECT_TRUE(VolumeIsClean(folder / "volume", VolumeType::kExt2));
    } else {
      EXPECT_TRUE(FindsOnlyWhatNothingNames(folder / "volume"));
    }
    const FileTree restored = ExtractTree(folder / "volume", VolumeType::kExt2);
    for (const auto& [path, content] : restored) {
      ASSERT_TRUE(path.starts_with("Drive(D)/")) << path;
      EXPECT_EQ(content, tree.at(path.substr(9))) << path;
    }
    if (!faulted) {
      EXPECT_EQ(restored.size(), tree.size());
    }
    if (of_a_file) {
      EXPECT_GE(restored.size(), files_kept);
      files_kept = restored.size();
    }
  }
  // Up to the last file, whose failure leaves all the others, or one close to it where the sweep
  // leaves out writes.
  EXPECT_GE(files_kept + kStride, tree.size());
}

// The sizes of the files in an NTFS folder, by name, as another reader lists them.
std::map<std::string, uint64_t> NtfsListing(const Path& volume, const std::string& folder) {
  std::map<std::string, uint64_t> sizes;
  std::istringstream lines(OutputOf({"ntfsls", "-f", "-l", "-p", folder, volume}));
  const std::regex entry(R"(^ *(\d+) \w+ +\d+ \d+:\d+ \d+ (.*)$)");
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_match(line, match, entry)) sizes[match[2]] = std::stoull(match[1]);
  }
  return sizes;
}

// Each case is one NTFS target: its cluster size, and whether it is full.
struct NtfsTarget {
  const char* name;
  const char* cluster;
  bool full;
};

class FailedNtfsFolderRestore : public SampleMachine,
                                public testing::WithParamInterface<NtfsTarget> {};

// Files restored over those of an NTFS folder, onto a target that fails a write at each point of
// the run in turn: the run fails, the checkers find the volume whole, and the folder holds every
// name that it held, each file that the run replaces either as it was or as restored, and the
// others as they were. Clusters smaller than an index block make more blocks of one index. Half
// of the files replaced are held in clusters, which their new contents could take over.
TEST_P(FailedNtfsFolderRestore, KeepsWhatTheFolderHeld) {
  constexpr int kFiles = 16;
  const auto name = [](const char* kind, int index) {
    return std::string(kind) + " file, number " + std::to_string(index) + ".txt";
  };
  const auto old_size = [](int index) -> uint64_t { return index % 2 == 0 ? 700 : 5 * kKiB; };
  FileTree restored;
  FileTree old_tree;
  for (int index = 0; index < kFiles; ++index) {
    restored["docs/" + name("restored", index)] = RandomContent((index % 5 + 1) * kKiB, index);
    old_tree["Drive(D)/docs/" + name("restored", index)] =
        RandomContent(old_size(index), kFiles + index);
    old_tree["Drive(D)/docs/" + name("untouched", index)] = RandomContent(300, 2 * kFiles + index);
  }
  const Path source = NewDisk(kSourceSize, {{{2048, 40000, 0x83}, VolumeType::kExt2, restored}});
  ASSERT_TRUE(Succeeded(BackUp(source)));
  const char* const cluster = GetParam().cluster;
  const bool full = GetParam().full;
  const PartitionEntry partition = {kFilesTarget.start, kFilesTarget.size, 0x07};
  PartitionContent target_content{partition, VolumeType::kNtfs, old_tree, {"-c", cluster}};
  const Path target = NewDisk(kSourceSize, {target_content});
  if (full) {
    // Room for a few new files: the others need the clusters that the old ones give up, which
    // are free only from a flush on, when the file that they are for has been emptied. Beside it
    // lies the room that the driver keeps for deletions.
    const ScratchDir folder;
    ExtractPartition(target, partition, folder / "volume");
    const uint64_t free = NtfsFreeBytes(folder / "volume");
    uint64_t kept = 0;
    {
      FileDisk volume(folder / "volume");
      const auto driver = create_ntfs_driver(volume, 0, volume.sector_count());
      ASSERT_TRUE(driver);
      kept = static_cast<ntfs::NTFSDriver&>(*driver).RoomKeptForRemovals();
    }
    ASSERT_GT(free, 8 * 4 * kKiB + kept);
    AddFilesToPartition(target, target_content,
                        {{"filler.bin", RandomContent(free - 8 * 4 * kKiB - kept, 99)}});
  }
  const Command run = RestoreFilesRun(source, target, NewFile(RestoreFilesScript("D:\\")));
  const Bytes before = ReadFile(target);
  const WatchedRun whole = LaunchWatched(run, target, {});
  ASSERT_TRUE(Succeeded(whole.result));
  for (uint64_t failing = 1; failing <= whole.writes; failing += SweepStride(7)) {
    SCOPED_TRACE("write " + std::to_string(failing) + " of " + std::to_string(whole.writes));
    WriteFile(target, before);
    const WatchedRun failed = LaunchWatched(
        run, target,
        {{"STELVARIN_FAIL_WRITE", std::to_string(failing)}, {"STELVARIN_FAIL_AGAIN", "1"}});
    // Runs differ by a write or so: one that ends before the failing write meets no fault.
    EXPECT_EQ(failed.result.status, failed.writes >= failing ? 1 : 0) << failed.result.err;
    const ScratchDir folder;
    const Path volume = folder / "volume";
    ExtractPartition(target, partition, volume);
    // Clusters of a file that a failed write made the run give up may stay taken.
    EXPECT_TRUE(support::NtfsIsSoundAfterCut(volume));
    const auto sizes = NtfsListing(volume, "/Drive(D)/docs");
    for (int index = 0; index < kFiles; ++index) {
      const auto untouched = sizes.find(name("untouched", index));
      EXPECT_TRUE(untouched != sizes.end() && untouched->second == 300) << index;
      const auto replaced = sizes.find(name("restored", index));
      EXPECT_TRUE(replaced != sizes.end() &&
                  (replaced->second == old_size(index) ||
                   replaced->second == (index % 5 + 1) * kKiB || (full && replaced->second == 0)))
          << index;
    }
    // Every file replaced is read at each point, one untouched file too, and every one of them
    // at some point.
    const auto content = [&](const std::string& path) {
      const CommandResult cat = RunCommand({"ntfscat", "-f", volume, path});
      return cat.status == 0 ? Bytes(cat.out.begin(), cat.out.end()) : Bytes();
    };
    const std::string untouched =
        "Drive(D)/docs/" + name("untouched", static_cast<int>(failing % kFiles));
    EXPECT_TRUE(content(untouched) == old_tree.at(untouched));
    for (int index = 0; index < kFiles; ++index) {
      const std::string replaced = "docs/" + name("restored", index);
      const Bytes found = content("Drive(D)/" + replaced);
      EXPECT_TRUE(found == old_tree.at("Drive(D)/" + replaced) || found == restored.at(replaced) ||
                  (full && found.empty()))
          << index << ": " << found.size() << " bytes";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(SampleMachine, FailedNtfsFolderRestore,
                         testing::Values(NtfsTarget{"Clusters4K", "4096", false},
                                         NtfsTarget{"Clusters1K", "1024", false},
                                         NtfsTarget{"Clusters4KFull", "4096", true}),
                         [](const testing::TestParamInfo<NtfsTarget>& info) {
                           return std::string(info.param.name);
                         });

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteFailure,
    testing::Values(Case{"AppendLateWrite", Run::kAppend, Fault::kWrite, 7},
                    Case{"AppendLastWrite", Run::kAppend, Fault::kWrite, 8},
                    Case{"AppendSync", Run::kAppend, Fault::kSync},
                    Case{"RestoreFirstWrite", Run::kRestore, Fault::kWrite, 0},
                    Case{"RestoreMiddleWrite", Run::kRestore, Fault::kWrite, 4},
                    Case{"RestoreLastWrite", Run::kRestore, Fault::kWrite, 8},
                    Case{"RestoreSync", Run::kRestore, Fault::kSync},
                    Case{"RestoreFileLimit", Run::kRestore, Fault::kLimit, 4},
                    Case{"ShrinkMiddleWrite", Run::kShrink, Fault::kWrite, 4},
                    Case{"ShrinkLastWrite", Run::kShrink, Fault::kWrite, 8},
                    Case{"ShrinkFileLimit", Run::kShrink, Fault::kLimit, 3},
                    Case{"FilesMiddleWrite", Run::kFiles, Fault::kWrite, 4},
                    Case{"FilesLastWrite", Run::kFiles, Fault::kWrite, 8},
                    Case{"FilesSync", Run::kFiles, Fault::kSync},
                    Case{"AppendWriteOnce", Run::kAppend, Fault::kOnce, 4},
                    Case{"RestoreWriteOnce", Run::kRestore, Fault::kOnce, 4},
                    Case{"ShrinkWriteOnce", Run::kShrink, Fault::kOnce, 4},
                    Case{"FilesWriteOnce", Run::kFiles, Fault::kOnce, 4},
                    Case{"FileBackupFirstWrite", Run::kFileBackup, Fault::kWrite, 0},
                    Case{"FileBackupMiddleWrite", Run::kFileBackup, Fault::kWrite, 4},
                    Case{"FileBackupLastWrite", Run::kFileBackup, Fault::kWrite, 8},
                    Case{"FileBackupSync", Run::kFileBackup, Fault::kSync},
                    Case{"FileBackupWriteOnce", Run::kFileBackup, Fault::kOnce, 4}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace support
