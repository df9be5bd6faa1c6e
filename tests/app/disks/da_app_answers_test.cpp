// The answers of the disk application that other windows build on: the restart that a wizard's
// callback offers when a volume cannot be locked, the text of the last error, the check's
// animation, and the wizards' callback base.
#include <gmock/gmock.h>

#include <functional>

#include "app/disks/da_app.h"
#include "app/disks/da_app_commit.h"
#include "app/disks/da_callback.h"
#include "app/disks/lock_dialog.h"
#include "disks/holders/holder.h"
#include "framework/batch/progress_state.h"
#include "gui/application/progress_base.h"
#include "gui/toolkit/image.h"
#include "gui/widgets/button.h"
#include "gui/widgets/label.h"
#include "imaging/volume/errors.h"
#include "operations/commit/callback_controller.h"
#include "support/machine/test_machine.h"
#include "support/ui/test_ui.h"

namespace {

using DaProcessor::RebootChoice;
using disks::HookAnswer;
using support::VolumeType;

// da_api_init runs when the machine member exists and before the disk is added. The disk is 64 MiB
// with one FAT16 partition of 65536 sectors at sector 2048, which is 32 MiB with 512-byte sectors.
struct Machine {
  Machine() {
    da_api_init();
    disk = &machine.AddDisk(64 * kMiB, {{{2048, 65536, 0x06}, VolumeType::kFat16}});
  }
  support::TestMachine machine;
  support::TestMachine::Device* disk = nullptr;
};

// Fixture with one application over one machine. machine_ is declared before ui_, so the engine is
// initialised and the disk is in place when the application is made; swapping the two would make
// the application first.
class DaAnswers : public testing::Test {
 protected:
  DaAnswers()
      : ui_(std::make_unique<support::TestUi>(support::TestUiOptions{
            .make_app = [](support::TestUi& ui, const support::TestUiOptions& options) {
              return std::unique_ptr<UiApp>(new support::TestApp<CvDaApp>(ui, options));
            }})) {}
  // Ends the application in the destructor body, while machine_ and its disk still exist.
  ~DaAnswers() override { ui_.reset(); }

  CvDaApp& app() { return *CvDaApp::of(ui_->app()); }
  uint32_t Partition() const { return machine_.machine.Partition(0, 1).Id(); }

  Machine machine_;
  std::unique_ptr<support::TestUi> ui_;
};

// Visits the descendants depth first, a parent before its children; window itself is left out. The
// next sibling is read after call and the recursion return, so call must not delete or unlink the
// child it gets.
void ForEach(UiWindow* window, const std::function<void(UiWindow*)>& call) {
  for (UiWindow* child = window->getFirst(); child; child = child->getNext()) {
    call(child);
    ForEach(child, call);
  }
}

// Finds a choice by the command it sends and not by its caption, as the caption is what the test
// compares. The walk goes on after a match, so of several matching buttons the last one wins. With
// none the answer is null, which is how the test sees that a choice is not offered.
UiButton* ChoiceButton(UiWindow* dialog, int result) {
  UiButton* found = nullptr;
  ForEach(dialog, [&](UiWindow* window) {
    auto* button = dynamic_cast<UiButton*>(window);
    if (button && button->getMessage() == UiMessageId(CvDaLockDialog::ID_CHOICE + result)) {
      found = button;
    }
  });
  return found;
}

// A wizard's callback whose work could go on after a restart.
class RestartingCallback : public CvDaCallback {
 public:
  RestartingCallback(const Processor::AutoRef<DaProcessor::Commit>& target, CvDaApp* app,
                     RebootChoice choice)
      : CvDaCallback(target, app), choice_(choice) {}
  RebootChoice GetRebootChoice() override { return choice_; }
  HookAnswer GetRebootAnswer() override { return HookAnswer::kSkipAll; }

