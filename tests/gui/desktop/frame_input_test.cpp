// What the user meets inside and around a framed window: the arrow keys, the pointer's shape over
// the frame, the caret of a field in it, and the outlines that fly when the frame changes state.
#include <gmock/gmock.h>

#include <random>

#include "gui/desktop/desktop_theme.h"
#include "gui/desktop/top_window.h"
#include "gui/lists/text_field.h"
#include "gui/widgets/button.h"
#include "gui/widgets/label.h"
#include "support/ui/test_ui.h"

namespace {

using support::Key;
using support::TestUi;

support::TestUiOptions desktop() { return {.parts = {.make_root = uiMakeRootWindow}}; }

// Where a point of a window lies on the screen, counted through the frame of its top-level window
// rather than by the toolkit's own translation.
UiPoint onScreen(UiTopWindow& window, const UiWindow& child, UiPoint point) {
  const UiTopMDIChild& frame = *window.getFrame();
  const int border = frame.getBorderWidth();
  return {frame.getX() + border + child.getX() + point.x,
          frame.getY() + border + frame.captionHeight() + child.getY() + point.y};
}

class ArrowKeys : public testing::Test {
 protected:
  // A 3 x 3 grid of buttons, the last one missing, placed where the layout leaves them.
  ArrowKeys() : ui(desktop()) {
    window =
        new UiMainWindow(ui.app(), u"Стрелки", nullptr, nullptr, DECOR_ALL, {100, 100, 320, 200});
    for (int row = 0; row < 3; ++row) {
      for (int column = 0; column < 3 && buttons.size() < 8; ++column) {
        buttons.push_back(new UiButton(
            window, UiString::fromUtf8(std::to_string(buttons.size())), nullptr, nullptr, 0,
            FRAME_RAISED | LAYOUT_FIX_X | LAYOUT_FIX_Y | LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT,
            {10 + 100 * column, 10 + 50 * row, 80, 30}));
      }
    }
    window->create();
    window->show(PLACEMENT_NONE);
    ui.RunToIdle();
  }
  ~ArrowKeys() override { delete window; }

  int Focused() const {
    for (size_t i = 0; i < buttons.size(); ++i) {
      if (buttons[i]->hasFocus()) return static_cast<int>(i);
    }
    return -1;
  }
  int After(int start, Key key) {
    buttons[start]->setFocus();
    ui.RunToIdle();
    EXPECT_EQ(Focused(), start);
    ui.Press(key);
    return Focused();
  }

