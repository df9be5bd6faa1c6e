/*
 * Runs the lock dialog with different option bits and checks the buttons it shows, the answer it
 * gives and the room it takes. Apart from the link test, each test hands a callback to WhenIdle
 * and then calls execute, which returns only once the callback has clicked a button or pressed
 * Escape, so the callback has to be registered first. What the callback sees goes into locals that
 * are checked after execute returns.
 */
#include "app/disks/lock_dialog.h"

#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <vector>

#include "gui/application/application.h"
#include "gui/desktop/desktop_theme.h"
#include "gui/desktop/mdi.h"
#include "gui/richtext/text_view.h"
#include "gui/widgets/button.h"
#include "support/ui/corvane_ui.h"
#include "support/ui/test_ui.h"

namespace {

using platform::Key;
using testing::ElementsAreArray;

using support::CorvaneOptions;

// Visits a child before its own children and leaves out `window` itself. The callback must not
// delete the window it gets, as its children and next sibling are read afterwards.
void ForEach(UiWindow* window, const std::function<void(UiWindow*)>& call) {
  for (UiWindow* child = window->getFirst(); child; child = child->getNext()) {
    call(child);
    ForEach(child, call);
  }
}

std::vector<UiButton*> Buttons(UiWindow* dialog) {
  std::vector<UiButton*> buttons;
  ForEach(dialog, [&](UiWindow* w) {
    auto* b = dynamic_cast<UiButton*>(w);
    // Choices are known by their message id, both ends of the range included, so a button with
    // some other message is not counted.
    if (b && b->getMessage() >= CvDaLockDialog::ID_CHOICE &&
        b->getMessage() <= CvDaLockDialog::ID_LAST_CHOICE) {
      buttons.push_back(b);
    }
  });
  return buttons;
}

std::u16string FirstLine(const UiButton& button) {
  std::u16string text(button.getText().view());
  // Without a line break find gives npos, and substr then keeps the whole text.
  return text.substr(0, text.find(u'\n'));
}

// Offers, in the order shown, and the answer of the last button.
struct Case {
  const char* name;
  uint32_t options;
  std::vector<std::u16string> captions;  // without the accelerator marks
  int last_result;
};

std::u16string Plain(std::u16string text) {
  // Removes the mark wherever it stands, so "A&B" becomes "AB".
  std::erase(text, u'&');
  return text;
}

TEST(LockDialog, OffersWhatItIsToldInOrderAndAnswersTheButtonTaken) {
  const Case cases[] = {
      {"all",
       LOCK_RETRY | LOCK_DISCONNECT | LOCK_REBOOT_CONTINUE | LOCK_OTHER_DISK,
       {u"Повторить", u"Отключить", u"Перезагрузить компьютер (рекомендуется)",
        u"Выбрать другой диск."},
       LOCK_RESULT_OTHER_DISK},
      {"before_start",
       LOCK_RETRY | LOCK_REBOOT_BEFORE_START,
       {u"Повторить", u"Перезагрузить компьютер (рекомендуется)"},
       LOCK_RESULT_REBOOT_BEFORE_START},
      {"basic", LOCK_REBOOT_BASIC, {u"Перезагрузка"}, LOCK_RESULT_REBOOT},
      {"rescue",
       LOCK_DISCONNECT | LOCK_RESCUE_MEDIA,
       {u"Отключить", u"Перезагрузитесь с резервного носителя"},
       LOCK_RESULT_REBOOT},
      {"disconnect", LOCK_DISCONNECT, {u"Отключить"}, LOCK_RESULT_DISCONNECT},
  };
  support::TestUi ui(CorvaneOptions());
  ui.Show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The offers share one word of options with the decoration flags.
    CvDaLockDialog dialog(ui.shell(), DECOR_CAPTION | DECOR_BORDER | c.options);
    std::vector<std::u16string> captions;
    int width = 0;
    ui.WhenIdle([&] {
      for (UiButton* button : Buttons(ui.app()->getModalWindow())) {
        captions.push_back(Plain(FirstLine(*button)));
      }
      width = ui.app()->getModalWindow()->getWidth();
      ui.Screenshot(std::string("lock_dialog_") + c.name);
      // This click is what ends execute. back() needs at least one button, so a dialog without
      // offers has a test of its own.
      ui.Click(*Buttons(ui.app()->getModalWindow()).back());
    });
    EXPECT_EQ(dialog.execute(PLACEMENT_SCREEN), c.last_result);
    EXPECT_THAT(captions, ElementsAreArray(c.captions));
    EXPECT_LE(width, CvDaLockDialog::kMaximumWidth);
  }
}

