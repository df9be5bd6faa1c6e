/*
 * Checks the desktop theme by building windows in a test UI, driving them with pointer and keys,
 * and reading back pixels, widget geometry and the theme's shared pictures. Each test has its own
 * TestUi, and the loop has to run idle after a change before a colour is read, because the colours
 * come from what has been drawn. Many checks compare one point before and after a change of state
 * instead of naming a colour, and ScreenIsUpToDate then covers the rest of the screen. Modal
 * dialogs are examined from a WhenIdle callback, since execute() returns only when they close. The
 * picture set is counted across themes, so one test follows that count down to zero.
 */
#include <gmock/gmock.h>

#include "gui/desktop/desktop_theme.h"
#include "gui/desktop/top_window.h"
#include "gui/lists/header.h"
#include "gui/menus/menu_button.h"
#include "gui/menus/menu_command.h"
#include "gui/menus/menu_pane.h"
#include "gui/menus/menu_title.h"
#include "gui/menus/menubar.h"
#include "gui/toolkit/dc.h"
#include "gui/toolkit/font.h"
#include "gui/toolkit/image.h"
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

// Leaves all but the root window and theme makers at their defaults. The options come back by
// value, so a test can change its own copy, as the 16-bit test does with the video mode.
support::TestUiOptions themed() {
  return {.parts = {.make_root = uiMakeRootWindow, .make_theme = uiMakeDesktopTheme}};
}

// Reads one point of the main frame's caption three times: while active, behind a modal dialog,
// and after the dialog has gone. The third reading must equal the first.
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
  // The origin of the content in root coordinates, less the frame's own top, is the height the
  // frame takes above its content.
  EXPECT_EQ(main->translateToRoot({}).y - frame->getY(), 29);
  // The top corners are cut away, so the desktop shows there.
  EXPECT_EQ(ui.ColorAt(*frame, {0, 0}), UiRootWindow::kDesktopColor);
  // Halfway down the 29 pixel caption. The same offset is read on the dialog's frame later, so it
  // has to fall inside both captions.
  const UiColor active = ui.ColorAt(*frame, {100, 14});
  EXPECT_NE(active, UiRootWindow::kDesktopColor);

  UiDialogBox dialog(main, u"Проверить архив?", nullptr, nullptr, DECOR_TITLE, {0, 0, 260, 90},
                     UiPadding::all(10));
  new UiButton(&dialog, u"Проверить", nullptr, &dialog, UiDialogBox::ID_ACCEPT,
               FRAME_RAISED | FRAME_THICK | BUTTON_DEFAULT | BUTTON_INITIAL | LAYOUT_SIDE_BOTTOM |
                   LAYOUT_RIGHT);
  // Set up before execute(), which keeps control until the dialog closes. The Enter at the end is
  // what closes it: it goes to the default button, whose ID_ACCEPT makes execute() return 1.
  // Without it the test would not get past execute().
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
  // The element type is spelled out because the two pointers have different types, from which a
  // bare braced list could not deduce one.
  for (UiTopWindow* each : std::initializer_list<UiTopWindow*>{window, dialog}) {
    each->create();
    each->show(PLACEMENT_OWNER);
  }
  // The loop is turned by hand under a limit, so that painting which keeps causing more painting
  // fails the test instead of hanging it. Reaching 1000 turns counts as failure.
  int turns = 0;
  while (ui.app()->peekEvent() && turns < 1000) {
    ui.app()->runOneEvent();
    ++turns;
  }
  EXPECT_LT(turns, 1000);
  EXPECT_FALSE(ui.app()->peekEvent());
  delete window;
}

