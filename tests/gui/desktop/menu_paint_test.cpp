/*
 * Opens a menu and its submenu in a main window, moves the highlight first with the pointer and
 * then with the keys, and checks after the moves that the screen is up to date. The single test
 * body runs once for each bool value, which decides whether the desktop theme maker joins the
 * parts given to the test UI. The steps build on each other: the pane must be open before the
 * highlight can move, and the submenu before the keys can walk through it.
 */
#include <gmock/gmock.h>

#include "gui/desktop/desktop_theme.h"
#include "gui/desktop/top_window.h"
#include "gui/menus/menu_cascade.h"
#include "gui/menus/menu_command.h"
#include "gui/menus/menu_pane.h"
#include "gui/menus/menu_title.h"
#include "gui/menus/menubar.h"
#include "support/ui/test_ui.h"

namespace {

using support::Key;

class MenuPaint : public testing::TestWithParam<bool> {};

// What the highlight repaints as it moves, through a menu and its submenu, is what a full repaint
// draws, in either theme.
TEST_P(MenuPaint, MovingTheHighlightRepaintsAsAFullRepaintWould) {
  support::TestUiOptions options{.parts = {.make_root = uiMakeRootWindow}};
  if (GetParam()) options.parts.make_theme = uiMakeDesktopTheme;
  support::TestUi ui(options);
  auto* window =
      new UiMainWindow(ui.app(), u"Стелварин", nullptr, nullptr, DECOR_ALL, {100, 100, 420, 260});
  auto* bar = new UiMenubar(window, LAYOUT_SIDE_TOP | LAYOUT_FILL_X | FRAME_RAISED);
  auto* pane = new UiMenuPane(window);
  auto* create = new UiMenuCommand(pane, u"&Создать архив…\tCtrl+N");
  auto* checked = new UiMenuCommand(pane, u"&Проверять после записи");
  checked->check();
  new UiMenuSeparator(pane);
  auto* sub = new UiMenuPane(window);
  new UiMenuCommand(sub, u"&Крупно");
  auto* small = new UiMenuCommand(sub, u"&Мелко");
  // Disabled, yet the Down key is still expected to make it the active entry.
  small->disable();
  auto* cascade = new UiMenuCascade(pane, u"&Масштаб", nullptr, sub);
  auto* file = new UiMenuTitle(bar, u"&Архив", nullptr, pane);
  new UiMenuTitle(bar, u"&Справка");
  window->create();
  window->show(PLACEMENT_NONE);
  ui.RunToIdle();

  ui.Click(*file);
  ASSERT_TRUE(pane->shown());
  EXPECT_TRUE(ui.ScreenIsUpToDate());
  ui.MoveTo(*create);
  EXPECT_TRUE(ui.ScreenIsUpToDate());
  ui.MoveTo(*checked);
  EXPECT_TRUE(ui.ScreenIsUpToDate());
  ui.MoveTo(*cascade);
  ui.Press(Key::kRight);
  ASSERT_TRUE(sub->shown());
  ui.Press(Key::kDown);
  EXPECT_TRUE(small->isActive());
  ui.Screenshot(GetParam() ? "menu-paint-themed" : "menu-paint-plain");
  EXPECT_TRUE(ui.ScreenIsUpToDate());
  // The menus close one level at a time: Left takes away the submenu and leaves the pane, then
  // Escape closes the pane.
  ui.Press(Key::kLeft);
  EXPECT_FALSE(sub->shown());
  EXPECT_TRUE(pane->shown());
  EXPECT_TRUE(ui.ScreenIsUpToDate());
  ui.Press(Key::kEscape);
  EXPECT_FALSE(pane->shown());
  EXPECT_TRUE(ui.ScreenIsUpToDate());
  delete window;
}

INSTANTIATE_TEST_SUITE_P(BothThemes, MenuPaint, testing::Bool());

}  // namespace
