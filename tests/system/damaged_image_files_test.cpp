// Files out of the image of a damaged ext2 volume: a file whose block map leads past the volume
// comes back with zeros in place of that block and is named once by them, the only block of a
// folder whose block map does is skipped and named once, by the path that it was to have, the file
// that it named is found again by its inode, and everything else comes back byte for byte; the run
// ends with status 1, names the file as kept with zeros and counts the part of the folder as lost,
// as the backup of the same volume's files does.
#include "sample_machine.h"
#include "support/volumes.h"

namespace support {
namespace {

using testing::HasSubstr;

class DamagedImageFiles : public DamagedExt2Machine {
 protected:
  DamagedImageFiles() {
    EditExtPartition(source_, kSource,
                     "sif /f2.bin block[0] 9999999\nsif /deep/lost block[0] 9999999\n");
  }

  const FileTree tree_ = {
      {"f1.bin", RandomContent(5000, 1)},           {"f2.bin", RandomContent(9000, 2)},
      {"f3.bin", RandomContent(70000, 3)},          {"deep/f4.bin", RandomContent(3000, 4)},
      {"deep/lost/f5.bin", RandomContent(4000, 5)}, {"deep/f6.bin", RandomContent(200000, 6)}};
  const Path source_ = NewSource(tree_);
  const Path target_ = NewTarget();
};

TEST_F(DamagedImageFiles, AreSkippedAndNamedOnceAndTheRestComesBack) {
  // The backup of the volume's files meets the same two places.
  const CommandResult files = RunScript(
      "<backup><archive><file>C:\\f.svb</file></archive><files><include>D:\\</include></files></"
      "backup>",
      {"--disk-ro", source_});
  ASSERT_EQ(files.status, 1) << files.err;
  // The file with zeros for its bad pointer is kept: only the part of the folder is lost.
  ASSERT_THAT(files.err, HasSubstr("\nСохранены с нулями вместо данных, которые не удалось "
                                   "прочитать: 1.\n"));
  ASSERT_THAT(files.err, testing::EndsWith("\nВыполнено, но не прочитано частей папок: 1, и "
                                           "записи в них пропущены.\n"));

  // The image keeps the damaged volume sector by sector, names the damage and ends with 1.
  ASSERT_TRUE(FailedWith(BackUp(source_), "сохранены такими, как прочитаны: проверьте эти тома."));
  const CommandResult result = RestoreFiles(target_, "D:\\out");
  EXPECT_EQ(result.status, 1) << result.err;
  const std::string there = "'D:\\out\\Drive(D)\\";
  const std::string file =
      "Файл восстановлен с нулями вместо данных, которые не удалось прочитать: " + there +
      "[нули в f2.bin]'.";
  const std::string part =
      "Не удалось восстановить часть папки: " + there + "deep\\lost\\[блок 1 из 1]'.";
  EXPECT_THAT(LeftOutList(result.err,
                          "Сохранены с нулями вместо данных, которые не удалось "
                          "прочитать: 1.\n"),
              testing::ElementsAre(testing::StartsWith(file)))
      << result.err;
  EXPECT_THAT(LeftOutList(result.err), testing::IsEmpty()) << result.err;
  EXPECT_THAT(LeftOutList(result.err, "Не прочитаны части папок:\n"), testing::ElementsAre(part))
      << result.err;
  for (const std::string& line : {file, part}) {
    // Once as it is met, once in the list.
    EXPECT_EQ(Occurrences(result.err, line), 2u) << result.err;
  }
  EXPECT_EQ(Occurrences(result.err,
                        "Файл взят с нулями на месте этих данных: его повреждение "
                        "названо в конце."),
            1u);
  EXPECT_EQ(Occurrences(result.err, "Часть папки пропущена: ее записи не удалось прочитать."), 1u);
  EXPECT_THAT(result.err, testing::EndsWith("\nВыполнено, но не прочитано частей папок: 1, и "
                                            "записи в них пропущены.\n"));

  const ScratchDir folder;
  ExtractPartition(target_, kTarget, folder / "volume");
  EXPECT_TRUE(VolumeIsClean(folder / "volume", VolumeType::kFat16));
  FileTree back;
  for (const auto& [name, bytes] : tree_) {
    if (!name.starts_with("deep/lost/")) back["out/Drive(D)/" + name] = bytes;
  }
  std::fill_n(back["out/Drive(D)/f2.bin"].begin(), 1024, 0);
  // What the lost block held is found again by its inode, as the volume's checker links it into
  // lost+found.
  back["out/Drive(D)/[найденные файлы и папки]/#16"] = tree_.at("deep/lost/f5.bin");
  EXPECT_EQ(ExtractTree(folder / "volume", VolumeType::kFat16), back);
}

}  // namespace
}  // namespace support
