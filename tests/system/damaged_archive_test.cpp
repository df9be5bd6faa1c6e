// An archive that is damaged or cut short is called so, by its name, by every command that reads
// it: never a volume that never existed, "nothing to restore", an engine's code or an internal
// error.
#include "sample_machine.h"

namespace support {
namespace {

using testing::HasSubstr;
using testing::Not;

class DamagedArchive : public SampleMachine {
 protected:
  void SetUp() override {
    source_ = NewDisk(
        24 * kMiB,
        {{{2048, 32768, 0x06}, VolumeType::kFat16, {{"noise.bin", RandomContent(300 * kKiB, 1)}}}});
    ASSERT_TRUE(Succeeded(BackUp(source_)));
    archive_ = ArchiveFiles().at("a.svb");
    target_ = NewBlankDisk(24 * kMiB);
    const CommandResult plan = PlanRestore(target_, {"--from", "1", "--to", "2"});
    ASSERT_EQ(plan.status, 0) << plan.err;
    plan_ = plan.out;
  }

  void Damage(const std::function<void(Bytes&)>& change) {
    Bytes bytes = archive_;
    change(bytes);
    std::filesystem::remove(archives_);
    UseArchiveDisk(VolumeType::kFat32, 64 * kMiB, {{"a.svb", bytes}});
  }

  // What each command that reads the archive says of it; none of them writes the target.
  std::vector<CommandResult> ReadEveryWay() {
    const uint64_t before = FileChecksum(target_);
    std::vector<CommandResult> results = {Check(), Launch({"list", kArchivePath}),
                                          PlanRestore(target_, {"--from", "1", "--to", "2"}),
                                          PlanRestore(target_, {"--from", "1:1", "--to", "2"}),
                                          RunScript(plan_, {"--disk", target_})};
    EXPECT_EQ(FileChecksum(target_), before);
    return results;
  }

  Path source_;
  Bytes archive_;
  Path target_;
  std::string plan_;
};

TEST_F(DamagedArchive, CutShortItIsCalledCutNotShortOfAVolumeThatNeverWas) {
  Damage([](Bytes& bytes) { bytes.resize(bytes.size() * 2 / 3); });
  for (const CommandResult& result : ReadEveryWay()) {
    EXPECT_TRUE(FailedWith(result, "Архив C:\\a.svb поврежден или неполон: "));
    EXPECT_THAT(result.err, HasSubstr("Конец архива в файле a.svb не найден: файл обрезан"));
    EXPECT_THAT(result.err, Not(HasSubstr("Том архива a2.svb не найден")));
  }
}

TEST_F(DamagedArchive, WithAByteChangedItIsCalledDamagedWhereverItIsRead) {
  // In the first chunk, which holds the disk's tables; in the item table near the end; in the
  // volume's header.
  for (const size_t at : {size_t{20}, archive_.size() - 30, size_t{0}}) {
    Damage([at](Bytes& bytes) { bytes[at] ^= 0x10; });
    const std::vector<CommandResult> results = ReadEveryWay();
    // The check and the restore read it all; the list and a partition's plan may not come to the
    // damage, and only then succeed.
    for (const size_t reads_all : {0, 2, 4}) EXPECT_NE(results[reads_all].status, 0) << at;
    for (const CommandResult& result : results) {
      if (result.status == 0) continue;
      EXPECT_TRUE(FailedWith(result, "Архив C:\\a.svb поврежден или неполон: ")) << at;
      EXPECT_THAT(result.err, Not(HasSubstr("Нет объектов для восстановления"))) << at;
      EXPECT_THAT(result.err, Not(HasSubstr("(код "))) << at;
      EXPECT_THAT(result.err, Not(HasSubstr("Внутренняя ошибка"))) << at;
    }
  }
}

TEST_F(SampleMachine, AnArchiveOfFilesThatTheCheckFindsDamagedIsNamed) {
  const Path source = NewDisk(
      24 * kMiB,
      {{{2048, 32768, 0x06}, VolumeType::kFat16, {{"noise.bin", RandomContent(300 * kKiB, 1)}}}});
  ASSERT_TRUE(Succeeded(
      RunScript("<backup>" + ArchiveElement() + "<files><include>D:\\</include></files></backup>",
                {"--disk-ro", source})));
  Bytes archive = ArchiveFiles().at("a.svb");
  archive[archive.size() / 2] ^= 0x10;
  std::filesystem::remove(archives_);
  UseArchiveDisk(VolumeType::kFat32, 64 * kMiB, {{"a.svb", archive}});
  EXPECT_TRUE(FailedWith(Check(), "Архив C:\\a.svb поврежден или неполон: "));
}

// A folder is no archive, named with a separator at its end or without: every command that takes
// an archive says so, and a backup writes nothing, where it wrote the whole archive beside the
// folder and then blamed the medium for not putting it in the folder's place.
TEST_F(SampleMachine, AFolderNamedAsTheArchiveIsCalledAFolder) {
  UseArchiveDisk(VolumeType::kFat32, 64 * kMiB, {{"old/a.txt", {1, 2, 3}}});
  const Path source =
      NewDisk(24 * kMiB, {{{2048, 32768, 0x06}, VolumeType::kFat16, {{"f.txt", {1, 2, 3}}}}});
  const uint64_t archives = FileChecksum(archives_);
  for (const std::string folder : {"C:\\", "C:", "C:\\old", "C:\\OLD\\"}) {
    const std::string archive = "<archive><file>" + folder + "</file></archive>";
    const CommandResult runs[] = {
        Launch({"list", folder}),
        RunScript("<check>" + archive + "</check>"),
        RunScript("<backup>" + archive + "<source disk='2'/></backup>", {"--disk-ro", source}),
        RunScript("<backup>" + archive + "<files><include>D:\\</include></files></backup>",
                  {"--disk-ro", source}),
    };
    for (const CommandResult& result : runs) {
      EXPECT_TRUE(
          FailedWith(result, "Путь " + folder + " указывает на папку, а не на файл архива."))
          << folder;
      EXPECT_THAT(result.err, Not(HasSubstr("не обнаружены"))) << folder;
      EXPECT_THAT(result.err, Not(HasSubstr("файл  для"))) << folder;
    }
    EXPECT_EQ(FileChecksum(archives_), archives) << folder;
  }
}

// A backup into a folder that is not there, or onto a letter that no volume has, names the path
// before it writes anything, where it asked to try again to make a file that it did not name.
TEST_F(SampleMachine, ABackupIntoAFolderThatIsNotThereNamesIt) {
  const Path source =
      NewDisk(24 * kMiB, {{{2048, 32768, 0x06}, VolumeType::kFat16, {{"f.txt", {1, 2, 3}}}}});
  const uint64_t archives = FileChecksum(archives_);
  for (const std::string path : {"C:\\nope\\a.svb", "Q:\\a.svb"}) {
    const CommandResult result =
        RunScript("<backup><archive><file>" + path + "</file></archive><source disk='2'/></backup>",
                  {"--disk-ro", source});
    EXPECT_TRUE(FailedWith(result, "Файл или папка '" + path + "' не обнаружены")) << path;
    EXPECT_THAT(result.err, Not(HasSubstr("Ошибка создания файла"))) << path;
    EXPECT_EQ(FileChecksum(archives_), archives) << path;
  }
}

}  // namespace
}  // namespace support
