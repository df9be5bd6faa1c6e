// A backup through the wizard onto a drive that the test holds in memory: discs that the user
// changes when asked, or a disk whose file system fails where the test says.
#include <gmock/gmock.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/wizards/create_image_wizard.h"
#include "gui/dialogs/dialog_hooks.h"
#include "operations/backup/product.h"
#include "operations/model/regions.h"
#include "support/memory_directory.h"
#include "wizard_test_fixture.h"

namespace {

using platform::Key;

// Writes its archive onto the drive, whatever file the archive page names.
class DriveWizard : public CvCreateImageWizard {
 public:
  using CvCreateImageWizard::CvCreateImageWizard;

  bool isOtherTargetSelected() override { return drive->kind != EntryKind::kOther; }
  bool applyArchiveLocation(DaProcessor::ImageArchive* target) override {
    const Processor::AutoRef<DaProcessor::ImageArchive> own = target ? nullptr : getArchive();
    if (!target) target = own.get();
    return target && target->SetFileLocation(u"a.svb", support::OpenDirectory(*drive).get());
  }

  support::Medium* drive = nullptr;
};

class DriveBackup : public wizards_test::WizardFixture<CvCreateImageWizard> {
 protected:
  DriveBackup() : WizardFixture("drive_backup_") {
    machine_.AddDisk(96 * kMiB, {{{2048, 98304, 0x06}, support::VolumeType::kFat16, {}},
                                 {{100352, 61440, 0x06},
                                  support::VolumeType::kFat16,
                                  {{"DATA.BIN", support::RandomContent(3 * kMiB, 7)}}}});
    OpenUi();
    // The operation asks its questions in boxes, as the program's start-up has it.
    cvInstallDialogHooks();
    if (UiRegistry* settings = ui_->app()->getRegistry()) {
      settings->writeIntEntry(u"DontShow", u"IncrementalTip", 1);
    }
  }

  ~DriveBackup() override { uiSetCorvaneHooks({}); }

  // From the welcome page, D: ticked, to the summary of a full backup into the drive's archive.
  void ToSummary() {
    auto wizard = std::make_unique<DriveWizard>(ui_->shell());
    wizard->drive = &drive_;
    Start(std::move(wizard));
    ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kKindPage, CvBackupSubwizard::kDisksPage}));
    ASSERT_NO_FATAL_FAILURE(TickPartition(*wizard_, 'D'));
    ASSERT_TRUE(EnterThrough({kArchivePage}));
    Choose(u"C:\\a.svb");
    ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kModePage}));
    ASSERT_NO_FATAL_FAILURE(ModeThroughToSummary(!drive_.files.empty(), "overwrite"));
  }

  support::Medium drive_;
};

// Where the wizard asks for the next disc, the user takes the disc out and puts a blank one in as
// often as `swaps` says, then answers Cancel.
struct DiscCancel {
  const char* name;
  int swaps;
  // The closing box's line after "Операция отменена.".
  std::string closing;
};

void PrintTo(const DiscCancel& run, std::ostream* out) { *out << run.name; }

class DiscBackup : public DriveBackup, public testing::WithParamInterface<DiscCancel> {
 protected:
  // Each disc takes some 0.75 MiB of the archive.
  DiscBackup() { drive_ = {.capacity = kMiB, .kind = static_cast<EntryKind>(134)}; }
};

// A Cancel where the wizard asks for the next disc ends the run as cancelled, with no error said,
// and takes back the volume on the disc in the drive, which would be no archive of its own. The
// closing box says so, and how many volumes the discs taken out hold, which make no archive either.
TEST_P(DiscBackup, ACancelAtTheQuestionForTheNextDiscSaysWhatWasKept) {
  ASSERT_NO_FATAL_FAILURE(ToSummary());
  wizards_test::TraceRecorder trace;
  std::vector<std::map<std::u16string, Bytes>> taken_out;
  const std::vector<std::string> boxes = EnterAnsweringBoxes(
      [&](const std::string& text) {
        if (text.find("Вставьте следующий том") == std::string::npos) return Key::kEnter;
        if (std::ssize(taken_out) == GetParam().swaps) return Key::kEscape;
        taken_out.push_back(std::exchange(drive_.files, {}));
        return Key::kEnter;
      },
      std::string("cancel_") + GetParam().name + "_");
  ASSERT_EQ(boxes.size(), 3u + GetParam().swaps) << testing::PrintToString(boxes);
  EXPECT_THAT(boxes[0], testing::HasSubstr("Вставьте чистый диск."));
  EXPECT_THAT(boxes[1], testing::HasSubstr("пометьте его как том 1 и вставьте следующий."));
  EXPECT_EQ(boxes.back(), "Операция отменена.\n\n" + GetParam().closing + "\n");
  EXPECT_EQ(wizard_->lastRunResult(), RUN_CANCELLED);
  EXPECT_THAT(trace.text(), testing::Not(testing::HasSubstr("Не удалось"))) << trace.text();
  EXPECT_THAT(drive_.Names(), testing::IsEmpty());
  // Each disc taken out holds its volume.
  for (const auto& disc : taken_out) EXPECT_EQ(disc.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    , DiscBackup,
    testing::Values(
        DiscCancel{"AtTheSecondDisc", 0,
                   "Архив не создан: запуск остановлен до записи архива, записанное в этом запуске "
                   "удалено, и ничего из прочитанного не сохранено."},
        DiscCancel{"AtTheThirdDisc", 1,
                   "Архив не создан: запуск остановлен до записи последнего тома, и том на "
                   "носителе в приводе удален. Тома на уже извлеченных носителях (томов: 1) не "
                   "составляют целого архива, и восстановить из них ничего нельзя."}),
    testing::PrintToStringParamName());

// The old archive's delete fails once its file is gone, as one does whose allocation table cannot
// be written: the box tells that the new archive is whole and where it lies, and the run fails.
TEST_F(DriveBackup, AFailedRemovalOfTheArchiveReplacedSaysWhereTheNewOneLies) {
  ASSERT_NO_FATAL_FAILURE(ToSummary());
  ASSERT_EQ(Proceed(), "Процесс создания архива успешно завершен.");
  ASSERT_NO_FATAL_FAILURE(ToSummary());
  drive_.fails_once_deleted = [](std::u16string_view name) { return name == u"a.svb"; };
  const std::vector<std::string> boxes = EnterAnsweringBoxes(Key::kEnter, "removal_failed_");
  ASSERT_EQ(boxes.size(), 2u) << testing::PrintToString(boxes);
  EXPECT_THAT(boxes[0], testing::HasSubstr("Новый архив записан полностью"));
  EXPECT_THAT(boxes[0], testing::HasSubstr("Новый архив находится в файле a.svb.partial."));
  // And why.
  EXPECT_THAT(boxes[0], testing::HasSubstr("Ошибка записи файла."));
  EXPECT_THAT(boxes[1], testing::HasSubstr("В процессе создания архива произошла ошибка."));
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
  EXPECT_THAT(drive_.Names(), testing::ElementsAre(u"a.svb.partial"));
}

}  // namespace
