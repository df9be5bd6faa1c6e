/*
 * Plays clicks and drags on a split button and on a folding frame, and checks their state, what
 * they show and which messages reach the target. The split button tests share a fixture whose Add
 * must run first, as it makes the menu and shows the window.
 */
#include <gmock/gmock.h>

#include "gui/controls/arrow_frame.h"
#include "gui/controls/split_button.h"
#include "gui/menus/menu_command.h"
#include "gui/menus/menu_pane.h"
#include "support/ui/test_ui.h"

namespace {

class SplitButton : public testing::Test {
 protected:
  CvComboButton& Add() {
    menu = new UiMenuPane(ui.shell());
    new UiMenuCommand(menu, u"Первый", nullptr, &log, 9);
    auto* button = new CvComboButton(ui.shell(), u"Архив", nullptr, menu, &log, 4);
    button->setX(20);
    button->setY(20);
    ui.Show();
    return *button;
  }

  // Members are destroyed in reverse order, so the log outlives the ui whose widgets were given
  // its address.
  support::MessageLog log;
  support::TestUi ui;
  UiMenuPane* menu = nullptr;
};

// The part is as wide as the right padding, two pixels more than is painted right of the split.
TEST_F(SplitButton, APressJustLeftOfTheSplitOpensTheMenu) {
  CvComboButton& button = Add();
  EXPECT_EQ(button.getPadRight(), 2 + CvComboButton::kDropWidth);
  // These are the two extra pixels of the padding: they lie left of the split but already belong
  // to the menu part. The second click at the same point closes the menu again.
  for (const int left_of_split : {1, 2}) {
    ui.Click(button, {button.splitX() - left_of_split, button.getHeight() / 2});
    EXPECT_EQ(button.getState(), CvComboButton::kOpen) << left_of_split;
    EXPECT_TRUE(menu->shown());
    ui.Click(button, {button.splitX() - left_of_split, button.getHeight() / 2});
    EXPECT_EQ(button.getState(), CvComboButton::kIdle);
    EXPECT_FALSE(menu->shown());
  }
  // The target heard the menu open and close, and no command of the main part.
  EXPECT_THAT(log.Take({SEL_COMMAND}), testing::Not(testing::Contains(testing::Field(
                                           &UiMessage::selector, uiSelector(SEL_COMMAND, 4)))));
}

TEST_F(SplitButton, AClickOnTheMainPartCommandsOnReleaseWhereverThePointerIs) {
  CvComboButton& button = Add();
  // Drops whatever was logged while the window was being built and shown.
  log.Take();
  ui.MoveTo(button, {5, 5});
  ui.ButtonDown();
  EXPECT_EQ(button.getState(), CvComboButton::kHeld);
  // Left of the button and outside it, yet the release still sends the command, since the press
  // decided which part was meant.
  ui.MoveTo(button, {-40, 60});
  ui.ButtonUp();
  EXPECT_EQ(button.getState(), CvComboButton::kIdle);
  const std::vector<UiMessage> commands = log.Take({SEL_COMMAND});
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].integer(), 1);
  EXPECT_FALSE(menu->shown());
}

TEST_F(SplitButton, APressThatTheTargetTakesLeavesItIdle) {
  CvComboButton& button = Add();
  // A true answer marks the press as taken by the target. The button then skips its own held state
  // but keeps the pointer grabbed until the release.
  log.answer = [](const UiMessage& message) { return message.type() == SEL_LEFTBUTTONPRESS; };
  ui.MoveTo(button, {5, 5});
  ui.ButtonDown();
  EXPECT_EQ(button.getState(), CvComboButton::kIdle);
  EXPECT_TRUE(button.grabbed());
  ui.ButtonUp();
}

TEST(ArrowFrame, ItsTabFoldsTheContentAwayAndBack) {
  support::TestUi ui;
  auto* frame = new CvArrowFrame(ui.shell());
  new UiFrame(frame->getContent(), FRAME_RAISED | LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT,
              {0, 0, 80, 20});
  ui.Show();
  ui.Click(*frame->getTab());
  EXPECT_FALSE(frame->getContent()->shown());
  ui.Click(*frame->getTab());
  EXPECT_TRUE(frame->getContent()->shown());
  // Hidden by others, the tab shows itself folded at the next update.
  frame->getContent()->hide();
  // The tab follows the content's state in an update pass, which this call lets happen.
  ui.RunToIdle();
  EXPECT_TRUE(frame->getTab()->isCollapsed());
}

}  // namespace
