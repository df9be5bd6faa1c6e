/*
 * Builds a panel with two tool bars of three buttons and checks how it lays them out, scrolls
 * them, switches their view mode and keeps that mode in the registry. AddPanel fills the fixture
 * and shows the UI, so a test calls it before it touches panel, bars or buttons. Most changes go
 * in as SEL_COMMAND messages handed straight to the panel, while the menu tests click with the
 * mouse. Expectations on geometry after a resize are read after RunToIdle.
 */
#include "gui/application/explorer_toolbar.h"

#include <gmock/gmock.h>

#include "gui/base/settings.h"
#include "gui/menus/menu_command.h"
#include "gui/menus/menu_pane.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/image.h"
#include "gui/widgets/arrow_button.h"
#include "support/ui/test_ui.h"

namespace {

constexpr uint32_t kButton = BUTTON_TOOLBAR | ICON_ABOVE_TEXT | FRAME_RAISED;

class ExplorerToolbar : public testing::Test {
 protected:
  // The fixture owns the icons through icons_ and the buttons get raw pointers. The pixel span is
  // empty because only the size matters: 16, 24 and 32 differ, so getWidth() tells which of a
  // button's three icons is in use.
  UiIcon* Icon(int size) {
    icons_.push_back(std::make_unique<UiIcon>(ui.app(), std::span<const uint8_t>{}, kUiBlack,
                                              IMAGE_OWNED | IMAGE_ALPHA, size, size));
    return icons_.back().get();
  }

  // Two tool bars of three buttons in a panel of the given width.
  CvExplorerToolbarPanel& AddPanel(int width, uint32_t options = 0, uint32_t second_bar = 0) {
    // The width and height are fixed so that the size set by resize() holds, and a test can choose
    // exactly how much room the tool bars have.
    panel = new CvExplorerToolbarPanel(ui.shell(), options | LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT);
    panel->resize(width, 70);
    for (const char16_t* title : {u"Задачи", u"Сервис"}) {
      // second_bar applies only once bars has an entry, so the first tool bar never gets those
      // options. This counts on one AddPanel call per test, as a second call would add to bars and
      // buttons and replace panel.
      auto* bar =
          new CvExplorerToolbar(panel, nullptr, LAYOUT_FILL_Y | (bars.empty() ? 0 : second_bar));
      bar->setTitle(title);
      bars.push_back(bar);
      for (int i = 0; i < 3; ++i) {
        // The text before the tab is the label and the text after it the tip. The padding of 6
        // differs from the values the tests expect, 8 and 2, so a pass shows that the view mode
        // sets the padding.
        buttons.push_back(new CvExplorerButton(bar, u"Кнопка\tПодсказка", Icon(16), Icon(24),
                                               Icon(32), &log, 5, kButton, {}, UiPadding::all(6)));
      }
    }
    ui.Show();
    return *panel;
  }

  // Members are destroyed in reverse order: icons_ goes before ui, and log, the target of the
  // buttons, goes after it. Keep log declared above ui.
  support::MessageLog log;
  support::TestUi ui;
  CvExplorerToolbarPanel* panel = nullptr;
  std::vector<CvExplorerToolbar*> bars;
  std::vector<CvExplorerButton*> buttons;

