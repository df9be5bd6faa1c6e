// The restore wizard's callback: what a run is told when it cannot lock a volume, by where the
// archive lies, and how the run's errors are worded before they reach the application.
#include <gmock/gmock.h>

#include <optional>

#include "app/disks/da_app.h"
#include "app/disks/lock_dialog.h"
#include "app/wizards/restore_wizard.h"
#include "gui/widgets/button.h"
#include "operations/commit/callback_controller.h"
#include "support/disk_images.h"
#include "support/scratch.h"
#include "wizard_test_fixture.h"

namespace {

using disks::HookAnswer;
using plan::UnsupportedVolume;
using Processor::MessageFlags;
using Processor::MessageRequest;

// Keeps each question and answers it as told, instead of showing a box.
class AskingCallback : public CvRestoreWizardCallback {
 public:
  using CvRestoreWizardCallback::CvRestoreWizardCallback;
  // Returns at once, so a test reads the requests after the call and needs no event loop to answer
  // them.
  MessageFlags ask(const MessageRequest& request) override {
    asked.push_back(request);
    return answer;
  }
  std::vector<MessageRequest> asked;
  // A test that needs another answer sets it before the call that asks.
  MessageFlags answer = MessageFlags::kOk;
};

// This machine mounts no volume of a disk that the model does not support, so where such an
// archive lies is told by hand.
class PlacedWizard : public CvRestoreImageWizard {
 public:
  using CvRestoreImageWizard::CvRestoreImageWizard;
  // While `volume` is empty the wizard's real answer goes through, which the test of the MBR disk
  // depends on.
  UnsupportedVolume archiveVolume() override {
    return volume ? *volume : CvRestoreImageWizard::archiveVolume();
  }
  std::optional<UnsupportedVolume> volume;
};

// One disk with an MBR, whose volume holds a file where an archive would be.
class RestoreCallbackTest : public wizards_test::WizardFixture<CvRestoreImageWizard> {
 protected:
  // The image must be attached before OpenUi, so that the application finds the disk when it
  // starts. Enter then leaves the first page, and Choose names the file on the archive page, which
  // gives archiveVolume a path to judge.
  RestoreCallbackTest() : WizardFixture("restore_callback_") {
    const support::Path mbr = scratch_ / "mbr.img";
    support::MakeDisk(mbr, 24 * kMiB, 0x5EED3002,
                      {{{2048, 20 * kMiB / 512, 0x06},
                        support::VolumeType::kFat16,
                        {{"x.svb", Bytes(4096, 0x58)}}}});
    machine_.Attach(mbr);
    OpenUi();
    auto wizard = std::make_unique<PlacedWizard>(ui_->shell());
    // Taken before the wizard is moved into Start. It does not own the wizard and serves only to
    // reach `volume`, which the type of wizard_ does not have.
    placed_ = wizard.get();
    Start(std::move(wizard));
    Press(platform::Key::kEnter);
    Choose(u"C:\\x.svb");
  }
  // The order goes from the inside out: the wizard, the application, then the screen that carries
  // both. scratch_ belongs to this class and ends before the base's members do, so without the
  // reset here the screen would outlast the folder of the attached image.
  ~RestoreCallbackTest() override {
    CloseWizard();
    app().destroy();
    ui_.reset();
  }

  // The callback works on the running wizard, so it must not be used after CloseWizard.
  Processor::AutoRef<AskingCallback> Callback() {
    return Processor::MakeRef<AskingCallback>(wizard_.get());
  }

