// An ext2 record whose count of links or of blocks is wrong, which e2fsck only sets right: its data
// are sound, the image keeps the volume by its used blocks and names the record once, ending with
// 1, and every road gives back each file that e2fsck keeps.
#include <sstream>

#include "sample_machine.h"
#include "support/volumes.h"

namespace support {
namespace {

using testing::HasSubstr;

struct WrongCountCase {
  const char* name;
  const char* edits;         // debugfs's commands
  const char* checker;       // what e2fsck -fn says of it
  const char* imaged;        // what the image says of it, after its subject
  bool files_named = false;  // whether the file roads name it too
};

class Ext2WrongCount : public DamagedExt2Machine,
                       public testing::WithParamInterface<WrongCountCase> {
 protected:
  // What e2fsck -fn says of the volume at `entry` on `disk`, a copy of it checked.
  static std::string CheckerFindings(const Path& disk, const PartitionEntry& entry) {
    const ScratchDir folder;
    ExtractPartition(disk, entry, folder / "volume");
    const CommandResult checked = RunCommand({"e2fsck", "-fn", folder / "volume"});
    std::string said = checked.out + checked.err;
    for (size_t at; (at = said.find(folder.path().string())) != std::string::npos;) {
      said.erase(at, folder.path().string().size());
    }
    return said;
  }

  // What e2fsck -fy keeps of it, lost+found aside.
  static FileTree KeptByChecker(const Path& disk, const PartitionEntry& entry) {
    const ScratchDir folder;
    ExtractPartition(disk, entry, folder / "volume");
    RunCommand({"e2fsck", "-fy", folder / "volume"});
    FileTree kept = ExtractTree(folder / "volume", VolumeType::kExt2);
    std::erase_if(kept, [](const auto& file) { return file.first.starts_with("lost+found/"); });
    return kept;
  }

  const FileTree tree_ = {{"f1.bin", RandomContent(5000, 1)},
                          {"f2.bin", RandomContent(70000, 2)},
                          {"d/f3.bin", RandomContent(3000, 3)},
                          {"d/e/f4.bin", RandomContent(200, 4)}};
  // Where e2fsck finds `checker` on the damaged source, every road keeps what e2fsck -fy keeps, and
  // the image, by the used blocks, names the damage once, as `imaged` says.
  void ExpectNamedByTheImageAndKept(const std::string& checker, const std::string& imaged,
                                    bool files_named);

  const Path source_ = NewSource(tree_);
};

void Ext2WrongCount::ExpectNamedByTheImageAndKept(const std::string& checker,
                                                  const std::string& imaged, bool files_named) {
  const std::string findings = CheckerFindings(source_, kSource);
  EXPECT_THAT(findings, testing::ContainsRegex(checker)) << findings;
  // Each file is kept, and a second name of one as well.
  const FileTree kept = KeptByChecker(source_, kSource);
  for (const auto& file : tree_) EXPECT_TRUE(kept.contains(file.first)) << file.first;
  const Bytes source = ReadFileRange(source_, kSource.start * 512, kSource.size * 512);

  // The files are sound: list and the backup of files keep them all as they are.
  const CommandResult list = Launch({"--disk-ro", source_, "list"});
  EXPECT_THAT(list.out, testing::Not(HasSubstr("посекторно"))) << list.out;
  EXPECT_EQ(list.status, files_named ? 1 : 0) << list.err;
  EXPECT_EQ(BackUpAnew(source_, /*of_files=*/true).status, files_named ? 1 : 0);
  const Path files = NewTarget();
  EXPECT_LE(RestoreFiles(files).status, 1);
  EXPECT_TRUE(PartitionHolds(files, kTarget, VolumeType::kFat16, Under("Drive(D)", kept)));

  const CommandResult image = BackUpAnew(source_, /*of_files=*/false);
  EXPECT_EQ(image.status, 1) << image.err;
  EXPECT_THAT(image.err, testing::Not(HasSubstr("посекторно"))) << image.err;
  EXPECT_THAT(image.err, testing::ContainsRegex(
                             "Раздел D: сохранён по занятым блокам таким, как прочитан: [^\n]*" +
                             imaged + "[^\n]*\\.\n"))
      << image.err;
  // One record is named.
  const std::string kept_as = "как прочитан: ";
  const size_t named = image.err.find(kept_as);
  ASSERT_NE(named, std::string::npos);
  const size_t begin = named + kept_as.size();
  const std::string said = image.err.substr(begin, image.err.find(".\n", begin) - begin);
  EXPECT_EQ(said.find("; "), std::string::npos) << image.err;
  EXPECT_THAT(image.err, testing::EndsWith("сохранены такими, как прочитаны: проверьте эти "
                                           "тома.\n"));
  EXPECT_EQ(ReadFileRange(source_, kSource.start * 512, kSource.size * 512), source);
  ASSERT_TRUE(Succeeded(Check()));

  // The whole restore gives the volume back with the count as it was: e2fsck finds the same there,
  // and keeps every file.
  const Path whole = NewBlankDisk(24 * kMiB);
  ASSERT_TRUE(RestoredAsStored(Restore(whole), LastImageSaid()));
  std::istringstream restored(CheckerFindings(whole, kSource));
  for (std::string line; std::getline(restored, line);) {
    if (line.find(" files (") != std::string::npos) continue;
    EXPECT_THAT(findings, HasSubstr(line)) << restored.str();
  }
  EXPECT_EQ(KeptByChecker(whole, kSource), kept);
  // A restore that resizes the volume writes it anew, each record as e2fsck sets it right, and
  // names what its files hold as the backup read them.
  for (const uint64_t size : {60000u, 36000u}) {
    SCOPED_TRACE(size);
    const Path resized = NewBlankDisk(40 * kMiB);
    ASSERT_TRUE(RestoredAnewWithItsDamage(
        Restore(resized, {"--from", "1:1", "--to", "2", "--size", std::to_string(size)}), said));
    const PartitionEntry entry = DataPartitions(resized).at(0);
    const std::string checked = CheckerFindings(resized, entry);
    EXPECT_THAT(checked, testing::Not(testing::ContainsRegex(checker))) << checked;
    EXPECT_THAT(checked, testing::Not(HasSubstr("Fix?"))) << checked;
    EXPECT_EQ(KeptByChecker(resized, entry), kept);
  }

  const Path out_of_image = NewTarget();
  const CommandResult restore = RestoreFiles(out_of_image);
  EXPECT_LE(restore.status, 1) << restore.err;
  EXPECT_TRUE(PartitionHolds(out_of_image, kTarget, VolumeType::kFat16, Under("Drive(D)", kept)));
}

TEST_P(Ext2WrongCount, IsNamedByTheImageWhichKeepsTheVolumeByItsUsedBlocks) {
  EditExtPartition(source_, kSource, GetParam().edits);
  ExpectNamedByTheImageAndKept(GetParam().checker, GetParam().imaged, GetParam().files_named);
}

// f2.bin's record names f1.bin's block of attributes, whose count of references still says 1:
// e2fsck sets the count to 2 and keeps both with those attributes; every road names both files.
TEST_F(Ext2WrongCount, AnAttributeBlockOfTwoFilesThatCountsOneIsNamedWithBoth) {
  EditExtPartition(source_, kSource, "ea_set /f1.bin user.comment " + std::string(300, 'x') + "\n");
  std::string block;
  {
    const ScratchDir folder;
    ExtractPartition(source_, kSource, folder / "volume");
    const std::string stat = OutputOf({"debugfs", "-R", "stat /f1.bin", folder / "volume"});
    const size_t at = stat.find("File ACL: ");
    ASSERT_NE(at, std::string::npos) << stat;
    block = std::to_string(std::stoull(stat.substr(at + 10)));
  }
  // Its count of blocks takes the block in, 140 sectors of its map and 2 of it.
  EditExtPartition(source_, kSource,
                   "sif /f2.bin file_acl " + block + "\nsif /f2.bin blocks 142\n");
  ExpectNamedByTheImageAndKept(
      "Extended attribute block " + block + " has reference count 1, should be 2",
      "файл '\\\\f1\\.bin' \\(i-node [0-9]+\\) и файл '\\\\f2\\.bin' \\(i-node [0-9]+\\) называют "
      "один блок расширенных атрибутов " +
          block + ", но счетчик ссылок в нем 1, а не 2: атрибуты у них общие",
      /*files_named=*/true);
}

INSTANTIATE_TEST_SUITE_P(
    , Ext2WrongCount,
    testing::Values(
        // A size short of the map, which the image keeps whole by its blocks.
        WrongCountCase{
            "FileSizeBelowItsMap", "sif /f1.bin size 1\n",
            "Inode [0-9]+, i_size is 1, should be 5120",
            "файл '\\\\f1\\.bin' \\(i-node [0-9]+\\): размер файла в его i-node \\(1 байт\\) "
            "меньше, чем занимают блоки его карты",
            true},
        WrongCountCase{"FileLinksAboveItsNames", "sif /f1.bin links_count 3\n",
                       "Inode [0-9]+ ref count is 3, should be 1",
                       "файл '\\\\f1\\.bin' \\(i-node [0-9]+\\): число ссылок в i-node \\(3\\) не "
                       "сходится с числом имен в папках \\(1\\), а данные целы и сохранены как "
                       "есть"},
        WrongCountCase{"FileLinksBelowItsNames", "ln /f1.bin /d/again\n",
                       "Inode [0-9]+ ref count is 1, should be 2",
                       "файл '\\\\(d\\\\again|f1\\.bin)' \\(i-node [0-9]+\\): число ссылок в "
                       "i-node \\(1\\) не сходится с числом имен в папках \\(2\\)"},
        WrongCountCase{"FolderLinks", "sif /d links_count 7\n",
                       "Inode 12 ref count is 7, should be 3",
                       "папка '\\\\d' \\(i-node 12\\): число ссылок в i-node \\(7\\) не сходится с "
                       "числом имен в папках \\(3\\)"},
        WrongCountCase{"RootLinks", "sif <2> links_count 9\n",
                       "Inode 2 ref count is 9, should be 4",
                       "папка '\\\\' \\(i-node 2\\): число ссылок в i-node \\(9\\) не сходится с "
                       "числом имен в папках \\(4\\)"},
        WrongCountCase{"FileBlocksAboveItsMap", "sif /f1.bin blocks 200\n",
                       "i_blocks is 200, should be 10",
                       "файл '\\\\f1\\.bin' \\(i-node [0-9]+\\): число блоков в i-node \\(200 по "
                       "512 байт\\) не сходится с картой блоков \\(10 по 512 байт\\), а данные "
                       "целы и сохранены по этой карте"},
        WrongCountCase{"FileBlocksBelowItsMap", "sif /f2.bin blocks 2\n",
                       "i_blocks is 2, should be 140",
                       "файл '\\\\f2\\.bin' \\(i-node [0-9]+\\): число блоков в i-node \\(2 по 512 "
                       "байт\\) не сходится с картой блоков \\(140 по 512 байт\\)"},
        WrongCountCase{"FolderBlocks", "sif /d blocks 20\n", "i_blocks is 20, should be 2",
                       "папка '\\\\d' \\(i-node 12\\): число блоков в i-node \\(20 по 512 байт\\) "
                       "не сходится с картой блоков \\(2 по 512 байт\\)"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace support