// Sixteen bits are still deep enough for the theme, which the assertion on isThemed() pins down;
// the 8-bit mode tried further down falls back to the plain one.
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
    // The values cover an empty bar, a sliver, a step of one part in a thousand from 333 to 334, a
    // full bar, and a drop from 1000 to 20, where chunks have to be erased instead of added.
    for (const uint32_t value : {0u, 5u, 333u, 334u, 700u, 1000u, 20u}) {
      bar->setProgress(value);
      ui.RunToIdle();
      EXPECT_TRUE(ui.ScreenIsUpToDate()) << value;
      if (value == 700) ui.Screenshot("themed-progress");
    }
    // Full: the last chunk ends before the trough's right edge.
    bar->setProgress(1000);
    ui.RunToIdle();
    // Row 9 is the middle of the 18 pixel bar. Two pixels from the right edge the bare trough
    // should show even at full progress, so the middle of the bar, which a chunk covers, must
    // differ from it.
    const UiColor back = ui.ColorAt(*bar, {bar->getWidth() - 2, 9});
    EXPECT_NE(ui.ColorAt(*bar, {bar->getWidth() / 2, 9}), back);
    // Escape ends the modal loop with 0, in contrast to the 1 of an accepted dialog.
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
  // Nothing is asserted about this button itself; it puts a disabled mark on the screen for the
  // repaint check and the screenshot.
  none->disable();
  window->create();
  window->show(PLACEMENT_NONE);
  ui.RunToIdle();
  EXPECT_EQ(split->getIconBox().w, 16);
  const UiPoint mark = split->getIconBox().origin() + UiPoint{3, 8};
  // The pointer is parked on another button first, so that the colour read next is surely that of
  // an unlit mark.
  ui.MoveTo(*verify);
  const UiColor away = ui.ColorAt(*split, mark);
  ui.MoveTo(*split);
  EXPECT_NE(ui.ColorAt(*split, mark), away);
  // The box started clear, so a single click must leave it checked.
  ui.Click(*split);
  EXPECT_EQ(split->getCheck(), CHECK_ON);
  EXPECT_TRUE(ui.ScreenIsUpToDate());
  ui.Screenshot("themed-marks");
  // A box that is neither checked nor clear looks like neither.
  ui.MoveTo(*verify);
  // The middle of the 16 pixel icon box. The pointer has just been moved away, so the three
  // colours below differ by check state alone and not by the light under the pointer.
  const UiPoint middle = split->getIconBox().origin() + UiPoint{7, 7};
  // Sets the state and lets the repaint finish before reading, so the colour returned belongs to
  // the new state and not the previous one.
  const auto middle_with = [&](UiCheck check) {
    split->setCheck(check);
    ui.RunToIdle();
    return ui.ColorAt(*split, middle);
  };
  const UiColor on = middle_with(CHECK_ON);
  const UiColor off = middle_with(CHECK_OFF);
  const UiColor maybe = middle_with(CHECK_MAYBE);
  EXPECT_NE(maybe, on);
  EXPECT_NE(maybe, off);
  EXPECT_TRUE(ui.ScreenIsUpToDate());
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
    // With a page of 250 at position 300 the view ends at 550 of 1000, which leaves room to scroll
    // either way.
    bar->setRange(1000);
    bar->setPage(250);
    bar->setPosition(300);
  }
  window->create();
  window->show(PLACEMENT_NONE);
  ui.RunToIdle();
  EXPECT_EQ(vertical->getWidth(), 17);
  // The middle of the 17 pixel width, four pixels above the bottom edge, and so on the button at
  // the lower end.
  const UiPoint arrow{8, vertical->getHeight() - 4};
  // Read before the pointer arrives, so the difference seen below covers both hovering and
  // pressing.
  const UiColor idle = ui.ColorAt(*vertical, arrow);
  ui.MoveTo(*vertical, arrow);
  ui.ButtonDown();
  EXPECT_NE(ui.ColorAt(*vertical, arrow), idle);
  ui.ButtonUp();
  // Any advance will do: the test fixes the direction of the lower button, not the size of its
  // step.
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
  // The whole 800 by 600 screen, borders included, so the frame's corner is also the corner of the
  // screen.
  EXPECT_EQ(window->getFrame()->bounds(), (UiRectangle{0, 0, 800, 600}));
  EXPECT_NE(ui.ColorAt(*window->getFrame(), {0, 0}), UiRootWindow::kDesktopColor);
  // Restored first, so that minimising starts from the normal state and not from the maximised
  // one.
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
  // Not asserted on by itself; it adds the inside bar kind to what the repaint check and the
  // screenshot cover.
  auto* plain = new UiSlider(window, nullptr, 0, SLIDER_INSIDE_BAR | LAYOUT_FILL_X);
  (void)plain;
  window->create();
  window->show(PLACEMENT_NONE);
  ui.RunToIdle();
  // Asked for only after layout, since the place of the head depends on the slider's final size.
  // Value 6 in the range 0 to 9 puts it about two thirds of the way along.
  const UiRectangle head = level->headBox();
  const UiPoint inside = head.origin() + UiPoint{head.w / 2, 4};
  // The window has 10 pixels of padding, so this point lies on neither slider and the head is read
  // unlit.
  ui.MoveTo(*window, {2, 2});
  const UiColor idle = ui.ColorAt(*level, inside);
  // The top left corner of the slider, far from the head: the head must light up when the pointer
  // is anywhere over the control, not just over the head.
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
  // The point read below takes the grip as 16 by 17 pixels centred in the corner, whatever size
  // layout gave it, and then goes 12 right and 13 down inside it.
  const UiRectangle at = corner->bounds();
  EXPECT_GT(at.w, 0);
  // The lowest dot of the grip, in its dark grey.
  const UiColor dot = ui.ColorAt(*corner, {(at.w - 16) / 2 + 12, (at.h - 17) / 2 + 13});
  // Compares the three low bytes one by one and leaves out the top one, alpha. Each may be off by
  // up to 3: 0xA2 against 0xA5 passes, against 0xA6 fails. The casts to int keep the difference
  // signed; unsigned values would wrap when the second is larger.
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
  // Shares its pane with the menu title, so the first menu has to be closed before the button can
  // be seen to open it.
  auto* more =
      new UiMenuButton(window, {}, nullptr, pane,
                       MENUBUTTON_THEMED | LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT, {0, 0, 17, 21});
  window->create();
  window->show(PLACEMENT_NONE);
  ui.RunToIdle();
  // Kept so that the fixed colour expected below cannot be met by a title that looks the same open
  // and closed.
  const UiColor idle = ui.ColorAt(*file, {2, 2});
  ui.Click(*file);
  ASSERT_TRUE(pane->shown());
  EXPECT_EQ(ui.ColorAt(*file, {2, 2}), 0xFFEED2C1);
  EXPECT_NE(idle, 0xFFEED2C1);
  ui.Screenshot("themed-menu");
  // Closes the pane, so that the next assertion on pane->shown() can only be met by the button's
  // own click.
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

