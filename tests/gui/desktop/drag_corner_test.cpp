/*
 * Checks the parts of a status bar in a framed main window: the corner that resizes the window,
 * the line that shows help, and the picture painted behind both under the theme. Each test builds
 * the window and its bar, creates and shows them, and lets the program go idle so that the layout
 * is done before a position is read. It then moves the pointer or resizes the window, and compares
 * sizes and texts as well as the screen itself. The window is deleted last, while the TestUi it
 * belongs to still stands.
 */
#include "gui/widgets/drag_corner.h"

#include <gmock/gmock.h>

#include "gui/desktop/desktop_theme.h"
#include "gui/desktop/top_window.h"
#include "gui/widgets/button.h"
#include "gui/widgets/statusbar.h"
#include "support/ui/test_ui.h"

namespace {

using support::TestUi;

// Sets no theme, so the windows have the plain look; the test that needs the theme fills in both
// parts itself.
support::TestUiOptions desktop() { return {.parts = {.make_root = uiMakeRootWindow}}; }

// The corner of a status bar resizes its window on the release, keeping the offset of the press.
TEST(DragCorner, ResizesItsWindowWhenReleasedButNotBelowItsSmallestSize) {
  TestUi ui(desktop());
  auto* window =
      new UiMainWindow(ui.app(), u"Окно", nullptr, nullptr, DECOR_ALL, {100, 100, 300, 200});
  auto* status =
      new UiStatusbar(window, LAYOUT_SIDE_BOTTOM | LAYOUT_FILL_X | STATUSBAR_WITH_DRAGCORNER);
  window->create();
  window->show(PLACEMENT_NONE);
  ui.RunToIdle();
  UiDragCorner* corner = status->getDragCorner();
  ASSERT_TRUE(corner->shown());
  EXPECT_EQ(corner->getWidth(), 17);
  // The press lies 4 pixels from the right and 3 from the bottom, off the exact corner on purpose:
  // if the offset were lost, the new size would miss 340 x 225 by those few pixels.
  const UiPoint press = corner->translateToRoot({corner->getWidth() - 4, corner->getHeight() - 3});
  const UiPoint right_bottom = window->translateToRoot({window->getWidth(), window->getHeight()});
  ui.MoveTo(press.x, press.y);
  ui.ButtonDown();
  ui.MoveTo(press.x + 40, press.y + 25);
  EXPECT_EQ(window->getWidth(), 300);  // only the outline follows
  ui.ButtonUp();
  EXPECT_EQ(window->getWidth(), 340);
  EXPECT_EQ(window->getHeight(), 225);
  // The size alone could come out right with the window shifted; this shows that the top left
  // stayed and the bottom right moved by 40 and 25.
  EXPECT_EQ(window->translateToRoot({window->getWidth(), window->getHeight()}),
            (UiPoint{right_bottom.x + 40, right_bottom.y + 25}));
  EXPECT_FALSE(corner->grabbed());
  EXPECT_TRUE(ui.ScreenIsUpToDate());

  // Asked for again because the corner moved with the window's edge. The drag ends at the screen's
  // origin, left of and above the window, which would mean a negative size.
  const UiPoint again = corner->translateToRoot({8, 8});
  ui.Drag({again.x, again.y}, {0, 0});
  EXPECT_EQ(window->getWidth(), window->getMinimumWidth());
  // The least height is asked for the width just reached, as it may depend on that width.
  EXPECT_EQ(window->getHeight(), window->getMinimumHeight(window->getWidth()));
  EXPECT_TRUE(ui.ScreenIsUpToDate());

  // A maximized window hides the corner and keeps its size.
  window->maximize();
  ui.RunToIdle();
  EXPECT_FALSE(corner->shown());
  // Read after maximising, so the drag of 100 pixels inwards is measured against the full width.
  const int width = window->getWidth();
  const UiPoint maximized = corner->translateToRoot({8, 8});
  ui.Drag({maximized.x, maximized.y}, {maximized.x - 100, maximized.y - 100});
  EXPECT_EQ(window->getWidth(), width);
  EXPECT_TRUE(ui.ScreenIsUpToDate());
  delete window;
}

TEST(Statusline, ShowsTheHelpOfTheWidgetUnderThePointerElseItsNormalText) {
  TestUi ui(desktop());
  auto* window =
      new UiMainWindow(ui.app(), u"Окно", nullptr, nullptr, DECOR_ALL, {100, 100, 300, 200});
  auto* status = new UiStatusbar(window, LAYOUT_SIDE_BOTTOM | LAYOUT_FILL_X);
  // The text after the second tab is the help that the line shows; the part between the tabs is
  // left empty. The other button has no tabs, so over it the line falls back on its normal text.
  auto* button = new UiButton(window, u"Готово\t\tСохранить архив и выйти");
  auto* bare = new UiButton(window, u"Отмена");
  UiStatusline* line = status->getStatusLine();
  line->setNormalText(u"Готово к работе");
  window->create();
  window->show(PLACEMENT_NONE);
  bare->setFocus();
  ui.RunToIdle();
  EXPECT_EQ(line->getText(), UiString(u"Готово к работе"));
  ui.MoveTo(*button);
  ui.RunToIdle();
  EXPECT_EQ(line->getText(), UiString(u"Сохранить архив и выйти"));
  ui.MoveTo(*bare);
  ui.RunToIdle();
  EXPECT_EQ(line->getText(), UiString(u"Готово к работе"));
  // The width asked for must not follow the text, or each change of help would upset the layout of
  // the bar.
  const int width = line->getDefaultWidth();
  line->setNormalText(u"Совсем другой и намного более длинный текст");
  EXPECT_EQ(line->getDefaultWidth(), width);
  EXPECT_TRUE(ui.ScreenIsUpToDate());
  delete window;
}

// Under the bitmap theme the bar paints one picture behind its children, which have no windows and
// the line no frame; a new size gives a new picture.
TEST(Statusbar, StandsOnOnePictureUnderTheThemeAndPaintsItAnewAtANewSize) {
  TestUi ui({.parts = {.make_root = uiMakeRootWindow, .make_theme = uiMakeDesktopTheme}});
  ASSERT_TRUE(ui.app()->isThemed());
  auto* window =
      new UiMainWindow(ui.app(), u"Окно", nullptr, nullptr, DECOR_ALL, {100, 100, 300, 200});
  auto* status =
      new UiStatusbar(window, LAYOUT_SIDE_BOTTOM | LAYOUT_FILL_X | STATUSBAR_WITH_DRAGCORNER);
  UiStatusline* line = status->getStatusLine();
  line->setNormalText(u"Готово к работе");
  window->create();
  window->show(PLACEMENT_NONE);
  ui.RunToIdle();
  EXPECT_EQ(line->getFrameStyle(), FRAME_NONE);
  EXPECT_TRUE(line->isWindowless());
  EXPECT_TRUE(status->getDragCorner()->isWindowless());
  EXPECT_TRUE(status->getDragCorner()->shown());
  ui.Screenshot("statusbar-themed");
  EXPECT_TRUE(ui.ScreenIsUpToDate());
  // The bar fills the window's width, so going from 300 to 380 makes the picture painted for the
  // old width too small. The check of the screen after the idle pass would show a stale one.
  window->resize(380, 220);
  ui.RunToIdle();
  EXPECT_EQ(status->getWidth(), window->getWidth());
  EXPECT_TRUE(ui.ScreenIsUpToDate());
  delete window;
}

}  // namespace
