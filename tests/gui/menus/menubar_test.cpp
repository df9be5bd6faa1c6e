/*
 * Covers how a menu bar, its titles, submenus and menu buttons share the pointer and keyboard,
 * where panes are placed, and how commands draw, split their text and answer keys. The bar tests
 * share BarFixture, while the others build a small window of their own around one pane. Input goes
 * in through TestUi, and results come from widget state, screen pixels and the ids collected in a
 * MessageLog. Taking messages from the log empties it, so the order of the checks within a test
 * matters.
 */
#include <gmock/gmock.h>

#include <vector>

#include "gui/menus/menu_button.h"
#include "gui/menus/menu_cascade.h"
#include "gui/menus/menu_command.h"
#include "gui/menus/menu_pane.h"
#include "gui/menus/menu_title.h"
#include "gui/menus/menubar.h"
#include "gui/toolkit/image.h"
#include "gui/widgets/button.h"
#include "gui/widgets/statusbar.h"
#include "pictures/menus.h"
#include "support/ui/test_ui.h"

namespace {

using support::Key;
using testing::ElementsAre;
using testing::IsEmpty;

// Each id belongs to one sender in BarFixture, so an id found in the log tells which widget sent
// it.
enum : UiMessageId { kNew = 100, kCopy, kNear, kFar, kPushed };

// A bar of two menus, the first with a submenu, and a button below the bar.
struct BarFixture {
  // Declaration order is initialisation order: more_pane must exist before the cascade that opens
  // it, and both panes before their titles. The cascade stands between create and far, so the
  // pointer can leave it for another entry of the same pane.
  support::TestUi ui;
  support::MessageLog log;
  UiMenuPane* file_pane = new UiMenuPane(ui.shell());
  UiMenuCommand* create = new UiMenuCommand(file_pane, u"&New", nullptr, &log, kNew);
  UiMenuPane* more_pane = new UiMenuPane(ui.shell());
  UiMenuCommand* near = new UiMenuCommand(more_pane, u"Ближний", nullptr, &log, kNear);
  UiMenuCascade* more = new UiMenuCascade(file_pane, u"Ещё", nullptr, more_pane);
  UiMenuCommand* far = new UiMenuCommand(file_pane, u"Дальний", nullptr, &log, kFar);
  UiMenuPane* edit_pane = new UiMenuPane(ui.shell());
  UiMenuCommand* copy = new UiMenuCommand(edit_pane, u"&Copy", nullptr, &log, kCopy);
  UiMenubar* bar = new UiMenubar(ui.shell(), LAYOUT_FILL_X | LAYOUT_FIX_HEIGHT, {0, 0, 0, 24});
  UiMenuTitle* file = new UiMenuTitle(bar, u"&File", nullptr, file_pane);
  UiMenuTitle* edit = new UiMenuTitle(bar, u"&Edit", nullptr, edit_pane);
  UiButton* button =
      new UiButton(ui.shell(), u"Кнопка", nullptr, &log, kPushed,
                   FRAME_RAISED | LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT, {20, 120, 100, 30});

  BarFixture() { ui.Show(); }

