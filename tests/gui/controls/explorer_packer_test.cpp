#include <gmock/gmock.h>

#include "gui/bars/toolbar_tab.h"
#include "gui/controls/explorer_packer.h"
#include "gui/widgets/line_frames.h"
#include "support/ui/test_ui.h"

namespace {

constexpr uint32_t kTab = FRAME_RAISED | LAYOUT_SIDE_LEFT;
constexpr uint32_t kFixed = LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT;

struct TopDock {
  explicit TopDock(support::TestUi& ui) {
    strip = new CvExplorerPacker(ui.shell(), LAYOUT_FILL);
    first_tab = new UiToolbarTab(strip, strip, CvExplorerPacker::ID_REBUILD_ROWS, kTab);
    menu = new UiHorizontalFrame(strip, LAYOUT_FILL_X);
    new UiFrame(menu, kFixed, {0, 0, 300, 20});
    second_tab = new UiToolbarTab(strip, strip, CvExplorerPacker::ID_REBUILD_ROWS, kTab);
    panel = new UiHorizontalFrame(strip);
    new UiFrame(panel, kFixed, {0, 0, 200, 30});
  }

  CvExplorerPacker* strip;
  UiToolbarTab* first_tab;
  UiHorizontalFrame* menu;
  UiToolbarTab* second_tab;
  UiHorizontalFrame* panel;
};

// Each tab heads a row, and the menu bar's frame takes the rest of the first one.
TEST(ExplorerPacker, PutsEachTabAndWhatFollowsItInARow) {
  support::TestUi ui;
  TopDock dock(ui);
  ui.Show();
  const int width = dock.strip->getWidth();
  EXPECT_EQ(width, support::TestUi::kShellBounds.w);
  EXPECT_THAT(dock.strip->rowStarts(),
              testing::UnorderedElementsAre(dock.first_tab, dock.second_tab));
  EXPECT_EQ(dock.first_tab->bounds(), (UiRectangle{0, 0, 9, 20}));
  EXPECT_EQ(dock.menu->bounds(), (UiRectangle{9, 0, width - 9, 20}));
  EXPECT_EQ(dock.second_tab->bounds(), (UiRectangle{0, 20, 9, 30}));
  EXPECT_EQ(dock.panel->bounds(), (UiRectangle{9, 20, 200, 30}));
  EXPECT_EQ(dock.strip->getDefaultHeight(width), 50);
  EXPECT_EQ(dock.strip->getDefaultWidth(), 9 + 300);
}

// A toggle marks the rows stale; they are worked out again at the next size query.
TEST(ExplorerPacker, RebuildsItsRowsAfterATabIsToggledOnlyWhenAsked) {
  support::TestUi ui;
  TopDock dock(ui);
  ui.Show();
  ui.Click(*dock.first_tab);
  EXPECT_FALSE(dock.menu->shown());
  // The folded tab lies along the top, 9 pixels high, in a row of its own.
  EXPECT_FALSE(dock.strip->rowsStale());
  EXPECT_THAT(dock.strip->rowStarts(),
              testing::UnorderedElementsAre(dock.first_tab, dock.second_tab));
  EXPECT_EQ(dock.second_tab->getY(), 9);

  EXPECT_EQ(dock.strip->getDefaultHeight(dock.strip->getWidth()), 9 + 30);

  // A tab that follows another with nothing shown between them stays in that one's row.
  dock.panel->reparent(ui.shell());
  new UiToolbarTab(dock.strip, dock.strip, CvExplorerPacker::ID_REBUILD_ROWS, kTab);
  dock.panel->reparent(dock.strip);
  dock.strip->handle(nullptr, uiSelector(SEL_COMMAND, CvExplorerPacker::ID_REBUILD_ROWS));
  EXPECT_TRUE(dock.strip->rowsStale());
  EXPECT_EQ(dock.strip->rowStarts().size(), 2u);
  dock.strip->getDefaultHeight(dock.strip->getWidth());
  EXPECT_FALSE(dock.strip->rowsStale());
  EXPECT_THAT(dock.strip->rowStarts(),
              testing::UnorderedElementsAre(dock.first_tab, dock.strip->getLast()->getPrev()));
}

TEST(ExplorerPacker, IsAsHighAsItsOnlyChildWithPaddingAndBorder) {
  support::TestUi ui;
  auto* strip = new CvExplorerPacker(ui.shell(), LAYOUT_FILL_X | FRAME_RAISED, {}, {1, 2, 3, 4});
  new UiHorizontalFrame(strip, kFixed, {0, 0, 50, 17});
  EXPECT_EQ(strip->getDefaultHeight(100), 3 + 4 + 2 + 17);
  EXPECT_EQ(strip->getDefaultWidth(), 1 + 2 + 2 + 50);
}

}  // namespace
