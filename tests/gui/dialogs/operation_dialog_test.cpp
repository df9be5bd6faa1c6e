#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <vector>

#include "dialog_ui.h"
#include "gui/controls/gradient_frame.h"
#include "gui/desktop/mdi.h"
#include "gui/dialogs/operation_dialog.h"
#include "gui/widgets/button.h"
#include "gui/widgets/drag_corner.h"
#include "gui/widgets/line_frames.h"
#include "runtime/scheduler/scheduler.h"
#include "runtime/scheduler/thread.h"

namespace {

using dialogs_test::DialogUi;

// Its work is done when the flag says so.
class WorkDialog : public CvOperationDialog {
 public:
  using CvOperationDialog::CvOperationDialog;
  bool isReady() override { return ready.load(); }
  std::atomic<bool> ready{true};
};

// Copies `megabytes` in blocks, as a worker copies a volume.
void Copy(int megabytes) {
  std::vector<char> from(1 << 20, 'x'), to(1 << 20);
  for (int block = 0; block < megabytes; ++block) {
    std::memcpy(to.data(), from.data(), from.size());
    InterruptPoint();
  }
}

TEST(OperationDialog, WithoutBannerTheContentComesFirst) {
  DialogUi ui;
  WorkDialog plain(ui.shell(), u"Свойства");
  EXPECT_EQ(plain.banner(), nullptr);
  EXPECT_EQ(plain.getFirst(), plain.content()->getParent());
  WorkDialog bannered(ui.shell(), u"Свойства", u"<bold>Раздел</bold>");
  EXPECT_NE(bannered.banner(), nullptr);
  EXPECT_EQ(bannered.getFirst(), bannered.banner());
  // Help shows only where the application has help.
  bannered.buildButtons(CvOperationDialog::kOk | CvOperationDialog::kCancel |
                        CvOperationDialog::kApply | CvOperationDialog::kHelp);
  EXPECT_EQ(bannered.helpButton(), nullptr);
  EXPECT_FALSE(bannered.applyButton()->hasFlag(FLAG_ENABLED));
}

// OK while the work runs greys the buttons and keeps the dialog; it closes with 1 on the first
// turn after the work is done, and the worker keeps getting the processor meanwhile.
TEST(OperationDialog, WaitsForItsWorkWithoutBlocking) {
  constexpr int kMegabytes = 4096;
  const auto started = std::chrono::steady_clock::now();
  Copy(kMegabytes);
  const auto alone = std::chrono::steady_clock::now() - started;

  DialogUi ui;
  ui.Show();
  WorkDialog dialog(ui.shell(), u"Операция", u"Копирование");
  dialog.buildButtons(CvOperationDialog::kOk | CvOperationDialog::kCancel |
                      CvOperationDialog::kApply);
  dialog.ready = false;
  bool waiting = false;
  bool greyed = false;
  ThreadScheduler::Thread* worker = nullptr;
  std::chrono::steady_clock::duration polled{};
  // While it polls the loop never comes to rest, so OK is sent as the button sends it.
  ui.WhenIdle([&] {
    dialog.handle(dialog.okButton(), uiSelector(SEL_COMMAND, UiDialogBox::ID_ACCEPT));
    waiting = dialog.isWaiting() && dialog.shown();
    greyed =
        !dialog.okButton()->hasFlag(FLAG_ENABLED) && !dialog.cancelButton()->hasFlag(FLAG_ENABLED);
    worker = &ThreadScheduler::CreateThread(
        [&] {
          const auto begin = std::chrono::steady_clock::now();
          Copy(kMegabytes);
          polled = std::chrono::steady_clock::now() - begin;
          dialog.ready = true;
        },
        ThreadScheduler::kNormalPriority);
  });
  EXPECT_EQ(dialog.execute(PLACEMENT_OWNER), 1);
  ASSERT_TRUE(worker);
  SchedJoin(*worker);
  SchedRelease(*worker);
  EXPECT_TRUE(waiting);
  EXPECT_TRUE(greyed);
  EXPECT_FALSE(ui.app()->isWaitCursorShown());
  const double ratio =
      std::chrono::duration<double>(polled).count() / std::chrono::duration<double>(alone).count();
  RecordProperty("copy_alone_ms", int(std::chrono::duration<double, std::milli>(alone).count()));
  RecordProperty("copy_polled_ms", int(std::chrono::duration<double, std::milli>(polled).count()));
  std::printf("a copy of %d MiB: %.0f ms alone, %.0f ms while the dialog polls\n", kMegabytes,
              std::chrono::duration<double, std::milli>(alone).count(),
              std::chrono::duration<double, std::milli>(polled).count());
  EXPECT_LT(ratio, 4.0);
}

TEST(OperationDialog, ApplyGreysItselfAndCancelWaitsToo) {
  DialogUi ui;
  ui.Show();
  WorkDialog dialog(ui.shell(), u"Операция");
  dialog.buildButtons(
      CvOperationDialog::kOk | CvOperationDialog::kCancel | CvOperationDialog::kApply,
      CvOperationDialog::kCancel);
  ui.WhenIdle([&] {
    dialog.enableApply(true);
    ui.Click(*dialog.applyButton());
    EXPECT_FALSE(dialog.applyButton()->hasFlag(FLAG_ENABLED));
    dialog.ready = false;
    dialog.handle(nullptr, uiSelector(SEL_COMMAND, UiDialogBox::ID_CANCEL));
    EXPECT_TRUE(dialog.isWaiting());
    dialog.ready = true;
  });
  EXPECT_EQ(dialog.execute(PLACEMENT_OWNER), 0);
}

}  // namespace

namespace {

// A dialog that may be resized gets a drag corner at the right of its button row, which then
// keeps no margin of its own there.
TEST(OperationDialog, AResizableDialogHasADragCornerBesideItsButtons) {
  DialogUi ui;
  ui.Show();
  for (const bool resizable : {false, true}) {
    SCOPED_TRACE(resizable);
    WorkDialog dialog(ui.shell(), u"Свойства", {}, nullptr,
                      DECOR_TITLE | (resizable ? DECOR_RESIZE : 0));
    dialog.buildButtons(CvOperationDialog::kOk | CvOperationDialog::kCancel);
    auto* row = dynamic_cast<UiPacker*>(dialog.okButton()->getParent());
    ASSERT_TRUE(row);
    UiWindow* outer = row->getParent()->getParent();
    EXPECT_EQ(dynamic_cast<UiDragCorner*>(outer->getFirst()) != nullptr, resizable);
    EXPECT_EQ(row->getPadRight(), resizable ? 0 : 10);
    if (resizable) {
      dialog.create();
      dialog.show(PLACEMENT_SCREEN);
      ui.RunToIdle();
      // The corner sits in the dialog's bottom right corner.
      const UiWindow* corner = outer->getFirst();
      const UiPoint at = corner->translateToRoot({corner->getWidth(), corner->getHeight()});
      const UiPoint end = dialog.translateToRoot({dialog.getWidth(), dialog.getHeight()});
      EXPECT_LE(end.x - at.x, 12);
      EXPECT_LE(end.y - at.y, 12);
      ui.Screenshot("operation_dialog_drag_corner");
      dialog.destroy();
    }
  }
}

}  // namespace