 private:
  RebootChoice choice_;
};

// Each case attaches a callback with one choice, asks the lock question, clicks the button that
// should offer the restart, and compares the hook's answer and the button's caption. The last part
// asks again with no callback attached and expects neither restart button.
TEST_F(DaAnswers, TheAttachedCallbackChoosesTheRestartThatTheLockDialogOffers) {
  ui_->Show();
  struct Case {
    RebootChoice choice;
    int result;  // of the button that offers the restart
    std::u16string caption;
    HookAnswer answer;
  };
  const Case cases[] = {
      {RebootChoice::kRestart, LOCK_RESULT_REBOOT, u"Перезагрузить компьютер (рекомендуется)",
       HookAnswer::kSkipAll},
      {RebootChoice::kBeforeStart, LOCK_RESULT_REBOOT_BEFORE_START,
       u"Перезагрузить компьютер (рекомендуется)", HookAnswer::kDefer},
      {RebootChoice::kBeforeStartQueued, LOCK_RESULT_REBOOT_BEFORE_START,
       u"Перезагрузить компьютер (рекомендуется)", HookAnswer::kDefer},
      {RebootChoice::kRescueMedia, LOCK_RESULT_REBOOT, u"Перезагрузитесь с резервного носителя",
       HookAnswer::kSkipAll},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.choice));
    // Lives for one turn of the loop. Its destruction takes the callback off again, which the
    // checks after the loop depend on: commitQueryA is 0 there.
    const DaProcessor::AttachedCallback attached(
        Processor::MakeRef<RestartingCallback>(app().commit(), &app(), c.choice));
    EXPECT_EQ(app().commitQueryA(), uint32_t(c.choice));
    std::u16string caption;
    // Queued before askLock, because askLock runs the dialog and does not return until it is
    // answered. The click in here is what lets it return.
    ui_->WhenIdle([&] {
      UiButton* button = ChoiceButton(ui_->app()->getModalWindow(), c.result);
      ASSERT_TRUE(button);
      const std::u16string text(button->getText().view());
      // The button's text holds the caption in its first line. Without a line break find gives
      // npos, and substr then keeps the whole text.
      caption = text.substr(0, text.find(u'\n'));
      ui_->Screenshot("lock_question_restart_" + std::to_string(int(c.choice)));
      ui_->Click(*button);
    });
    EXPECT_EQ(app().askLock(Partition(), 0, u""), c.answer);
    EXPECT_EQ(caption, c.caption);
  }
  // Without such a callback no restart is offered, and a restart would be taken after the start.
  EXPECT_EQ(app().commitQueryA(), 0u);
  EXPECT_EQ(app().commitQueryB(), 4u);
  // Starts as true so that the check below fails if the idle call did not run.
  bool offered = true;
  ui_->WhenIdle([&] {
    UiWindow* dialog = ui_->app()->getModalWindow();
    offered = ChoiceButton(dialog, LOCK_RESULT_REBOOT) ||
              ChoiceButton(dialog, LOCK_RESULT_REBOOT_BEFORE_START);
    ui_->Click(*ChoiceButton(dialog, LOCK_RESULT_RETRY));
  });
  EXPECT_EQ(app().askLock(Partition(), 0, u""), HookAnswer::kRetry);
  EXPECT_FALSE(offered);
  EXPECT_EQ(machine_.disk->counters().writes, 0u);
}

// Follows the order of preference in errorText: the error's own catalogue text, then the text
// stored for the commit. With neither an error nor a stored one the answer is an empty string.
TEST_F(DaAnswers, AnErrorWithoutACodeIsTheLastErrorOfTheCommit) {
  const ErrorRef cancelled = make_error(resizer::ErrorCode::kCanceled);
  const UiString cancelled_text(DaProcessor::ErrorText(cancelled));
  // Two empty texts would compare equal further down, so the comparisons need a real text here.
  ASSERT_FALSE(cancelled_text.empty());
  EXPECT_TRUE(app().errorText(NoError).empty());  // no error at all
  // The commit was cancelled, and the record has no code: the cancel's own text.
  app().commit()->Cancel();
  app().endCommit();
  EXPECT_EQ(app().lastErrorCode(), CvDaApp::kCancelledError);
  EXPECT_EQ(app().errorText(NoError), cancelled_text);
  // An error of the catalogue keeps its text; one without loses to the stored text of the commit.
  app().setLastError({.error = make_error_wtext(0x100102, u"the commit's own words")});
  EXPECT_EQ(app().errorText(cancelled), cancelled_text);
  // 0x100103 differs from the stored 0x100102, so the words come from the stored record and not
  // from a matching code.
  EXPECT_EQ(app().errorText(make_error(0x100103)), UiString(u"the commit's own words"));
}

