#include <gmock/gmock.h>

#include "gui/desktop/desktop_theme.h"
#include "gui/desktop/top_window.h"
#include "gui/menus/menu_button.h"
#include "gui/menus/menu_command.h"
#include "gui/menus/menu_pane.h"
#include "gui/menus/menu_title.h"
#include "gui/menus/menubar.h"
#include "gui/widgets/button.h"
#include "gui/widgets/drag_corner.h"
#include "gui/widgets/label.h"
#include "gui/widgets/mark_buttons.h"
#include "gui/widgets/progress_bar.h"
#include "gui/widgets/scrollbar.h"
#include "gui/widgets/slider.h"
#include "support/ui/test_ui.h"

namespace {

using support::TestUi;

support::TestUiOptions themed() {
  return {.parts = {.make_root = uiMakeRootWindow, .make_theme = uiMakeDesktopTheme}};
}

TEST(DesktopTheme, DrawsFramesWithRoundedCaptionsThatFollowActivation) {
  TestUi ui(themed());
  ASSERT_TRUE(ui.app()->isThemed());
  auto* main = new UiMainWindow(ui.app(), u"Стелварин — резервное копирование", nullptr, nullptr,
                                DECOR_ALL, {60, 60, 420, 260});
  new UiLabel(main, u"Копия диска C: готова.", nullptr, LAYOUT_FILL);
  main->create();
  main->show(PLACEMENT_NONE);
  ui.RunToIdle();
  UiTopMDIChild* frame = main->getFrame();
  EXPECT_EQ(frame->getBorderWidth(), 5);
  EXPECT_EQ(main->translateToRoot({}).y - frame->getY(), 29);
  // The top corners are cut away, so the desktop shows there.
  EXPECT_EQ(ui.ColorAt(*frame, {0, 0}), UiRootWindow::kDesktopColor);
  const UiColor active = ui.ColorAt(*frame, {100, 14});
  EXPECT_NE(active, UiRootWindow::kDesktopColor);

  UiDialogBox dialog(main, u"Проверить архив?", nullptr, nullptr, DECOR_TITLE, {0, 0, 260, 90},
                     UiPadding::all(10));
  new UiButton(&dialog, u"Проверить", nullptr, &dialog, UiDialogBox::ID_ACCEPT,
               FRAME_RAISED | FRAME_THICK | BUTTON_DEFAULT | BUTTON_INITIAL | LAYOUT_SIDE_BOTTOM |
                   LAYOUT_RIGHT);
  ui.WhenIdle([&] {
    EXPECT_NE(ui.ColorAt(*frame, {100, 14}), active);  // inactive behind the dialog
    EXPECT_EQ(ui.ColorAt(*dialog.getFrame(), {100, 14}), active);
    EXPECT_TRUE(ui.ScreenIsUpToDate());
    ui.Screenshot("themed-frames");
    ui.Press(support::Key::kEnter);
  });
  EXPECT_EQ(dialog.execute(), 1);
  ui.RunToIdle();
  EXPECT_EQ(ui.ColorAt(*frame, {100, 14}), active);
  delete main;
}

// The default mode has 16 bits a pixel; the frames look the same there, a little coarser.
// The update pass over frames, their content and the desktop comes to an end.
TEST(DesktopTheme, FramedWindowsLeaveTheLoopIdle) {
  TestUi ui(themed());
  auto* window = new UiMainWindow(ui.app(), u"Окно", nullptr, nullptr, DECOR_ALL,
                                  {100, 100, 300, 200}, UiPadding::all(8));
  new UiButton(window, u"Кнопка");
  auto* dialog = new UiDialogBox(window, u"Диалог", nullptr, nullptr, DECOR_TITLE, {0, 0, 120, 60});
  for (UiTopWindow* each : std::initializer_list<UiTopWindow*>{window, dialog}) {
    each->create();
    each->show(PLACEMENT_OWNER);
  }
  int turns = 0;
  while (ui.app()->peekEvent() && turns < 1000) {
    ui.app()->runOneEvent();
    ++turns;
  }
  EXPECT_LT(turns, 1000);
  EXPECT_FALSE(ui.app()->peekEvent());
  delete window;
}

TEST(DesktopTheme, DrawsTheSameFramesInTheDefaultMode) {
  support::TestUiOptions options = themed();
  options.video = "800x600x16";
  TestUi ui(options);
  ASSERT_TRUE(ui.app()->isThemed());
  auto* main =
      new UiMainWindow(ui.app(), u"Главное окно", nullptr, nullptr, DECOR_ALL, {100, 80, 300, 200});
  main->create();
  main->show(PLACEMENT_NONE);
  ui.RunToIdle();
  ui.Screenshot("themed-16");
  EXPECT_TRUE(ui.ScreenIsUpToDate());
  delete main;
}

// Each step repaints only the chunks it adds, and the screen then equals a full repaint.
TEST(DesktopTheme, FillsAProgressBarChunkByChunk) {
  TestUi ui(themed());
  UiDialogBox dialog(ui.app(), u"Создание архива", nullptr, nullptr, DECOR_TITLE, {0, 0, 320, 90},
                     UiPadding::all(12), 0, 8);
  new UiLabel(&dialog, u"Копирование диска 1, раздел 2…", nullptr, LAYOUT_FILL_X);
  auto* bar = new UiProgressBar(&dialog, nullptr, 0, FRAME_NONE | LAYOUT_FILL_X | LAYOUT_FIX_HEIGHT,
                                {0, 0, 0, 18});
  bar->setTotal(1000);
  ui.WhenIdle([&] {
    for (const uint32_t value : {0u, 5u, 333u, 334u, 700u, 1000u, 20u}) {
      bar->setProgress(value);
      ui.RunToIdle();
      EXPECT_TRUE(ui.ScreenIsUpToDate()) << value;
      if (value == 700) ui.Screenshot("themed-progress");
    }
    // Full: the last chunk ends before the trough's right edge.
    bar->setProgress(1000);
    ui.RunToIdle();
    const UiColor back = ui.ColorAt(*bar, {bar->getWidth() - 2, 9});
    EXPECT_NE(ui.ColorAt(*bar, {bar->getWidth() / 2, 9}), back);
    ui.Press(support::Key::kEscape);
  });
  EXPECT_EQ(dialog.execute(), 0);
}

TEST(DesktopTheme, DrawsCheckAndRadioMarksThatLightUpUnderThePointer) {
  TestUi ui(themed());
  auto* window = new UiMainWindow(ui.app(), u"Параметры", nullptr, nullptr, DECOR_ALL,
                                  {150, 120, 300, 150}, UiPadding::all(10), 0, 6);
  auto* verify = new UiCheckButton(window, u"&Проверить архив после создания");
  auto* split = new UiCheckButton(window, u"Разбить на тома");
  auto* fast = new UiRadioButton(window, u"Сжатие быстрое");
  auto* none = new UiRadioButton(window, u"Без сжатия");
  verify->setCheck(true);
  fast->setCheck(true);
  none->disable();
  window->create();
  window->show(PLACEMENT_NONE);
  ui.RunToIdle();
  EXPECT_EQ(split->getIconBox().w, 16);
  const UiPoint mark = split->getIconBox().origin() + UiPoint{3, 8};
  ui.MoveTo(*verify);
  const UiColor away = ui.ColorAt(*split, mark);
  ui.MoveTo(*split);
  EXPECT_NE(ui.ColorAt(*split, mark), away);
  ui.Click(*split);
  EXPECT_EQ(split->getCheck(), CHECK_ON);
  EXPECT_TRUE(ui.ScreenIsUpToDate());
  ui.Screenshot("themed-marks");
  (void)none;
  delete window;
}

TEST(DesktopTheme, DrawsScrollBarsWithButtonsTroughsAndThumbs) {
  TestUi ui(themed());
  auto* window =
      new UiMainWindow(ui.app(), u"Журнал", nullptr, nullptr, DECOR_ALL, {100, 100, 320, 200});
  auto* vertical = new UiScrollbar(window, nullptr, 0, LAYOUT_SIDE_RIGHT | LAYOUT_FILL_Y);
  auto* horizontal = new UiScrollbar(window, nullptr, 0,
                                     SCROLLBAR_HORIZONTAL | LAYOUT_SIDE_BOTTOM | LAYOUT_FILL_X);
  for (UiScrollbar* bar : {vertical, horizontal}) {
    bar->setRange(1000);
    bar->setPage(250);
    bar->setPosition(300);
  }
  window->create();
  window->show(PLACEMENT_NONE);
  ui.RunToIdle();
  EXPECT_EQ(vertical->getWidth(), 17);
  const UiPoint arrow{8, vertical->getHeight() - 4};
  const UiColor idle = ui.ColorAt(*vertical, arrow);
  ui.MoveTo(*vertical, arrow);
  ui.ButtonDown();
  EXPECT_NE(ui.ColorAt(*vertical, arrow), idle);
  ui.ButtonUp();
  EXPECT_GT(vertical->getPosition(), 300);
  EXPECT_TRUE(ui.ScreenIsUpToDate());
  ui.Screenshot("themed-scrollbars");
  delete window;
}

TEST(DesktopTheme, SquaresTheCaptionOfMaximisedAndMinimisedFrames) {
  TestUi ui(themed());
  auto* window =
      new UiMainWindow(ui.app(), u"Окно", nullptr, nullptr, DECOR_ALL, {100, 100, 300, 200});
  window->create();
  window->show(PLACEMENT_NONE);
  ui.RunToIdle();
  // The rounded corner lets the desktop show.
  EXPECT_EQ(ui.ColorAt(*window->getFrame(), {0, 0}), UiRootWindow::kDesktopColor);
  window->maximize();
  ui.RunToIdle();
  EXPECT_EQ(window->getFrame()->bounds(), (UiRectangle{0, 0, 800, 600}));
  EXPECT_NE(ui.ColorAt(*window->getFrame(), {0, 0}), UiRootWindow::kDesktopColor);
  window->restore();
  window->minimize();
  ui.RunToIdle();
  EXPECT_TRUE(window->isMinimized());
  EXPECT_NE(ui.ColorAt(*window->getFrame(), {0, 0}), UiRootWindow::kDesktopColor);
  ui.Screenshot("themed-minimised");
  EXPECT_TRUE(ui.ScreenIsUpToDate());
  delete window;
}

TEST(DesktopTheme, DrawsSlidersWithAGrooveAndAPointedHead) {
  TestUi ui(themed());
  auto* window = new UiMainWindow(ui.app(), u"Сжатие", nullptr, nullptr, DECOR_ALL,
                                  {100, 100, 300, 120}, UiPadding::all(10), 0, 6);
  auto* level = new UiSlider(window, nullptr, 0,
                             SLIDER_HORIZONTAL | SLIDER_ARROW_DOWN | SLIDER_TICKS_BOTTOM |
                                 LAYOUT_FILL_X | LAYOUT_FIX_HEIGHT,
                             {0, 0, 0, 30});
  level->setRange(0, 9);
  level->setValue(6);
  auto* plain = new UiSlider(window, nullptr, 0, SLIDER_INSIDE_BAR | LAYOUT_FILL_X);
  (void)plain;
  window->create();
  window->show(PLACEMENT_NONE);
  ui.RunToIdle();
  const UiRectangle head = level->headBox();
  const UiPoint inside = head.origin() + UiPoint{head.w / 2, 4};
  ui.MoveTo(*window, {2, 2});
  const UiColor idle = ui.ColorAt(*level, inside);
  ui.MoveTo(*level, {2, 2});
  EXPECT_NE(ui.ColorAt(*level, inside), idle);  // lit under the pointer
  EXPECT_TRUE(ui.ScreenIsUpToDate());
  ui.Screenshot("themed-sliders");
  delete window;
}

TEST(DesktopTheme, DrawsTheGripOfADragCorner) {
  TestUi ui(themed());
  auto* window =
      new UiMainWindow(ui.app(), u"Угол", nullptr, nullptr, DECOR_ALL, {100, 100, 120, 60});
  auto* corner = new UiDragCorner(window);
  window->create();
  window->show(PLACEMENT_NONE);
  ui.RunToIdle();
  const UiRectangle at = corner->bounds();
  EXPECT_GT(at.w, 0);
  // The lowest dot of the grip, in its dark grey.
  const UiColor dot = ui.ColorAt(*corner, {(at.w - 16) / 2 + 12, (at.h - 17) / 2 + 13});
  const auto near = [](UiColor a, UiColor b) {
    for (int shift = 0; shift < 24; shift += 8) {
      if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 3) return false;
    }
    return true;
  };
  EXPECT_TRUE(near(dot, 0xFFA2B4B8)) << std::hex << dot;
  EXPECT_TRUE(ui.ScreenIsUpToDate());
  delete window;
}

