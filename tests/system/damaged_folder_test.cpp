// The file backup of an ext2 volume with one folder block zeroed and a file whose block map points
// at the superblock: the script names the block, as a part of the folder, and the zeros that the
// file keeps in place of that pointer's block, once as it meets them and once in its list, ends
// with status 1, and its archive gives back every other file byte for byte, and that one with
// those zeros, and the files of the zeroed block under the root's folder of found inodes, as e2fsck
// links them into lost+found. Files restored out of the image of that volume, with an entry that
// names an inode past the volume's count too, lose the same places and that entry alone, each
// named once as it is met, and find the same files and that entry's inode again; a path that names
// that entry is said to be unreadable, with its reason.
#include <regex>

#include "sample_machine.h"

namespace support {
namespace {

using testing::HasSubstr;

class DamagedFolder : public DamagedExt2Machine {
 protected:
  static FileTree Tree() {
    FileTree tree{{"beside", RandomContent(5000, 1)}, {"other", RandomContent(700, 2)}};
    for (int index = 0; index < 60; ++index) {
      const std::string number = std::to_string(index);
      tree["d/" + std::string(36 - number.size(), 'n') + number] =
          RandomContent(100 + index, 10 + index);
    }
    return tree;
  }

  // The volume's block that holds block `index` (0 or 1) of the folder d, as debugfs reads it.
  static uint64_t BlockOfFolder(const Path& volume, int index) {
    const std::string stat = OutputOf({"debugfs", "-R", "stat d", volume});
    std::smatch found;
    const std::regex at(index == 0 ? R"(\(0(?:-\d+)?\):(\d+))" : R"(\(1\):(\d+))");
    EXPECT_TRUE(std::regex_search(stat, found, at)) << stat;
    return found.empty() ? 0 : std::stoull(found[1]);
  }

  DamagedFolder() {
    const ScratchDir folder;
    const Path volume = folder / "volume";
    ExtractPartition(source_, kSource, volume);
    const uint64_t block = BlockOfFolder(volume, 1);
    const Bytes bytes = ReadFileRange(volume, block * 1024, 1024);
    for (const auto& [path, content] : tree_) {
      if (!path.starts_with("d/")) continue;
      if (!std::ranges::search(bytes, TextBytes(path.substr(2))).empty()) lost_.insert(path);
    }
    WriteFileRange(volume, block * 1024, Bytes(1024));
    OutputOf({"debugfs", "-w", "-R", "sif beside block[0] 1", volume});
    ReplacePartition(source_, kSource, volume);
  }

  // Makes an entry of the folder's first block name an inode past the volume's count, and gives
  // its path.
  std::string PointPastTheCount() {
    const ScratchDir folder;
    const Path volume = folder / "volume";
    ExtractPartition(source_, kSource, volume);
    const uint64_t block = BlockOfFolder(volume, 0);
    EXPECT_NE(block, 0u);
    Bytes bytes = ReadFileRange(volume, block * 1024, 1024);
    for (const auto& [path, content] : tree_) {
      if (!path.starts_with("d/") || lost_.contains(path)) continue;
      const auto name = std::ranges::search(bytes, TextBytes(path.substr(2)));
      if (name.empty()) continue;
      const auto at = name.begin() - bytes.begin() - 8;
      for (int index = 0; index < 4; ++index) bytes[at + index] = index == 3 ? 0x7f : 0xff;
      WriteFileRange(volume, block * 1024, bytes);
      ReplacePartition(source_, kSource, volume);
      return path;
    }
    ADD_FAILURE() << "no entry in the first block";
    return {};
  }

  // What a restore gives back of a file that is not lost: "beside" with zeros in its first block.
  static Bytes Kept(const std::string& name, Bytes content) {
    if (name == "beside") std::fill_n(content.begin(), 1024, 0);
    return content;
  }

  // What e2fsck links into lost+found of the source's volume, under the folder of found inodes
  // that the runs keep at the root of the drive's folder `below`.
  FileTree FoundBelow(const std::string& below) const {
    const ScratchDir folder;
    const Path volume = folder / "volume";
    ExtractPartition(source_, kSource, volume);
    FileTree found;
    for (auto& [path, content] : FoundByTheExt2Checker(volume, VolumeType::kExt2)) {
      found.emplace(below + path, std::move(content));
    }
    return found;
  }