  // Empties the log as it reads, so every call reports only the commands sent since the last one.
  std::vector<UiMessageId> Commands() {
    std::vector<UiMessageId> ids;
    for (const UiMessage& message : log.Take({SEL_COMMAND})) ids.push_back(message.id());
    return ids;
  }
  bool NothingGrabbed() {
    // The list's type is spelled out because the pointers have different classes, and a plain
    // braced list could not deduce one common type.
    for (const UiWindow* window : std::initializer_list<const UiWindow*>{
             bar, file, edit, more, file_pane, edit_pane, more_pane}) {
      if (window->grabbed() || window->grabbedKeyboard()) return false;
    }
    return true;
  }
};

TEST(Menubar, ThePointerOnlyHilitesTitlesUntilAMenuIsOpenAndThenCarriesItAlong) {
  BarFixture menu;
  menu.ui.MoveTo(*menu.file);
  EXPECT_TRUE(menu.file->isActive());
  menu.ui.MoveTo(*menu.edit);
  EXPECT_TRUE(menu.edit->isActive());
  EXPECT_FALSE(menu.file->isActive());
  EXPECT_FALSE(menu.file_pane->shown());
  EXPECT_FALSE(menu.edit_pane->shown());

  menu.ui.Click(*menu.file);
  ASSERT_TRUE(menu.file_pane->shown());
  // The menu overlaps the title's last row.
  const UiPoint title = menu.file->translateToRoot({0, menu.file->getHeight()});
  EXPECT_EQ(menu.file_pane->getX(), title.x);
  // getHeight() is one past the title's last row, so subtracting 1 puts the pane's first row on
  // that last row.
  EXPECT_EQ(menu.file_pane->getY(), title.y - 1);

  // With a menu open, moving to another title is enough to switch menus; no click is needed.
  menu.ui.MoveTo(*menu.edit);
  EXPECT_TRUE(menu.edit_pane->shown());
  EXPECT_FALSE(menu.file_pane->shown());
  EXPECT_TRUE(menu.edit->isActive());
  EXPECT_FALSE(menu.file->isActive());

  // A second click on the open title closes its menu and leaves the bar.
  menu.ui.Click(*menu.edit);
  EXPECT_FALSE(menu.edit_pane->shown());
  // The pointer still rests on the title after the click, and a title under the pointer is hilited
  // even with no menu open. It has to move away before the title can be seen to let go.
  menu.ui.MoveTo(*menu.button);
  EXPECT_FALSE(menu.edit->isActive());
  EXPECT_TRUE(menu.NothingGrabbed());
  EXPECT_THAT(menu.Commands(), IsEmpty());
  EXPECT_TRUE(menu.ui.ScreenIsUpToDate());
}

TEST(Menubar, AClickOutsideClosesTheMenusAndStillReachesTheWindowClicked) {
  BarFixture menu;
  menu.ui.Click(*menu.file);
  ASSERT_TRUE(menu.file_pane->shown());
  // Outside the bar and its menu the bar holds the pointer.
  menu.ui.MoveTo(*menu.button);
  EXPECT_TRUE(menu.bar->grabbed());
  // The bar holds the pointer at this moment, yet the one click must both close the menu and push
  // the button.
  menu.ui.Click(*menu.button);
  EXPECT_FALSE(menu.file_pane->shown());
  EXPECT_FALSE(menu.file->isActive());
  EXPECT_THAT(menu.Commands(), ElementsAre(kPushed));
  EXPECT_TRUE(menu.NothingGrabbed());

  // A click on the empty end of the bar only closes.
  menu.ui.Click(*menu.file);
  ASSERT_TRUE(menu.file_pane->shown());
  // Five pixels from the right edge is well past the two titles, so the click hits the bar itself.
  menu.ui.Click(*menu.bar, {menu.bar->getWidth() - 5, 10});
  EXPECT_FALSE(menu.file_pane->shown());
  EXPECT_FALSE(menu.file->isActive());
  EXPECT_THAT(menu.Commands(), IsEmpty());
  EXPECT_TRUE(menu.NothingGrabbed());
}

TEST(Menubar, AltAloneSelectsAndLeavesTheBarButAltWithALetterOpensThatMenu) {
  BarFixture menu;
  menu.ui.Press(Key::kLeftAlt);
  EXPECT_TRUE(menu.file->isActive());
  // While the bar is walked with the arrows, the keyboard belongs to the selected title and not to
  // the bar.
  EXPECT_TRUE(menu.file->grabbedKeyboard());
  // The arrows walk along the bar, round from the last to the first.
  menu.ui.Press(Key::kRight);
  EXPECT_TRUE(menu.edit->isActive());
  EXPECT_FALSE(menu.file->isActive());
  menu.ui.Press(Key::kRight);
  EXPECT_TRUE(menu.file->isActive());
  // From the first title, Left goes round to the last.
  menu.ui.Press(Key::kLeft);
  EXPECT_TRUE(menu.edit->isActive());
  EXPECT_FALSE(menu.edit_pane->shown());
  menu.ui.Press(Key::kLeftAlt);
  EXPECT_FALSE(menu.edit->isActive());
  EXPECT_FALSE(menu.file->isActive());
  EXPECT_TRUE(menu.NothingGrabbed());

  // Held with a letter, Alt is the hot key's.
  menu.ui.Press({Key::kLeftAlt, Key::kE});
  ASSERT_TRUE(menu.edit_pane->shown());
  EXPECT_TRUE(menu.copy->isActive());
  // In an open menu, Right goes to the next menu with its first entry hilited.
  menu.ui.Press(Key::kRight);
  EXPECT_FALSE(menu.edit_pane->shown());
  ASSERT_TRUE(menu.file_pane->shown());
  EXPECT_TRUE(menu.create->isActive());
  menu.ui.Press(Key::kF10);
  EXPECT_FALSE(menu.file_pane->shown());
  EXPECT_FALSE(menu.file->isActive());
  EXPECT_TRUE(menu.NothingGrabbed());

  // Alt in a menu opened with the mouse closes it, and its release selects nothing.
  menu.ui.Click(*menu.file);
  ASSERT_TRUE(menu.file_pane->shown());
  menu.ui.Press(Key::kLeftAlt);
  EXPECT_FALSE(menu.file_pane->shown());
  EXPECT_FALSE(menu.file->isActive());
  EXPECT_FALSE(menu.edit->isActive());
  EXPECT_TRUE(menu.NothingGrabbed());
  EXPECT_THAT(menu.Commands(), IsEmpty());
}

TEST(MenuCascade, OpensOnlyAfterThePointerRestsAndStaysOpenOnTheWayToItsMenu) {
  BarFixture menu;
  menu.ui.Click(*menu.file);
  const int pause = menu.ui.app()->getMenuPause();
  ASSERT_EQ(pause, 400);
  // Passing over it opens nothing.
  menu.ui.MoveTo(*menu.more);
  // Waits 350, short of the pause of 400, and then 400 more on far. Together that is longer than
  // the pause, so the submenu stays closed only if leaving the cascade ends its countdown.
  menu.ui.Wait(pause - 50);
  menu.ui.MoveTo(*menu.far);
  menu.ui.Wait(pause);
  EXPECT_FALSE(menu.more_pane->shown());
  EXPECT_TRUE(menu.far->isActive());

  menu.ui.MoveTo(*menu.more);
  // Resting on the cascade starts the pause afresh; the 350 spent there before do not count.
  EXPECT_FALSE(menu.more_pane->shown());
  menu.ui.Wait(pause);
  ASSERT_TRUE(menu.more_pane->shown());
  // The submenu starts at the cascade's right edge, a pixel above its top.
  const UiPoint corner = menu.more->translateToRoot({menu.more->getWidth(), 0});
  EXPECT_EQ(menu.more_pane->getX(), corner.x);
  EXPECT_EQ(menu.more_pane->getY(), corner.y - 1);

  // The pointer leaves the cascade's row for its submenu, and both the cascade and the entry under
  // the pointer stay hilited.
  menu.ui.MoveTo(*menu.near);
  menu.ui.Screenshot("menu-cascade");
  EXPECT_TRUE(menu.more_pane->shown());
  EXPECT_TRUE(menu.more->isActive());
  EXPECT_TRUE(menu.near->isActive());
  // Another entry of the outer menu closes the submenu.
  menu.ui.MoveTo(*menu.far);
  EXPECT_TRUE(menu.far->isActive());
  EXPECT_FALSE(menu.near->isActive());
  EXPECT_FALSE(menu.more_pane->shown());
  EXPECT_FALSE(menu.more->isActive());

  // A command of the submenu closes every menu before it is sent.
  menu.ui.Click(*menu.more);
  ASSERT_TRUE(menu.more_pane->shown());
  menu.ui.Click(*menu.near);
  EXPECT_FALSE(menu.more_pane->shown());
  EXPECT_FALSE(menu.file_pane->shown());
  EXPECT_THAT(menu.Commands(), ElementsAre(kNear));
  EXPECT_TRUE(menu.NothingGrabbed());

  // A click outside closes the submenu with its menu, and reaches the button.
  menu.ui.Click(*menu.file);
  menu.ui.Click(*menu.more);
  ASSERT_TRUE(menu.more_pane->shown());
  menu.ui.Click(*menu.button);
  EXPECT_FALSE(menu.more_pane->shown());
  EXPECT_FALSE(menu.file_pane->shown());
  EXPECT_FALSE(menu.file->isActive());
  EXPECT_THAT(menu.Commands(), ElementsAre(kPushed));
  EXPECT_TRUE(menu.NothingGrabbed());
  EXPECT_TRUE(menu.ui.ScreenIsUpToDate());
}

}  // namespace