// Metrics are read from the pictures, so their sizes are fixed; a second theme decodes nothing,
// and the last one to go frees them.
TEST(DesktopTheme, SharesOneCountedSetOfPicturesOfFixedSizes) {
  UiImage* caption = nullptr;
  {
    // The inner block ends this UI, and the theme with it, before the last two checks, which need
    // the count to have dropped to zero.
    TestUi ui(themed());
    ASSERT_EQ(UiThemeXP::sharedUsers(), 1);
    const struct {
      UiThemeXP::Strip strip;
      int width, height;
    } sizes[] = {
        {UiThemeXP::kBorder, 11, 62},
        {UiThemeXP::kCaption, 66, 58},
        {UiThemeXP::kSquareCaption, 66, 58},
        {UiThemeXP::kClose, 21, 168},
        {UiThemeXP::kRestore, 21, 168},
        {UiThemeXP::kRadioMark, 16, 128},
        {UiThemeXP::kCheckMark, 16, 192},
        {UiThemeXP::kDragCorner, 32, 17},
        {UiThemeXP::kUnused28, 22, 20},
        {UiThemeXP::kUnused31, 21, 55},
        {UiThemeXP::kScrollArrows, 10, 160},
        {UiThemeXP::kScrollButtons, 17, 272},
        {UiThemeXP::kScrollThumbVertical, 15, 88},
        {UiThemeXP::kScrollThumbHorizontal, 22, 60},
        {UiThemeXP::kScrollGripVertical, 8, 32},
        {UiThemeXP::kProgressChunk, 10, 12},
        {UiThemeXP::kProgressTrough, 12, 18},
        {UiThemeXP::kHeaderItem, 18, 90},
        {UiThemeXP::kHeaderEnd, 4, 17},
        {UiThemeXP::kSmallCaption, 66, 38},
        {UiThemeXP::kSmallClose, 13, 104},
        {UiThemeXP::kSmallMaximize, 13, 104},
        {UiThemeXP::kSmallMinimize, 13, 104},
        {UiThemeXP::kMenuButton, 15, 64},
        {UiThemeXP::kSliderGroove, 7, 7},
        {UiThemeXP::kSliderHeadUp, 11, 105},
        {UiThemeXP::kSliderHead, 11, 105},
    };
    // The strip's number is printed with each failure, as the sizes alone would not tell which row
    // of the table went wrong.
    for (const auto& [strip, width, height] : sizes) {
      const UiImage* image = UiThemeXP::sharedStrip(strip);
      ASSERT_NE(image, nullptr) << strip;
      EXPECT_EQ(image->getWidth(), width) << strip;
      EXPECT_EQ(image->getHeight(), height) << strip;
    }
    caption = UiThemeXP::sharedStrip(UiThemeXP::kCaption);
    EXPECT_TRUE(caption->isCreated());
    {
      // Lives only to the end of this small block. While it does, the count is 2 and the strip
      // keeps its address, which shows that both themes use one set; afterwards the count returns
      // to 1 and the first theme's pictures are still there.
      const UiThemeXP second(ui.app());
      EXPECT_EQ(UiThemeXP::sharedUsers(), 2);
      EXPECT_EQ(UiThemeXP::sharedStrip(UiThemeXP::kCaption), caption);
    }
    EXPECT_EQ(UiThemeXP::sharedUsers(), 1);
    EXPECT_EQ(UiThemeXP::sharedStrip(UiThemeXP::kCaption), caption);

    // The pictures keep their pixels, so that they come back after a change of the screen.
    auto* window =
        new UiMainWindow(ui.app(), u"Окно", nullptr, nullptr, DECOR_ALL, {100, 100, 300, 200});
    window->create();
    window->show(PLACEMENT_NONE);
    ui.RunToIdle();
    const UiColor before = ui.ColorAt(*window->getFrame(), {100, 14});
    // Takes the pictures off the screen side without giving up the set, so the caption pointer
    // stays valid and merely reports that it is not created.
    ui.app()->getTheme()->destroy();
    EXPECT_FALSE(caption->isCreated());
    ui.app()->getTheme()->create();
    // Forces the frame to be drawn from the pictures just created. Without it the pixels already
    // on the screen could satisfy the comparison below.
    window->getFrame()->updateArea();
    ui.RunToIdle();
    EXPECT_EQ(ui.ColorAt(*window->getFrame(), {100, 14}), before);

    // A plain mode takes the plain theme, which holds no pictures; a deep one decodes them again.
    ASSERT_TRUE(ui.app()->setVideoMode({640, 480, 8}));
    ui.RunToIdle();
    EXPECT_FALSE(ui.app()->isThemed());
    // The themed theme was the only user, so its set is gone and the caption pointer must not be
    // followed from here on. Later checks ask sharedStrip() again.
    EXPECT_EQ(UiThemeXP::sharedUsers(), 0);
    ASSERT_TRUE(ui.app()->setVideoMode({800, 600, 24}));
    ui.RunToIdle();
    EXPECT_EQ(UiThemeXP::sharedUsers(), 1);
    // The colour was read before the first change of mode, so pictures decoded anew have to give
    // the same result.
    EXPECT_EQ(ui.ColorAt(*window->getFrame(), {100, 14}), before);
    EXPECT_TRUE(ui.ScreenIsUpToDate());
    delete window;
  }
  EXPECT_EQ(UiThemeXP::sharedUsers(), 0);
  EXPECT_EQ(UiThemeXP::sharedStrip(UiThemeXP::kCaption), nullptr);
}