TEST(LockDialog, WithNothingOfferedOnlyClosingIsLeftAndAnswersAsAnotherDisk) {
  support::TestUi ui(CorvaneOptions());
  ui.Show();
  CvDaLockDialog dialog(ui.shell(), DECOR_CAPTION | DECOR_BORDER);
  // A start value other than 0, so that the check below fails if the callback never ran.
  size_t buttons = 99;
  ui.WhenIdle([&] {
    buttons = Buttons(ui.app()->getModalWindow()).size();
    ui.Press(Key::kEscape);
  });
  EXPECT_EQ(dialog.execute(PLACEMENT_SCREEN), LOCK_RESULT_OTHER_DISK);
  EXPECT_EQ(buttons, 0u);
}

TEST(LockDialog, TheLinkGoesToTheTargetWithTheDialogsMessage) {
  support::TestUi ui(CorvaneOptions());
  support::MessageLog log;
  CvDaLockDialog dialog(ui.shell(), DECOR_CAPTION | LOCK_RETRY);
  dialog.setTarget(&log);
  dialog.setMessage(9);
  ui.Show();
  // The command is called directly, without executing the dialog. The target must get the id given
  // to setMessage, 9, and not ID_LINK.
  dialog.command(&dialog, CvDaLockDialog::ID_LINK);
  const auto messages = log.Take({SEL_COMMAND});
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].id(), 9);
  // Without a target nothing is sent.
  dialog.setTarget(nullptr);
  dialog.command(&dialog, CvDaLockDialog::ID_LINK);
  EXPECT_TRUE(log.Take().empty());
}

// On the desktop the dialog stands in a frame, which must not keep it to the frame's least size:
// the text and every way out are shown whole.
TEST(LockDialog, ShowsItsTextAndEveryChoiceInItsFrameOnTheDesktop) {
  support::TestUiOptions options = CorvaneOptions();
  options.parts = {.make_root = uiMakeRootWindow, .make_theme = uiMakeDesktopTheme};
  support::TestUi ui(options);
  ui.RunToIdle();
  CvDaLockDialog dialog(ui.shell(), DECOR_CAPTION | DECOR_BORDER | LOCK_RETRY | LOCK_DISCONNECT |
                                        LOCK_REBOOT_CONTINUE | LOCK_OTHER_DISK);
  std::vector<UiRectangle> shown;  // the text and the buttons, within the dialog
  UiRectangle area;
  ui.WhenIdle([&] {
    UiWindow* modal = ui.app()->getModalWindow();
    area = {0, 0, modal->getWidth(), modal->getHeight()};
    ForEach(modal, [&](UiWindow* w) {
      if (dynamic_cast<CvTextView*>(w) || dynamic_cast<UiButton*>(w)) {
        // Carries the window's corner into the coordinates of the modal window, since a button may
        // lie several frames deep. Only then can it be compared with `area`, which starts at 0, 0.
        const UiPoint at = w->translateTo({}, modal);
        shown.push_back({at.x, at.y, w->getWidth(), w->getHeight()});
      }
    });
    ui.Screenshot("lock_dialog_desktop");
    ui.Press(Key::kEscape);
  });
  EXPECT_EQ(dialog.execute(PLACEMENT_SCREEN), LOCK_RESULT_OTHER_DISK);
  // One text view and four buttons, one for each offer passed above.
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_LE(area.w, CvDaLockDialog::kMaximumWidth);
  for (const UiRectangle& part : shown) {
    // The least sizes catch a part that is there but squeezed, the bounds one that is cut off at
    // an edge. In a dialog 400 wide, a part has to be at least 200 wide and end by 400.
    EXPECT_GE(part.w, area.w / 2);
    EXPECT_GE(part.h, 16);
    EXPECT_GE(part.x, 0);
    EXPECT_GE(part.y, 0);
    EXPECT_LE(part.right(), area.w);
    EXPECT_LE(part.bottom(), area.h);
  }
}

}  // namespace
