/*
 * Menus are driven here with simulated keys and clicks, and the results are read back from the
 * widgets and from a message log. Most tests build their own MenuFixture, open its menu by mouse
 * or keyboard, and then check which pane is shown, which command is active and which command ids
 * arrived. Reading the ids empties the log, so each check covers only what came since the previous
 * one. Tests that close the menu usually end by checking that no pointer or keyboard grab is left
 * behind.
 */
#include <gmock/gmock.h>

#include <vector>

#include "gui/menus/menu_button.h"
#include "gui/menus/menu_cascade.h"
#include "gui/menus/menu_command.h"
#include "gui/menus/menu_pane.h"
#include "gui/menus/menu_title.h"
#include "gui/menus/menubar.h"
#include "support/ui/test_ui.h"

namespace {

using support::Key;
using testing::ElementsAre;
using testing::SizeIs;

enum : UiMessageId { kCreate = 100, kOpen, kSave, kQuit };

// A bar with one menu: two commands, a separator first and two in a row, a disabled command.
struct MenuFixture {
  // Members are initialised in the order they stand here, so ui and log must come before the
  // widgets that use them, and pane before its entries and title. The order of the entries is also
  // the order in which the arrows visit them.
  support::TestUi ui;
  support::MessageLog log;
  UiMenuPane* pane = new UiMenuPane(ui.shell());
  UiMenuSeparator* leading = new UiMenuSeparator(pane);
  UiMenuCommand* create = new UiMenuCommand(pane, u"&Создать\tCtrl+N", nullptr, &log, kCreate);
  UiMenuSeparator* first = new UiMenuSeparator(pane);
  UiMenuSeparator* second = new UiMenuSeparator(pane);
  UiMenuCommand* open = new UiMenuCommand(pane, u"&Открыть", nullptr, &log, kOpen);
  UiMenuCommand* save = new UiMenuCommand(pane, u"&Сохранить\tF2", nullptr, &log, kSave);
  UiMenubar* bar = new UiMenubar(ui.shell(), LAYOUT_FILL_X | LAYOUT_FIX_HEIGHT, {0, 0, 0, 24});
  UiMenuTitle* title = new UiMenuTitle(bar, u"&Файл", nullptr, pane);

  MenuFixture() {
    save->disable();
    ui.Show();
  }

