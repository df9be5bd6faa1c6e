// Files out of a disk's image, onto a volume that cannot take all of them.
#include "files/ntfs/ntfs_volume.h"
#include "sample_machine.h"
#include "support/backup_streams.h"
#include "support/fat_layout.h"
#include "support/text_content.h"

namespace support {
namespace {

using testing::HasSubstr;
using testing::Not;

// An ext2 tree as Linux has them: two names that FAT holds as one, and one that it cannot hold.
class FileRestore : public SampleMachine {
 protected:
  const FileTree tree_{{"FAQ.html", Text("upper")},
                       {"faq.html", Text("lower")},
                       {"aux.txt", Text("asked")},
                       {"docs/zlast.txt", Text("last")},
                       {"noise.bin", RandomContent(2 * kMiB, 1)}};
  const Path source_ = NewDisk(24 * kMiB, {{{2048, 40960, 0x83}, VolumeType::kExt2, tree_}});
  static constexpr PartitionEntry kTarget = {2048, 40960, 0x06};
  const Path target_ = NewDisk(24 * kMiB, {{kTarget, VolumeType::kFat16, {}}});

  // A backup of the files of the source's D:, or of the whole source disk.
  CommandResult BackUpFilesOrDisk(const Path& source, bool of_files) {
    return of_files ? RunScript("<backup>" + ArchiveElement() +
                                    "<files><include>D:\\</include></files></backup>",
                                {"--disk-ro", source})
                    : BackUp(source);
  }

  // Backs up the files of the source's D: and restores the paths of `includes` into the target's
  // D:.
  CommandResult RestoreFilesIncluding(const std::vector<std::string>& includes) {
    EXPECT_TRUE(Succeeded(BackUpFilesOrDisk(source_, true)));
    std::string files;
    for (const std::string& path : includes) files += "<include>" + path + "</include>";
    return RunScript("<restore>" + ArchiveElement() + "<files>" + files +
                         "</files><destination>D:\\</destination></restore>",
                     {"--disk-ro", source_, "--disk", target_});
  }

  CommandResult RestoreFiles() {
    return RunScript("<restore>" + ArchiveElement() +
                         "<files><include/></files><destination>D:\\</destination></restore>",
                     {"--disk-ro", source_, "--disk", target_});
  }

  // Backs up an ext3 disk, or its files, and restores all of it onto an empty FAT16 target. Beside
  // a source that has a letter of its own, as NTFS has, the target is E:.
  CommandResult BackUpAndRestore(const Path& source, bool of_files,
                                 const std::string& destination = "D:\\") {
    EXPECT_TRUE(Succeeded(BackUpAnew(source, of_files)));
    WriteFile(target_, ReadFile(NewDisk(24 * kMiB, {{kTarget, VolumeType::kFat16, {}}})));
    return RunScript("<restore>" + ArchiveElement() + "<files><include/></files><destination>" +
                         destination + "</destination></restore>",
                     {"--disk-ro", source, "--disk", target_});
  }