TEST(DesktopTheme, DrawsHeaderSectionsAndPressesOnlyTheOneHeld) {
  TestUi ui(themed());
  auto* window =
      new UiMainWindow(ui.app(), u"Архивы", nullptr, nullptr, DECOR_ALL, {100, 100, 400, 120});
  auto* header = new UiHeader(window, nullptr, 0,
                              HEADER_BUTTON | FRAME_RAISED | LAYOUT_SIDE_TOP | LAYOUT_FILL_X);
  for (const char16_t* title : {u"Имя", u"Размер", u"Изменён"})
    header->appendItem(title, nullptr, 90);
  window->create();
  window->show(PLACEMENT_NONE);
  ui.RunToIdle();
  // A copy taken after layout, when the boxes have their final places. The assertion on its size
  // guards the indices used below.
  const std::vector<UiHeader::Section> sections = header->sections();
  ASSERT_EQ(sections.size(), 3u);
  // Above the captions, where only the section's shading shows.
  const auto shade = [&](int index) {
    // Forty pixels into a section 90 wide and two rows down, which keeps clear of the section's
    // edges and of its text.
    return ui.ColorAt(*header, {sections[index].box.x + 40, 2});
  };
  const UiColor normal = shade(0);
  EXPECT_EQ(shade(2), normal);
  // Guards the comparisons between sections: if no shading were drawn at all, they would all be
  // equal to the plain background.
  EXPECT_NE(normal, UiColor(header->getBackColor()));
  // The line between two sections lies at the right edge of each.
  EXPECT_NE(ui.ColorAt(*header, {sections[0].box.right() - 2, header->getHeight() / 2}), normal);
  // The sort arrow is solid in the shadow colour: its light edges would vanish on the shading.
  const UiColor shadow = header->getBorderColors().shadow;
  // Counts pixels of exactly the shadow colour along the middle row of the second section. It
  // stops two pixels short of the right edge, where the dividing line lies and could be counted by
  // mistake.
  const auto arrow_pixels = [&] {
    int count = 0;
    for (int x = sections[1].box.x; x < sections[1].box.right() - 2; ++x) {
      count += ui.ColorAt(*header, {x, header->getHeight() / 2}) == shadow;
    }
    return count;
  };
  // The caption text must add nothing to the count, so that what is found after setArrowDir()
  // comes from the arrow alone.
  EXPECT_EQ(arrow_pixels(), 0);
  header->setArrowDir(1, UiSortArrow::kDown);
  ui.RunToIdle();
  EXPECT_GE(arrow_pixels(), 4);

  ui.MoveTo(*header, {sections[2].box.x + 40, header->getHeight() / 2});
  // The button stays down while the three sections are read, as the pressed look lasts only until
  // the release. Only the third may change.
  ui.ButtonDown();
  EXPECT_NE(shade(2), normal);
  EXPECT_EQ(shade(1), normal);
  EXPECT_EQ(shade(0), normal);
  EXPECT_TRUE(ui.ScreenIsUpToDate());
  ui.Screenshot("themed-header");
  ui.ButtonUp();
  // The pointer has not moved, so the pressed look must end with the release and not with leaving
  // the section.
  EXPECT_EQ(shade(2), normal);
  delete window;
}

