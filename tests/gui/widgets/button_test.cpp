/*
 * Works buttons, links, check buttons and radio buttons by pointer and keyboard, and checks their
 * state, their look and the commands they send. A MessageLog stands as the target, and Take()
 * fetches what a step has sent, so the next check starts from there. Press and release are often
 * made separately, because the state changes on the press while the command waits for the release.
 * The last groups cover radio buttons in a group box and buttons that gray or hide themselves when
 * their target leaves an update unanswered.
 */
#include <gmock/gmock.h>

#include <map>

#include "gui/widgets/button.h"
#include "gui/widgets/group_box.h"
#include "gui/widgets/line_frames.h"
#include "gui/widgets/mark_buttons.h"
#include "support/ui/test_ui.h"

namespace {

using support::Key;
using testing::SizeIs;

constexpr UiMessageId kPressed = 7;

TEST(Button, SpaceAndReturnPressItAndItsReleaseSendsOneCommand) {
  support::TestUi ui;
  support::MessageLog log;
  // The ampersand marks Г as the hot letter, which is used at the end of the test.
  auto* button = new UiButton(ui.shell(), u"&Готово", nullptr, &log, kPressed);
  ui.Show();
  button->setFocus();
  for (Key key : {Key::kSpace, Key::kEnter, Key::kPadEnter}) {
    ui.KeyDown(key);
    EXPECT_EQ(button->getState(), STATE_DOWN);
    // The press alone must send nothing, otherwise the release would make a second command.
    EXPECT_THAT(log.Take({SEL_COMMAND}), SizeIs(0));
    ui.KeyUp(key);
    EXPECT_EQ(button->getState(), STATE_UP);
    const auto commands = log.Take({SEL_COMMAND});
    ASSERT_THAT(commands, SizeIs(1));
    EXPECT_EQ(commands[0].id(), kPressed);
  }
  // With Control the key is left to accelerators.
  ui.Press({Key::kLeftControl, Key::kSpace});
  EXPECT_THAT(log.Take({SEL_COMMAND}), SizeIs(0));
  // The hot letter (Г lies on U) sends the command at once.
  ui.Press({Key::kLeftAlt, Key::kU});
  EXPECT_THAT(log.Take({SEL_COMMAND}), SizeIs(1));
  // The hot letter sends its command without leaving the button pressed in.
  EXPECT_EQ(button->getState(), STATE_UP);
}

TEST(Button, AReleaseOutsideSendsNothingAndLetsTheGrabGo) {
  support::TestUi ui;
  support::MessageLog log;
  auto* button = new UiButton(ui.shell(), u"Готово", nullptr, &log, kPressed,
                              FRAME_RAISED | FRAME_THICK, {10, 10, 80, 24});
  ui.Show();
  ui.MoveTo(*button);
  ui.ButtonDown();
  EXPECT_EQ(button->getState(), STATE_DOWN);
  // The grab taken by the press is what lets the button follow the pointer outside its bounds.
  EXPECT_TRUE(button->grabbed());
  ui.MoveTo(*button, {-20, 5});
  EXPECT_EQ(button->getState(), STATE_UP);
  ui.MoveTo(*button, {5, 5});
  EXPECT_EQ(button->getState(), STATE_DOWN);
  // The button is 80 wide, so x = 100 is 20 pixels beyond its right edge. The pointer has been
  // out, in and out again, and only its place at the release counts.
  ui.MoveTo(*button, {100, 5});
  ui.ButtonUp();
  EXPECT_EQ(button->getState(), STATE_UP);
  EXPECT_FALSE(button->grabbed());
  EXPECT_THAT(log.Take({SEL_COMMAND}), SizeIs(0));
  EXPECT_TRUE(ui.ScreenIsUpToDate());

  // A full click afterwards shows that the cancelled press left nothing behind that blocks the
  // next one.
  ui.Click(*button);
  EXPECT_THAT(log.Take({SEL_COMMAND}), SizeIs(1));
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

TEST(Button, AnEngagedButtonStaysEngagedAndStillSendsItsCommand) {
  support::TestUi ui;
  support::MessageLog log;
  auto* button = new UiButton(ui.shell(), u"Готово", nullptr, &log, kPressed,
                              FRAME_RAISED | FRAME_THICK, {10, 10, 80, 24});
  ui.Show();
  // The state is set by a command message, as a target would do it, and not by a click.
  button->handle(&log, uiSelector(SEL_COMMAND, ID_CHECK), nullptr);
  EXPECT_EQ(button->getState(), STATE_ENGAGED);
  ui.Click(*button);
  // A plain button would be up again after the release; this one returns to the engaged state.
  EXPECT_EQ(button->getState(), STATE_ENGAGED);
  EXPECT_THAT(log.Take({SEL_COMMAND}), SizeIs(1));
}

// The pixels of a window that differ between two captures, by row. The pointer, in its last
// column or outside it, is left out.
std::map<int, int> Changes(const platform::Picture& before, const platform::Picture& after,
                           const UiWindow& window) {
  // The captures are of the screen, so window coordinates have to be shifted by the window's
  // corner.
  const UiPoint corner = window.translateToRoot({});
  std::map<int, int> rows;
  for (int y = 0; y < window.getHeight(); ++y) {
    // The last 16 columns are skipped: of a link 120 pixels wide, columns 0 to 103 are compared.
    for (int x = 0; x < window.getWidth() - 16; ++x) {
      // Only rows with a difference get an entry, so the size of the map is the number of changed
      // rows, and an unchanged window gives an empty map.
      if (before.At(corner.x + x, corner.y + y) != after.At(corner.x + x, corner.y + y)) ++rows[y];
    }
  }
  return rows;
}

TEST(Button, ALinkIsUnderlinedAndTakesTheHandWhileThePointerIsOverIt) {
  support::TestUi ui;
  support::MessageLog log;
  auto* link = new UiButton(ui.shell(), u"Подробнее", nullptr, &log, kPressed, BUTTON_LINK,
                            {10, 10, 120, 24});
  auto* plain =
      new UiButton(ui.shell(), u"Подробнее", nullptr, &log, kPressed, 0, {10, 50, 120, 24});
  ui.Show();
  EXPECT_EQ(UiColor{link->getBackColor()}, kUiWhite);
  EXPECT_EQ(ui.ColorAt(*link, {2, 2}), kUiWhite);
  UiApp& app = *ui.app();
  // Taken before the pointer comes near, as the reference for all later comparisons.
  const platform::Picture away = ui.Capture();

  // The bottom right pixel, (119, 23) for this link. The pointer's image then lies in the columns
  // that Changes() leaves out.
  const UiPoint corner{link->getWidth() - 1, link->getHeight() - 1};
  ui.MoveTo(*link, corner);
  EXPECT_EQ(link->getDefaultCursor(), app.getDefaultCursor(CURSOR_HAND));
  EXPECT_EQ(link->getDragCursor(), app.getDefaultCursor(CURSOR_HAND));
  // One row under the text, as long as the text.
  const std::map<int, int> underline = Changes(away, ui.Capture(), *link);
  ASSERT_THAT(underline, SizeIs(1));
  // The map has just one entry, so its key is the row of the underline.
  const int row = underline.begin()->first;
  const UiRectangle text = link->getTextBox();
  EXPECT_GE(row, text.y + 1);
  EXPECT_LE(row, text.bottom());
  int inked = 0;
  // Counts the pixels in text colour along that row over the width of the text. One missing pixel
  // is allowed for.
  for (int x = text.x; x < text.right(); ++x) {
    inked += ui.ColorAt(*link, {x, row}) == UiColor{link->getTextColor()};
  }
  EXPECT_GE(inked, text.w - 1);
  EXPECT_TRUE(ui.ScreenIsUpToDate());

  // Pressed and dragged off it, the release outside sends nothing.
  ui.ButtonDown();
  ui.MoveTo(*link, {-30, 5});
  ui.ButtonUp();
  EXPECT_THAT(log.Take({SEL_COMMAND}), SizeIs(0));
  ui.MoveTo(*plain, corner);
  EXPECT_EQ(link->getDefaultCursor(), app.getDefaultCursor(CURSOR_ARROW));
  // Back to the first capture: the underline is gone once the pointer has left.
  EXPECT_THAT(Changes(away, ui.Capture(), *link), SizeIs(0));
  // A plain button neither underlines nor changes the pointer.
  EXPECT_THAT(Changes(away, ui.Capture(), *plain), SizeIs(0));
  EXPECT_NE(plain->getDefaultCursor(), app.getDefaultCursor(CURSOR_HAND));
  ui.Click(*link);
  EXPECT_THAT(log.Take({SEL_COMMAND}), SizeIs(1));
}

TEST(CheckButton, TheUserTurnsTheUndeterminedStateOffAndNeverBackOn) {
  support::TestUi ui;
  support::MessageLog log;
  auto* check = new UiCheckButton(ui.shell(), u"Сжатие", &log, kPressed, 0, {10, 10, 120, 20});
  ui.Show();
  // Only the program sets the undetermined state here; the clicks that follow lead to off and then
  // to on.
  check->setCheck(CHECK_MAYBE);
  ui.Click(*check);
  EXPECT_EQ(check->getCheck(), CHECK_OFF);
  // Empties the log of this command, so the count further down begins with the second click.
  auto commands = log.Take({SEL_COMMAND});
  ASSERT_THAT(commands, SizeIs(1));
  EXPECT_EQ(commands[0].integer(), CHECK_OFF);
  ui.Click(*check);
  EXPECT_EQ(check->getCheck(), CHECK_ON);
  // Pressed, then released outside: nothing changes.
  ui.MoveTo(*check);
  ui.ButtonDown();
  ui.MoveTo(*check, {-30, 5});
  ui.ButtonUp();
  EXPECT_EQ(check->getCheck(), CHECK_ON);
  // This one command is from the second click. The press that was released outside added none.
  EXPECT_THAT(log.Take({SEL_COMMAND}), SizeIs(1));
  check->setFocus();
  ui.Press(Key::kSpace);
  EXPECT_EQ(check->getCheck(), CHECK_OFF);
}

}  // namespace

namespace {

TEST(RadioButton, CheckingOneInAGroupUnchecksTheOthersAndOnlyTheyTell) {
  support::TestUi ui;
  // One log per button, since all three send the same id and a shared log could not tell who
  // spoke.
  support::MessageLog first_log, second_log, third_log;
  auto* group = new UiGroupBox(ui.shell(), u"Сжатие", FRAME_LINE, {10, 10, 200, 100});
  auto* fast = new UiRadioButton(group, u"Быстрое", &first_log, kPressed);
  auto* strong = new UiRadioButton(group, u"Сильное", &second_log, kPressed);
  auto* none = new UiRadioButton(group, u"Без сжатия", &third_log, kPressed);
  // Set by the program, this sends no command: the first log later holds a single message, and
  // that is the one for switching off.
  fast->setCheck(CHECK_ON);
  ui.Show();
  ui.Click(*strong);
  EXPECT_EQ(fast->getCheck(), CHECK_OFF);
  EXPECT_EQ(strong->getCheck(), CHECK_ON);
  EXPECT_EQ(none->getCheck(), CHECK_OFF);
  auto said = first_log.Take({SEL_COMMAND});
  ASSERT_THAT(said, SizeIs(1));
  // The button that lost its mark reports that itself, with its new state as the data.
  EXPECT_EQ(said[0].integer(), CHECK_OFF);
  said = second_log.Take({SEL_COMMAND});
  ASSERT_THAT(said, SizeIs(1));
  EXPECT_EQ(said[0].integer(), CHECK_ON);
  // It was off before and stays off, so it has nothing to report.
  EXPECT_THAT(third_log.Take({SEL_COMMAND}), SizeIs(0));
  // The user cannot switch the checked one off.
  ui.Click(*strong);
  EXPECT_EQ(strong->getCheck(), CHECK_ON);
  EXPECT_THAT(second_log.Take({SEL_COMMAND}), SizeIs(0));
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

}  // namespace

namespace {

using support::Key;
using testing::SizeIs;

// The target answers the updates of the buttons while `answers` says so.
TEST(Button, GraysOrHidesItselfWhileNoTargetAnswersItsUpdate) {
  support::TestUi ui;
  support::MessageLog log;
  bool answers = true;
  // The flag is captured by reference and read at each message, so changing it below changes the
  // target's behaviour at once.
  log.answer = [&](const UiMessage& message) {
    return message.type() == SEL_UPDATE && answers ? 1 : 0;
  };
  auto* row = new UiHorizontalFrame(ui.shell(), 0, {0, 0, 300, 30});
  auto* grey = new UiButton(row, u"Серая", nullptr, &log, kPressed, BUTTON_AUTOGRAY);
  auto* hiding = new UiButton(row, u"Прячется", nullptr, &log, kPressed, BUTTON_AUTOHIDE);
  auto* last = new UiButton(row, u"Последняя");
  ui.Show();
  // Taken while all three buttons are shown. The hidden one's width comes off it below, and the
  // same position must return at the end.
  const int last_x = last->getX();
  answers = false;
  // Moving the pointer gives the buttons an occasion to ask for their update; none is triggered by
  // hand.
  ui.MoveTo(*last);
  EXPECT_FALSE(grey->isEnabled());
  EXPECT_FALSE(hiding->shown());
  // The row closes up.
  EXPECT_EQ(last->getX(), last_x - hiding->getWidth());
  EXPECT_TRUE(ui.ScreenIsUpToDate());

  // An answered update does not undo what the button did; enabling it does.
  answers = true;
  grey->enable();
  hiding->enable();
  ui.MoveTo(*grey);
  EXPECT_TRUE(grey->isEnabled());
  EXPECT_TRUE(hiding->shown());
  // The hidden button takes its place in the row again and pushes the last one back.
  EXPECT_EQ(last->getX(), last_x);
}

// Space checks and unchecks a check button, Return leaves it; a radio button takes both.
TEST(MarkButtons, ReturnChecksARadioButtonButNotACheckButton) {
  support::TestUi ui;
  // Both buttons share the log. The check button has sent nothing by the time the radio button is
  // pressed, so the single command found later is the radio button's.
  support::MessageLog log;
  auto* check = new UiCheckButton(ui.shell(), u"Сжатие", &log, kPressed, 0, {10, 10, 120, 20});
  auto* radio = new UiRadioButton(ui.shell(), u"Быстрое", &log, kPressed, 0, {10, 40, 120, 20});
  ui.Show();
  check->setFocus();
  ui.Press(Key::kEnter);
  EXPECT_EQ(check->getCheck(), CHECK_OFF);
  // With Control held, Space is not taken as a press of the button.
  ui.Press({Key::kLeftControl, Key::kSpace});
  EXPECT_EQ(check->getCheck(), CHECK_OFF);
  EXPECT_THAT(log.Take({SEL_COMMAND}), SizeIs(0));
  radio->setFocus();
  ui.Press(Key::kEnter);
  EXPECT_EQ(radio->getCheck(), CHECK_ON);
  const auto commands = log.Take({SEL_COMMAND});
  ASSERT_THAT(commands, SizeIs(1));
  EXPECT_EQ(commands[0].integer(), CHECK_ON);
  // Pressing it again changes nothing and says nothing.
  ui.Press(Key::kSpace);
  // A checked radio button stays on, where a check button would have been switched off by the same
  // key.
  EXPECT_EQ(radio->getCheck(), CHECK_ON);
  EXPECT_THAT(log.Take({SEL_COMMAND}), SizeIs(0));
}

}  // namespace