  FileTree TargetFiles() {
    const ScratchDir folder;
    ExtractPartition(target_, kTarget, folder / "volume");
    EXPECT_TRUE(VolumeIsClean(folder / "volume", VolumeType::kFat16));
    return ExtractTree(folder / "volume", VolumeType::kFat16);
  }
  // Each refused name is said as it is met and listed at the end; whichever of the two names that
  // FAT holds as one comes first takes the place.
  void ExpectTheRestRestored(const CommandResult& result) {
    FileTree files = TargetFiles();
    const bool upper_first = files.contains("Drive(D)/FAQ.html");
    const std::string kept = upper_first ? "FAQ.html" : "faq.html";
    const std::string refused = upper_first ? "faq.html" : "FAQ.html";
    EXPECT_EQ(files, (FileTree{{"Drive(D)/" + kept, tree_.at(kept)},
                               {"Drive(D)/docs/zlast.txt", tree_.at("docs/zlast.txt")},
                               {"Drive(D)/noise.bin", tree_.at("noise.bin")}}));

    EXPECT_EQ(result.status, 1) << result.err;
    const size_t list = result.err.find("Пропущены:");
    ASSERT_NE(list, std::string::npos) << result.err;
    for (const std::string& name : {refused, std::string("aux.txt")}) {
      EXPECT_THAT(result.err, HasSubstr("'D:\\Drive(D)\\" + name + "'.\n"));
      EXPECT_THAT(
          result.err.substr(list),
          HasSubstr("\n  Не удалось восстановить файл или папку: 'D:\\Drive(D)\\" + name + "'."));
    }
    EXPECT_THAT(result.err, HasSubstr("пропущено файлов и папок: 2."));
  }
};

// Without a destination the files go back into their folders only on the volume that they came
// from: another disk's volume at the letter is named with the source's and nothing is written on
// it, while the source's own volume takes them. The same out of an archive of files and out of an
// image.
TEST_F(FileRestore, IntoTheirOwnFoldersOnlyOnTheirOwnVolume) {
  const std::string restore =
      "<restore>" + ArchiveElement() + "<files><include/></files></restore>";
  for (const bool of_files : {true, false}) {
    SCOPED_TRACE(of_files ? "files" : "image");
    ASSERT_TRUE(Succeeded(BackUpAnew(source_, of_files)));
    const Bytes before = ReadFile(target_);
    const CommandResult refused = RunScript(restore, {"--disk", target_});
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_THAT(refused.err, HasSubstr("Файлы архива взяты с тома ext2 20 Мб, UUID "));
    EXPECT_THAT(refused.err,
                HasSubstr(", а буква D: сейчас у другого тома: FAT16 19,99 Мб, серийный номер "));
    EXPECT_THAT(refused.err, HasSubstr("Ничего не восстановлено. Чтобы восстановить файлы на "
                                       "другой том, укажите папку назначения (в сценарии — "
                                       "элемент destination)."));
    EXPECT_THAT(refused.err, Not(HasSubstr("Восстановлено")));
    EXPECT_EQ(ReadFile(target_), before);

    const CommandResult own = RunScript(restore, {"--disk", source_});
    EXPECT_TRUE(Succeeded(own)) << own.err;
  }
}

// A path of <include> that the archive does not hold, beside one that it holds: the other is
// restored, and the run names the missing one, lists it with what it left out and ends with 1.
TEST_F(FileRestore, AnIncludedPathThatTheArchiveLacksIsNamedAndFailsTheRun) {
  const CommandResult result = RestoreFilesIncluding({"D:\\docs", "D:\\nothere"});
  EXPECT_EQ(result.status, 1) << result.err;
  const std::string missing = "Файл или папка 'D:\\nothere' не найдена в указанном архивном файле.";
  EXPECT_THAT(result.err, HasSubstr("Пропущено файлов и папок: 1.\n  " + missing + "\n"));
  EXPECT_THAT(result.err, HasSubstr("Выполнено, но пропущено файлов и папок: 1."));
  EXPECT_EQ(TargetFiles(), (FileTree{{"Drive(D)/docs/zlast.txt", tree_.at("docs/zlast.txt")}}));
}

// The same path beside the names that the target refuses: the missing one is named among the
// entries left out unasked and the refused ones among those that the run's answers skipped, and
// the run counts all three.
TEST_F(FileRestore, NamesAMissingPathBesideTheEntriesThatItSkipped) {
  const CommandResult result = RestoreFilesIncluding({"D:\\", "D:\\nothere"});
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_THAT(result.err, HasSubstr("Пропущено файлов и папок: 1.\n  Файл или папка 'D:\\nothere' "
                                    "не найдена в указанном архивном файле.\n"));
  const size_t list = result.err.find("Пропущены:");
  ASSERT_NE(list, std::string::npos) << result.err;
  EXPECT_THAT(result.err.substr(list),
              HasSubstr("\n  Не удалось восстановить файл или папку: 'D:\\Drive(D)\\aux.txt'."));
  EXPECT_THAT(result.err.substr(list), Not(HasSubstr("nothere")));
  EXPECT_THAT(result.err, HasSubstr("Выполнено, но пропущено файлов и папок: 3."));
}

TEST_F(FileRestore, SkipsWhatTheTargetRefusesAndRestoresTheRest) {
  ASSERT_TRUE(Succeeded(BackUp(source_)));
  ExpectTheRestRestored(RestoreFiles());
}

// Over what the first restore left, the second name meets the first, which the run has just put in
// place of the old one, and is skipped again: it never takes that place in its turn.
TEST_F(FileRestore, SkipsTheSameOverWhatAnEarlierRestoreLeft) {
  ASSERT_TRUE(Succeeded(BackUp(source_)));
  ASSERT_EQ(RestoreFiles().status, 1);
  ExpectTheRestRestored(RestoreFiles());
}

TEST_F(FileRestore, SkipsTheSameOutOfABackupOfFiles) {
  ASSERT_TRUE(Succeeded(
      RunScript("<backup>" + ArchiveElement() + "<files><include>D:\\</include></files></backup>",
                {"--disk-ro", source_})));
  ExpectTheRestRestored(RestoreFiles());
}

TEST_F(FileRestore, DamagedDataInTheArchiveStillFailsAtOnce) {
  ASSERT_TRUE(Succeeded(BackUp(source_)));
  FileTree archive = ArchiveFiles();
  Bytes& image = archive.begin()->second;
  // Inside the random file, which no compression shrinks.
  image[image.size() / 2] ^= 1;
  UseArchiveDisk(VolumeType::kFat32, 64 * kMiB, archive);

  const CommandResult result = RestoreFiles();
  EXPECT_TRUE(FailedWith(result, "Операция не выполнена."));
  EXPECT_THAT(result.err, HasSubstr("'D:\\Drive(D)\\noise.bin'.\nОшибка чтения файла."));
  // The name skipped before the failure is listed all the same.
  EXPECT_THAT(result.err, HasSubstr("Пропущены:\n  Не удалось восстановить файл или папку: "));
}

// The archive's disk cannot read a spot inside the random file: the disk's question is the one
// question, asked once, and the run fails at once, an image's files and a backup of files alike.
TEST_F(FileRestore, AnArchiveThatCannotBeReadFailsAtOnceAskingOnce) {
  for (const bool of_files : {false, true}) {
    SCOPED_TRACE(of_files ? "files" : "image");
    ASSERT_TRUE(Succeeded(BackUpAnew(source_, of_files)));
    // Random bytes are stored as they are: a slice of them finds their place on the disk.
    const Bytes& noise = tree_.at("noise.bin");
    const Bytes disk = ReadFile(archives_);
    const auto slice = noise.begin() + static_cast<std::ptrdiff_t>(noise.size() / 2);
    const auto found = std::search(disk.begin(), disk.end(), slice, slice + 4096);
    ASSERT_NE(found, disk.end());
    const uint64_t spot = static_cast<uint64_t>(found - disk.begin()) / 512 * 512 + 1024;
    WriteFile(target_, ReadFile(NewDisk(24 * kMiB, {{kTarget, VolumeType::kFat16, {}}})));

    const WatchedRun run = LaunchWatched(
        {"--disk-ro", source_, "--disk", target_, "run",
         NewFile("<restore>" + ArchiveElement() +
                 "<files><include/></files><destination>D:\\</destination></restore>")},
        archives_,
        {{"STELVARIN_BAD_READS", std::to_string(spot) + ":" + std::to_string(spot + 1)}});
    const std::string& err = run.result.err;
    EXPECT_TRUE(FailedWith(run.result, "Операция не выполнена."));
    EXPECT_EQ(Occurrences(err, "Выполнение остановлено:"), 1u) << err;
    EXPECT_THAT(err, Not(HasSubstr("noise.bin' пропущен")));
  }
}

// One of the two names that FAT holds as one is skipped before the target fills up: the run fails,
// says which question it could not answer, lists what it skipped above the line that says so, and
// says each failure once. The tags of the errors are printed only when asked for.
TEST_F(FileRestore, AFullTargetStillFailsAtOnce) {
  ASSERT_TRUE(Succeeded(BackUp(source_)));
  for (const bool verbose : {false, true}) {
    SCOPED_TRACE(verbose ? "verbose" : "plain");
    const Path small = NewDisk(4 * kMiB, {{{2048, 2048, 0x01}, VolumeType::kFat12, {}}});
    Command options = {"--disk-ro", source_, "--disk", small};
    if (verbose) options.push_back("--verbose");
    const CommandResult result =
        RunScript("<restore>" + ArchiveElement() +
                      "<files><include/></files><destination>D:\\</destination></restore>",
                  options);
    EXPECT_TRUE(FailedWith(result, "Операция не выполнена."));
    EXPECT_THAT(result.err, HasSubstr("'D:\\Drive(D)\\noise.bin'.\nДиск полон."));
    EXPECT_EQ(Occurrences(result.err, "\nДиск полон."), 1u) << result.err;
    EXPECT_THAT(result.err, HasSubstr("\nВыполнение остановлено: Не удалось "
                                      "восстановить файл или папку: 'D:\\Drive(D)\\noise.bin'. "
                                      "Диск полон. (0x40004) Освободите место на диске "
                                      "или укажите в сценарии другое место и запустите его "
                                      "снова.\n"));
    EXPECT_THAT(result.err, Not(HasSubstr("пропущено файлов и папок")));
    const size_t list = result.err.find("Пропущены:\n  Не удалось восстановить файл или папку: ");
    ASSERT_NE(list, std::string::npos) << result.err;
    EXPECT_LT(result.err.find("Выполнение остановлено"), list);
    EXPECT_THAT(result.err.substr(list), testing::EndsWith(".html'.\nОперация не выполнена.\n"));
    EXPECT_EQ(Occurrences(result.err, "\n    Tag = 0x") != 0, verbose) << result.err;
  }
}

// A colon in a name that ext3 holds becomes an underscore on FAT, even where the name reads as a
// drive: such a name is no damage, and the files after it are restored.
TEST_F(FileRestore, RestoresNamesWithAColonUnderAnUnderscore) {
  const FileTree tree = {
      {"a:b.txt", Text("drive-like")}, {"ab:c.txt", Text("plain")}, {"zafter.txt", Text("after")}};
  const Path source = NewDisk(24 * kMiB, {{{2048, 40960, 0x83}, VolumeType::kExt3, tree}});
  for (const bool of_files : {false, true}) {
    SCOPED_TRACE(of_files ? "backup of files" : "backup of the disk");
    const CommandResult result = BackUpAndRestore(source, of_files);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(TargetFiles(), (FileTree{{"Drive(D)/a_b.txt", tree.at("a:b.txt")},
                                       {"Drive(D)/ab_c.txt", tree.at("ab:c.txt")},
                                       {"Drive(D)/zafter.txt", tree.at("zafter.txt")}}));
  }
}

// A backslash is a plain character in an ext3 name, and a name such as "..\..\x" must never act as
// a path on FAT: its separators, which FAT refuses in a name, stand in it as underscores, and the
// file comes back in its own folder under that name, named with it, and no damage of the archive.
TEST_F(FileRestore, ANameThatWouldActAsAPathComesBackAsAPlainName) {
  const FileTree tree = {{"..\\..\\x", Text("elsewhere")}, {"zafter.txt", Text("after")}};
  const Path source = NewDisk(24 * kMiB, {{{2048, 40960, 0x83}, VolumeType::kExt3, tree}});
  for (const bool of_files : {false, true}) {
    SCOPED_TRACE(of_files ? "backup of files" : "backup of the disk");
    const CommandResult result = BackUpAndRestore(source, of_files);
    EXPECT_EQ(result.status, 1) << result.err;
    // Nothing reached the root of the target.
    EXPECT_EQ(TargetFiles(), (FileTree{{"Drive(D)/.._.._x", tree.at("..\\..\\x")},
                                       {"Drive(D)/zafter.txt", tree.at("zafter.txt")}}));
    EXPECT_THAT(result.err, HasSubstr("\n  'D:\\Drive(D)\\\"..\\..\\x\"' — как '.._.._x'\n"));
    EXPECT_THAT(result.err, Not(HasSubstr("Пропущены:")));
  }
}

// An encrypted file of NTFS is kept raw, which no target can make again: that is the one file's
// refusal, skipped and listed, on FAT as on NTFS, and the files after it come whole.
TEST_F(FileRestore, SkipsAnEncryptedFileAndRestoresTheRest) {
  constexpr PartitionEntry kSource = {2048, 40960, 0x07};
  const Path source = NewDisk(24 * kMiB, {{kSource, VolumeType::kNtfs, {}}});
  {
    NtfsVolume volume({{"secret", RandomContent(1024, 1)}, {"zafter.txt", Text("after")}}, {},
                      kSource.size * kDefaultSectorSize);
    const ntfs::RecordPtr file = volume.Record(u"secret");
    const auto data = ntfs::Attribute::Require(*file, {ntfs::AttributeType::kData});
    const Bytes keys = Join({Words({0x64}), Bytes(0x3C), Words({0x48, 0, 1, 24, 16, 4, 20, 0, 0})});
    ntfs::Attribute::FindOrCreate(*file, {ntfs::AttributeType::kLoggedUtilityStream, u"$EFS"})
        .Replace(keys);
    file->Change([&] { file->Edit(data.entry()).header().flags = 0x4000; });
    ntfs::NTFSFileObject(file).Update({.attributes = 0x4000, .attribute_mask = 0x4000});
    ASSERT_TRUE(Succeeded(Dismount(*volume.root)));
    ReplacePartition(source, kSource, volume.image);
  }
  for (const bool of_files : {false, true}) {
    SCOPED_TRACE(of_files ? "backup of files" : "backup of the disk");
    const CommandResult result = BackUpAndRestore(source, of_files, "E:\\");
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(TargetFiles(), (FileTree{{"Drive(D)/zafter.txt", Text("after")}}));
    const size_t list = result.err.find("Пропущены:");
    ASSERT_NE(list, std::string::npos) << result.err;
    EXPECT_THAT(result.err.substr(list), HasSubstr("\\Drive(D)\\secret'."));
    EXPECT_THAT(result.err, HasSubstr("пропущено файлов и папок: 1."));
  }
}

// A junction of NTFS and a symbolic link to a folder are neither followed nor kept: each is named
// as left out, by a backup of files, by a restore of files out of its archive and by a restore of
// files out of the disk's image, and the files beside them come whole.
TEST_F(FileRestore, NamesTheLinksToFoldersThatItLeavesOut) {
  constexpr PartitionEntry kSource = {2048, 40960, 0x07};
  const Path source = NewDisk(24 * kMiB, {{kSource, VolumeType::kNtfs, {}}});
  const char* const kLinks[] = {"Documents and Settings", "Мои документы"};
  {
    NtfsVolume volume({{"Users/a.txt", Text("mine")}, {"zafter.txt", Text("after")}}, {},
                      kSource.size * kDefaultSectorSize);
    for (const auto& [name, tag] : {std::pair{u"Documents and Settings", 0xA0000003u},
                                    std::pair{u"Мои документы", 0xA000000Cu}}) {
      const Bytes point = Record(8, Words({tag, 12, 0, 0, 0}));
      ASSERT_TRUE(Succeeded(
          support::Restore(*volume.root, name,
                           {{BackupStreamKind::kAttributes, Words({DosAttribute::kDirectory})},
                            {BackupStreamKind::kWindowsData, point}})));
    }
    ASSERT_TRUE(Succeeded(Dismount(*volume.root)));
    for (const char* link : kLinks) {
      EXPECT_THAT(OutputOf({"ntfsinfo", "-F", std::string("/") + link, volume.image}),
                  HasSubstr("$REPARSE_POINT"));
    }
    ReplacePartition(source, kSource, volume.image);
  }
  const auto expect_named = [&](const CommandResult& result, const std::string& listed) {
    EXPECT_EQ(result.status, 1) << result.err;
    const size_t list = result.err.find("Пропущены:");
    ASSERT_NE(list, std::string::npos) << result.err;
    for (const char* link : kLinks) {
      EXPECT_THAT(result.err.substr(list), HasSubstr("\n  " + listed + link + "'."));
    }
    EXPECT_THAT(result.err, HasSubstr("Ссылки на папки (точки соединения NTFS) не копируются."));
    EXPECT_THAT(result.err, HasSubstr("пропущено файлов и папок: 2."));
  };
  const std::string restore = "<restore>" + ArchiveElement() +
                              "<files><include/></files><destination>E:\\</destination></restore>";
  for (const bool of_files : {true, false}) {
    SCOPED_TRACE(of_files ? "backup of files" : "backup of the disk");
    UseArchiveDisk(VolumeType::kFat32, 64 * kMiB);
    WriteFile(target_, ReadFile(NewDisk(24 * kMiB, {{kTarget, VolumeType::kFat16, {}}})));
    if (of_files) {
      expect_named(RunScript("<backup>" + ArchiveElement() +
                                 "<files><include>D:\\</include></files></backup>",
                             {"--disk-ro", source}),
                   "Не удалось скопировать файл или папку: 'D:\\");
      // The archive keeps the links that its backup left out, and its restore names them.
      const CommandResult restored = RunScript(restore, {"--disk-ro", source, "--disk", target_});
      EXPECT_EQ(restored.status, 1) << restored.err;
      for (const char* link : kLinks) {
        EXPECT_THAT(restored.err, HasSubstr(std::string("\n  Не удалось восстановить файл или "
                                                        "папку: 'D:\\") +
                                            link + "'. Ссылки на папки"))
            << restored.err;
      }
      EXPECT_THAT(restored.err, testing::EndsWith("\nВыполнено, но пропущено файлов и папок: 2.\n"))
          << restored.err;
    } else {
      ASSERT_TRUE(Succeeded(BackUp(source)));
      expect_named(RunScript(restore, {"--disk-ro", source, "--disk", target_}),
                   "Не удалось восстановить файл или папку: 'E:\\Drive(D)\\");
    }
    EXPECT_EQ(TargetFiles(), (FileTree{{"Drive(D)/Users/a.txt", Text("mine")},
                                       {"Drive(D)/zafter.txt", Text("after")}}));
  }
}

// A link and a node of ext3 are left out wherever the target cannot make them, on NTFS as on FAT,
// and named as any other entry that it refuses: no empty file takes their names, and the file
// after them comes whole. So is a second hard link on FAT out of an archive of files, whose file
// comes under its first name.
// ext2 makes them, the link with the permissions that Linux gives every link.
TEST_F(FileRestore, LeavesOutAndNamesTheLinksAndNodesThatTheTargetCannotMake) {
  const FileTree tree = {{"zafter.txt", Text("after")}, {"linked.txt", Text("twice")}};
  constexpr PartitionEntry kSource = {2048, 40960, 0x83};
  const Path source = NewDisk(24 * kMiB, {{kSource, VolumeType::kExt3, tree}});
  EditExtPartition(source, kSource,
                   "symlink alink zafter.txt\nmknod anode p\nln linked.txt hardlink.txt\n"
                   "sif linked.txt links_count 2\n");
  for (const bool of_files : {false, true}) {
    SCOPED_TRACE(of_files ? "backup of files" : "backup of the disk");
    ASSERT_TRUE(Succeeded(BackUpFilesOrDisk(source, of_files)));
    for (const VolumeType type : {VolumeType::kFat32, VolumeType::kNtfs, VolumeType::kExt2}) {
      SCOPED_TRACE(testing::PrintToString(type));
      const PartitionEntry entry = {2048, type == VolumeType::kFat32 ? 80000u : 40960u,
                                    PartitionTypeOf(type)};
      const Path target = NewDisk(48 * kMiB, {{entry, type, {}}});
      const bool is_ext = type == VolumeType::kExt2;
      const std::string letter = is_ext ? "E" : "D";
      const CommandResult result =
          RunScript("<restore>" + ArchiveElement() + "<files><include/></files><destination>" +
                        letter + ":\\</destination></restore>",
                    {"--disk-ro", source, "--disk", target});
      const ScratchDir folder;
      ExtractPartition(target, entry, folder / "volume");
      EXPECT_TRUE(VolumeIsClean(folder / "volume", type));
      FileTree files = ExtractTree(folder / "volume", type);
      if (is_ext) {
        EXPECT_TRUE(Succeeded(result));
        const std::string link =
            OutputOf({"debugfs", "-R", "stat \"/Drive(D)/alink\"", folder / "volume"});
        EXPECT_THAT(link, HasSubstr("Type: symlink    Mode:  0777")) << link;
        continue;
      }
      std::vector<std::string> refused = {"alink", "anode"};
      // Whichever of the two names the archive has first carries the file. A copy out of an
      // image, which knows no links, makes two files.
      const bool both = type == VolumeType::kNtfs || !of_files;
      const bool linked_first = files.contains("Drive(D)/linked.txt");
      if (!both) refused.push_back(linked_first ? "hardlink.txt" : "linked.txt");
      FileTree expected = {{"Drive(D)/zafter.txt", tree.at("zafter.txt")}};
      for (const char* name : {"linked.txt", "hardlink.txt"}) {
        if (both || (std::string_view(name) == "linked.txt") == linked_first) {
          expected["Drive(D)/" + std::string(name)] = tree.at("linked.txt");
        }
      }
      EXPECT_EQ(files, expected);
      EXPECT_EQ(result.status, 1) << result.err;
      ExpectRestoreLeftOut(result.err, refused);
    }
  }
}

// The folders that a restore of files makes onto ext2 where the archive stores none, those that
// lead to the destination and the drive's own, get 0755, as the volume's root has; a stored folder
// keeps its mode, out of an archive of files or of an image alike.
TEST_F(FileRestore, FoldersThatStandForNoStoredOneGetTheUsualMode) {
  constexpr PartitionEntry kSource = {2048, 40960, 0x83};
  const Path source =
      NewDisk(24 * kMiB, {{kSource, VolumeType::kExt3, {{"docs/a.txt", RandomContent(5, 1)}}}});
  EditExtPartition(source, kSource, "sif docs mode 040700\n");
  for (const bool of_files : {false, true}) {
    SCOPED_TRACE(of_files ? "backup of files" : "backup of the disk");
    ASSERT_TRUE(Succeeded(BackUpFilesOrDisk(source, of_files)));
    const Path target = NewDisk(24 * kMiB, {{kSource, VolumeType::kExt2, {}}});
    ASSERT_TRUE(Succeeded(RunScript("<restore>" + ArchiveElement() +
                                        "<files><include/></files>"
                                        "<destination>E:\\out\\deep</destination></restore>",
                                    {"--disk-ro", source, "--disk", target})));
    const ScratchDir folder;
    ExtractPartition(target, kSource, folder / "volume");
    EXPECT_TRUE(VolumeIsClean(folder / "volume", VolumeType::kExt2));
    const auto mode = [&](const std::string& path) {
      const std::string stat =
          OutputOf({"debugfs", "-R", "stat \"" + path + "\"", folder / "volume"});
      const size_t at = stat.find("Mode:  ");
      return at == std::string::npos ? stat : stat.substr(at + 7, 4);
    };
    EXPECT_EQ(mode("/"), "0755");
    EXPECT_EQ(mode("/out"), "0755");
    EXPECT_EQ(mode("/out/deep"), "0755");
    EXPECT_EQ(mode("/out/deep/Drive(D)"), "0755");
    EXPECT_EQ(mode("/out/deep/Drive(D)/docs"), "0700");
  }
}

// A target disk that fails a write, or that is protected against writing, ends the run at that
// write with the disk's own error: that is no entry's refusal, to be skipped and met again by each
// entry after it. What the target refused before it is still skipped and listed.
TEST_F(FileRestore, AnUnwritableTargetFailsTheRunAtOnce) {
  ASSERT_TRUE(Succeeded(BackUp(source_)));
  const Path script = NewFile("<restore>" + ArchiveElement() +
                              "<files><include/></files><destination>D:\\</destination></restore>");
  const Bytes before = ReadFile(target_);
  const WatchedRun whole =
      LaunchWatched({"--disk-ro", source_, "--disk", target_, "run", script}, target_, {});
  ASSERT_THAT(whole.result.err, HasSubstr("пропущено файлов и папок: 2."));
  ASSERT_GT(whole.writes, 8u);

  const struct {
    const char* name;
    uint64_t failing_write;  // 0: the target is attached read-only
    const char* error;
  } cases[] = {
      {"first write", 1,
       "\nОшибка записи файла. (0x40003)\nСбой чтения или записи секторов диска. (0x1003EB)\n"},
      {"middle write", whole.writes / 2, "\nСбой чтения или записи секторов диска. (0x1003EB)\n"},
      {"protected", 0,
       "\nФайл только для чтения. (0x4000C)\nДиск защищен от записи. (0x1003F2)\n"}};
  for (const auto& [name, failing_write, error] : cases) {
    SCOPED_TRACE(name);
    WriteFile(target_, before);
    const CommandResult failed =
        failing_write == 0
            ? Launch({"--disk-ro", source_, "--disk-ro", target_, "run", script})
            : LaunchWatched({"--disk-ro", source_, "--disk", target_, "run", script}, target_,
                            {{"STELVARIN_FAIL_WRITE", std::to_string(failing_write)},
                             {"STELVARIN_FAIL_AGAIN", "1"}})
                  .result;
    const std::string& err = failed.err;
    EXPECT_EQ(failed.status, 1) << err;
    EXPECT_THAT(err, HasSubstr(error));
    EXPECT_THAT(err, testing::EndsWith("\nОперация не выполнена.\n"));
    EXPECT_THAT(err, Not(HasSubstr("пропущено файлов и папок")));
    if (failing_write <= 1) {
      // Nothing after the refused write reached the disk.
      EXPECT_THAT(err, Not(HasSubstr("Пропущены:")));
      EXPECT_EQ(ReadFile(target_), before);
      continue;
    }
    // Only names that the target itself refuses are listed, never the entries after the failure.
    const size_t list = err.find("Пропущены:\n");
    if (list == std::string::npos) continue;
    std::istringstream lines(err.substr(list + std::strlen("Пропущены:\n")));
    for (std::string line; std::getline(lines, line) && line.starts_with("  ");) {
      EXPECT_THAT(line, testing::AnyOf(HasSubstr("\\FAQ.html'."), HasSubstr("\\faq.html'."),
                                       HasSubstr("\\aux.txt'.")));
    }
  }
}

// A file on the target that mtools marks read-only is replaced only where the restore's options
// let it replace what is there, and a target attached read-only is never written.
TEST_F(FileRestore, AReadOnlyFileIsReplacedOnlyWhereTheOptionsSaySo) {
  const FileTree tree = {{"docs/zlast.txt", Text("last")}, {"noise.bin", RandomContent(kMiB, 2)}};
  const Path source = NewDisk(24 * kMiB, {{{2048, 40960, 0x83}, VolumeType::kExt2, tree}});
  ASSERT_TRUE(Succeeded(BackUp(source)));
  const std::string file = "::/Drive(D)/docs/zlast.txt";
  const Path target = NewDisk(24 * kMiB, {{kTarget, VolumeType::kFat16, {}}});
  const Bytes empty = ReadFile(target);
  // The file that is there, read-only and written at `time`.
  const auto make_target = [&](const char* time) {
    WriteFile(target, empty);
    const ScratchDir folder;
    const Path volume = folder / "volume";
    const Path old = folder / "old.txt";
    WriteFile(old, Text("old"));
    ExtractPartition(target, kTarget, volume);
    for (const Command& command : {Command{"touch", "-d", time, old},
                                   Command{"mmd", "-i", volume, "::/Drive(D)", "::/Drive(D)/docs"},
                                   Command{"mcopy", "-m", "-i", volume, old, file},
                                   Command{"mattrib", "-i", volume, "+r", file}}) {
      ASSERT_TRUE(CommandSucceeds(command));
    }
    ReplacePartition(target, kTarget, volume);
  };
  constexpr const char* kOlder = "1999-05-01 12:00";
  constexpr const char* kNewer = "2030-05-01 12:00";
  const struct {
    const char* mode;  // of overwrite_new, or none
    const char* time;  // of the file that is there
    bool read_only_target;
    bool replaced;
  } cases[] = {{"never", kOlder, false, false}, {"older", kNewer, false, false},
               {"older", kOlder, false, true},  {"always", kNewer, false, true},
               {nullptr, kNewer, false, true},  {"always", kOlder, true, false}};
  for (const auto& [mode, time, read_only_target, replaced] : cases) {
    SCOPED_TRACE(std::string(mode ? mode : "default") + ", " + time +
                 (read_only_target ? ", read-only target" : ""));
    ASSERT_NO_FATAL_FAILURE(make_target(time));
    const Bytes before = ReadFile(target);
    const std::string options =
        mode ? "<file_restoring overwrite_new='" + std::string(mode) + "'/>" : "";
    const CommandResult result = RunScript(
        "<restore>" + ArchiveElement() +
            "<files><include/></files><destination>D:\\</destination>" + options + "</restore>",
        {"--disk-ro", source, read_only_target ? "--disk-ro" : "--disk", target});
    if (read_only_target) {
      EXPECT_TRUE(FailedWith(result, "Диск защищен от записи"));
      EXPECT_EQ(ReadFile(target), before);
      continue;
    }
    EXPECT_TRUE(Succeeded(result));
    const ScratchDir folder;
    ExtractPartition(target, kTarget, folder / "volume");
    EXPECT_TRUE(VolumeIsClean(folder / "volume", VolumeType::kFat16));
    FileTree expected;
    for (const auto& [name, bytes] : tree) expected["Drive(D)/" + name] = bytes;
    if (!replaced) expected["Drive(D)/docs/zlast.txt"] = Text("old");
    EXPECT_EQ(ExtractTree(folder / "volume", VolumeType::kFat16), expected);
    // The restored file takes the attributes that it had in the archive.
    const std::string attributes = OutputOf({"mattrib", "-i", folder / "volume", file});
    EXPECT_EQ(attributes.substr(0, 8).find('R') != std::string::npos, !replaced) << attributes;
  }
}

// A folder in the place of a file is no file that the options keep: with "never" and "older" alike
// the file is named as not restored, and the folder stays as it was.
TEST_F(FileRestore, AFolderInAFilesPlaceIsNamedWhateverTheOverwriteMode) {
  ASSERT_TRUE(Succeeded(BackUpFilesOrDisk(source_, true)));
  for (const std::string mode : {"never", "older"}) {
    SCOPED_TRACE(mode);
    const Path target = NewDisk(
        24 * kMiB, {{kTarget, VolumeType::kFat16, {{"Drive(D)/noise.bin/in.txt", Text("in")}}}});
    const CommandResult result =
        RunScript("<restore>" + ArchiveElement() +
                      "<files><include>D:\\noise.bin</include></files>"
                      "<destination>D:\\</destination><file_restoring overwrite_new='" +
                      mode + "'/></restore>",
                  {"--disk-ro", source_, "--disk", target});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_THAT(result.err, HasSubstr("Не удалось восстановить файл или папку: "
                                      "'D:\\Drive(D)\\noise.bin'.\n"));
    EXPECT_THAT(result.err, HasSubstr("пропущено файлов и папок: 1."));
    const ScratchDir folder;
    ExtractPartition(target, kTarget, folder / "volume");
    EXPECT_TRUE(VolumeIsClean(folder / "volume", VolumeType::kFat16));
    EXPECT_EQ(ExtractTree(folder / "volume", VolumeType::kFat16),
              (FileTree{{"Drive(D)/noise.bin/in.txt", Text("in")}}));
  }
}

// A target volume that refuses every change, for its state or its format, ends the run at the first
// entry with the volume's reason, and that alone: skipping entry by entry would only meet it again
// at each of them. Nothing reaches the target.
TEST_F(FileRestore, AVolumeThatRefusesChangesFailsTheRunAtOnce) {
  ASSERT_TRUE(Succeeded(BackUp(source_)));
  // Patches one byte, 0x04, into the volume at `offset`.
  const auto patch = [](uint64_t offset) {
    return [offset](const Path& target, const PartitionEntry& entry) {
      const uint8_t bit = 0x04;
      WriteFileRange(target, entry.start * 512 + offset, ConstByteSpan(&bit, 1));
    };
  };
  const struct {
    const char* name;
    PartitionContent volume;
    std::function<void(const Path&, const PartitionEntry&)> damage;
    const char* letter;
    const char* reason;
    const char* names = "";  // Further on in the reason.
  } cases[] = {
      {"hibernated NTFS",
       {{2048, 40960, 0x07}, VolumeType::kNtfs, {{"hiberfil.sys", Text("HIBR and the rest")}}},
       [](const Path&, const PartitionEntry&) {},
       "D",
       "Windows на томе NTFS находится в режиме гибернации"},
      // The read-only feature word of the superblock gains a bit that the driver does not know.
      {"ext2 with an unknown feature",
       {{2048, 40960, 0x83}, VolumeType::kExt2, {{"old.txt", Text("old")}}},
       patch(1024 + 0x65),
       "E",
       "Том ext2/ext3 использует возможности, которые не поддерживаются"},
      // Left in use, with a cluster of a file freed in the active copy of the table only.
      {"FAT16 whose active copy of the table frees a file's cluster",
       {{2048, 40960, 0x06}, VolumeType::kFat16, {{"sub/OLD.BIN", RandomContent(8 * 2048, 2)}}},
       [](const Path& target, const PartitionEntry& entry) {
         const FatLayout layout = ReadFatLayout(target, entry.start);
         const uint32_t cluster = ClustersOf(target, "sub/OLD.BIN", entry.start).at(3);
         WriteFileRange(target, layout.Table(0) * 512 + cluster * 2, Bytes{0, 0});
         for (uint32_t copy = 0; copy < layout.tables; ++copy) {
           const uint64_t mark = layout.Table(copy) * 512 + 3;
           WriteFileRange(target, mark,
                          Bytes{static_cast<uint8_t>(ReadFileRange(target, mark, 1)[0] & 0x7F)});
         }
       },
       "D",
       "Копии таблицы FAT расходятся, начиная с сектора тома ",
       "принадлежит файлу 'D:\\sub\\OLD.BIN'. На том ничего не записано."}};
  for (const auto& [name, volume, damage, letter, reason, names] : cases) {
    SCOPED_TRACE(name);
    const Path target = NewDisk(24 * kMiB, {volume});
    damage(target, volume.entry);
    const Bytes before = ReadFile(target);
    const CommandResult result =
        RunScript("<restore>" + ArchiveElement() + "<files><include/></files><destination>" +
                      letter + ":\\</destination></restore>",
                  {"--disk-ro", source_, "--disk", target});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_THAT(result.err, HasSubstr("'.\n" + std::string(reason)));
    EXPECT_THAT(result.err, HasSubstr(names));
    EXPECT_THAT(result.err, Not(HasSubstr("Файл только для чтения.")));
    EXPECT_EQ(Occurrences(result.err, "\nНе удалось восстановить файл или папку"), 0u)
        << result.err;
    EXPECT_TRUE(result.err.starts_with("Не удалось восстановить файл или папку")) << result.err;
    EXPECT_THAT(result.err, Not(HasSubstr("Пропущены:")));
    EXPECT_THAT(result.err, testing::EndsWith("\nОперация не выполнена.\n"));
    EXPECT_TRUE(ReadFile(target) == before);
  }
}

}  // namespace
}  // namespace support
