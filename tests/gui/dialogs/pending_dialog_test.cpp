#include <gmock/gmock.h>

#include <chrono>
#include <string>

#include "dialog_ui.h"
#include "gui/desktop/mdi.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/pending_dialog.h"
#include "gui/toolkit/font.h"
#include "gui/widgets/button.h"
#include "gui/widgets/label.h"
#include "gui/widgets/progress_bar.h"
#include "platform/console/keys.h"
#include "runtime/scheduler/event.h"
#include "runtime/scheduler/scheduler.h"

namespace {

using dialogs_test::DialogUi;
using platform::Key;
using namespace std::chrono_literals;

TEST(PendingDialog, WritesTheTimeRemaining) {
  const struct {
    uint64_t seconds;
    const char* text;
  } cases[] = {
      {0, "Осталось 0 секунд"},           {1, "Осталась 1 секунда"},
      {42, "Осталось 42 секунды"},        {59, "Осталось 59 секунд"},
      {60, "Осталась 1 минута 0 секунд"}, {125, "Осталось 2 минуты"},
      {3700, "Остался 1 час 1 минута"},   {7200, "Осталось 2 часа"},
      {86400, "Остался 1 день 0 часов"},  {5 * 86400 + 7200, "Осталось 5 дней"},
      {21 * 86400, "Остался 21 день"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CvPendingDialog::remainingText(c.seconds).toUtf8(), c.text) << c.seconds;
  }
}

TEST(PendingDialog, EstimatesFromProgressAndElapsedTime) {
  const struct {
    uint64_t progress, total, elapsed, remaining;
  } cases[] = {
      {50, 100, 20, 20},
      {1, 3, 11, 22},
      {3, 10, 11, 26},  // 25.67 rounds up
      {0, 100, 20, 0},
      {100, 100, 20, 0},
      {120, 100, 20, 0},  // past the total: nothing left, not a wrapped difference
      {1, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CvPendingDialog::estimate(c.progress, c.total, c.elapsed), c.remaining)
        << c.progress << "/" << c.total << " in " << c.elapsed;
  }
}

class PendingTiming : public testing::Test {
 protected:
  PendingTiming() {
    ui.Show();
    dialog = new CvPendingDialog(ui.shell(), u"Выполнение операций");
    dialog->create();
    dialog->setOverallTotal(100);
  }
  ~PendingTiming() override { delete dialog; }
  std::string Remaining() { return dialog->remainingLabel()->getText().toUtf8(); }