  // Take() removes what it returns: a second call with no new command in between gives an empty
  // list.
  std::vector<UiMessageId> Commands() {
    std::vector<UiMessageId> ids;
    for (const UiMessage& message : log.Take({SEL_COMMAND})) ids.push_back(message.id());
    return ids;
  }
  // Returns a list and not just the first match, so that ElementsAre(x) also proves that the other
  // two commands are inactive.
  std::vector<UiMenuCommand*> Active() {
    std::vector<UiMenuCommand*> active;
    for (UiMenuCommand* command : {create, open, save}) {
      if (command->isActive()) active.push_back(command);
    }
    return active;
  }
  bool NothingGrabbed() {
    return !pane->grabbed() && !title->grabbed() && !bar->grabbed() && !pane->grabbedKeyboard();
  }
};

TEST(Menu, TheArrowsSkipSeparatorsAndReachDisabledCommands) {
  MenuFixture menu;
  // A menu opened with the mouse has no active command yet, so the first Down lands on create and
  // not on open.
  menu.ui.Click(*menu.title);
  ASSERT_TRUE(menu.pane->shown());
  // A separator shows only where it divides something: leading has no entry above it, and second
  // directly follows first.
  EXPECT_FALSE(menu.leading->shown());
  EXPECT_TRUE(menu.first->shown());
  EXPECT_FALSE(menu.second->shown());

  menu.ui.Press(Key::kDown);
  EXPECT_THAT(menu.Active(), ElementsAre(menu.create));
  menu.ui.Press(Key::kDown);
  EXPECT_THAT(menu.Active(), ElementsAre(menu.open));
  menu.ui.Press(Key::kDown);
  EXPECT_THAT(menu.Active(), ElementsAre(menu.save));
  // Return on a disabled command does nothing, and the menu stays.
  menu.ui.Press(Key::kEnter);
  EXPECT_TRUE(menu.pane->shown());
  EXPECT_THAT(menu.Commands(), SizeIs(0));
  menu.ui.Press(Key::kDown);  // wraps round
  EXPECT_THAT(menu.Active(), ElementsAre(menu.create));
  // From create the first Up goes round to save, the last entry, and the second reaches open.
  menu.ui.Press(Key::kUp);
  menu.ui.Press(Key::kUp);
  EXPECT_THAT(menu.Active(), ElementsAre(menu.open));
  menu.ui.Screenshot("menu-open");

  menu.ui.Press(Key::kEnter);
  EXPECT_FALSE(menu.pane->shown());
  EXPECT_THAT(menu.Commands(), ElementsAre(kOpen));
  EXPECT_THAT(menu.Active(), SizeIs(0));
  EXPECT_TRUE(menu.NothingGrabbed());
  EXPECT_TRUE(menu.ui.ScreenIsUpToDate());
}

TEST(Menu, AltAloneSelectsTheBarAndDownOpensTheMenuAtItsFirstCommand) {
  MenuFixture menu;
  menu.ui.Press(Key::kLeftAlt);
  EXPECT_TRUE(menu.title->isActive());
  EXPECT_FALSE(menu.pane->shown());
  // Opened from the keyboard, the menu hilites its first command at once, unlike after a click.
  menu.ui.Press(Key::kDown);
  ASSERT_TRUE(menu.pane->shown());
  EXPECT_THAT(menu.Active(), ElementsAre(menu.create));
  // Escape closes the menu and leaves the title selected; Return opens it again.
  menu.ui.Press(Key::kEscape);
  EXPECT_FALSE(menu.pane->shown());
  EXPECT_TRUE(menu.title->isActive());
  menu.ui.Press(Key::kEnter);
  EXPECT_TRUE(menu.pane->shown());
  EXPECT_THAT(menu.Active(), ElementsAre(menu.create));
  // F10 leaves the menu and the bar in one step, where Escape above left the title selected.
  menu.ui.Press(Key::kF10);
  EXPECT_FALSE(menu.pane->shown());
  EXPECT_FALSE(menu.title->isActive());
  EXPECT_TRUE(menu.NothingGrabbed());
  EXPECT_THAT(menu.Commands(), SizeIs(0));
}

TEST(Menu, EscapeClosesWithoutACommand) {
  MenuFixture menu;
  menu.ui.Click(*menu.title);
  // Makes create active first, so that Escape has a hilited command which it must not send.
  menu.ui.Press(Key::kDown);
  menu.ui.Press(Key::kEscape);
  EXPECT_FALSE(menu.pane->shown());
  EXPECT_THAT(menu.Commands(), SizeIs(0));
  EXPECT_TRUE(menu.NothingGrabbed());
  EXPECT_TRUE(menu.ui.ScreenIsUpToDate());
}

TEST(Menu, AHotLetterTypedAloneInTheOpenMenuActivatesItsCommand) {
  MenuFixture menu;
  menu.ui.Click(*menu.title);
  // This is the lower-case form of the letter marked with & in open's label; case does not matter
  // and Alt is not needed.
  menu.ui.Type(u"о");
  EXPECT_FALSE(menu.pane->shown());
  EXPECT_THAT(menu.Commands(), ElementsAre(kOpen));
  EXPECT_TRUE(menu.NothingGrabbed());
}

TEST(Menu, AClickOnACommandClosesTheMenuFirst) {
  MenuFixture menu;
  // Starts as true, so the check below also fails if the command never arrives.
  bool shown_at_command = true;
  // Called while the message is being delivered, which is the only moment when the order of
  // closing and sending can be seen. The log still records the message.
  menu.log.answer = [&](const UiMessage& message) -> UiResult {
    if (message.type() == SEL_COMMAND) shown_at_command = menu.pane->shown();
    return 0;
  };
  menu.ui.Click(*menu.title);
  menu.ui.Click(*menu.create);
  EXPECT_THAT(menu.Commands(), ElementsAre(kCreate));
  EXPECT_FALSE(shown_at_command);
  // A click on the disabled one leaves the menu open.
  menu.ui.Click(*menu.title);
  menu.ui.Click(*menu.save);
  EXPECT_TRUE(menu.pane->shown());
  EXPECT_THAT(menu.Commands(), SizeIs(0));
  menu.ui.Press(Key::kEscape);
  EXPECT_TRUE(menu.NothingGrabbed());
}

TEST(Menu, AcceleratorsWorkWithTheMenuClosedUnlessTheCommandIsDisabled) {
  MenuFixture menu;
  menu.ui.Press({Key::kLeftControl, Key::kN});
  EXPECT_THAT(menu.Commands(), ElementsAre(kCreate));
  // save is disabled by the fixture, so its key sends nothing until enable() below; the key needs
  // no new setup after that.
  menu.ui.Press(Key::kF2);
  EXPECT_THAT(menu.Commands(), SizeIs(0));
  menu.save->enable();
  menu.ui.Press(Key::kF2);
  EXPECT_THAT(menu.Commands(), ElementsAre(kSave));
}

TEST(MenuButton, ReturnOpensItsMenuSpaceDoesNotAndAPressClosesIt) {
  support::TestUi ui;
  auto* pane = new UiMenuPane(ui.shell());
  new UiMenuCommand(pane, u"Первый");
  new UiMenuCommand(pane, u"Второй");
  auto* button = new UiMenuButton(ui.shell(), u"Ещё", nullptr, pane,
                                  FRAME_RAISED | FRAME_THICK | LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT,
                                  {10, 10, 80, 24});
  ui.Show();
  button->setFocus();
  ui.Press(Key::kSpace);
  EXPECT_FALSE(pane->shown());
  ui.Press(Key::kEnter);
  ASSERT_TRUE(pane->shown());
  // The pane starts where the button ends: 10 pixels down the shell plus the button's height of
  // 24, so 34 below the shell's top.
  EXPECT_EQ(pane->getY(), support::TestUi::kShellBounds.y + 10 + 24);
  // Return on a disabled command leaves the menu as it is.
  auto* grey = new UiMenuCommand(pane, u"Недоступно");
  grey->disable();
  // The entry is added after ui.Show(), so the test calls create() on it itself.
  grey->create();
  ui.Press(Key::kEscape);
  ui.Press(Key::kEnter);
  ASSERT_TRUE(pane->shown());
  // Return opened the menu with its first entry active, so one Up goes round to grey, the last
  // one.
  ui.Press(Key::kUp);
  ASSERT_TRUE(grey->isActive());
  ui.Press(Key::kEnter);
  EXPECT_TRUE(pane->shown());
  EXPECT_TRUE(grey->isActive());
  ui.Press(Key::kEscape);
  EXPECT_FALSE(pane->shown());
  ui.Click(*button);
  ASSERT_TRUE(pane->shown());
  ui.Click(*button);  // closes, and does not open again
  EXPECT_FALSE(pane->shown());
  EXPECT_FALSE(button->getState());
  EXPECT_FALSE(button->grabbed());
  EXPECT_TRUE(ui.ScreenIsUpToDate());

  // Near the bottom of the screen the menu opens above the button.
  ui.shell()->move(100, 550);
  ui.RunToIdle();
  ui.Click(*button);
  ASSERT_TRUE(pane->shown());
  // The button's top is at 550 + 10 = 560, and the pane's bottom edge must meet it. Opened below,
  // the pane would have started at 584.
  EXPECT_EQ(pane->getY() + pane->getHeight(), 550 + 10);
  ui.Press(Key::kEscape);
}

TEST(MenuCascade, ReturnOpensItsMenuAndIsLeftToTheEntriesThere) {
  MenuFixture menu;
  auto* more = new UiMenuPane(menu.ui.shell());
  // The disabled entry stands first, so the submenu opens with it active and the next Return has
  // nothing to send.
  auto* grey = new UiMenuCommand(more, u"Недоступно");
  auto* last = new UiMenuCommand(more, u"Последний", nullptr, &menu.log, kQuit);
  grey->disable();
  auto* cascade = new UiMenuCascade(menu.pane, u"Ещё", nullptr, more);
  // The fixture has already shown the shell, so the late entry is created by hand. It is the last
  // one in the pane, which is why a single Up reaches it.
  cascade->create();
  menu.ui.Click(*menu.title);
  menu.ui.Press(Key::kUp);
  ASSERT_TRUE(cascade->isActive());
  menu.ui.Press(Key::kEnter);
  ASSERT_TRUE(more->shown());
  EXPECT_TRUE(grey->isActive());
  menu.ui.Press(Key::kEnter);
  EXPECT_TRUE(more->shown());
  EXPECT_TRUE(grey->isActive());
  menu.ui.Press(Key::kDown);
  // Now on last: its command closes the submenu and the outer menu together.
  menu.ui.Press(Key::kEnter);
  EXPECT_FALSE(more->shown());
  EXPECT_FALSE(menu.pane->shown());
  EXPECT_THAT(menu.Commands(), ElementsAre(kQuit));
  EXPECT_FALSE(last->isActive());
  EXPECT_TRUE(menu.NothingGrabbed());
  EXPECT_TRUE(menu.ui.ScreenIsUpToDate());
}

}  // namespace