  support::ScratchDir scratch_;
  PlacedWizard* placed_ = nullptr;
};

struct PlaceCase {
  const char* name;
  UnsupportedVolume volume;
  uint32_t code;
  const char* where;  // of the body
};

class ArchivesThatARestartWouldLose : public RestoreCallbackTest,
                                      public testing::WithParamInterface<PlaceCase> {};

// The question of the lock is answered with an abort without the user being asked, because the
// archive has to be moved first. What the user gets is one error box that says where the archive
// lies and where to move it.
TEST_P(ArchivesThatARestartWouldLose, AreToldToMoveAndTheLockIsNotAsked) {
  const PlaceCase& c = GetParam();
  placed_->volume = c.volume;
  const auto callback = Callback();
  // Keeps the callback attached until the end of the test, as long as the run's questions may
  // arrive.
  const DaProcessor::AttachedCallback attached(Processor::Query<DaProcessor::Callback>(callback));
  bool dialog = false;
  // Should the lock dialog open after all, AskVolumeLock would wait in it. Escape ends it, so the
  // test fails at the check of `dialog` and does not hang.
  ui_->WhenIdle([&] {
    dialog = ui_->app()->getModalWindow() != nullptr;
    if (dialog) ui_->Press(platform::Key::kEscape);
  });
  EXPECT_EQ(callback->AskVolumeLock(0, 0, u"C:"), HookAnswer::kAbort);
  // No dialog is expected, so nothing has run the event loop yet. Settling lets the idle handler
  // run before `dialog` is read and while the local it refers to still exists.
  Settle();
  EXPECT_FALSE(dialog);
  ASSERT_EQ(callback->asked.size(), 1u);
  const MessageRequest& box = callback->asked[0];
  EXPECT_EQ(box.code, c.code);
  EXPECT_EQ(box.message.ToUtf8(), "Необходимо переместить архив");
  EXPECT_THAT(box.details.ToUtf8(), testing::HasSubstr(c.where));
  EXPECT_THAT(box.details.ToUtf8(), testing::HasSubstr("переместите архив на диск с MBR"));
  EXPECT_EQ(box.flags, MessageFlags::kIconError);
}

// Each kind of disk has its own code and its own words for the place; the heading and the advice
// are the same for all three. kNone is left out, since it leads to the lock dialog, which the next
// test covers.
INSTANTIATE_TEST_SUITE_P(Disks, ArchivesThatARestartWouldLose,
                         testing::Values(PlaceCase{"dynamic", UnsupportedVolume::kDynamicDisk, 1014,
                                                   "на динамическом диске"},
                                         PlaceCase{"gpt", UnsupportedVolume::kGptDisk, 1029,
                                                   "на диске таблицы разделов GUID"},
                                         PlaceCase{"other", UnsupportedVolume::kOther, 1030,
                                                   "на диске с неподдерживаемой структурой"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RestoreCallbackTest, AnArchiveOnAnMbrDiskLeavesTheLockToTheApplicationsDialog) {
  // No place was set by hand, so this is the wizard's own finding for C:\x.svb. With any other
  // value the test would run into the error box and say nothing about the dialog.
  ASSERT_EQ(wizard_->archiveVolume(), UnsupportedVolume::kNone);
  const auto callback = Callback();
  const DaProcessor::AttachedCallback attached(Processor::Query<DaProcessor::Callback>(callback));
  bool dialog = false;
  // Runs while AskVolumeLock waits in the modal dialog, and has to be set up before that call. If
  // the retry button is not found, Escape still closes the window and lets the call return.
  ui_->WhenIdle([&] {
    UiWindow* shown = ui_->app()->getModalWindow();
    dialog = dynamic_cast<CvDaLockDialog*>(shown) != nullptr;
    Shot("lock");
    for (UiButton* button : wizards_test::AllIn<UiButton>(shown)) {
      // Each choice's button sends ID_CHOICE plus its lock result, so the button is found by what
      // it does and not by its caption.
      if (button->getMessage() == UiMessageId(CvDaLockDialog::ID_CHOICE + int(LOCK_RESULT_RETRY))) {
        ui_->Click(*button);
        return;
      }
    }
    ui_->Press(platform::Key::kEscape);
  });
  // The dialog's answer goes back to the run as it stands.
  EXPECT_EQ(callback->AskVolumeLock(0, 0, u"C:"), HookAnswer::kRetry);
  EXPECT_TRUE(dialog);
  // The dialog is the application's, so the callback's own ask has no part in it.
  EXPECT_TRUE(callback->asked.empty());
}

// `goes_on` decides which buttons the box has, and `answer` is what the user is taken to press.
// `cancels` is whether the commit must be cancelled afterwards.
struct ErrorCase {
  const char* name;
  uint32_t code;
  bool goes_on;
  MessageFlags answer;
  const char* heading;  // empty: none
  const char* body;     // a part of it
  bool cancels;
};

class RestoreCallbackErrors : public RestoreCallbackTest,
                              public testing::WithParamInterface<ErrorCase> {};

// The callback is called directly here, without being attached. The heading is compared whole,
// down to the space at the end of some, while of the body only a part is looked for.
TEST_P(RestoreCallbackErrors, AreWordedForTheUserAndStillReachTheApplication) {
  const ErrorCase& c = GetParam();
  const auto callback = Callback();
  callback->answer = c.answer;
  callback->ReportError({.error = make_error_wtext(c.code, u"сбой чтения"), .goes_on = c.goes_on});
  ASSERT_EQ(callback->asked.size(), 1u);
  const MessageRequest& box = callback->asked[0];
  EXPECT_EQ(box.message.ToUtf8(), c.heading);
  EXPECT_THAT(box.details.ToUtf8(), testing::HasSubstr(c.body));
  // An error that the run can survive is a warning with a choice of OK or Cancel. One that ends
  // the run has nothing to choose and shows the error icon alone.
  EXPECT_EQ(box.flags, c.goes_on
                           ? MessageFlags::kIconWarning | MessageFlags::kOk | MessageFlags::kCancel
                           : MessageFlags::kIconError);
  EXPECT_EQ(app().commit()->IsCancelled(), c.cancels);
  // The application must learn the code itself, whatever the box said and whatever the user
  // answered.
  EXPECT_EQ(app().lastErrorCode(), c.code);
}

// For an error that can be passed over, anything but OK cancels: 0x70004 with Cancel does, with OK
// does not, and a box closed without an answer, kNone, counts as Cancel. 0x7001F, next to 0x7001E,
// gets no heading and shows just the error's text.
INSTANTIATE_TEST_SUITE_P(
    Codes, RestoreCallbackErrors,
    testing::Values(
        ErrorCase{"partition", 0x7001E, false, MessageFlags::kOk, "Ошибка раздела",
                  "Выбранный раздел содержит следующую ошибку: сбой чтения.", false},
        ErrorCase{"after_partition", 0x7001F, false, MessageFlags::kOk, "", "сбой чтения", false},
        ErrorCase{"archive_read", 0x70003, false, MessageFlags::kOk,
                  "Не удалось считать данные из файла архива. ", "повреждение файла", false},
        ErrorCase{"disk_write_cancelled", 0x70004, true, MessageFlags::kCancel,
                  "Не удалось записать данные на жесткий диск. ", "поврежденных секторов", true},
        ErrorCase{"disk_write_ok", 0x70004, true, MessageFlags::kOk,
                  "Не удалось записать данные на жесткий диск. ", "поврежденных секторов", false},
        ErrorCase{"closed_unanswered", 0x7001E, true, MessageFlags::kNone, "Ошибка раздела",
                  "сбой чтения", true}),
    [](const auto& info) { return std::string(info.param.name); });

// The user has already refused once and is not asked again, even though this error could be passed
// over. The commit is not cancelled by it, but the code is still recorded.
TEST_F(RestoreCallbackTest, AfterARefusedVolumeRequestAnErrorIsOnlyPassedOn) {
  app().setUserCancelled();
  const auto callback = Callback();
  callback->ReportError({.error = make_error_wtext(0x70004, u"сбой"), .goes_on = true});
  EXPECT_TRUE(callback->asked.empty());
  EXPECT_FALSE(app().commit()->IsCancelled());
  EXPECT_EQ(app().lastErrorCode(), 0x70004u);
}

}  // namespace