// Records what reaches the busy display, and keeps the main window up on request.
class CheckingApp : public CvDaApp {
 public:
  using CvDaApp::CvDaApp;
  bool isRunning() const override { return running; }
  // Copies the record first, then frees the strip. The copy in records keeps the old strip
  // pointer, so tests may read its flags, percent and text but must not touch strip.
  bool notify(const StatusRecord& record) override {
    records.push_back(record);
    if (record.strip) {
      strip_size = {record.strip->getWidth(), record.strip->getHeight()};
      record.strip->destroy();
      delete record.strip;  // as the display that takes it over would
    }
    return true;
  }
  bool running = false;
  std::vector<StatusRecord> records;
  std::pair<int, int> strip_size;
};

// Runs the same series of reports, at 0, 3 and 8 of 8, first with the main window down and then
// with it up. The animation flag is expected on the opening report of the second pass; the report
// at 3 of 8 must not carry it in either pass.
TEST(DaCheckProgress, TurnsTheAnimationOnlyOnceTheMainWindowIsUp) {
  Machine machine;
  support::TestUi ui(support::TestUiOptions{
      .make_app = [](support::TestUi& ui, const support::TestUiOptions& options) {
        return std::unique_ptr<UiApp>(new support::TestApp<CheckingApp>(ui, options));
      }});
  auto& app = dynamic_cast<CheckingApp&>(*ui.app());
  const uint32_t partition = machine.machine.Partition(0, 1).Id();
  for (const bool running : {false, true}) {
    SCOPED_TRACE(running);
    app.running = running;
    app.records.clear();
    app.checkProgress(partition, false, 0, 8);
    app.checkProgress(partition, false, 3, 8);
    app.checkProgress(partition, false, 8, 8);
    ASSERT_EQ(app.records.size(), 3u);
    EXPECT_EQ(bool(app.records[0].flags & StatusRecord::kAnimation), running);
    EXPECT_FALSE(app.records[1].flags & StatusRecord::kAnimation);
    // 3 of 8 is 37.5 percent, and the fraction is dropped.
    EXPECT_EQ(app.records[1].percent, 37);
    EXPECT_EQ(app.records[2].percent, 100);
    EXPECT_NE(UiString(app.records[0].text).view().find(u"Проверка раздела"),
              std::u16string_view::npos);
  }
  // Fourteen square frames side by side.
  EXPECT_EQ(app.strip_size, std::make_pair(448, 32));
  // The report at 8 of 8 ended the busy period in both passes.
  EXPECT_EQ(app.busyCount(), 0);
}

TEST_F(DaAnswers, TheWizardsCallbackHandsOnWhatItLeavesAndRunsTheHooksWhereTheyAreCalled) {
  struct Recording : CvDaCallback {
    using CvDaCallback::CvDaCallback;
    // Notes the command, then passes it to the base class so that the usual handling still runs.
    void OnCommand(DaId command) override {
      heard.push_back(command);
      CvDaCallback::OnCommand(command);
    }
    std::vector<DaId> heard;
  };
  const auto callback = Processor::MakeRef<Recording>(app().commit(), &app());
  EXPECT_TRUE(Processor::Query<Processor::Serializer>(callback));
  EXPECT_TRUE(Processor::Query<DaProcessor::Commit>(callback));
  // Post refuses the work by answering false, whereas Execute below runs it before it returns: ran
  // is true with no message loop in between.
  EXPECT_FALSE(callback->Post([] {}));
  bool ran = false;
  callback->Execute([&] { ran = true; });
  EXPECT_TRUE(ran);
  // An error thrown by the work reaches the caller of Execute and is not swallowed.
  EXPECT_THROW(callback->Execute([] { throw Common::Error(resizer::ErrorCode::kCanceled); }),
               Common::Error);
  callback->OnCommand(DaId::label);
  EXPECT_THAT(callback->heard, testing::ElementsAre(DaId::label));
  // Questions end at the application's commit, which asks the user.
  EXPECT_EQ(callback->GetNext().get(), static_cast<DaProcessor::CallbackHandler*>(
                                           dynamic_cast<CvDaAppCommit*>(app().commit().get())));
  // With no application there is nobody to ask, so the question comes back as kNone.
  const auto bare = Processor::MakeRef<CvDaCallback>(app().commit(), nullptr);
  EXPECT_EQ(bare->ask({.message = u"?"}), Processor::MessageFlags::kNone);
}