  DialogUi ui;
  CvPendingDialog* dialog = nullptr;
};

TEST_F(PendingTiming, WaitsTenSecondsAndRewritesAGrowingEstimateOnlyNowAndThen) {
  dialog->setOverallProgress(1);  // starts timing
  ui.clock().Advance(10s);
  dialog->setOverallProgress(50);
  EXPECT_EQ(Remaining(), "");
  ui.clock().Advance(2s);
  dialog->setOverallProgress(50);  // 12 seconds for half
  EXPECT_EQ(Remaining(), "Осталось 12 секунд");
  ui.clock().Advance(10s);
  dialog->setOverallProgress(50);  // 22 seconds: grows, but too soon
  EXPECT_EQ(Remaining(), "Осталось 12 секунд");
  ui.clock().Advance(1s);
  dialog->setOverallProgress(50);  // 11 seconds after the last text
  EXPECT_EQ(Remaining(), "Осталось 23 секунды");
  dialog->setOverallProgress(90);  // shrinks: at once
  EXPECT_EQ(Remaining(), "Осталось 3 секунды");
}

TEST_F(PendingTiming, APauseMovesTheStart) {
  dialog->startTiming();
  const int64_t start = dialog->startTime();
  dialog->pauseTiming();
  ui.clock().Advance(2500ms);
  dialog->resumeTiming();
  EXPECT_EQ(dialog->startTime(), start + 2);
  EXPECT_EQ(dialog->pausedMilliseconds(), 2500u);
  dialog->resumeTiming();  // not paused
  EXPECT_EQ(dialog->pausedMilliseconds(), 2500u);
  // Milliseconds of a long run do not wrap at 32 bits.
  ui.clock().Advance(std::chrono::hours(24 * 60));
  dialog->pauseTiming();
  ui.clock().Advance(1000ms);
  dialog->resumeTiming();
  EXPECT_EQ(dialog->pausedMilliseconds(), 3500u);
}

TEST_F(PendingTiming, CancelNeedsAnEnabledButtonAndAYes) {
  dialog->show(PLACEMENT_OWNER);
  ui.RunToIdle();
  dialog->enableCancel(false);
  dialog->handle(nullptr, uiSelector(SEL_COMMAND, UiDialogBox::ID_CANCEL));
  EXPECT_EQ(dialog->confirmationBox(), nullptr);
  dialog->enableCancel(true);
  dialog->handle(nullptr, uiSelector(SEL_COMMAND, UiDialogBox::ID_CANCEL));
  ASSERT_NE(dialog->confirmationBox(), nullptr);
  EXPECT_TRUE(dialog->confirmationBox()->shown());
  EXPECT_EQ(ui.modal(), dialog->confirmationBox());
  ui.Click(*dialog->confirmationBox()->buttonOf(MessageBoxRequest::kNo));
  EXPECT_EQ(dialog->confirmationBox(), nullptr);
  EXPECT_FALSE(dialog->isCancelConfirmed());
  EXPECT_EQ(ui.modal(), nullptr);
  // A new request builds a new box.
  dialog->handle(nullptr, uiSelector(SEL_COMMAND, UiDialogBox::ID_CANCEL));
  ASSERT_NE(dialog->confirmationBox(), nullptr);
  ui.Press(Key::kEnter);  // Yes is the default
  EXPECT_TRUE(dialog->isCancelConfirmed());
  EXPECT_EQ(ui.modal(), nullptr);
}

// A worker drives the setters as fast as it can, before, while and after the user presses
// Escape and then Return on the question; every change reaches the widgets, and the cancel is
// confirmed once the loop turns again.
TEST(PendingDialog, AWorkerDrivesItWhileTheUserConfirmsACancel) {
  DialogUi ui;
  ui.Show();
  auto* dialog = new CvPendingDialog(ui.shell(), u"Выполнение операций");
  dialog->create();
  dialog->show(PLACEMENT_OWNER);
  dialog->setFocus();
  ui.RunToIdle();
  // The user's key reaches the GUI thread, which serves the loop while the worker waits for it.
  // A worker that reports a change on every step takes every turn of the loop for the repaints.
  const auto press = [&](Key key) {
    Processor::EventDJ done(EventMode::kAutoReset);
    ui.corvane().postChore([&] {
      ui.Press(key);
      done.Set();
      return intptr_t{1};
    });
    done.Wait();
  };
  constexpr uint32_t kSteps = 30'000;
  bool box_shown = false;
  ui.corvane().runOnWorker([&] {
    dialog->setOverallTotal(3 * kSteps);
    dialog->setTotal(3 * kSteps);
    for (uint32_t step = 0; step < 3 * kSteps; ++step) {
      dialog->setOverallProgress(step);
      dialog->setProgress(step);
      if (step % 64 == 0) {
        dialog->setText(UiString(u"Копирование ") + UiString::fromUtf8(std::to_string(step)));
      }
      if (step == kSteps) press(Key::kEscape);
      if (step == 2 * kSteps) {
        box_shown = dialog->confirmationBox() && dialog->confirmationBox()->shown();
        press(Key::kEnter);  // Yes is the default
      }
    }
    return intptr_t{0};
  });
  ui.RunToIdle();
  EXPECT_TRUE(box_shown);
  EXPECT_TRUE(dialog->isCancelConfirmed());
  EXPECT_EQ(dialog->getOverallProgress(), 3 * kSteps - 1);
  EXPECT_EQ(dialog->getProgress(), 3 * kSteps - 1);
  EXPECT_EQ(dialog->captionLabel()->getText(), UiString(u"Копирование 89984"));
  EXPECT_EQ(ui.modal(), nullptr);
  EXPECT_EQ(dialog->confirmationBox(), nullptr);
  delete dialog;
}

}  // namespace

namespace {

// With a Close button, closing ends the dialog's loop with 0 and asks nothing; the button says
// Close on a dialog of its own and Hide on one that another window owns.
TEST(PendingDialog, TheCloseButtonEndsTheLoopWithoutAQuestion) {
  DialogUi ui;
  ui.Show();
  const struct {
    const char* name;
    bool owned;
    const char16_t* caption;
  } cases[] = {{"alone", false, u"Закрыть"}, {"owned", true, u"Скрыть"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CvPendingDialog dialog(c.owned ? static_cast<UiWindow*>(ui.shell()) : ui.app()->getRootWindow(),
                           UiString(u"Выполнение операций"), DECOR_TITLE | PENDING_CLOSE);
    bool asked = true;
    ui.WhenIdle([&] {
      ASSERT_NE(dialog.closeButton(), nullptr);
      EXPECT_EQ(dialog.closeButton()->getText(), UiString(c.caption));
      ui.Screenshot(std::string("pending_dialog_close_") + c.name);
      ui.Click(*dialog.closeButton());
      asked = dialog.confirmationBox() != nullptr;
    });
    EXPECT_EQ(dialog.execute(PLACEMENT_SCREEN), 0);
    EXPECT_FALSE(asked);
    EXPECT_FALSE(dialog.isCancelConfirmed());
  }
}

// The caption of the current operation wraps onto as many lines as it needs.
TEST(PendingDialog, ALongOperationCaptionTakesSeveralLines) {
  DialogUi ui;
  ui.Show();
  auto* dialog = new CvPendingDialog(ui.shell(), u"Выполнение операций");
  dialog->create();
  dialog->show(PLACEMENT_OWNER);
  dialog->setText(u"Проверка раздела C: (FAT32) на жестком диске 1 перед изменением его размера");
  ui.RunToIdle();
  const UiLabel* caption = dialog->captionLabel();
  EXPECT_GE(caption->getHeight(), 2 * caption->getFont()->getFontHeight());
  EXPECT_LE(caption->getWidth(), dialog->getWidth());
  ui.Screenshot("pending_dialog_long_caption");
  delete dialog;
}

}  // namespace
