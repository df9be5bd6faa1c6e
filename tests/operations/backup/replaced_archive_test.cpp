// What a backup says when it has written a whole new archive but could not remove the old one of
// the same name.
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

// The delete fails after its file is gone, as one does whose allocation table cannot be written.
// The run fails, but the box must not say that the archive could not be written.
TEST_F(ReplacedArchive, AFailedRemovalOfTheOldOneSaysWhereTheNewOneLies) {
  ASSERT_EQ(BackUpTo(u"a.svb"), kSucceeded);
  drive_.fails_once_deleted = [](std::u16string_view name) { return name == u"a.svb"; };
  EXPECT_EQ(BackUpTo(u"a.svb"), kFailed);
  EXPECT_THAT(drive_.Names(), testing::ElementsAre(u"a.svb.partial"));
  ASSERT_EQ(messenger_->requests.size(), 1u);
  const std::string box = Processor::FormatMessageText(messenger_->requests[0]).ToUtf8();
  EXPECT_THAT(box, HasSubstr("Новый архив записан полностью"));
  EXPECT_THAT(box, HasSubstr("Новый архив находится в файле a.svb.partial."));
  EXPECT_THAT(box, testing::Not(HasSubstr("Не удалось записать данные в архив")));
}

}  // namespace