// While the pending dialog exists, the commit's reports go to it, field by field.
TEST_F(DaAnswers, ThePendingDialogTakesTheFieldsThatAReportNames) {
  using Processor::ProgressState;
  ui_->Show();
  ASSERT_TRUE(app().showPendingDialog());
  CvDaPendingDialog* dialog = app().pendingDialog();
  // Distinct starting values, 5 of 10 and 7 of 20, show later which fields a report left alone.
  dialog->setTotal(10);
  dialog->setProgress(5);
  dialog->setOverallTotal(20);
  dialog->setOverallProgress(7);
  const auto commit = app().commit();
  // Names two texts and no number, so the caption changes while the positions stay at 5 and 7.
  commit->Notify(ProgressState().SetActionText(u"Изменение метки").SetCaptionText(u"Шаг 1"));
  EXPECT_EQ(dialog->captionLabel()->getText(), UiString(u"Шаг 1"));
  EXPECT_EQ(std::make_pair(dialog->getProgress(), dialog->getTotal()), std::make_pair(5u, 10u));
  EXPECT_EQ(dialog->getOverallProgress(), 7u);
  commit->Notify(ProgressState());
  EXPECT_EQ(dialog->captionLabel()->getText(), UiString(u"Шаг 1"));
  // The progress of a lock arrives the same way.
  commit->OnLockProgress(Partition(), 3, 8, true);
  EXPECT_EQ(std::make_pair(dialog->getProgress(), dialog->getTotal()), std::make_pair(3u, 8u));
  EXPECT_NE(dialog->captionLabel()->getText().view().find(u"Блокировка раздела"),
            std::u16string_view::npos);
  // SetTotal and SetPosition go to the overall pair, 30 of 40, while SetRunning(false) disables
  // the cancel button.
  commit->Notify(ProgressState().SetRunning(false).SetTotal(40).SetPosition(30));
  EXPECT_FALSE(dialog->cancelButton()->isEnabled());
  EXPECT_EQ(std::make_pair(dialog->getOverallProgress(), dialog->getOverallTotal()),
            std::make_pair(30u, 40u));
  ui_->RunToIdle();
  ui_->Screenshot("pending_dialog_commit_reports");
  app().hidePendingDialog();
  EXPECT_EQ(machine_.disk->counters().writes, 0u);
}

}  // namespace

namespace {

// An application that answers user-defined operations itself.
class UserOperationsApp : public CvDaApp {
 public:
  using CvDaApp::CvDaApp;
  // Accepts id 9 alone, so the test can tell that the application's answer comes back through the
  // callback and is not a constant.
  bool userOperationCheck(uint32_t handle, uint32_t id) override {
    heard.push_back({handle, id});
    return id == 9;
  }
  void userOperationRelease(uint32_t handle) override { released.push_back(handle); }
  // Writes into the caller's step, so the test sees the weight only if the callback and the commit
  // pass on the same object.
  void userOperationValue(DaUserStep& step) override { step.weight = 40; }
  std::vector<std::pair<uint32_t, uint32_t>> heard;
  std::vector<uint32_t> released;
};

// A wizard's callback passes the engine's user-operation hooks on to the application, through
// its commit.
TEST(DaUserOperations, ReachTheApplicationThroughItsCommit) {
  Machine machine;
  support::TestUi ui(support::TestUiOptions{
      .make_app = [](support::TestUi& ui, const support::TestUiOptions& options) {
        return std::unique_ptr<UiApp>(new support::TestApp<UserOperationsApp>(ui, options));
      }});
  auto& app = dynamic_cast<UserOperationsApp&>(*CvDaApp::of(ui.app()));
  const auto callback = Processor::MakeRef<CvDaCallback>(app.commit(), &app);
  EXPECT_TRUE(callback->RunUserOperation(5, 9));
  EXPECT_FALSE(callback->RunUserOperation(6, 2));
  EXPECT_THAT(app.heard, testing::ElementsAre(std::pair{5u, 9u}, std::pair{6u, 2u}));
  callback->ReleaseUserOperation(5);
  EXPECT_THAT(app.released, testing::ElementsAre(5u));
  DaUserStep step{.id = 9};
  callback->PlanUserOperation(step);
  EXPECT_EQ(step.weight, 40u);
}

}  // namespace