TEST(DesktopTheme, LightsTheOpenMenuTitle) {
  TestUi ui(themed());
  auto* window =
      new UiMainWindow(ui.app(), u"Стелварин", nullptr, nullptr, DECOR_ALL, {100, 100, 420, 220});
  auto* bar = new UiMenubar(window, LAYOUT_SIDE_TOP | LAYOUT_FILL_X | FRAME_RAISED);
  auto* pane = new UiMenuPane(window);
  new UiMenuCommand(pane, u"&Создать архив…");
  new UiMenuCommand(pane, u"&Восстановить…");
  auto* file = new UiMenuTitle(bar, u"&Архив", nullptr, pane);
  auto* help = new UiMenuTitle(bar, u"&Справка");
  help->disable();
  auto* more =
      new UiMenuButton(window, {}, nullptr, pane,
                       MENUBUTTON_THEMED | LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT, {0, 0, 17, 21});
  window->create();
  window->show(PLACEMENT_NONE);
  ui.RunToIdle();
  const UiColor idle = ui.ColorAt(*file, {2, 2});
  ui.Click(*file);
  ASSERT_TRUE(pane->shown());
  EXPECT_EQ(ui.ColorAt(*file, {2, 2}), 0xFFEED2C1);
  EXPECT_NE(idle, 0xFFEED2C1);
  ui.Screenshot("themed-menu");
  ui.Press(support::Key::kEscape);
  EXPECT_FALSE(pane->shown());
  // The drop-down button is pressed while its menu is open.
  const UiColor closed = ui.ColorAt(*more, {3, 10});
  ui.Click(*more);
  ASSERT_TRUE(pane->shown());
  EXPECT_NE(ui.ColorAt(*more, {3, 10}), closed);
  ui.Screenshot("themed-menu-button");
  ui.Press(support::Key::kEscape);
  EXPECT_TRUE(ui.ScreenIsUpToDate());
  delete window;
}

}  // namespace
