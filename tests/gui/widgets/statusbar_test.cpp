/*
 * Follows the text of a status line as its sources of help drop away one by one: the widget under
 * the pointer, the one with the focus, the line's target, and last its normal text. Buttons with
 * and without help text stand in for the first two, and a log with a scripted answer for the
 * target.
 */
#include "gui/widgets/statusbar.h"

#include <gmock/gmock.h>

#include "gui/widgets/button.h"
#include "support/ui/test_ui.h"

namespace {

constexpr UiMessageId kStatus = 120;

TEST(Statusline, AsksThePointerThenTheFocusThenItsTargetAndElseShowsItsNormalText) {
  support::TestUi ui;
  support::MessageLog log;
  UiString from_target;
  // Returning 0 leaves the request unanswered, and the line falls back to its normal text.
  // Otherwise the text goes straight back to the asking line, as a local copy that lives until
  // handle returns.
  log.answer = [&](const UiMessage& message) -> UiResult {
    if (message.type() != SEL_UPDATE || message.id() != kStatus || from_target.empty()) return 0;
    UiString answer = from_target;
    return message.sender->handle(
        UiMessage(&log, uiSelector(SEL_COMMAND, ID_SETSTRINGVALUE), &answer));
  };
  // The part after the second tab is the help for the status line; the part between the tabs is
  // empty here.
  auto* helped = new UiButton(ui.shell(), u"Готово\t\tСохранить и выйти", nullptr, nullptr, 0,
                              FRAME_RAISED, {10, 10, 100, 30});
  auto* bare =
      new UiButton(ui.shell(), u"Отмена", nullptr, nullptr, 0, FRAME_RAISED, {10, 50, 100, 30});
  auto* pointed = new UiButton(ui.shell(), u"Справка\t\tОткрыть справку", nullptr, nullptr, 0,
                               FRAME_RAISED, {10, 90, 100, 30});
  auto* bar = new UiStatusbar(ui.shell(),
                              LAYOUT_FIX_X | LAYOUT_FIX_Y | LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT,
                              {0, 270, 400, 30});
  UiStatusline* line = bar->getStatusLine();
  line->setTarget(&log);
  line->setMessage(kStatus);
  line->setNormalText(u"Готово к работе");
  // The program changes what is asked without an event, and then asks for a pass.
  const auto pass = [&] {
    ui.app()->refresh();
    ui.RunToIdle();
  };
  ui.Show();
  // The plain look frames the line in the shadow colour.
  EXPECT_EQ(line->getFrameStyle(), FRAME_LINE);
  EXPECT_EQ(line->getBorderColor(), ui.app()->getShadowColor());

  ui.MoveTo(*bare);
  helped->setFocus();
  pass();
  EXPECT_EQ(line->getText(), UiString(u"Сохранить и выйти"));
  // The pointer wins over the focus.
  ui.MoveTo(*pointed);
  EXPECT_EQ(line->getText(), UiString(u"Открыть справку"));
  // With pointer and focus both on the button that has no help, the target is asked next.
  ui.MoveTo(*bare);
  bare->setFocus();
  pass();
  EXPECT_EQ(line->getText(), UiString(u"Готово к работе"));
  from_target = u"Из программы";
  pass();
  EXPECT_EQ(line->getText(), UiString(u"Из программы"));
  from_target = {};
  pass();
  EXPECT_EQ(line->getText(), UiString(u"Готово к работе"));
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

}  // namespace