namespace {

// One row of the table: the options given to the button and a function that works out the pane's
// rectangle. The lambdas capture nothing, so they convert to a plain function pointer.
struct Placement {
  uint32_t options;
  // Of the button (b), the pane's own size (p) and the offset (o).
  UiRectangle (*expected)(UiRectangle b, UiPoint p, UiPoint o);
};

// Every placement is checked twice, after a click and after the button has moved with its menu
// open. The offset along the opening direction pushes the pane away from the button, so it is
// subtracted for up and left; across that direction it is always added.
TEST(MenuButton, PlacesItsMenuOnTheSideAndAtTheEdgeThatItsOptionsSay) {
  const Placement placements[] = {
      {MENUBUTTON_DOWN | MENUBUTTON_ATTACH_START,
       [](UiRectangle b, UiPoint p, UiPoint o) {
         // For a button at 150, 100 sized 80 by 40 and an offset of 3, 4, the pane's corner is at
         // 153, 144.
         return UiRectangle{b.x + o.x, b.bottom() + o.y, p.x, p.y};
       }},
      {MENUBUTTON_DOWN | MENUBUTTON_ATTACH_END,
       [](UiRectangle b, UiPoint p, UiPoint o) {
         // The right edges are lined up before the offset: a pane 60 wide starts at 230 - 60 + 3 =
         // 173.
         return UiRectangle{b.right() - p.x + o.x, b.bottom() + o.y, p.x, p.y};
       }},
      {MENUBUTTON_DOWN | MENUBUTTON_ATTACH_CENTER,
       [](UiRectangle b, UiPoint p, UiPoint o) {
         // A pane 60 wide is moved in by 10 and starts at 163. One 100 wide gives -10 and hangs
         // over both sides, starting at 143.
         return UiRectangle{b.x + (b.w - p.x) / 2 + o.x, b.bottom() + o.y, p.x, p.y};
       }},
      {MENUBUTTON_DOWN | MENUBUTTON_ATTACH_BOTH,
       [](UiRectangle b, UiPoint p, UiPoint o) {
         // The pane takes the button's width and keeps its own height.
         return UiRectangle{b.x + o.x, b.bottom() + o.y, b.w, p.y};
       }},
      {MENUBUTTON_UP | MENUBUTTON_ATTACH_END,
       [](UiRectangle b, UiPoint p, UiPoint o) {
         // The pane's bottom edge ends o.y above the button: with an offset of 4 and a button top
         // of 100, at 96.
         return UiRectangle{b.right() - p.x + o.x, b.y - o.y - p.y, p.x, p.y};
       }},
      {MENUBUTTON_LEFT | MENUBUTTON_ATTACH_START,
       [](UiRectangle b, UiPoint p, UiPoint o) {
         // The pane's right edge ends o.x to the left of the button, at 147 for a button at 150
         // and an offset of 3.
         return UiRectangle{b.x - o.x - p.x, b.y + o.y, p.x, p.y};
       }},
      {MENUBUTTON_LEFT | MENUBUTTON_ATTACH_END,
       [](UiRectangle b, UiPoint p, UiPoint o) {
         // Here the bottom edges are lined up, and o.y then moves the pane down.
         return UiRectangle{b.x - o.x - p.x, b.bottom() - p.y + o.y, p.x, p.y};
       }},
      {MENUBUTTON_RIGHT | MENUBUTTON_ATTACH_CENTER,
       [](UiRectangle b, UiPoint p, UiPoint o) {
         // A pane 60 high beside a button 40 high starts at 100 - 10 + 4 = 94.
         return UiRectangle{b.right() + o.x, b.y + (b.h - p.y) / 2 + o.y, p.x, p.y};
       }},
      {MENUBUTTON_RIGHT | MENUBUTTON_ATTACH_BOTH,
       [](UiRectangle b, UiPoint p, UiPoint o) {
         // For a pane at the side, it is the height that is taken from the button.
         return UiRectangle{b.right() + o.x, b.y + o.y, p.x, b.h};
       }},
  };
  for (const Placement& placement : placements) {
    // Names the options of the failing row in hex, since all rows share the same checks.
    SCOPED_TRACE(testing::Message() << std::hex << placement.options);
    // A fresh window for each row, so that no open menu, grab or logged message carries over.
    support::TestUi ui;
    support::MessageLog log;
    auto* pane = new UiMenuPane(ui.shell());
    new UiMenuCommand(pane, u"Первая команда");
    new UiMenuCommand(pane, u"Вторая");
    new UiMenuCommand(pane, u"Третья");
    auto* button =
        new UiMenuButton(ui.shell(), u"Меню", nullptr, pane,
                         placement.options | FRAME_RAISED | LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT,
                         {150, 100, 80, 40});
    button->setTarget(&log);
    button->setOffset({3, 4});
    ui.Show();
    // The pane's own size is taken before it opens, because attaching at both edges replaces one
    // of the two dimensions.
    const UiPoint size{pane->getDefaultWidth(), pane->getDefaultHeight(pane->getDefaultWidth())};
    ui.Click(*button);
    ASSERT_TRUE(pane->shown());
    // The expected rectangle is worked out in root coordinates, the same ones as the pane's
    // bounds.
    const UiRectangle at = button->area().moved(button->translateToRoot({}));
    EXPECT_EQ(pane->bounds(), placement.expected(at, size, {3, 4}));
    // Posted again while open, it only follows the button, and the target hears of it each time.
    button->move(160, 110);
    log.command(button, ID_POST);
    // Computed again because the button has moved by 10 in each direction since the first check.
    const UiRectangle moved = button->area().moved(button->translateToRoot({}));
    EXPECT_TRUE(pane->shown());
    EXPECT_EQ(pane->bounds(), placement.expected(moved, size, {3, 4}));
    ui.Press(support::Key::kEscape);
    EXPECT_FALSE(pane->shown());
    std::vector<UiMessageId> told;
    for (const UiMessage& message : log.Take({SEL_COMMAND})) told.push_back(message.id());
    // One post from the click, one from the repeated command and one unpost from Escape.
    EXPECT_THAT(told, ElementsAre(ID_POST, ID_POST, ID_UNPOST));
    EXPECT_FALSE(button->grabbed() || button->grabbedKeyboard());
  }
}

}  // namespace