// A frame with the normal font has the small caption, whose buttons are small and placed and hit
// where the theme says.
TEST(DesktopTheme, GivesFramesWithTheNormalFontASmallCaptionWithSmallButtons) {
  TestUi ui(themed());
  UiRootMDIClient* client = uiRootMDIClient(ui.app());
  auto* tool =
      new UiMDIChild(client, u"Свойства", nullptr, nullptr, MDI_NORMAL_FONT, {100, 100, 240, 140});
  auto* normal = new UiMDIChild(client, u"Документ", nullptr, nullptr, 0, {380, 100, 240, 140});
  for (UiMDIChild* child : {tool, normal}) {
    new UiLabel(child, u"Содержимое", nullptr, LAYOUT_FILL);
    child->create();
  }
  // Outside a handler nothing starts the update pass that lays the frames out.
  ui.app()->refresh();
  ui.RunToIdle();
  UiTheme* theme = ui.app()->getTheme();
  const int font_height = tool->getFont()->getFontHeight();
  // The caption grows with the font but never drops below 19: a font height of 13 gives 19, one of
  // 20 gives 22. The frame without MDI_NORMAL_FONT has the fixed 29.
  EXPECT_EQ(theme->getMDICaptionHeight(*tool), std::max(19, font_height + 2));
  EXPECT_EQ(theme->getMDICaptionHeight(*normal), 29);
  const int caption = *theme->getMDICaptionHeight(*tool);
  // Each row gives a frame, the side of its square buttons and the height of its caption.
  const struct {
    UiMDIChild* child;
    int size, caption;
  } frames[] = {{tool, 13, caption}, {normal, 21, 29}};
  for (const auto& [child, size, height] : frames) {
    // Buttons are placed from the right: a border of 5, then close, maximise and minimise with 3
    // pixels between them. For the frame 240 wide with 21 pixel buttons that gives x 214, 190 and
    // 166, and y (29 - 21) / 2 = 4. With 13 pixel buttons the three are at 222, 206 and 190.
    const int right = child->getWidth() - 5 - size;
    EXPECT_EQ(child->getCaptionButton(MDIBUTTON_CLOSE)->bounds(),
              (UiRectangle{right, (height - size) / 2, size, size}));
    EXPECT_EQ(child->getCaptionButton(MDIBUTTON_MAXIMIZE)->getX(), right - size - 3);
    EXPECT_EQ(child->getCaptionButton(MDIBUTTON_MINIMIZE)->getX(), right - 2 * (size + 3));
  }
  // A square caption: the corner is the caption's outline, not the desktop.
  EXPECT_NE(ui.ColorAt(*tool, {0, 0}), UiRootWindow::kDesktopColor);
  // The title in the frame's own title colour.
  const auto title_pixels = [&](UiColor color) {
    // One capture serves the whole count. The search covers the first 120 columns of the frame
    // down to the caption's height, and alpha is set to opaque on every pixel so that only the
    // colour itself decides a match.
    const platform::Picture screen = ui.Capture();
    const UiPoint corner = tool->translateToRoot({});
    int count = 0;
    for (int y = 0; y < caption; ++y) {
      for (int x = 0; x < 120; ++x) {
        const GrColor pixel = GrColors24.toColor(screen.At(corner.x + x, corner.y + y));
        count += uiWithAlpha(pixel, kGrOpaque) == color;
      }
    }
    return count;
  };
  constexpr UiColor kRed = 0xFF0000FF;
  // No red may be there beforehand, or the count after setTitleColor() would prove nothing about
  // the title.
  EXPECT_EQ(title_pixels(kRed), 0);
  tool->setTitleColor(kRed);
  ui.RunToIdle();
  EXPECT_GT(title_pixels(kRed), 20);
  EXPECT_TRUE(ui.ScreenIsUpToDate());
  ui.Screenshot("themed-small-caption");
  // Clicks the button where it was found to be placed, which shows that the small buttons are hit
  // there too. The other frame must stay as it was.
  ui.Click(*tool->getCaptionButton(MDIBUTTON_MINIMIZE));
  ui.RunToIdle();
  EXPECT_TRUE(tool->isMinimized());
  EXPECT_FALSE(normal->isMinimized());
  delete tool;
  delete normal;
}

