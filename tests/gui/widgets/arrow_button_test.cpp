#include "gui/widgets/arrow_button.h"

#include <gmock/gmock.h>

#include "gui/toolkit/theme.h"
#include "support/ui/test_ui.h"

namespace {

using support::Key;
using testing::Each;
using testing::IsEmpty;
using testing::SizeIs;

constexpr UiMessageId kStep = 9;
constexpr UiColor kArrow = 0xFF0000C0;

struct Held {
  support::TestUi ui;
  support::MessageLog log;
  UiArrowButton* button =
      new UiArrowButton(ui.shell(), &log, kStep,
                        ARROW_UP | ARROW_REPEAT | FRAME_RAISED | FRAME_THICK, {10, 10, 15, 11});
  UiPoint inside{7, 5};

  Held() { ui.Show(); }
  int Commands() {
    const std::vector<UiMessage> commands = log.Take({SEL_COMMAND});
    for (const UiMessage& command : commands) {
      EXPECT_EQ(command.id(), kStep);
      EXPECT_EQ(command.integer(), 1);
    }
    return static_cast<int>(commands.size());
  }
};

TEST(ArrowButton, AShortPressClicksOnceOnItsRelease) {
  Held held;
  auto& [ui, log, button, inside] = held;
  ui.MoveTo(*button, inside);
  ui.ButtonDown();
  EXPECT_TRUE(button->getState());
  EXPECT_TRUE(button->hasFocus());
  ui.Wait(ui.app()->getScrollDelay() - 1);
  EXPECT_EQ(held.Commands(), 0);
  ui.ButtonUp();
  EXPECT_EQ(held.Commands(), 1);
  EXPECT_FALSE(button->getState());
  EXPECT_FALSE(button->grabbed());
  // Released outside, it sends nothing.
  ui.ButtonDown();
  ui.MoveTo(*button, {40, 5});
  EXPECT_FALSE(button->getState());
  ui.ButtonUp();
  EXPECT_EQ(held.Commands(), 0);
}

TEST(ArrowButton, HeldItRepeatsOnlyWhileThePointerIsOverIt) {
  Held held;
  auto& [ui, log, button, inside] = held;
  const int delay = ui.app()->getScrollDelay(), speed = ui.app()->getScrollSpeed();
  ui.MoveTo(*button, inside);
  ui.ButtonDown();
  ui.Wait(delay);
  EXPECT_EQ(held.Commands(), 1);
  ui.Wait(3 * speed);
  EXPECT_EQ(held.Commands(), 3);
  // Off the button the ticks go on without commands; back on, the commands resume.
  ui.MoveTo(*button, {40, 5});
  ui.Wait(3 * speed);
  EXPECT_EQ(held.Commands(), 0);
  EXPECT_TRUE(button->hasFlag(FLAG_PRESSED));
  ui.MoveTo(*button, inside);
  ui.Wait(2 * speed);
  EXPECT_EQ(held.Commands(), 2);
  // A press that repeated sends nothing more on its release.
  ui.ButtonUp();
  EXPECT_EQ(held.Commands(), 0);
  ui.Wait(5 * speed);
  EXPECT_EQ(held.Commands(), 0);
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

TEST(ArrowButton, SpaceHoldsItUntilItsOwnRelease) {
  Held held;
  auto& [ui, log, button, inside] = held;
  button->setFocus();
  ui.KeyDown(Key::kSpace);
  EXPECT_TRUE(button->getState());
  // Another key's release stops the repeat, but the button stays in.
  ui.Press(Key::kA);
  ui.Wait(10 * ui.app()->getScrollDelay());
  EXPECT_EQ(held.Commands(), 0);
  EXPECT_TRUE(button->getState());
  ui.KeyUp(Key::kSpace);
  EXPECT_FALSE(button->getState());
  EXPECT_EQ(held.Commands(), 1);
  // Return is no key of an arrow button.
  ui.Press(Key::kEnter);
  EXPECT_EQ(held.Commands(), 0);
}

TEST(ArrowButton, HidesOrGraysItselfWhenNoTargetUpdatesIt) {
  support::TestUi ui;
  auto* hiding = new UiArrowButton(ui.shell(), nullptr, 0, ARROW_DOWN | ARROW_AUTOHIDE);
  auto* graying = new UiArrowButton(ui.shell(), nullptr, 0, ARROW_DOWN | ARROW_AUTODISABLE);
  auto* plain = new UiArrowButton(ui.shell(), nullptr, 0, ARROW_DOWN);
  ui.Show();
  EXPECT_FALSE(hiding->shown());
  EXPECT_TRUE(graying->shown());
  EXPECT_FALSE(graying->isEnabled());
  EXPECT_TRUE(plain->isEnabled());
  EXPECT_TRUE(plain->shown());
}

// The triangle's pixels along the row or column through its middle.
std::string Line(support::TestUi& ui, const UiArrowButton& button, bool row, int at) {
  std::string line;
  const int length = row ? button.getWidth() : button.getHeight();
  for (int i = 0; i < length; ++i) {
    line += ui.ColorAt(button, row ? UiPoint{i, at} : UiPoint{at, i}) == kArrow ? '#' : '.';
  }
  return line;
}

TEST(ArrowButton, DrawsItsTriangleCentredAndPressedInByOnePixel) {
  support::TestUi ui;
  auto* up = new UiArrowButton(ui.shell(), nullptr, 0, ARROW_UP | FRAME_RAISED | FRAME_THICK,
                               {10, 10, 15, 11});
  auto* right = new UiArrowButton(ui.shell(), nullptr, 0, ARROW_RIGHT | FRAME_RAISED | JUSTIFY_LEFT,
                                  {40, 10, 15, 15}, {2, 2, 2, 2});
  for (UiArrowButton* button : {up, right}) button->setArrowColor(kArrow);
  ui.Show();
  EXPECT_EQ(up->getDefaultWidth(), 7 + 4);
  EXPECT_EQ(right->getDefaultHeight(0), 7 + 4 + 2);
  // Inside the border the room is 11 x 7: a base of 11 on row 8 with its tip 6 rows above, the
  // rows of the fill in between.
  EXPECT_EQ(Line(ui, *up, /*row=*/true, 7), "...#########...");
  EXPECT_EQ(Line(ui, *up, /*row=*/false, 7), "...#####...");
  // The room of 9 x 9 from (3, 3) takes a base of 9 and a depth of 4, at the left.
  EXPECT_EQ(Line(ui, *right, /*row=*/true, 7), "...####........");
  EXPECT_EQ(Line(ui, *right, /*row=*/false, 3), "....#######....");

  // Of two directions, up wins.
  up->setArrowStyle(ARROW_UP | ARROW_LEFT);
  ui.RunToIdle();
  EXPECT_EQ(Line(ui, *up, /*row=*/true, 7), "...#########...");
  up->setState(true);
  ui.RunToIdle();
  EXPECT_EQ(ui.ColorAt(*up, {3, 3}), UiColor{up->getHiliteColor()});
  EXPECT_EQ(Line(ui, *up, /*row=*/false, 8), "....#####..");
  up->setState(false);
  up->disable();
  ui.RunToIdle();
  EXPECT_EQ(Line(ui, *up, /*row=*/false, 7), "...........");
  EXPECT_EQ(ui.ColorAt(*up, {7, 5}), UiColor{up->getShadowColor()});
  EXPECT_TRUE(ui.ScreenIsUpToDate());
  ui.Screenshot("arrow_buttons");
}

TEST(ArrowButton, UnderAThemeItIsThirteenWideAndDrawsItsBitmaps) {
  support::TestUi ui({.parts = {.make_theme = [](UiApp*) { return std::make_unique<UiTheme>(); }}});
  ASSERT_TRUE(ui.app()->isThemed());
  auto* framed =
      new UiArrowButton(ui.shell(), nullptr, 0, ARROW_LEFT | FRAME_RAISED, {}, {9, 9, 1, 1});
  auto* flat = new UiArrowButton(ui.shell(), nullptr, 0, ARROW_RIGHT | ARROW_TOOLBAR | FRAME_SUNKEN,
                                 {40, 10, 14, 26});
  framed->setArrowColor(kArrow);
  ui.Show();
  EXPECT_EQ(framed->getDefaultWidth(), 13);
  EXPECT_EQ(framed->getDefaultHeight(0), 7 + 2 + 2);
  // The bitmaps, not the plain triangle in the arrow colour.
  EXPECT_EQ(Line(ui, *framed, /*row=*/true, framed->getHeight() / 2), ".............");
  UiColor first = ui.ColorAt(*flat, {7, 13});
  bool drawn = false;
  for (int x = 0; x < flat->getWidth(); ++x) drawn |= ui.ColorAt(*flat, {x, 13}) != first;
  EXPECT_TRUE(drawn);
  EXPECT_TRUE(ui.ScreenIsUpToDate());
  ui.Screenshot("arrow_buttons_themed");
}

}  // namespace