namespace {

// Blocks of the unnamed namespace in one source file are all the same namespace, so the names
// declared above remain usable here and new ones must not clash with them.
enum : UiMessageId { kHelp = 200 };

// The pixels of a window's rectangle, as the screen shows them.
std::vector<GrColor> Pixels(support::TestUi& ui, const UiWindow& window, UiRectangle box) {
  const platform::Picture screen = ui.Capture();
  const UiPoint corner = window.translateToRoot({});
  std::vector<GrColor> pixels;
  for (int y = box.y; y < box.bottom(); ++y) {
    for (int x = box.x; x < box.right(); ++x)
      pixels.push_back(screen.At(corner.x + x, corner.y + y));
  }
  return pixels;
}

TEST(MenuCommand, SplitsItsTextIntoLabelAcceleratorAndHelpAndShowsTheKeyAfterTheLabel) {
  support::TestUi ui;
  support::MessageLog log;
  auto* pane = new UiMenuPane(ui.shell());
  auto* help =
      new UiMenuCommand(pane, u"&Справка\tF1\tОткрыть справку по программе", nullptr, &log, kHelp);
  // An empty field between the tabs means no accelerator; the help text must still be the third
  // field.
  auto* plain = new UiMenuCommand(pane, u"&Выход\t\tЗакрыть окно", nullptr, &log, kHelp + 1);
  // Gives this entry a colour of its own, by which the search below finds the key's ink.
  help->setTextColor(0xFF0000C0);
  ui.Show();
  EXPECT_EQ(help->getText(), UiString(u"Справка"));
  EXPECT_EQ(help->getAccelText(), UiString(u"F1"));
  EXPECT_EQ(help->getHelpText(), UiString(u"Открыть справку по программе"));
  EXPECT_TRUE(help->getTipText().empty());
  EXPECT_TRUE(plain->getAccelText().empty());
  EXPECT_EQ(plain->getHelpText(), UiString(u"Закрыть окно"));
  EXPECT_TRUE(plain->getTipText().empty());

  // The key stands 8 pixels after the label's text, not at the right edge.
  pane->openAt(nullptr, 150, 150, 0, 0);
  ui.RunToIdle();
  const UiRectangle text = help->getTextBox();
  int first_ink = -1;
  // Goes column by column from the end of the label and stops at the first one with ink, so
  // first_ink stays -1 if nothing is drawn there.
  for (int x = text.right(); x < help->getWidth() && first_ink < 0; ++x) {
    for (const GrColor pixel : Pixels(ui, *help, {x, 0, 1, help->getHeight()})) {
      // Alpha is made opaque before comparing, so only the colour decides. The match is exact, and
      // blended edge pixels of a letter do not count.
      if (uiWithAlpha(GrColors24.toColor(pixel), kGrOpaque) == 0xFF0000C0) first_ink = x;
    }
  }
  // If the label ends at 60, the first ink must lie from 68 to 70; the two spare pixels allow for
  // blank space at the letter's left edge.
  EXPECT_GE(first_ink, text.right() + 8);
  EXPECT_LE(first_ink, text.right() + 10);
  // Ink starting this far from the right edge shows that the key is not aligned to that edge.
  EXPECT_LT(first_ink + 20, help->getWidth());

  // The key works with the menu closed, and the hot letter of the label in the open menu.
  ui.Press(support::Key::kEscape);
  ui.Press(support::Key::kF1);
  pane->openAt(nullptr, 150, 150, 0, 0);
  ui.RunToIdle();
  ui.Type(u"с");
  EXPECT_FALSE(pane->shown());
  std::vector<UiMessageId> ids;
  for (const UiMessage& message : log.Take({SEL_COMMAND})) ids.push_back(message.id());
  // One from F1 with the menu closed, one from the hot letter with it open.
  EXPECT_THAT(ids, ElementsAre(kHelp, kHelp));
}

// All three entries have the same label, so their left columns can differ only by the marks. The
// entry with everything set is compared with one that has just a check mark, and after unchecking
// with one that has just a radio mark.
TEST(MenuCommand, ShowsOnlyTheCheckMarkWhenItAlsoHasARadioMarkOrAnIcon) {
  support::TestUi ui;
  auto* pane = new UiMenuPane(ui.shell());
  auto* icon = new UiPNGIcon(ui.app(), pictures::menus::kClose, uiRgb(192, 192, 192));
  auto* both = new UiMenuCommand(pane, u"Оба", icon);
  auto* checked = new UiMenuCommand(pane, u"Оба");
  auto* radio = new UiMenuCommand(pane, u"Оба");
  both->check();
  both->checkRadio();
  checked->check();
  radio->checkRadio();
  pane->openAt(nullptr, 150, 150, 0, 0);
  ui.Show();
  const UiRectangle column{0, 0, 22, both->getHeight()};
  EXPECT_EQ(Pixels(ui, *both, column), Pixels(ui, *checked, column));
  // Shows that the two marks really look different; without this, the equality above would also
  // hold for marks that are not drawn at all.
  EXPECT_NE(Pixels(ui, *radio, column), Pixels(ui, *checked, column));
  both->uncheck();
  ui.RunToIdle();
  // With the check mark gone, the radio mark takes the place and the icon still does not show.
  EXPECT_EQ(Pixels(ui, *both, column), Pixels(ui, *radio, column));
  ui.Press(support::Key::kEscape);
  // The icon is created and deleted by the test itself, after the menu that draws it has closed.
  delete icon;
}

TEST(MenuCommand, TakesItsKeyAwayWhenDestroyed) {
  support::TestUi ui;
  support::MessageLog log;
  auto* pane = new UiMenuPane(ui.shell());
  auto* save = new UiMenuCommand(pane, u"Сохранить\tCtrl+S", nullptr, &log, kHelp);
  ui.Show();
  // The key must work once before the command is destroyed, or the silence afterwards would prove
  // nothing. The loop below also empties the log for the last check.
  ui.Press({support::Key::kLeftControl, support::Key::kS});
  std::vector<UiMessageId> ids;
  for (const UiMessage& message : log.Take({SEL_COMMAND})) ids.push_back(message.id());
  EXPECT_THAT(ids, ElementsAre(kHelp));
  save->destroy();
  ui.Press({support::Key::kLeftControl, support::Key::kS});
  EXPECT_THAT(log.Take({SEL_COMMAND}), IsEmpty());
}

}  // namespace