TEST(DesktopTheme, PointsSliderHeadsUpOrDownAndDrawsUprightAndWideBarSliders) {
  TestUi ui(themed());
  auto* window = new UiMainWindow(ui.app(), u"Уровни", nullptr, nullptr, DECOR_ALL,
                                  {100, 100, 300, 200}, UiPadding::all(10), 6, 6);
  // Both sizes are fixed in the layout options, so each slider keeps the width and height it is
  // given here instead of being stretched.
  const auto add = [&](uint32_t options, const UiRectangle& bounds) {
    auto* slider =
        new UiSlider(window, nullptr, 0, options | LAYOUT_FIX_HEIGHT | LAYOUT_FIX_WIDTH, bounds);
    slider->setValue(40);
    return slider;
  };
  UiSlider* up = add(SLIDER_ARROW_UP | LAYOUT_SIDE_TOP, {0, 0, 200, 24});
  UiSlider* down = add(SLIDER_ARROW_DOWN | LAYOUT_SIDE_TOP, {0, 0, 200, 24});
  UiSlider* upright = add(SLIDER_VERTICAL | LAYOUT_SIDE_LEFT, {0, 0, 24, 100});
  UiSlider* bar = add(SLIDER_VERTICAL | SLIDER_INSIDE_BAR | LAYOUT_SIDE_LEFT, {0, 0, 24, 100});
  window->create();
  window->show(PLACEMENT_NONE);
  // Puts the pointer in the window's padding, so that no slider is lit while its colours are read.
  ui.MoveTo(*window, {2, 2});
  ui.RunToIdle();
  // The point cuts away the corners on its side, where the slider's ground shows.
  for (UiSlider* slider : {up, down}) {
    const UiRectangle head = slider->headBox();
    const UiColor back = slider->getBackColor();
    const UiColor top = ui.ColorAt(*slider, head.origin() + UiPoint{0, 1});
    const UiColor bottom = ui.ColorAt(*slider, head.origin() + UiPoint{0, head.h - 2});
    // Each line checks both kinds of slider at once. For the one pointing up the top corner must
    // show the ground and the bottom one must not; for the one pointing down it is the other way
    // round.
    EXPECT_EQ(top == back, slider == up);
    EXPECT_EQ(bottom == back, slider == down);
  }
  for (UiSlider* slider : {upright, bar}) {
    // Calls the theme directly and expects true for both vertical kinds. Since this draws on the
    // live window, the screen check below also requires the result to match an ordinary repaint.
    UiPaintDevice dc = UiPaintDevice::forWindow(*slider);
    EXPECT_TRUE(ui.app()->getTheme()->drawSlider(dc, slider->area(), *slider));
  }
  // The slot of the upright one in its colour, the bar's head in the middle of the bar.
  const UiRectangle track = upright->trackBox();
  const int slot = upright->getSlotSize();
  // The slot is centred across the track, so half the spare width leads to its left edge; two more
  // pixels step inside it, and four down from the top of the track.
  EXPECT_EQ(ui.ColorAt(*upright, {track.x + (track.w - slot) / 2 + 2, track.y + 4}),
            UiColor(upright->getSlotColor()));
  EXPECT_TRUE(ui.ScreenIsUpToDate());
  ui.Screenshot("themed-slider-kinds");
  delete window;
}

}  // namespace
