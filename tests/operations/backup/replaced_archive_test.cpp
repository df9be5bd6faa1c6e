// What a backup says when it has written a whole new archive but could not put it in the place of
// the old one of the same name.
#include "operations/backup/product.h"
#include "script_fixture.h"
#include "support/disk_images.h"
#include "support/memory_directory.h"

namespace {

using testing::HasSubstr;
using enum BatchResult;

class ReplacedArchive : public ScriptTest {
 protected:
  ReplacedArchive() {
    machine_.AddDisk(
        16 * kMiB,
        {{{2048, 16384, 0x01}, VolumeType::kFat12, {{"f", support::RandomContent(300000, 1)}}}});
    Open();
  }

  BatchResult BackUpTo(std::u16string_view name) {
    const auto backup = MakeRef<Stelvarin::Backup>(messenger_);
    EXPECT_TRUE(backup->SetFileLocation(name, support::OpenDirectory(drive_).get()));
    Read(Stelvarin::BackupScript(*backup), R"(<source letter="C"/>)");
    return Run(*backup);
  }

  support::Medium drive_;
};

// The old archive is gone, but the new one could not take its name: the run fails, and the box
// says where the whole new archive lies, not that the archive could not be written.
TEST_F(ReplacedArchive, AReplacementThatFailsOnceTheOldArchiveIsGoneSaysWhereTheNewOneLies) {
  struct Case {
    const char* what;
    std::function<void(support::Medium&)> fail;
    const char* said;
  };
  const Case cases[] = {
      // As a file system fails whose entry is gone when the write of its table fails.
      {"the delete fails after taking the file away",
       [](support::Medium& drive) {
         drive.fails_once_deleted = [](std::u16string_view name) { return name == u"a.svb"; };
       },
       "при удалении старого архива с тем же именем произошла ошибка"},
      {"the rename fails",
       [](support::Medium& drive) {
         drive.fails = [&drive] {
           return !drive.files.contains(u"a.svb") && drive.files.contains(u"a.svb.partial");
         };
       },
       "переименовать его файлы не удалось"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    drive_ = {};
    ASSERT_EQ(BackUpTo(u"a.svb"), kSucceeded);
    messenger_->requests.clear();
    test.fail(drive_);
    EXPECT_EQ(BackUpTo(u"a.svb"), kFailed);
    drive_.fails = nullptr;
    drive_.fails_once_deleted = nullptr;
    EXPECT_THAT(drive_.Names(), testing::ElementsAre(u"a.svb.partial"));
    ASSERT_EQ(messenger_->requests.size(), 1u);
    const std::string box = Processor::FormatMessageText(messenger_->requests[0]).ToUtf8();
    EXPECT_THAT(box, HasSubstr(std::string("Новый архив записан полностью, но ") + test.said));
    EXPECT_THAT(box, HasSubstr("Новый архив находится в файле a.svb.partial."));
    EXPECT_THAT(box, testing::Not(HasSubstr("Не удалось записать данные в архив")));
    EXPECT_THAT(box, HasSubstr("Ошибка записи файла."));
  }
}

}  // namespace