namespace {

TEST(MenuCommand, ShowsItsHelpInTheStatusLineWhileThePointerIsOnIt) {
  support::TestUi ui;
  auto* pane = new UiMenuPane(ui.shell());
  auto* open = new UiMenuCommand(pane, u"&Открыть\tCtrl+O\tОткрыть архив с диска");
  auto* bar = new UiMenubar(ui.shell(), LAYOUT_FILL_X | LAYOUT_FIX_HEIGHT, {0, 0, 0, 24});
  auto* file = new UiMenuTitle(bar, u"&Файл", nullptr, pane);
  auto* status = new UiStatusbar(ui.shell(),
                                 LAYOUT_FIX_X | LAYOUT_FIX_Y | LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT,
                                 {0, 270, 400, 30});
  status->getStatusLine()->setNormalText(u"Готово");
  ui.Show();
  ui.Click(*file);
  ui.MoveTo(*open);
  EXPECT_EQ(status->getStatusLine()->getText(), UiString(u"Открыть архив с диска"));
  ui.Press(support::Key::kEscape);
  // Moves the pointer off the entry's place, after which the status line must return to its normal
  // text.
  ui.MoveTo(*status);
  EXPECT_EQ(status->getStatusLine()->getText(), UiString(u"Готово"));
}

}  // namespace