 private:
  std::vector<std::unique_ptr<UiIcon>> icons_;
};

TEST_F(ExplorerToolbar, ButtonsTakeTheLargeIconsAtFirstAndKeepTheirTextAsTip) {
  AddPanel(400);
  for (CvExplorerButton* button : buttons) {
    EXPECT_EQ(button->getIcon()->getWidth(), 32);
    EXPECT_TRUE(button->getText().empty());
    EXPECT_EQ(button->getTipText(), u"Подсказка");
    // With the large icons the padding is a quarter of the icon, 32 / 4 = 8, in place of the 6
    // given to the constructor.
    EXPECT_EQ(button->getPadLeft(), 32 / 4);
  }
  // The last tool bar reaches the right edge.
  EXPECT_EQ(bars[1]->getX() + bars[1]->getWidth(), 400);
}

// The view mode reaches every button at once: small icons, then the labels with small paddings.
TEST_F(ExplorerToolbar, TheContextMenuChangesTheViewModeOfEveryButton) {
  AddPanel(400);
  panel->handle(nullptr, uiSelector(SEL_COMMAND, CvExplorerToolbarPanel::ID_SMALL_ICONS));
  EXPECT_EQ(panel->getViewMode(), VIEW_SMALL_ICONS);
  for (CvExplorerButton* button : buttons) EXPECT_EQ(button->getIcon()->getWidth(), 16);
  panel->handle(nullptr, uiSelector(SEL_COMMAND, CvExplorerToolbarPanel::ID_TEXT_LABELS));
  // The label command adds its flag and leaves the icon size as it was.
  EXPECT_EQ(panel->getViewMode(), VIEW_SMALL_ICONS | VIEW_TEXT_LABELS);
  for (CvExplorerButton* button : buttons) {
    EXPECT_EQ(button->getText(), u"Кнопка");
    EXPECT_EQ(button->getPadLeft(), 2);
  }
}

TEST_F(ExplorerToolbar, ArrowsScrollToolBarsThatDoNotFit) {
  AddPanel(400);
  const int total = panel->getTotalWidth();
  ASSERT_GT(total, 200);
  // The panel is 50 pixels too narrow, so the offset can run from 0 down to -50. The check above
  // keeps the narrowed panel wider than 150.
  panel->resize(total - 50, 70);
  ui.RunToIdle();
  EXPECT_TRUE(panel->getRightArrow()->shown());
  EXPECT_FALSE(panel->getLeftArrow()->shown());
  const int x = bars[0]->getX();
  panel->handle(nullptr, uiSelector(SEL_COMMAND, CvExplorerToolbarPanel::ID_SCROLL_RIGHT));
  // The first step must move by the full kScrollStep, so this holds only while that step is no
  // more than the 50 pixels there are to scroll.
  EXPECT_EQ(bars[0]->getX(), x - CvExplorerToolbarPanel::kScrollStep);
  EXPECT_TRUE(panel->getLeftArrow()->shown());
  for (int i = 0; i < 5; ++i) {
    panel->handle(nullptr, uiSelector(SEL_COMMAND, CvExplorerToolbarPanel::ID_SCROLL_RIGHT));
  }
  // Further steps stop at panel width minus total width: (total - 50) - total = -50. There the
  // last tool bar is fully in view and the right arrow goes.
  EXPECT_EQ(panel->getOffset(), -50);
  EXPECT_FALSE(panel->getRightArrow()->shown());
  // Wider again, no room is left empty at the right end.
  panel->resize(total - 30, 70);
  ui.RunToIdle();
  EXPECT_EQ(panel->getOffset(), -30);
  panel->resize(total + 10, 70);
  ui.RunToIdle();
  // The same sum would give +10 here, but the offset never rises above 0, so the tool bars stay at
  // the left edge.
  EXPECT_EQ(panel->getOffset(), 0);
  EXPECT_FALSE(panel->getLeftArrow()->shown());
  EXPECT_FALSE(panel->getRightArrow()->shown());
}

TEST_F(ExplorerToolbar, TheContextMenuListsTheToolBarsAndTheViewModes) {
  AddPanel(400, 0, EXPLORERBAR_NO_MENU_ENTRY);
  ui.Click(*buttons[0], support::MouseButton::kRight);
  UiMenuPane* menu = panel->getPopup();
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->shown());
  std::vector<UiString> entries;
  for (UiWindow* child : menu->shownChildren()) {
    // The cast skips shown children that are not commands. The second tool bar is absent from the
    // list because of EXPLORERBAR_NO_MENU_ENTRY.
    if (auto* item = dynamic_cast<UiMenuCommand*>(child)) entries.push_back(item->getText());
  }
  EXPECT_THAT(entries, testing::ElementsAre(u"Задачи", u"Маленькие значки", u"Средние значки",
                                            u"Большие значки", u"Текстовые подписи"));
  // This position counts the menu's children of every kind, shown or not, so it differs from the
  // place in the list above, where the large icons are at 3. A change to the menu's make-up moves
  // it.
  auto* large = dynamic_cast<UiMenuCommand*>(menu->childAtIndex(5));
  ASSERT_NE(large, nullptr);
  EXPECT_TRUE(large->isRadioChecked());
  // Its entry hides the tool bar, and the panel lays out again.
  ui.Click(*menu->getFirst());
  EXPECT_FALSE(bars[0]->shown());
  EXPECT_EQ(bars[1]->getX(), 0);
}

TEST_F(ExplorerToolbar, APanelMayHaveNoContextMenu) {
  AddPanel(400, EXPLORERPANEL_NO_MENU);
  ui.Click(*buttons[0], support::MouseButton::kRight);
  // The popup exists even with EXPLORERPANEL_NO_MENU; the option only keeps the click from showing
  // it.
  ASSERT_NE(panel->getPopup(), nullptr);
  EXPECT_FALSE(panel->getPopup()->shown());
}

// The mode is kept in the panel's settings, and its geometry is not.
TEST_F(ExplorerToolbar, KeepsTheViewModeInItsSettings) {
  AddPanel(400);
  panel->setName(u"Инструменты");
  panel->handle(nullptr, uiSelector(SEL_COMMAND, CvExplorerToolbarPanel::ID_MEDIUM_ICONS));
  panel->saveSettings();
  UiRegistry* registry = ui.app()->getRegistry();
  // The panel's name is the section. The default of -1 stands for a missing key, so the next check
  // proves that no width was written.
  EXPECT_EQ(registry->readIntEntry(u"Инструменты", u"ViewMode", -1), int(VIEW_MEDIUM_ICONS));
  EXPECT_EQ(registry->readIntEntry(u"Инструменты", u"Width", -1), -1);
  // A second panel of the same name reads the same section. A panel starts with large icons, so
  // the medium ones can only come from the settings.
  auto* again = new CvExplorerToolbarPanel(ui.shell(), 0);
  again->setName(u"Инструменты");
  EXPECT_TRUE(again->loadSettings());
  EXPECT_EQ(again->getViewMode(), VIEW_MEDIUM_ICONS);
}

// A label that does not fit in 100 pixels ends in an ellipsis.
TEST_F(ExplorerToolbar, CutsALongLabel) {
  AddPanel(600);
  // Added after AddPanel, this button is not in buttons. Its text has no tab, so all of it is the
  // label.
  auto* button = new CvExplorerButton(bars[0], u"Очень длинная подпись кнопки", Icon(16), Icon(24),
                                      Icon(32), &log, 5, kButton);
  panel->handle(nullptr, uiSelector(SEL_COMMAND, CvExplorerToolbarPanel::ID_TEXT_LABELS));
  ui.RunToIdle();
  EXPECT_EQ(button->getDefaultWidth(), 100);
  EXPECT_TRUE(button->getShownText().endsWith(u"..."));
}

}  // namespace
