/*
 * Runs a tooltip against a simulated shell, pointer and clock, and checks when it comes up, where
 * it is placed and when it goes away. The tests create the tip first and then move the pointer
 * over buttons, letting simulated time pass with Wait(), so the waits in one test add up.
 * Placement, size and the empty text are tested by calling the tip directly, without a pointer.
 */
#include <gmock/gmock.h>

#include "gui/toolkit/font.h"
#include "gui/widgets/button.h"
#include "gui/widgets/tooltip.h"
#include "support/ui/test_ui.h"

namespace {

TEST(Tooltip, ShowsAfterThePauseNearThePointerAndHidesAfterItsTime) {
  support::TestUi ui;
  auto* tip = new UiTooltip(ui.app());
  tip->create();
  // The tip is the part of the label after the tab. The second button has no tab in its label, so
  // it has no tip to show.
  auto* button = new UiButton(ui.shell(), u"Готово\tСохранить архив", nullptr, nullptr, 0,
                              FRAME_RAISED | FRAME_THICK, {10, 10, 80, 24});
  auto* bare = new UiButton(ui.shell(), u"Отмена", nullptr, nullptr, 0, FRAME_RAISED | FRAME_THICK,
                            {110, 10, 80, 24});
  ui.Show();
  ui.MoveTo(*button, {20, 12});
  // The pause is 800 ms: 790 is still too early, and 20 more make 810.
  ui.Wait(790);
  EXPECT_FALSE(tip->shown());
  ui.Wait(20);
  ASSERT_TRUE(tip->shown());
  EXPECT_EQ(tip->getText(), UiString(u"Сохранить архив"));
  // The pointer in screen coordinates: the shell's origin, the button's offset of 10 and the point
  // inside the button.
  const int x = support::TestUi::kShellBounds.x + 10 + 20;
  const int y = support::TestUi::kShellBounds.y + 10 + 12;
  // A third of the tip lies left of the pointer before the shift of 16: a tip 96 wide starts at x
  // - 32 + 16 = x - 16.
  EXPECT_EQ(tip->getX(), x - tip->getWidth() / 3 + 16);
  EXPECT_EQ(tip->getY(), y + 20);
  // The clock goes from 810 to 3790 here and to 3810 with the next wait, either side of 800 +
  // 3000.
  ui.Wait(2980);  // shown at 800 ms
  EXPECT_TRUE(tip->shown());
  ui.Wait(20);
  EXPECT_FALSE(tip->shown());
  // It does not come back over the same widget, only after one without a tip.
  ui.MoveTo(*button, {22, 12});
  ui.Wait(1000);
  EXPECT_FALSE(tip->shown());
  ui.MoveTo(*bare);
  ui.Wait(1000);
  EXPECT_FALSE(tip->shown());
  ui.MoveTo(*button);
  ui.Wait(810);
  EXPECT_TRUE(tip->shown());
  // Leaving hides it at once.
  ui.MoveTo(*bare);
  EXPECT_FALSE(tip->shown());
}

TEST(Tooltip, StaysOnTheScreen) {
  support::TestUi ui;
  auto* tip = new UiTooltip(ui.app());
  tip->create();
  tip->setText(u"Длинная подсказка у правого края экрана");
  // Only 5 pixels remain to the right and below, so the tip has to be moved back until its far
  // edges meet those of the 800 by 600 screen.
  tip->placeAt({795, 595});
  EXPECT_EQ(tip->getX() + tip->getWidth(), 800);
  EXPECT_EQ(tip->getY() + tip->getHeight(), 600);
  EXPECT_EQ(tip->getHeight(), tip->getFont()->getFontHeight() + 6);
}

}  // namespace

namespace {

// A text of 40 characters stays a quarter of the tip time and 40/64 of it more; without a time it
// stays while the pointer does.
TEST(Tooltip, StaysForItsLengthOrUntilThePointerLeavesAndTakesItsSizeFromItsLines) {
  for (const uint32_t options : {TOOLTIP_TIME_BY_LENGTH, TOOLTIP_NO_TIMEOUT}) {
    SCOPED_TRACE(options);
    support::TestUi ui;
    auto* tip = new UiTooltip(ui.app(), options);
    tip->create();
    const UiString text = u"Сохранить архив на диск и проверить его.";
    ASSERT_EQ(text.length(), 40);
    auto* button = new UiButton(ui.shell(), u"Готово\t" + text, nullptr, nullptr, 0,
                                FRAME_RAISED | FRAME_THICK, {10, 10, 80, 24});
    auto* bare = new UiButton(ui.shell(), u"Отмена", nullptr, nullptr, 0,
                              FRAME_RAISED | FRAME_THICK, {110, 10, 80, 24});
    ui.Show();
    ui.MoveTo(*button);
    ui.Wait(800);
    ASSERT_TRUE(tip->shown());
    // Of the 3000 ms a quarter is 750 and 40/64 is 1875, so the tip timed by length goes after
    // 2625 ms: it is still up at 2615 and gone at 2635.
    ui.Wait(750 + 1875 - 10);
    EXPECT_TRUE(tip->shown());
    ui.Wait(20);
    EXPECT_EQ(tip->shown(), options == TOOLTIP_NO_TIMEOUT);
    ui.Wait(10000);
    EXPECT_EQ(tip->shown(), options == TOOLTIP_NO_TIMEOUT);
    ui.MoveTo(*bare);
    EXPECT_FALSE(tip->shown());
  }

  support::TestUi ui;
  auto* tip = new UiTooltip(ui.app());
  tip->create();
  UiFont* font = tip->getFont();
  tip->setText(u"Первая\nсамая длинная строка\nтретья");
  EXPECT_EQ(tip->getDefaultHeight(0), 3 * font->getFontHeight() + 6);
  // The middle line is the longest, so it alone sets the width, while the height counts the three
  // lines.
  EXPECT_EQ(tip->getDefaultWidth(), font->getTextWidth(u"самая длинная строка") + 10);
}

TEST(Tooltip, NeverShowsAnEmptyText) {
  support::TestUi ui;
  auto* tip = new UiTooltip(ui.app());
  tip->create();
  tip->setText({});
  // The timeout is delivered by hand, so the empty text is the only thing that can keep the tip
  // hidden.
  tip->handle(tip, uiSelector(SEL_TIMEOUT, UiTooltip::ID_SHOW_DELAY), nullptr);
  EXPECT_FALSE(tip->shown());
}

}  // namespace
