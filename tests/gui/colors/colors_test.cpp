/*
 * Exercises the colour widgets through a scripted test window: real pointer and key events or
 * hand-made messages go in, and the tests read back widget state, screen pixels and the messages
 * that reach a logging target. The log accumulates, so a test empties it before the step it wants
 * to judge and then compares what that step sent, in order. Colours travel as packed integers in
 * the message data, with alpha as the optional fourth channel. The last two groups cover typed
 * input that no colour can hold and the settings that a selector reads when built and writes on
 * change.
 */
#include <gmock/gmock.h>

#include <cmath>

#include "gui/base/settings.h"
#include "gui/colors/color_selector.h"
#include "gui/colors/color_well.h"
#include "gui/colors/color_wheel.h"
#include "gui/colors/picker.h"
#include "gui/containers/tab_bar.h"
#include "gui/lists/list.h"
#include "gui/toolkit/image.h"
#include "gui/widgets/slider.h"
#include "support/ui/test_ui.h"

namespace {

using support::Key;
using testing::ElementsAre;
using testing::IsEmpty;

TEST(ColorWell, ShowsTheColourOverWhiteAndOverBlack) {
  // Alpha 128 shows how the expected values arise: over white, red is 200*128/255 + 255*127/255,
  // about 227, green 127 and blue 177; over black only the first term remains, giving 100, 0 and
  // 50. Alpha 0 leaves just the backdrop, and an opaque colour looks the same over both.
  const struct {
    UiColor color;
    UiColor over_white, over_black;
  } cases[] = {
      {uiRgb(10, 20, 30, 0), kUiWhite, kUiBlack},
      {uiRgb(10, 20, 30), uiRgb(10, 20, 30), uiRgb(10, 20, 30)},
      {uiRgb(200, 0, 100, 128), uiRgb(227, 127, 177), uiRgb(100, 0, 50)},
  };
  for (const auto& test : cases) {
    support::TestUi ui;
    auto* well = new UiColorWell(ui.shell(), test.color, nullptr, 0, 0, {10, 10, 19, 19});
    ui.Show();
    EXPECT_EQ(well->overWhite(), test.over_white);
    EXPECT_EQ(well->overBlack(), test.over_black);
    // The two probes lie on either side of the well's diagonal, which divides the white-backed
    // half at the upper left from the black-backed half at the lower right.
    EXPECT_EQ(ui.ColorAt(*well, {6, 6}), test.over_white);
    EXPECT_EQ(ui.ColorAt(*well, {13, 13}), test.over_black);
  }
}

TEST(ColorWell, ReportsClicksWithItsColour) {
  support::TestUi ui;
  support::MessageLog log;
  const UiColor glass = uiRgb(1, 2, 3, 4);
  auto* well = new UiColorWell(ui.shell(), glass, &log, 1, COLORWELL_OPAQUEONLY, {10, 10, 30, 30});
  ui.Show();
  // Drops whatever construction and showing may have sent, so that the checks below see only their
  // own messages.
  log.Take();
  EXPECT_EQ(well->getRGBA(), glass);  // kept until the next change
  // A change that arrives as a message must not be echoed to the target.
  well->handle(nullptr, uiSelector(SEL_CHANGED), uiToData(glass));
  EXPECT_THAT(log.Take(), IsEmpty());
  well->setOpaqueOnly(true);
  EXPECT_EQ(well->getRGBA(), uiRgb(1, 2, 3));

  ui.Click(*well);
  EXPECT_THAT(log.TakeTypes({SEL_CLICKED, SEL_COMMAND}), ElementsAre(SEL_CLICKED, SEL_COMMAND));
  EXPECT_TRUE(well->hasSelection());
  // Press and release lie apart but both inside the well. Such a drag yields one message where a
  // plain click yields two, and that message carries the colour with its alpha already forced
  // opaque.
  ui.MoveTo(*well, {5, 5});
  ui.ButtonDown();
  ui.MoveTo(*well, {20, 20});
  ui.ButtonUp();
  const std::vector<UiMessage> moved = log.Take({SEL_CLICKED, SEL_COMMAND});
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(static_cast<UiColor>(moved[0].integer()), uiRgb(1, 2, 3));
  well->setFocus();
  ui.Press(Key::kSpace);
  EXPECT_THAT(log.TakeTypes({SEL_CLICKED, SEL_COMMAND}), ElementsAre(SEL_CLICKED, SEL_COMMAND));
  // Return opens the colour dialog, and Escape in it brings the old colour back.
  bool dialog_shown = false;
  // Must be queued before Enter is pressed: the dialog runs inside that key press, so only an idle
  // callback can look at it and close it. The owner check ties the active window to this well.
  ui.WhenIdle([&] {
    dialog_shown =
        ui.app()->getActiveWindow() != nullptr && ui.app()->getActiveWindow()->getOwner() == well;
    ui.Press(Key::kEscape);
  });
  ui.Press(Key::kEnter);
  EXPECT_TRUE(dialog_shown);
  EXPECT_THAT(log.TakeTypes({SEL_DOUBLECLICKED, SEL_COMMAND}),
              ElementsAre(SEL_DOUBLECLICKED, SEL_COMMAND));
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

TEST(ColorWell, FollowsItsDialogAndGetsTheOldColourBackOnCancel) {
  support::TestUi ui;
  support::MessageLog log;
  auto* well = new UiColorWell(ui.shell(), uiRgb(10, 20, 30), &log, 1, 0, {10, 10, 30, 30});
  ui.Show();
  // Opens the dialog with a double click message, moves its red slider to 255 and closes it with
  // the given key. The callback is queued first because the handle call below returns only once
  // the dialog is closed.
  const auto run = [&](Key end) {
    ui.WhenIdle([&, end] {
      auto* dialog = dynamic_cast<UiColorDialog*>(ui.app()->getActiveWindow());
      ASSERT_TRUE(dialog);
      dialog->getSelector()->handle(
          nullptr, uiSelector(SEL_COMMAND, UiColorSelector::ID_RGB_RED_SLIDER), uiToData(255));
      EXPECT_EQ(well->getRGBA(), uiRgb(255, 20, 30));  // live
      if (end == Key::kEscape) ui.Screenshot("color_dialog");
      ui.Press(end);
    });
    log.Take();
    well->handle(nullptr, uiSelector(SEL_DOUBLECLICKED), uiToData(well->getRGBA()));
  };
  run(Key::kEscape);
  EXPECT_EQ(well->getRGBA(), uiRgb(10, 20, 30));
  const std::vector<UiMessage> cancelled = log.Take({SEL_CHANGED, SEL_COMMAND});
  // The slider already caused a live change, so only the tail of the log tells about the cancel: a
  // change followed by a last message with the old colour. The size check guards the access to the
  // last but one entry.
  ASSERT_GE(cancelled.size(), 2u);
  EXPECT_EQ(static_cast<UiColor>(cancelled.back().integer()), uiRgb(10, 20, 30));
  EXPECT_EQ(cancelled.end()[-2].type(), SEL_CHANGED);
  // Cancelling restored red to 10, so this run repeats the same edit and shows that Enter keeps
  // it.
  run(Key::kEnter);
  EXPECT_EQ(well->getRGBA(), uiRgb(255, 20, 30));
}

TEST(ColorWheel, KeepsTheSpotOnTheDial) {
  support::TestUi ui;
  support::MessageLog log;
  auto* wheel = new UiColorWheel(ui.shell(), &log, 1, FRAME_NORMAL, {10, 10, 70, 70});
  ui.Show();
  const UiRectangle dial = wheel->getDialBounds();
  EXPECT_EQ(dial.w, 66);
  // The middle is grey at the present value, white at value 1.
  EXPECT_EQ(wheel->getDial()->getPixel(33, 33), kUiWhite);
  wheel->setVal(0.5f);
  // Half of 255 is 127.5, and the channel is cut down to 127 rather than rounded up.
  EXPECT_EQ(wheel->getDial()->getPixel(33, 33), uiRgb(127, 127, 127));
  // The corner of the square image lies outside the disc and takes the wheel's background.
  EXPECT_EQ(wheel->getDial()->getPixel(0, 0), wheel->getBackColor().value());

  // Hue 0 lies left of the centre, 180 to the right; a drag outside the dial stays on its rim.
  wheel->setSat(1);
  EXPECT_LT(wheel->getSpot().x, 33);
  ui.MoveTo(*wheel, {dial.x + 33, dial.y + 33});
  ui.ButtonDown();
  // Three pixels past the right edge of the 66 pixel dial: the spot is held at x 66 with
  // saturation 1 instead of following the pointer.
  ui.MoveTo(*wheel, {dial.x + 66 + 3, dial.y + 33});
  ui.ButtonUp();
  EXPECT_FLOAT_EQ(wheel->getHue(), 180);
  EXPECT_FLOAT_EQ(wheel->getSat(), 1);
  EXPECT_EQ(wheel->getSpot(), (UiPoint{66, 33}));
  // The press at the centre drops saturation from 1 to 0 and makes the first change, the move to
  // the rim makes the second, and the release sends the command.
  EXPECT_THAT(log.TakeTypes({SEL_CHANGED, SEL_COMMAND}),
              ElementsAre(SEL_CHANGED, SEL_CHANGED, SEL_COMMAND));
  ui.Screenshot("color_wheel");
  EXPECT_TRUE(ui.ScreenIsUpToDate());

  // The frame took 4 of 70 pixels above; the same from 6 would leave 2, yet the dial does not go
  // below 3.
  wheel->resize(6, 6);
  wheel->layout();
  EXPECT_EQ(wheel->getDialBounds().w, 3);
}

TEST(ColorBar, MovesItsMarkerWithTheValue) {
  support::TestUi ui;
  support::MessageLog log;
  auto* bar =
      new UiColorBar(ui.shell(), &log, 1, FRAME_NORMAL | COLORBAR_VERTICAL, {10, 10, 40, 108});
  ui.Show();
  bar->setHue(120);
  bar->setSat(1);
  const UiRectangle strip = bar->getStripBounds();
  EXPECT_EQ(strip.h, 100);
  // Hue 120 at full saturation is pure green, so the strip runs from green at value 1 in row 0 to
  // black in row 99.
  EXPECT_EQ(bar->getBar()->getPixel(0, 0), uiRgb(0, 255, 0));
  EXPECT_EQ(bar->getBar()->getPixel(0, 99), kUiBlack);
  ui.RunToIdle();
  // At value 1 the marker is at the top of the strip.
  const auto is_strip = [&](int y) {
    const UiColor color = ui.ColorAt(*bar, {strip.x + 5, strip.y + y});
    return grRed(color) == 0 && grBlue(color) == 0 && grGreen(color) > 200;
  };
  EXPECT_FALSE(is_strip(1));
  EXPECT_TRUE(is_strip(6));

  ui.MoveTo(*bar, {strip.x + 5, strip.y + 2});  // the present value
  ui.ButtonDown();
  EXPECT_THAT(log.Take({SEL_CHANGED}), IsEmpty());
  // Halfway down the 100 pixel strip; the tolerance of 0.02 allows for the two pixels between the
  // strip's top and the point where the marker was grabbed.
  ui.MoveTo(*bar, {strip.x + 5, strip.y + 50});
  ui.ButtonUp();
  EXPECT_NEAR(bar->getVal(), 0.5, 0.02);
  EXPECT_THAT(log.TakeTypes({SEL_CHANGED, SEL_COMMAND}), ElementsAre(SEL_CHANGED, SEL_COMMAND));
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

TEST(Picker, ArmsAtOneClickAndPicksAtTheNext) {
  support::TestUi ui;
  support::MessageLog log;
  auto* picker = new UiPicker(ui.shell(), u"Пипетка", nullptr, &log, 1, FRAME_RAISED | FRAME_THICK,
                              {10, 10, 80, 24});
  ui.Show();
  ui.Click(*picker);
  EXPECT_TRUE(picker->isArmed());
  // The point is checked while the command is being delivered. It lies far outside the picker, so
  // the second click is caught wherever it falls on the screen.
  log.answer = [](const UiMessage& message) -> UiResult {
    if (message.type() == SEL_COMMAND) {
      EXPECT_EQ(message.as<UiPoint>(), (UiPoint{300, 250}));
    }
    return 1;
  };
  ui.MoveTo(200, 200);
  ui.Click(300, 250);
  EXPECT_FALSE(picker->isArmed());
  // The log was not emptied after the arming click, so this also proves that arming sends no
  // command. The changes come from pointer moves while armed.
  EXPECT_THAT(log.TakeTypes({SEL_CHANGED, SEL_COMMAND}),
              ElementsAre(SEL_CHANGED, SEL_CHANGED, SEL_COMMAND));
  picker->disable();
  ui.Click(*picker);
  EXPECT_FALSE(picker->isArmed());
}

TEST(ColorSelector, KeepsRgbAndHsvInStep) {
  support::TestUi ui;
  support::MessageLog log;
  auto* selector = new UiColorSelector(ui.shell(), &log, 1, LAYOUT_FILL);
  ui.Show();
  EXPECT_EQ(selector->getRGBA(), kUiBlack);
  EXPECT_FLOAT_EQ(selector->hsva()[0], 360);
  EXPECT_EQ(selector->getPanes()->getCurrent(), 0);
  log.Take();

  // Sends what a slider would send, its position as the message data, and lets pending updates run
  // before the result is read.
  const auto slide = [&](UiMessageId id, intptr_t value) {
    selector->handle(nullptr, uiSelector(SEL_COMMAND, id), uiToData(value));
    ui.RunToIdle();
  };
  slide(UiColorSelector::ID_RGB_RED_SLIDER, 255);
  EXPECT_EQ(selector->getRGBA(), uiRgb(255, 0, 0));
  EXPECT_FLOAT_EQ(selector->hsva()[0], 0);
  EXPECT_FLOAT_EQ(selector->hsva()[1], 1);
  slide(UiColorSelector::ID_HSV_HUE_SLIDER, 120);
  EXPECT_EQ(selector->getRGBA(), uiRgb(0, 255, 0));
  // Cyan is the complement of red, so cyan 0 puts red at 255 and turns green into yellow.
  slide(UiColorSelector::ID_CMY_CYAN_SLIDER, 0);
  EXPECT_EQ(selector->getRGBA(), uiRgb(255, 255, 0));
  const std::vector<UiMessage> told = log.Take({SEL_COMMAND});
  ASSERT_EQ(told.size(), 3u);
  EXPECT_EQ(static_cast<UiColor>(told[2].integer()), uiRgb(255, 255, 0));

  // A grey keeps the hue that the colour had.
  selector->setRGBA(uiRgb(0, 0, 255));
  // Grey has no hue of its own, so the blue one is noted here to compare with what remains
  // afterwards.
  const float hue = selector->hsva()[0];
  selector->setRGBA(uiRgb(128, 128, 128));
  EXPECT_FLOAT_EQ(selector->hsva()[0], hue);
  EXPECT_FLOAT_EQ(selector->hsva()[1], 0);

  ui.Click(*selector->getCustomWell(3));
  EXPECT_EQ(selector->getRGBA(), uiRgb(0, 255, 0));
  selector->setRGBA(uiRgb(1, 2, 3, 4));
  selector->setOpaqueOnly(true);
  EXPECT_EQ(selector->getRGBA(), uiRgb(1, 2, 3));
  selector->getPanes()->setCurrent(1);
  ui.RunToIdle();
  ui.Screenshot("color_selector");
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

}  // namespace

namespace {

// The fields take any text. A number is kept as typed, out of range too, and only the low byte of a
// channel shows in the well; what no colour can hold leaves the colour defined.
TEST(ColorSelector, TakesEveryTypedNumberWithoutLosingTheColour) {
  support::TestUi ui;
  auto* selector = new UiColorSelector(ui.shell(), nullptr, 1, LAYOUT_FILL);
  ui.Show();
  selector->setRGBA(uiRgb(10, 20, 30, 40));
  const auto type = [&](UiMessageId id, const char16_t* text) {
    selector->handle(nullptr, uiSelector(SEL_COMMAND, id), const_cast<char16_t*>(text));
    ui.RunToIdle();
  };
  type(UiColorSelector::ID_RGB_RED_TEXT, u"-5");
  // Only the low byte survives: -5 becomes 251, and 300 below becomes 44.
  EXPECT_EQ(selector->getRGBA(), uiRgb(251, 20, 30, 40));
  type(UiColorSelector::ID_RGB_RED_TEXT, u"300");
  EXPECT_EQ(selector->getRGBA(), uiRgb(300 & 0xFF, 20, 30, 40));
  for (const UiMessageId id : {UiColorSelector::ID_RGB_GREEN_TEXT, UiColorSelector::ID_HSV_HUE_TEXT,
                               UiColorSelector::ID_CMY_YELLOW_TEXT}) {
    // 1e39 and 1e300 parse as doubles but exceed the float range of about 3.4e38, so an unchecked
    // conversion would give infinity, and nan would spread through the RGB and HSV conversions.
    // Each text starts from the colour the previous one left.
    for (const char16_t* text : {u"1e39", u"-1e39", u"nan", u"1e300"}) {
      SCOPED_TRACE(UiString(text).toUtf8());
      type(id, text);
      for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(std::isfinite(selector->rgba()[i]));
        EXPECT_TRUE(std::isfinite(selector->hsva()[i]));
      }
      // None of these fields edits alpha, so the 40 set at the start must outlive every entry.
      EXPECT_EQ(grAlpha(selector->getRGBA()), 40u);
    }
  }
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

}  // namespace

namespace {

// The windows below `window` that a selector child of `message` stands for.
std::vector<UiWindow*> WithMessage(UiWindow* window, UiMessageId message) {
  std::vector<UiWindow*> found;
  for (UiWindow* child : window->children()) {
    if (child->getMessage() == message) found.push_back(child);
    for (UiWindow* below : WithMessage(child, message)) found.push_back(below);
  }
  return found;
}

TEST(ColorSelector, KeepsItsCustomColoursAndPageInTheSettingsAndHidesAlphaWhenOpaque) {
  // The entries are written while the registry is made, before the selector exists, because the
  // selector picks them up when it is built. The last letter of a well's key is its index: c is
  // well 2, f is well 5.
  support::TestUi ui({.make_registry = [] {
    auto registry = std::make_unique<UiRegistry>(u"Stelvarin", u"Test");
    registry->writeColorEntry(u"SETTINGS", u"wellc", uiRgb(10, 20, 30));
    registry->writeIntEntry(u"SETTINGS", u"activecolorpane", 2);
    return registry;
  }});
  support::MessageLog log;
  auto* selector = new UiColorSelector(ui.shell(), &log, 1, LAYOUT_FILL);
  ui.Show();
  UiRegistry& registry = *ui.app()->getRegistry();
  EXPECT_EQ(selector->getCustomWell(2)->getRGBA(), uiRgb(10, 20, 30));
  EXPECT_EQ(selector->getCustomWell(3)->getRGBA(), uiRgb(0, 255, 0));  // its own colour
  EXPECT_EQ(selector->getPanes()->getCurrent(), 2);
  EXPECT_TRUE(selector->acceptButton()->hasFocus());

  // A custom well that takes a new colour keeps it there; changing the page keeps the page.
  selector->getCustomWell(5)->setRGBA(uiRgb(1, 2, 3));
  // The change message is sent by hand in the well's name; handling it is what stores the colour.
  selector->handle(selector->getCustomWell(5),
                   uiSelector(SEL_CHANGED, UiColorSelector::ID_CUSTOM_FIRST + 5),
                   uiToData(uiRgb(1, 2, 3)));
  EXPECT_EQ(registry.readColorEntry(u"SETTINGS", u"wellf"), uiRgb(1, 2, 3));
  selector->getPanes()->setCurrent(4, /*notify_target=*/true);
  EXPECT_EQ(registry.readIntEntry(u"SETTINGS", u"activecolorpane"), 4);

  // A named colour arrives opaque while only opaque colours are asked for.
  UiList* list = selector->getList();
  const int gold = list->findItem(u"gold");
  ASSERT_GE(gold, 0);
  // Starts from alpha 7 so that the opaque result cannot be a leftover. The message data below is
  // the row index of the name in the list.
  selector->setRGBA(uiRgb(0, 0, 0, 7));
  selector->setOpaqueOnly(true);
  selector->handle(list, uiSelector(SEL_COMMAND, UiColorSelector::ID_COLOR_LIST), uiToData(gold));
  EXPECT_EQ(selector->getRGBA(), uiRgb(255, 215, 0));
  EXPECT_EQ(static_cast<UiColor>(log.Take({SEL_COMMAND}).back().integer()), uiRgb(255, 215, 0));

  // The alpha rows of the three slider pages hide, and come back.
  const std::vector<UiMessageId> alpha = {UiColorSelector::ID_ALPHA_LABEL,
                                          UiColorSelector::ID_ALPHA_SLIDER,
                                          UiColorSelector::ID_ALPHA_TEXT};
  const auto shown = [&] {
    int count = 0;
    for (const UiMessageId id : alpha) {
      for (const UiWindow* window : WithMessage(selector, id)) count += window->shown();
    }
    return count;
  };
  // Three ids on each of three pages make the nine windows counted below.
  for (const UiMessageId id : alpha) EXPECT_EQ(WithMessage(selector, id).size(), 3u);
  // The rows follow the opaque setting in the GUI update pass, so a refresh and a run to idle must
  // come before counting.
  ui.app()->refresh();
  ui.RunToIdle();
  EXPECT_EQ(shown(), 0);
  selector->setOpaqueOnly(false);
  ui.app()->refresh();
  ui.RunToIdle();
  EXPECT_EQ(shown(), 9);
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

}  // namespace