  TestUi ui;
  UiMainWindow* window = nullptr;
  std::vector<UiButton*> buttons;
};

TEST_F(ArrowKeys, ReachTheNearestControlBeyondInTheirDirection) {
  // Each key looks at one coordinate only: the first child with the nearest value beyond wins.
  struct Case {
    int start;
    Key key;
    int expected;
  };
  for (const Case& step : std::initializer_list<Case>{{0, Key::kDown, 3},
                                                      {4, Key::kDown, 6},
                                                      {7, Key::kUp, 3},
                                                      {5, Key::kUp, 0},
                                                      {0, Key::kRight, 1},
                                                      {6, Key::kRight, 1},
                                                      {2, Key::kLeft, 1},
                                                      {7, Key::kLeft, 0},
                                                      // Nothing beyond: the focus stays.
                                                      {0, Key::kUp, 0},
                                                      {0, Key::kLeft, 0},
                                                      {2, Key::kRight, 2},
                                                      {6, Key::kDown, 6}}) {
    EXPECT_EQ(After(step.start, step.key), step.expected) << step.start;
  }
}

TEST_F(ArrowKeys, PassOverControlsThatRefuseTheFocus) {
  // The middle row refuses; the search goes on from its coordinate.
  for (int i : {3, 4, 5}) buttons[i]->disable();
  EXPECT_EQ(After(1, Key::kDown), 6);
  EXPECT_EQ(After(7, Key::kUp), 0);
  // A hidden control is not there at all, and a column that refuses leads to the next one.
  buttons[1]->hide();
  buttons[7]->disable();
  EXPECT_EQ(After(0, Key::kRight), 2);
  EXPECT_EQ(After(2, Key::kLeft), 0);
  // Without a focused control, down starts at the first child and up at the last one.
  buttons[0]->killFocus();
  for (UiButton* button : buttons) ASSERT_FALSE(button->hasFocus());
  window->handle(window, uiSelector(SEL_FOCUS_UP));
  EXPECT_EQ(Focused(), 6);
  buttons[6]->killFocus();
  window->handle(window, uiSelector(SEL_FOCUS_DOWN));
  EXPECT_EQ(Focused(), 0);
}

TEST(FramePointer, TakesTheShapeOfTheEdgeOrCornerUnderIt) {
  TestUi ui(desktop());
  UiMainWindow window(ui.app(), u"Края", nullptr, nullptr, DECOR_ALL, {200, 150, 300, 200});
  window.create();
  window.show(PLACEMENT_NONE);
  ui.RunToIdle();
  UiTopMDIChild& frame = *window.getFrame();
  const int w = frame.getWidth();
  const int h = frame.getHeight();
  const int caption_y = frame.getBorderWidth() + frame.captionHeight() / 2;
  struct Case {
    UiPoint point;  // in the frame
    UiStockCursor shape;
  };
  const Case cases[] = {
      {{w / 2, 1}, CURSOR_RESIZE_VERTICAL},   {{w / 2, h - 2}, CURSOR_RESIZE_VERTICAL},
      {{1, h / 2}, CURSOR_RESIZE_HORIZONTAL}, {{w - 2, h / 2}, CURSOR_RESIZE_HORIZONTAL},
      {{1, 1}, CURSOR_RESIZE_FALLING},        {{w - 2, h - 2}, CURSOR_RESIZE_FALLING},
      {{19, h - 2}, CURSOR_RESIZE_RISING},    {{w - 2, 1}, CURSOR_RESIZE_RISING},
      {{w / 2, caption_y}, CURSOR_ARROW},     {{25, h - 2}, CURSOR_RESIZE_VERTICAL},
  };
  // What the pointer looks like after it stood still at `at` a moment.
  const auto pointer_picture = [&](UiPoint at) {
    ui.MoveTo(at.x - 1, at.y);
    ui.MoveTo(at.x, at.y);
    std::vector<uint32_t> pixels;
    const platform::Picture picture = ui.Capture();
    for (int y = at.y - 12; y <= at.y + 12; ++y) {
      for (int x = at.x - 12; x <= at.x + 12; ++x) pixels.push_back(picture.At(x, y));
    }
    return pixels;
  };
  // The screen shows the shape there: another one looks different, and showing the shape again
  // by hand changes nothing.
  const auto shows = [&](UiPoint at, UiStockCursor shape) {
    const std::vector<uint32_t> shown = pointer_picture(at);
    ui.app()->getDefaultCursor(shape == CURSOR_ARROW ? CURSOR_TEXT : CURSOR_ARROW)->makeCurrent();
    const bool differs = pointer_picture(at) != shown;
    ui.app()->getDefaultCursor(shape)->makeCurrent();
    return differs && pointer_picture(at) == shown;
  };
  for (const Case& spot : cases) {
    const UiPoint at{frame.getX() + spot.point.x, frame.getY() + spot.point.y};
    ui.MoveTo(at.x, at.y);
    UiCursor* expected = ui.app()->getDefaultCursor(spot.shape);
    EXPECT_EQ(frame.getDefaultCursor(), expected) << spot.point.x << "," << spot.point.y;
    EXPECT_EQ(frame.getDragCursor(), expected);
    EXPECT_TRUE(shows(at, spot.shape)) << spot.point.x << "," << spot.point.y;
  }
  // Inside, the window's own controls decide; a caption drag shows the closed hand.
  auto* field = new UiTextField(&window, 10, nullptr, 0, FRAME_SUNKEN | LAYOUT_FIX_X | LAYOUT_FIX_Y,
                                {20, 20, 0, 0});
  window.create();
  ui.RunToIdle();
  const UiPoint inside = onScreen(window, *field, {5, 5});
  ui.MoveTo(inside.x, inside.y);
  EXPECT_EQ(field->getDefaultCursor(), ui.app()->getDefaultCursor(CURSOR_TEXT));

  ui.MoveTo(frame.getX() + w / 2, frame.getY() + caption_y);
  ui.ButtonDown();
  ui.MoveTo(frame.getX() + w / 2 + 40, frame.getY() + caption_y + 30);
  EXPECT_EQ(frame.getDragCursor(), ui.app()->getDefaultCursor(CURSOR_CLOSED_HAND));
  ui.ButtonUp();
}

TEST(FrameCaret, StandsWhereTheFieldIsOnTheScreenAndFollowsTheFrame) {
  TestUi ui(desktop());
  UiMainWindow window(ui.app(), u"Каретка", nullptr, nullptr, DECOR_ALL, {150, 120, 300, 150});
  auto* field = new UiTextField(&window, 12, nullptr, 0, FRAME_SUNKEN | LAYOUT_FIX_X | LAYOUT_FIX_Y,
                                {30, 40, 0, 0});
  field->setText(u"Диск C:");
  window.create();
  window.show(PLACEMENT_NONE);
  field->setFocus();
  field->moveCaret(3);
  ui.RunToIdle();
  const UiColor text = field->getTextColor();
  const auto caret_shown = [&] {
    const UiPoint at =
        onScreen(window, *field, {field->xOfPosition(3) - 1, field->getHeight() / 2});
    return ui.ColorAt(*ui.app()->getRootWindow(), at) == text;
  };
  EXPECT_TRUE(caret_shown());
  ui.Screenshot("frame-caret");
  // The blink timer hides it and shows it again.
  ui.Wait(ui.app()->getBlinkSpeed());
  EXPECT_FALSE(caret_shown());
  ui.Wait(ui.app()->getBlinkSpeed());
  EXPECT_TRUE(caret_shown());

  // Dragged by its caption, the frame takes the caret along.
  UiTopMDIChild& frame = *window.getFrame();
  const UiPoint title{frame.getX() + 80, frame.getY() + frame.getBorderWidth() + 5};
  ui.Drag({title.x, title.y}, {title.x - 70, title.y + 90});
  ASSERT_EQ(window.getX(), 150 - 70);
  ui.Wait(ui.app()->getBlinkSpeed() - 1);
  if (!caret_shown()) ui.Wait(ui.app()->getBlinkSpeed());
  EXPECT_TRUE(caret_shown());
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

// Watches the screen while a frame changes its state: a box flies from the old rectangle to the
// new one, and nothing of it is left afterwards.
class FrameAnimation : public testing::Test {
 protected:
  FrameAnimation() : ui(desktop()) {
    window =
        new UiMainWindow(ui.app(), u"Полёт", nullptr, nullptr, DECOR_ALL, {300, 200, 240, 160});
    window->create();
    window->show(PLACEMENT_NONE);
    ui.RunToIdle();
  }
  ~FrameAnimation() override {
    ui.console().WatchPicture(nullptr);
    delete window;
  }

  // Whether, before the state changed, the screen showed the box halfway between `from` and `to`
  // at the middle of its left edge.
  bool FliesHalfway(const std::function<void()>& change, const UiRectangle& to) {
    UiTopMDIChild& frame = *window->getFrame();
    const UiRectangle from = frame.bounds();
    const uint32_t options = frame.getOptions();
    const UiRectangle half{(from.x + to.x) / 2, (from.y + to.y) / 2, (from.w + to.w) / 2,
                           (from.h + to.h) / 2};
    const platform::Picture before = ui.Capture();
    bool seen = false;
    ui.console().WatchPicture([&] {
      if (seen || frame.getOptions() != options) return;
      const platform::Picture now = ui.Capture();
      for (int x = half.x; x < half.x + frame.getBorderWidth(); ++x) {
        seen = seen || now.At(x, half.y + half.h / 2) != before.At(x, half.y + half.h / 2);
      }
    });
    change();
    ui.console().WatchPicture(nullptr);
    ui.RunToIdle();
    EXPECT_TRUE(ui.ScreenIsUpToDate());
    return seen;
  }

  TestUi ui;
  UiMainWindow* window = nullptr;
};

TEST_F(FrameAnimation, FliesBetweenTheStatesOfATopLevelWindow) {
  UiTopMDIChild& frame = *window->getFrame();
  const UiRectangle normal = frame.bounds();
  EXPECT_TRUE(FliesHalfway([&] { window->maximize(); }, {0, 0, 800, 600}));
  EXPECT_TRUE(window->isMaximized());
  EXPECT_TRUE(FliesHalfway([&] { window->restore(); }, normal));
  EXPECT_EQ(frame.bounds(), normal);
  const UiRectangle iconic{normal.x, normal.y, frame.getDefaultWidth(), frame.getDefaultHeight(0)};
  EXPECT_TRUE(FliesHalfway([&] { window->minimize(); }, iconic));
  EXPECT_TRUE(window->isMinimized());
  EXPECT_TRUE(FliesHalfway([&] { window->restore(); }, normal));
  // A double click on the caption maximises with the same flight.
  const UiPoint title{normal.x + 60, normal.y + frame.getBorderWidth() + 4};
  EXPECT_TRUE(FliesHalfway(
      [&] {
        ui.Click(title.x, title.y);
        ui.Click(title.x, title.y);
      },
      {0, 0, 800, 600}));
  EXPECT_TRUE(window->isMaximized());
}

TEST_F(FrameAnimation, StaysOnTheGroundWhenTheSpeedIsZero) {
  ui.app()->setPreference(UiPreference::kAnimSpeed, 0);
  EXPECT_FALSE(FliesHalfway([&] { window->maximize(); }, {0, 0, 800, 600}));
  EXPECT_TRUE(window->isMaximized());
}

TEST(MdiChildAnimation, ClosingShrinksTheFrameToItsCentre) {
  TestUi ui(desktop());
  UiMDIClient* client = uiRootMDIClient(ui.app());
  auto* child = new UiMDIChild(client, u"Документ", nullptr, nullptr, 0, {100, 100, 400, 300});
  child->create();
  ui.RunToIdle();
  const platform::Picture before = ui.Capture();
  // At a quarter of the way, the box's left edge runs at x = 100 + 200 / 4.
  bool seen = false;
  ui.console().WatchPicture([&] {
    if (client->getMDIChildFirst() != child) return;  // gone, and its place painted anew
    const platform::Picture now = ui.Capture();
    for (int x = 150; x < 155; ++x) seen = seen || now.At(x, 250) != before.At(x, 250);
  });
  child->handle(nullptr, uiSelector(SEL_COMMAND, ID_DELETE));
  ui.console().WatchPicture(nullptr);
  EXPECT_TRUE(seen);
  EXPECT_EQ(client->getMDIChildFirst(), nullptr);
  ui.RunToIdle();
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

}  // namespace

TEST(FramePlacement, AtThePointerComesUnderItUnlessItIsThereAlready) {
  TestUi ui(desktop());
  UiMainWindow window(ui.app(), u"Здесь", nullptr, nullptr, DECOR_ALL, {100, 120, 200, 100});
  window.create();
  // The pointer inside a window that has a place of its own: it stays.
  ui.MoveTo(150, 160);
  window.place(PLACEMENT_CURSOR);
  EXPECT_EQ(window.bounds(), (UiRectangle{100, 120, 200, 100}));
  // Outside: centred on the screen, then moved so that the pointer is 20 pixels inside the
  // nearest edges.
  ui.MoveTo(700, 550);
  window.place(PLACEMENT_CURSOR);
  EXPECT_EQ(window.bounds(), (UiRectangle{700 - 200 + 20, 550 - 100 + 20, 200, 100}));
  ui.MoveTo(250, 200);  // left of and above the centred window
  window.place(PLACEMENT_CURSOR);
  EXPECT_EQ(window.bounds(), (UiRectangle{250 - 20, 200 - 20, 200, 100}));
  ui.MoveTo(350, 300);  // inside the centred window: it stays centred
  window.place(PLACEMENT_CURSOR);
  EXPECT_EQ(window.bounds(), (UiRectangle{300, 250, 200, 100}));
  // Near the top the frame's caption would leave the screen: the frame is pulled back onto it.
  ui.MoveTo(30, 10);
  window.place(PLACEMENT_CURSOR);
  const UiTopMDIChild& frame = *window.getFrame();
  EXPECT_EQ(window.getX(), 10);
  EXPECT_EQ(frame.getY(), 0);
  EXPECT_EQ(window.getY(), frame.getBorderWidth() + frame.captionHeight());
  // A window at the corner counts as placed nowhere yet, even with the pointer inside.
  UiMainWindow unplaced(ui.app(), u"Нигде", nullptr, nullptr, DECOR_ALL, {0, 0, 200, 100});
  ui.MoveTo(50, 70);
  unplaced.place(PLACEMENT_CURSOR);
  EXPECT_EQ(unplaced.bounds(), (UiRectangle{50 - 20, 70 - 20, 200, 100}));
}

namespace {

// Whatever the user does to framed windows, the screen shows what a full repaint would show, with
// the plain look and with the theme.
class FramedScreen : public testing::TestWithParam<bool> {};

TEST_P(FramedScreen, FollowsRandomChangesOfFramesAndTheirContent) {
  support::TestUiOptions options = desktop();
  if (GetParam()) options.parts.make_theme = uiMakeDesktopTheme;
  TestUi ui(options);
  ASSERT_EQ(ui.app()->isThemed(), GetParam());
  std::vector<UiMainWindow*> windows;
  std::vector<UiLabel*> labels;
  std::vector<UiButton*> buttons;
  for (int i = 0; i < 3; ++i) {
    auto* window = new UiMainWindow(ui.app(), UiString::fromUtf8("Окно " + std::to_string(i)),
                                    nullptr, nullptr, DECOR_ALL,
                                    {60 + 150 * i, 60 + 90 * i, 280, 180}, UiPadding::all(6));
    labels.push_back(new UiLabel(window, u"Копия диска", nullptr, LAYOUT_SIDE_TOP | LAYOUT_FILL_X));
    buttons.push_back(new UiButton(window, u"Готово", nullptr, nullptr, 0,
                                   FRAME_RAISED | FRAME_THICK | LAYOUT_SIDE_BOTTOM | LAYOUT_RIGHT));
    window->create();
    window->show(PLACEMENT_NONE);
    windows.push_back(window);
  }
  ui.RunToIdle();
  ASSERT_TRUE(ui.ScreenIsUpToDate());

  std::mt19937 random(7);
  const auto below = [&](int limit) { return static_cast<int>(random() % limit); };
  for (int step = 0; step < 60; ++step) {
    const int i = below(3);
    UiMainWindow& window = *windows[i];
    switch (below(9)) {
      case 0:
        window.move(below(600) - 50, below(450));
        break;
      case 1:
        window.resize(40 + below(400), 10 + below(300));
        break;
      case 2:
        window.isMinimized() ? window.restore() : window.minimize();
        break;
      case 3:
        window.isMaximized() ? window.restore() : window.maximize();
        break;
      case 4:
        if (window.shown() && !window.isMinimized()) ui.Click(*labels[i]);
        break;
      case 5:
        labels[i]->setText(UiString::fromRepeated(u'ж', 1 + below(30)));
        break;
      case 6:
        buttons[i]->isEnabled() ? buttons[i]->disable() : buttons[i]->enable();
        break;
      case 7:
        ui.app()->command(buttons[i], ID_TOGGLESHOWN);
        break;
      default:
        below(2) ? window.raise() : window.lower();
    }
    ui.RunToIdle();
    ASSERT_TRUE(ui.ScreenIsUpToDate()) << "step " << step;
  }
  for (UiMainWindow* window : windows) delete window;
  ui.RunToIdle();
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

INSTANTIATE_TEST_SUITE_P(, FramedScreen, testing::Bool());

}  // namespace
