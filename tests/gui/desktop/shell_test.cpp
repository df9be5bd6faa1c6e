#include "gui/toolkit/shell.h"

#include <gmock/gmock.h>

#include "gui/widgets/button.h"
#include "support/ui/test_ui.h"

namespace {

using support::TestUi;
using testing::IsEmpty;
using testing::SizeIs;

// A control that takes the focus and draws nothing of its own.
class Control : public UiWindow {
 public:
  Control(UiComposite* parent, int x) : UiWindow(parent, 0, {x, 10, 20, 20}) {
    setFlag(FLAG_SHOWN | FLAG_ENABLED);
  }
  bool canFocus() const override { return true; }
};

UiResult Key(UiWindow& window, UiMessageType type, uint32_t code) {
  UiEvent event;
  event.type = type;
  event.code = code;
  return window.handle(nullptr, uiSelector(type), &event);
}

TEST(Shell, ReturnAndTheKeypadEnterReachTheDefaultButton) {
  TestUi ui;
  support::MessageLog log;
  new Control(ui.shell(), 0);
  auto* ok = new UiButton(ui.shell(), u"Готово", nullptr, &log, 7, FRAME_RAISED, {40, 10, 80, 24});
  ui.Show();
  ok->setFlag(FLAG_DEFAULT);
  // The children's key routing hands Return to the default button; the keypad's Enter is left
  // to the shell, which passes it on and answers that it did not take it.
  EXPECT_EQ(Key(*ui.shell(), SEL_KEYPRESS, KC_RETURN), 1);
  Key(*ui.shell(), SEL_KEYRELEASE, KC_RETURN);
  EXPECT_THAT(log.Take({SEL_COMMAND}), SizeIs(1));
  EXPECT_EQ(Key(*ui.shell(), SEL_KEYPRESS, KC_KP_ENTER), 0);
  EXPECT_TRUE(ok->hasFlag(FLAG_PRESSED));
  Key(*ui.shell(), SEL_KEYRELEASE, KC_KP_ENTER);
  EXPECT_THAT(log.Take({SEL_COMMAND}), SizeIs(1));
  // Without a default button Return goes nowhere.
  ok->setFlag(FLAG_DEFAULT, false);
  EXPECT_EQ(Key(*ui.shell(), SEL_KEYPRESS, KC_RETURN), 0);
  EXPECT_EQ(Key(*ui.shell(), SEL_KEYRELEASE, KC_RETURN), 0);
  EXPECT_THAT(log.Take({SEL_COMMAND}), IsEmpty());
}

TEST(Shell, TabWrapsAroundItsControlsBothWays) {
  TestUi ui;
  auto* first = new Control(ui.shell(), 0);
  new Control(ui.shell(), 30);
  auto* last = new Control(ui.shell(), 60);
  ui.Show();
  last->setFocus();
  EXPECT_EQ(ui.shell()->handle(nullptr, uiSelector(SEL_FOCUS_NEXT)), 1);
  EXPECT_TRUE(first->hasFocus());
  EXPECT_FALSE(last->hasFocus());
  EXPECT_EQ(ui.shell()->handle(nullptr, uiSelector(SEL_FOCUS_PREV)), 1);
  EXPECT_TRUE(last->hasFocus());

  auto* bare = new UiShell(ui.app(), 0, {0, 0, 50, 50});
  bare->create();
  EXPECT_EQ(bare->handle(nullptr, uiSelector(SEL_FOCUS_NEXT)), 0);
  EXPECT_EQ(bare->handle(nullptr, uiSelector(SEL_FOCUS_PREV)), 0);
  delete bare;
}

TEST(Shell, AControlGivenTheFocusInAShellWithoutAFrameShowsIt) {
  TestUi ui;
  auto* mine = new Control(ui.shell(), 0);
  ui.Show();
  mine->setFocus();
  ASSERT_TRUE(mine->hasFocus());

  auto* other = new UiShell(ui.app(), 0, {0, 0, 50, 50});
  auto* control = new Control(other, 0);
  // Made before it shows, the shell keeps its first control as the one to focus.
  other->create();
  other->show();
  other->setFocus();
  EXPECT_TRUE(other->isFocusWindow());
  EXPECT_TRUE(control->hasFocus());
  // Only one shell holds the focus.
  EXPECT_FALSE(ui.shell()->hasFocus());
  EXPECT_FALSE(mine->hasFocus());

  mine->setFocus();
  EXPECT_TRUE(ui.shell()->isFocusWindow());
  EXPECT_TRUE(mine->hasFocus());
  EXPECT_FALSE(other->hasFocus());
  EXPECT_FALSE(control->hasFocus());
  delete other;
}

TEST(Shell, ShowsItsHelpTopicUnlessItHasNone) {
  TestUi ui;
  ui.Show();
  ui.shell()->setHelpTopic(12);
  ui.app()->command(ui.shell(), UiShell::ID_SHELL_HELP);
  ASSERT_THAT(ui.requests, SizeIs(1));
  EXPECT_EQ(ui.requests[0].window, ui.shell());
  EXPECT_EQ(ui.requests[0].shell_topic, 12);
  ui.shell()->setHelpTopic(UiShell::kNoHelp);
  ui.app()->command(ui.shell(), UiShell::ID_SHELL_HELP);
  EXPECT_THAT(ui.requests, SizeIs(1));
}

TEST(Shell, KnowsTheHelpTopicsOfItsRegisteredButtons) {
  TestUi ui;
  auto* help = new Control(ui.shell(), 0);
  auto* other = new Control(ui.shell(), 30);
  ui.Show();
  ui.shell()->setButtonHelpTopic(1, 5);  // no registry yet: nothing happens
  EXPECT_EQ(ui.shell()->registerButton(1, help, 31), help);
  EXPECT_EQ(ui.shell()->getHelpTopicFor(help), 31);
  ui.shell()->setButtonHelpTopic(1, 32);
  ui.shell()->setButtonHelpTopic(2, 40);  // an unknown role
  EXPECT_EQ(ui.shell()->getHelpTopicFor(help), 32);
  EXPECT_EQ(ui.shell()->findButton(2), nullptr);
  EXPECT_EQ(ui.shell()->getHelpTopicFor(other), 0);
}

TEST(Shell, KeepsRectanglesOnTheScreen) {
  TestUi ui;
  struct Case {
    UiRectangle in, out;
  };
  for (const Case& c :
       {Case{{-50, -20, 2000, 1000}, {0, 0, 800, 600}},
        Case{{700, 550, 200, 100}, {600, 500, 200, 100}},
        Case{{-10, 30, 100, 900}, {0, 0, 100, 600}}, Case{{10, 20, 30, 40}, {10, 20, 30, 40}}}) {
    EXPECT_EQ(ui.shell()->keepOnScreen(c.in), c.out);
  }
}

// Whether a's back-end window is stacked above b's.
bool Above(const UiWindow& a, const UiWindow& b) {
  for (const GrWindowNode* node = a.node()->next; node; node = node->next) {
    if (node == b.node()) return true;
  }
  return false;
}

// The end of a dialog's modal loop brings its owner back above the windows that came between.
TEST(Shell, TheEndOfAModalLoopRaisesTheOwnerButNeverTheRoot) {
  TestUi ui;
  ui.Show();
  auto* between = new UiShell(ui.app(), 0, {0, 0, 50, 50});
  auto* dialog = new UiShell(ui.shell(), 0, {10, 10, 50, 50});
  for (UiShell* shell : {between, dialog}) {
    shell->create();
    shell->show();
  }
  between->raise();
  ASSERT_TRUE(Above(*between, *ui.shell()));
  EXPECT_EQ(dialog->handle(nullptr, uiSelector(SEL_SHELL_ACTIVATE), uiToData(1)), 1);
  EXPECT_TRUE(Above(*between, *ui.shell()));  // the start changes nothing
  EXPECT_EQ(dialog->handle(nullptr, uiSelector(SEL_SHELL_ACTIVATE), uiToData(0)), 1);
  EXPECT_TRUE(Above(*ui.shell(), *between));

  auto* on_root = new UiShell(ui.app()->getRootWindow(), 0, {10, 10, 50, 50});
  on_root->create();
  on_root->show();
  between->raise();
  const GrWindowNode* top = between->node();
  EXPECT_EQ(on_root->handle(nullptr, uiSelector(SEL_SHELL_ACTIVATE), uiToData(0)), 1);
  EXPECT_EQ(between->node(), top);
  EXPECT_TRUE(Above(*between, *on_root));
  delete on_root;
  delete dialog;
  delete between;
}

// What a shell does to the shells it owns, and to no others.
TEST(Shell, HidesShowsAndDestroysTheShellsItOwns) {
  TestUi ui;
  ui.Show();
  auto* shown = new UiShell(ui.shell(), 0, {0, 0, 50, 50});
  auto* hidden = new UiShell(ui.shell(), 0, {60, 0, 50, 50});
  auto* stranger = new UiShell(ui.app(), 0, {120, 0, 50, 50});
  for (UiShell* shell : {shown, hidden, stranger}) shell->create();
  shown->show();
  stranger->show();
  ui.app()->command(ui.shell(), ID_OWNED_WINDOWS, uiToData(OWNED_HIDE));
  EXPECT_FALSE(shown->shown());
  EXPECT_TRUE(stranger->shown());
  ui.app()->command(ui.shell(), ID_OWNED_WINDOWS, uiToData(OWNED_SHOW));
  EXPECT_TRUE(shown->shown());
  EXPECT_FALSE(hidden->shown());  // it was not hidden with its owner
  ui.app()->command(ui.shell(), ID_OWNED_WINDOWS, uiToData(OWNED_DESTROY));
  EXPECT_FALSE(shown->isCreated());
  EXPECT_FALSE(hidden->isCreated());
  EXPECT_TRUE(stranger->isCreated());
  delete shown;
  delete hidden;
  delete stranger;
}

}  // namespace