namespace {

// Entries ask their targets before the menu is measured; those that nobody answers hide or grey
// themselves as their options say, and the menu is sized without the hidden ones.
TEST(MenuPane, AsksItsEntriesBeforeItIsMeasured) {
  support::TestUi ui;
  support::MessageLog answering;
  // Answers update messages with a nonzero result, which counts as handled, and everything else
  // with zero. Entries built with this target therefore stay as they are.
  answering.answer = [](const UiMessage& message) -> UiResult {
    return message.type() == SEL_UPDATE;
  };
  auto* pane = new UiMenuPane(ui.shell());
  auto* kept = new UiMenuCommand(pane, u"Остаётся", nullptr, &answering, kNew);
  auto* line = new UiMenuSeparator(pane);
  // Has no target at all, so no one answers for it and MENU_AUTOHIDE takes effect; answered below
  // has the same option but a target that replies.
  auto* hidden = new UiMenuCommand(pane, u"Скрыта", nullptr, nullptr, 0, MENU_AUTOHIDE);
  // It would follow the first line once the entry between them hides.
  auto* second_line = new UiMenuSeparator(pane);
  auto* grey = new UiMenuCommand(pane, u"Серая", nullptr, nullptr, 0, MENU_AUTOGRAY);
  auto* answered = new UiMenuCommand(pane, u"Отвечена", nullptr, &answering, kNew, MENU_AUTOHIDE);
  auto* vanishing = new UiMenuCommand(pane, u"Пропадает", nullptr, nullptr, 0, MENU_HIDE_DISABLED);
  ui.Show();
  // This entry hides because it is disabled, not because its question goes unanswered.
  vanishing->disable();
  pane->openAt(nullptr, 150, 150, 0, 0);
  ui.RunToIdle();
  EXPECT_TRUE(kept->shown());
  EXPECT_FALSE(hidden->shown());
  EXPECT_TRUE(line->shown());
  EXPECT_FALSE(second_line->shown());
  EXPECT_TRUE(grey->shown());
  EXPECT_FALSE(grey->isEnabled());
  EXPECT_TRUE(answered->shown());
  EXPECT_FALSE(vanishing->shown());
  // Four visible rows plus the border at top and bottom. The two hidden commands and the second
  // separator must add nothing.
  EXPECT_EQ(pane->getHeight(), kept->getHeight() + line->getHeight() + grey->getHeight() +
                                   answered->getHeight() + 2 * pane->getBorderWidth());
  // Enabling brings the entry back while the menu is still open.
  vanishing->enable();
  EXPECT_TRUE(vanishing->shown());
  ui.Press(support::Key::kEscape);
}

}  // namespace

namespace {

// Its keys and its titles' hot keys go with it, and the window takes them as plain keys again.
TEST(Menubar, TakesItsKeysAwayWhenDeleted) {
  BarFixture menu;
  menu.ui.Press(Key::kLeftAlt);
  ASSERT_TRUE(menu.file->isActive());
  // The first Alt proved that the key works; this one leaves the bar again, so it is deleted while
  // idle.
  menu.ui.Press(Key::kLeftAlt);
  // The fixture's bar pointer dangles from here on, so NothingGrabbed(), which reads it, must not
  // be called any more.
  delete menu.bar;
  menu.ui.RunToIdle();
  menu.ui.Press(Key::kLeftAlt);
  // F is the hot letter of the file title, so this would open file_pane if the title's key had
  // stayed behind.
  menu.ui.Press({Key::kLeftAlt, Key::kF});
  menu.ui.Press(Key::kF10);
  EXPECT_FALSE(menu.file_pane->shown());
  EXPECT_THAT(menu.Commands(), IsEmpty());
  EXPECT_TRUE(menu.ui.ScreenIsUpToDate());
}

}  // namespace