  const FileTree tree_ = Tree();
  const Path source_ = NewSource(tree_);
  std::set<std::string> lost_;
};

TEST_F(DamagedFolder, NamesTheBlockAndTheFileAndKeepsTheRest) {
  ASSERT_GT(lost_.size(), 10u);
  const CommandResult backup =
      RunScript("<backup>" + ArchiveElement() + "<files><include>D:\\</include></files></backup>",
                {"--disk-ro", source_});
  EXPECT_EQ(backup.status, 1) << backup.err;
  for (const std::string line :
       {"Не удалось прочитать часть папки: 'D:\\d\\[блок 2 из 3]'.\n"
        "Блок 2 из 3 папки поврежден: записи в нем пропущены.",
        "Файл скопирован с нулями вместо данных, которые не удалось прочитать: 'D:\\[нули в "
        "beside]'.\nКарта блоков файла "
        "beside называет блоки, в которых данных файла быть не может (за концом тома, среди его "
        "служебных блоков или в испорченной таблице указателей): байты 0–1023 сохранены "
        "нулями"}) {
    EXPECT_THAT(backup.err, HasSubstr(line));
  }
  EXPECT_THAT(backup.err, testing::EndsWith("\nВыполнено, но не прочитано частей папок: 1, и "
                                            "записи в них пропущены.\n"));

  const Path target = NewTarget();
  // It names the file that the backup kept with zeros as that backup did, and is no whole restore.
  const CommandResult restored = RestoreFiles(target);
  EXPECT_EQ(restored.status, 1) << restored.err;
  EXPECT_THAT(restored.err, HasSubstr("Файл восстановлен с нулями вместо данных, которые не "
                                      "удалось прочитать: 'D:\\[нули в "));
  // The files of the zeroed block too, as the checker links them into lost+found.
  FileTree expected = FoundBelow("Drive(D)/");
  EXPECT_EQ(expected.size(), lost_.size());
  for (const auto& [name, content] : tree_) {
    if (!lost_.contains(name)) expected.emplace("Drive(D)/" + name, Kept(name, content));
  }
  EXPECT_TRUE(PartitionHolds(target, kTarget, VolumeType::kFat16, expected));
}

TEST_F(DamagedFolder, FilesOutOfItsImageLoseOnlyTheDamagedPlaces) {
  ASSERT_GT(lost_.size(), 10u);
  const std::string past = PointPastTheCount();
  ASSERT_FALSE(past.empty());
  // The image keeps the damaged volume sector by sector, names the damage and ends with 1.
  ASSERT_TRUE(FailedWith(BackUp(source_), "сохранены такими, как прочитаны: проверьте эти тома."));

  const Path target = NewTarget();
  const CommandResult restore = RestoreFiles(target, "D:\\out");
  EXPECT_EQ(restore.status, 1) << restore.err;
  const std::string there = "Не удалось восстановить файл или папку: 'D:\\out\\Drive(D)\\";
  const std::string entry = past.substr(2);
  for (const std::string& line :
       {std::string(
            "Не удалось восстановить часть папки: 'D:\\out\\Drive(D)\\d\\[блок 2 из 3]'.\nБлок 2 "
            "из 3 папки поврежден: записи в нем пропущены."),
        there + "d\\" + entry + "'.",
        std::string("Файл восстановлен с нулями вместо данных, которые не удалось прочитать: "
                    "'D:\\out\\Drive(D)\\[нули в beside]'.")}) {
    // Once as it is met, once in the list.
    EXPECT_EQ(Occurrences(restore.err, line.substr(0, line.find('\n'))), 2u) << line << "\n"
                                                                             << restore.err;
    EXPECT_THAT(restore.err, HasSubstr(line));
  }
  EXPECT_THAT(restore.err, HasSubstr("Запись папки называет i-node 2147483647, а на томе их "));
  EXPECT_EQ(Occurrences(restore.err, "Не удалось восстановить файл или папку: "), 2u)
      << restore.err;
  EXPECT_THAT(restore.err,
              testing::EndsWith("\nВыполнено, но пропущено файлов и папок: 1, а также не "
                                "прочитано частей папок: 1, и записи в них пропущены.\n"));

  // And the inode of that entry.
  FileTree expected = FoundBelow("out/Drive(D)/");
  EXPECT_EQ(expected.size(), lost_.size() + 1);
  for (const auto& [name, content] : tree_) {
    if (!lost_.contains(name) && name != past) {
      expected.emplace("out/Drive(D)/" + name, Kept(name, content));
    }
  }
  EXPECT_TRUE(PartitionHolds(target, kTarget, VolumeType::kFat16, expected));
}

// A path of the script that names the damaged entry itself is said to be unreadable, with the
// entry's reason, by the file backup and by a restore of files out of the image: not as absent.
TEST_F(DamagedFolder, APathToADamagedEntryIsUnreadableNotAbsent) {
  const std::string past = PointPastTheCount();
  ASSERT_FALSE(past.empty());
  const std::string path = "D:\\d\\" + past.substr(2);
  const std::string said = "Файл или папку '" + path +
                           "' не удалось прочитать.\nЗапись папки называет i-node 2147483647";
  const CommandResult backup = RunScript(
      "<backup>" + ArchiveElement() + "<files><include>" + path + "</include></files></backup>",
      {"--disk-ro", source_});
  EXPECT_THAT(backup.err, HasSubstr(said)) << backup.err;
  EXPECT_EQ(backup.status, 1);

  // The image keeps the damaged volume sector by sector, names the damage and ends with 1.
  ASSERT_TRUE(FailedWith(BackUp(source_), "сохранены такими, как прочитаны: проверьте эти тома."));
  const Path target = NewTarget();
  const CommandResult restore =
      RunScript("<restore>" + ArchiveElement() + "<files><include>" + path +
                    "</include></files><destination>D:\\</destination></restore>",
                {"--disk", target});
  EXPECT_THAT(restore.err, HasSubstr(said)) << restore.err;
  EXPECT_EQ(restore.status, 1);
}

}  // namespace
}  // namespace support
