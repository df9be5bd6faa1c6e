/*
 * Lays out toolbars with fixed-size tools and checks their geometry, then drags them by their
 * grips, docks and floats them, and folds them with a tab. A typical test builds the window tree,
 * shows it, creates the floating shell where there is one, and then moves the pointer or sends a
 * command. Tests that dock or undock by a direct call run the event loop to idle before they read
 * positions. Child order in the dock matters as much as coordinates, since a bar must come before
 * the content that fills the remaining space.
 */
#include "gui/bars/toolbar.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "gui/bars/toolbar_grip.h"
#include "gui/bars/toolbar_tab.h"
#include "gui/toolkit/shell.h"
#include "gui/widgets/line_frames.h"
#include "gui/widgets/separator.h"
#include "support/ui/test_ui.h"

namespace {

// Both sizes are fixed at 40 by 20, and the expected positions in the layout tests are computed
// from them.
UiFrame* AddTool(UiComposite* bar, uint32_t hints = 0) {
  return new UiFrame(bar, FRAME_RAISED | LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT | hints,
                     {0, 0, 40, 20});
}

TEST(Toolbar, WrapsWhatDoesNotFit) {
  support::TestUi ui;
  auto* bar = new UiToolbar(ui.shell(), 0u, {0, 0, 100, 60}, {}, 5, 0);
  UiFrame* tools[] = {AddTool(bar), AddTool(bar), AddTool(bar)};
  // Three tools of 40 with two gaps of 5 make 130. In a width of 100 two tools take 85 and the
  // third wraps, which gives two rows of 20; a width of 0 asks for the height of a single row.
  EXPECT_EQ(bar->getDefaultWidth(), 130);
  EXPECT_EQ(bar->getDefaultHeight(100), 40);
  EXPECT_EQ(bar->getDefaultHeight(0), 20);
  // Two tools of 20 fit one above the other in 45 and the third needs a second column. The gap of
  // 5 lies between tools in a row and is not added between columns, hence 80.
  EXPECT_EQ(bar->getWidthForHeight(45), 80);

  UiFrame* last = AddTool(bar, LAYOUT_RIGHT);
  ui.Show();
  EXPECT_EQ(tools[1]->bounds().origin(), (UiPoint{45, 0}));
  EXPECT_EQ(tools[2]->bounds().origin(), (UiPoint{0, 20}));
  // A tool with LAYOUT_RIGHT is placed from the far corner, at 100 - 40 and 60 - 20, although the
  // second row still had room for it after the third tool.
  EXPECT_EQ(last->bounds().origin(), (UiPoint{60, 40}));
}

TEST(Toolbar, IsDraggedToAnotherSideAndOutOfItsDock) {
  support::TestUi ui;
  auto* dock = new UiPacker(ui.shell(), LAYOUT_FILL);
  auto* floating = new UiShell(ui.shell());
  auto* bar = new UiToolbar(dock, floating);
  auto* grip = new UiToolbarGrip(bar, bar, UiToolbar::ID_TOOLBARGRIP, TOOLBARGRIP_DOUBLE);
  AddTool(bar);
  AddTool(bar);
  auto* content = new UiFrame(dock, FRAME_SUNKEN | LAYOUT_FILL);
  ui.Show();
  floating->create();
  // The stop in the middle takes the pointer well away from the grip before it goes to the final
  // point. The grip is looked up afresh in each call, since the previous drag has moved it.
  const auto drag_to = [&](UiPoint point) {
    ui.MoveTo(*grip, {1, 1});
    ui.ButtonDown();
    ui.MoveTo(*dock, {200, 100});
    ui.MoveTo(*dock, point);
    ui.ButtonUp();
  };

  drag_to({15, 150});
  EXPECT_EQ(bar->getLayoutHints(), LAYOUT_SIDE_LEFT | LAYOUT_FILL_Y);
  // The content starts where the bar ends, which shows that the dock was laid out again and not
  // just the bar's hints changed.
  EXPECT_EQ(content->getX(), bar->bounds().right());
  EXPECT_TRUE(ui.ScreenIsUpToDate());
  ui.Screenshot("toolbar_left");

  // Too far from the sides of the dock to be caught by one, so the bar floats and the content gets
  // back the space on the left.
  drag_to({180, 150});
  EXPECT_FALSE(bar->isDocked());
  EXPECT_EQ(content->getX(), 0);

  bar->dock(LAYOUT_SIDE_BOTTOM);
  ui.RunToIdle();
  EXPECT_FALSE(floating->shown());
  // Docking has to put the bar ahead of the content among the dock's children, because a filling
  // child takes whatever is left when its turn comes.
  EXPECT_EQ(bar->getNext(), content);
  EXPECT_EQ(bar->bounds().bottom(), dock->getHeight());
}

TEST(Toolbar, AnUprightBarStacksColumnsAndTheGripTakesTheirWidth) {
  support::TestUi ui;
  auto* bar = new UiToolbar(ui.shell(), LAYOUT_SIDE_LEFT, {0, 0, 100, 70}, {}, 0, 5);
  auto* grip = new UiToolbarGrip(bar, bar, UiToolbar::ID_TOOLBARGRIP);
  UiFrame* tools[] = {AddTool(bar), AddTool(bar), AddTool(bar, LAYOUT_BOTTOM)};
  EXPECT_EQ(bar->getDefaultWidth(), 40);
  // The grip, 3 high, and two tools fit in 50; the third starts a column.
  EXPECT_EQ(bar->getWidthForHeight(50), 80);
  // With no height to share, the grip and the three tools count as one column each, and the grip
  // counts as 40 wide like the tools.
  EXPECT_EQ(bar->getWidthForHeight(0), 4 * 40);
  ui.Show();
  EXPECT_EQ(grip->bounds(), (UiRectangle{0, 0, 40, 3}));
  // Below the grip's 3 pixels comes the gap of 5, so the first tool starts at 8; the next one
  // starts at 8 + 20 + 5 = 33.
  EXPECT_EQ(tools[0]->bounds().origin(), (UiPoint{0, 8}));
  EXPECT_EQ(tools[1]->bounds().origin(), (UiPoint{0, 33}));
  // From the bottom corner at the far side of the bar.
  EXPECT_EQ(tools[2]->bounds().origin(), (UiPoint{60, 50}));
}

// A separator that fills across the bar is a line as thick as the bar's row or column; without
// that it keeps its own, empty, length and shows nothing.
TEST(Toolbar, ASeparatorThatFillsAcrossTheBarIsDrawnAlongTheWholeLine) {
  for (const bool upright : {false, true}) {
    SCOPED_TRACE(upright ? "column" : "row");
    support::TestUi ui;
    auto* bar = new UiToolbar(ui.shell(), upright ? LAYOUT_SIDE_LEFT : LAYOUT_SIDE_TOP,
                              {0, 0, upright ? 60 : 200, upright ? 200 : 40}, {}, 0, 0);
    AddTool(bar);
    UiSeparator* line = upright ? static_cast<UiSeparator*>(new UiHorizontalSeparator(
                                      bar, SEPARATOR_GROOVE | LAYOUT_FILL_X))
                                : new UiVerticalSeparator(bar, SEPARATOR_GROOVE | LAYOUT_FILL_Y);
    AddTool(bar);
    ui.Show();
    // Tools are 40 by 20: a row is 20 high, a column 40 wide.
    const int length = upright ? 40 : 20;
    // The line follows the first tool, so it starts at 20 in a column and at 40 in a row, and it
    // is 2 pixels thick in both.
    EXPECT_EQ(line->bounds(), upright ? (UiRectangle{0, 20, 40, 2}) : (UiRectangle{40, 0, 2, 20}));
    // One character stands for one pixel along the line, so a failure shows where it breaks off. A
    // groove has its shadow on the first pixel line and its highlight on the second.
    std::string shadow, hilite;
    for (int i = 0; i < length; ++i) {
      const UiPoint first = upright ? UiPoint{i, 20} : UiPoint{40, i};
      const UiPoint second = upright ? UiPoint{i, 21} : UiPoint{41, i};
      shadow += ui.ColorAt(*bar, first) == UiColor{line->getShadowColor()} ? '#' : '.';
      hilite += ui.ColorAt(*bar, second) == UiColor{line->getHiliteColor()} ? '#' : '.';
    }
    EXPECT_EQ(shadow, std::string(length, '#'));
    EXPECT_EQ(hilite, std::string(length, '#'));
    EXPECT_TRUE(ui.ScreenIsUpToDate());
    if (!upright) ui.Screenshot("toolbar_separator");
  }
}

TEST(Toolbar, DraggedBelowAnotherBarItDocksAfterIt) {
  support::TestUi ui;
  auto* dock = new UiPacker(ui.shell(), LAYOUT_FILL);
  auto* floating = new UiShell(ui.shell());
  auto* first = new UiToolbar(dock);
  AddTool(first);
  // Starts at the bottom, so that finding it at the top later can only be the work of the drag.
  auto* bar = new UiToolbar(dock, floating, LAYOUT_SIDE_BOTTOM | LAYOUT_FILL_X);
  auto* grip = new UiToolbarGrip(bar, bar, UiToolbar::ID_TOOLBARGRIP);
  AddTool(bar);
  auto* content = new UiFrame(dock, FRAME_SUNKEN | LAYOUT_FILL);
  ui.Show();
  floating->create();
  // The drag below aims 10 pixels under this edge, so its target point depends on the height
  // checked here.
  ASSERT_EQ(first->bounds().bottom(), 24);

  // Near the top of what the first bar leaves free.
  ui.MoveTo(*grip, {1, 3});
  ui.ButtonDown();
  ui.MoveTo(*dock, {150, 150});
  ui.MoveTo(*dock, {150, 24 + 10});
  ui.ButtonUp();
  EXPECT_TRUE(bar->isDocked());
  EXPECT_EQ(bar->getDockingSide(), LAYOUT_SIDE_TOP);
  EXPECT_EQ(bar->getPrev(), first);
  EXPECT_EQ(bar->getNext(), content);
  EXPECT_EQ(bar->getY(), 24);
  EXPECT_EQ(content->getY(), bar->bounds().bottom());
  // The last free area within reach wins: to go before the first bar, the bar's top must be out
  // of the reach of the first bar's bottom edge, so the pointer goes just above the dock.
  ui.MoveTo(*grip, {1, 3});
  ui.ButtonDown();
  ui.MoveTo(*dock, {150, 150});
  ui.MoveTo(*dock, {150, 3});
  // The point lies outside the dock, but the grip holds the pointer during the drag and still gets
  // the move.
  ui.MoveTo(*dock, {150, -3});
  ui.ButtonUp();
  // With no sibling ahead of it the bar is the dock's first child, so it takes the top and pushes
  // the other bar down.
  EXPECT_EQ(bar->getPrev(), nullptr);
  EXPECT_EQ(bar->getY(), 0);
  EXPECT_EQ(first->getY(), bar->bounds().bottom());
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

TEST(Toolbar, TurningToAnotherSideCarriesItsPlacementAcross) {
  struct Case {
    uint32_t from, to, turned;
  };
  // When a bar turns between lying and upright, right becomes bottom and the fill and centre hints
  // change axis, while the fixed sizes stay. A hint across the bar is dropped: LAYOUT_RIGHT goes
  // when a right-hand bar moves to the top, and LAYOUT_FILL_Y goes even between top and bottom.
  // Turning to the side it is already on changes nothing.
  const Case cases[] = {
      {LAYOUT_SIDE_TOP | LAYOUT_RIGHT | LAYOUT_FILL_X | LAYOUT_FIX_HEIGHT, LAYOUT_SIDE_LEFT,
       LAYOUT_SIDE_LEFT | LAYOUT_BOTTOM | LAYOUT_FILL_Y | LAYOUT_FIX_HEIGHT},
      {LAYOUT_SIDE_BOTTOM | LAYOUT_RIGHT | LAYOUT_CENTER_X, LAYOUT_SIDE_RIGHT,
       LAYOUT_SIDE_RIGHT | LAYOUT_BOTTOM | LAYOUT_CENTER_Y},
      {LAYOUT_SIDE_LEFT | LAYOUT_BOTTOM | LAYOUT_FILL_Y | LAYOUT_FIX_WIDTH, LAYOUT_SIDE_RIGHT,
       LAYOUT_SIDE_RIGHT | LAYOUT_BOTTOM | LAYOUT_FILL_Y | LAYOUT_FIX_WIDTH},
      {LAYOUT_SIDE_RIGHT | LAYOUT_CENTER_Y | LAYOUT_RIGHT, LAYOUT_SIDE_TOP,
       LAYOUT_SIDE_TOP | LAYOUT_CENTER_X},
      {LAYOUT_SIDE_TOP | LAYOUT_RIGHT | LAYOUT_FILL_Y, LAYOUT_SIDE_BOTTOM,
       LAYOUT_SIDE_BOTTOM | LAYOUT_RIGHT},
      {LAYOUT_SIDE_TOP | LAYOUT_FILL_X, LAYOUT_SIDE_TOP, LAYOUT_SIDE_TOP | LAYOUT_FILL_X},
  };
  support::TestUi ui;
  // Bits that have no part in the placement; they are added to both the start and the expected
  // result, so losing one fails in whichever case it happens.
  constexpr uint32_t kKept = 0x40 | PACK_UNIFORM_HEIGHT;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.from);
    auto* bar = new UiToolbar(ui.shell(), test.from | kKept);
    bar->setDockingSide(test.to);
    EXPECT_EQ(bar->getOptions(), test.turned | kKept);
  }
}

TEST(Toolbar, ItsMenuEntriesShowWhereItIsDockedAndWhetherItCanFloat) {
  support::TestUi ui;
  support::MessageLog log;
  auto* dock = new UiPacker(ui.shell(), LAYOUT_FILL);
  auto* floating = new UiShell(ui.shell());
  auto* fixed = new UiToolbar(dock, LAYOUT_SIDE_LEFT);
  auto* loose = new UiToolbar(dock, floating, LAYOUT_SIDE_BOTTOM);
  AddTool(fixed);
  AddTool(loose);
  ui.Show();
  floating->create();
  // The log plays the menu entry: the bar answers an update by sending state commands to its
  // sender, and their ids are returned in the order they came.
  const auto entry = [&](UiToolbar* bar, UiMessageId id) {
    bar->handle(&log, uiSelector(SEL_UPDATE, id), nullptr);
    std::vector<UiMessageId> answers;
    for (const UiMessage& message : log.Take({SEL_COMMAND})) answers.push_back(message.id());
    return answers;
  };
  using testing::ElementsAre;
  // The undock entry gets two answers, one for its check mark and one for whether the bar has a
  // shell to float in; the entries for the sides get just the check mark.
  EXPECT_THAT(entry(fixed, UiToolbar::ID_UNDOCK), ElementsAre(ID_UNCHECK, ID_DISABLE));
  EXPECT_THAT(entry(loose, UiToolbar::ID_UNDOCK), ElementsAre(ID_UNCHECK, ID_ENABLE));
  EXPECT_THAT(entry(fixed, UiToolbar::ID_DOCK_LEFT), ElementsAre(ID_CHECK));
  EXPECT_THAT(entry(fixed, UiToolbar::ID_DOCK_TOP), ElementsAre(ID_UNCHECK));
  EXPECT_THAT(entry(loose, UiToolbar::ID_DOCK_BOTTOM), ElementsAre(ID_CHECK));

  // Without a shell to float in, undocking does nothing.
  fixed->handle(&log, uiSelector(SEL_COMMAND, UiToolbar::ID_UNDOCK), nullptr);
  EXPECT_EQ(fixed->getParent(), dock);
  loose->handle(&log, uiSelector(SEL_COMMAND, UiToolbar::ID_UNDOCK), nullptr);
  ui.RunToIdle();
  EXPECT_FALSE(loose->isDocked());
  EXPECT_TRUE(floating->shown());
  EXPECT_THAT(entry(loose, UiToolbar::ID_UNDOCK), ElementsAre(ID_CHECK, ID_ENABLE));
  EXPECT_THAT(entry(loose, UiToolbar::ID_DOCK_BOTTOM), ElementsAre(ID_UNCHECK));
  // Docking on the right puts it before the main content, and hides the floating shell.
  auto* content = new UiFrame(dock, LAYOUT_FILL);
  // The window tree is already live, so a child added now has to be created by hand.
  content->create();
  loose->handle(&log, uiSelector(SEL_COMMAND, UiToolbar::ID_DOCK_RIGHT), nullptr);
  ui.RunToIdle();
  EXPECT_TRUE(loose->isDocked());
  EXPECT_FALSE(floating->shown());
  EXPECT_EQ(loose->getNext(), content);
  EXPECT_EQ(loose->bounds().right(), dock->getWidth());
  EXPECT_THAT(entry(loose, UiToolbar::ID_DOCK_RIGHT), ElementsAre(ID_CHECK));
}

// A vertical double grip: two bars, 4 apart, each of hilite, the middle, shadow.
std::vector<std::string> GripColumns(support::TestUi& ui, const UiToolbarGrip& grip) {
  const UiColor hilite = grip.getHiliteColor(), shadow = grip.getShadowColor(),
                active = grip.getActiveColor();
  std::vector<std::string> rows;
  // Two rows at either end and one in the middle are enough to tell the closing edges of a bar
  // from its straight part.
  for (const int y : {0, 1, grip.getHeight() / 2, grip.getHeight() - 2, grip.getHeight() - 1}) {
    std::string row;
    for (int x = 0; x < grip.getWidth(); ++x) {
      const UiColor color = ui.ColorAt(grip, {x, y});
      // Letters stand for the grip's own colours, not for light and dark as such, so a sunken grip
      // whose colours are swapped still gives the same pattern. When two colours are equal, the
      // one tested first gives the letter.
      row += color == hilite ? 'H' : color == shadow ? 'S' : color == active ? 'A' : '.';
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(ToolbarGrip, LightsUpUnderThePointerUnlessItIsASeparator) {
  support::TestUi ui;
  auto* bar = new UiToolbar(ui.shell(), 0u, {0, 0, 300, 30}, {}, 5, 0);
  auto* grip = new UiToolbarGrip(bar, bar, UiToolbar::ID_TOOLBARGRIP, TOOLBARGRIP_DOUBLE);
  AddTool(bar);
  auto* separator = new UiToolbarGrip(bar, nullptr, 0, TOOLBARGRIP_SEPARATOR);
  AddTool(bar);
  ui.Show();
  // The second bar starts 4 pixels after the first and is 3 wide, which makes 7; a separator has a
  // single bar of 3.
  EXPECT_EQ(grip->getDefaultWidth(), 7);
  EXPECT_EQ(separator->getDefaultWidth(), 3);
  // The grips take the whole height of the row.
  EXPECT_EQ(grip->getHeight(), 20);
  EXPECT_EQ(separator->getHeight(), 20);
  using testing::ElementsAre;
  EXPECT_THAT(GripColumns(ui, *grip),
              ElementsAre("HHS.HHS", "H.S.H.S", "H.S.H.S", "H.S.H.S", "SSS.SSS"));
  // The pointer stands in the last row, which it covers.
  ui.MoveTo(*grip, {6, 19});
  EXPECT_THAT(GripColumns(ui, *grip),
              ElementsAre("HHS.HHS", "HAS.HAS", "HAS.HAS", "HAS.HAS", testing::_));
  // Moving off the grip must restore its plain colours, and the separator under the pointer now
  // must not light up.
  ui.MoveTo(*separator, {2, 19});
  EXPECT_THAT(GripColumns(ui, *grip),
              ElementsAre("HHS.HHS", "H.S.H.S", "H.S.H.S", "H.S.H.S", "SSS.SSS"));
  // The separator is sunken: its light and dark sides change places.
  EXPECT_FALSE(separator->isEnabled());
  EXPECT_EQ(UiColor{separator->getHiliteColor()}, UiColor{ui.app()->getShadowColor()});
  EXPECT_THAT(GripColumns(ui, *separator), ElementsAre("HHS", "H.S", "H.S", "H.S", testing::_));
  // The pointer is still over the separator, so this tries to drag the bar by a grip that is
  // disabled and has no target.
  ui.ButtonDown();
  ui.MoveTo(*bar, {200, 25});
  ui.ButtonUp();
  EXPECT_TRUE(bar->isDocked());
  EXPECT_FALSE(separator->grabbed());
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

TEST(ToolbarGrip, ADragShowsAnInvertedOutlineAndTheFloatingBarKeepsTheGripUnderThePointer) {
  support::TestUi ui;
  auto* dock = new UiPacker(ui.shell(), LAYOUT_FILL);
  auto* floating = new UiShell(ui.shell());
  auto* bar = new UiToolbar(dock, floating);
  auto* grip = new UiToolbarGrip(bar, bar, UiToolbar::ID_TOOLBARGRIP);
  AddTool(bar);
  new UiFrame(dock, FRAME_SUNKEN | LAYOUT_FILL);
  ui.Show();
  floating->create();

  // A press and a release in place start no drag.
  ui.MoveTo(*grip, {1, 3});
  // Taken with the pointer already on the grip, so the lit grip is in both pictures and a
  // difference could come only from the press.
  const platform::Picture before = ui.Capture();
  ui.ButtonDown();
  EXPECT_TRUE(grip->grabbed());
  ui.ButtonUp();
  EXPECT_FALSE(grip->grabbed());
  EXPECT_EQ(ui.Capture(), before);

  // Dragged to the middle of the dock, the outline of the bar follows the pointer.
  ui.ButtonDown();
  const UiPoint target = dock->translateToRoot({150, 120});
  ui.MoveTo(*dock, {150, 110});
  ui.MoveTo(*dock, {150, 120});
  // The outline's top left corner is where the bar's is as the grip lies under the pointer.
  const UiPoint corner = target - UiPoint{1, 3} - grip->bounds().origin();
  const platform::Picture during = ui.Capture();
  // The exclusive or flips the three colour channels, so white turns to black and the other way
  // round. The point 20 pixels along shows that the top edge goes on from the corner.
  EXPECT_EQ(during.At(corner.x, corner.y), before.At(corner.x, corner.y) ^ 0xFFFFFF);
  EXPECT_EQ(during.At(corner.x + 20, corner.y), before.At(corner.x + 20, corner.y) ^ 0xFFFFFF);
  // One row further down the picture is unchanged: the outline is a single pixel thick and the
  // inside is not inverted.
  EXPECT_EQ(during.At(corner.x + 20, corner.y + 1), before.At(corner.x + 20, corner.y + 1));
  ui.Screenshot("toolbar_drag");
  ui.ButtonUp();
  EXPECT_FALSE(bar->isDocked());
  EXPECT_TRUE(floating->shown());
  // The floating shell is placed so that the same spot of the grip lies where the pointer let go.
  EXPECT_EQ(grip->translateToRoot({1, 3}), target);
  EXPECT_FALSE(grip->grabbed());
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

TEST(ToolbarTab, CollapsesItsBarAndFollowsIt) {
  support::TestUi ui;
  support::MessageLog log;
  auto* row = new UiHorizontalFrame(ui.shell(), LAYOUT_FILL);
  auto* tab = new UiToolbarTab(row, &log, 1, FRAME_RAISED);
  auto* bar = new UiToolbar(row);
  AddTool(bar);
  ui.Show();

  // Letting go away from the tab cancels the press, so the bar stays as it was.
  ui.MoveTo(*tab);
  ui.ButtonDown();
  ui.MoveTo(*row, {200, 200});
  ui.ButtonUp();
  EXPECT_TRUE(bar->shown());

  ui.Click(*tab);
  EXPECT_FALSE(bar->shown());
  // The data tells the target the new state: 1 for collapsed here, 0 for expanded further down.
  EXPECT_EQ(log.Take({SEL_COMMAND}).at(0).integer(), 1);

  bar->show();
  // The bar was shown without the tab taking part; the refresh makes the tab read its state from
  // the bar again.
  tab->forceRefresh();
  EXPECT_FALSE(tab->isCollapsed());

  // Hidden by other code, the bar comes back with a click, and the target hears it expanded.
  bar->hide();
  tab->forceRefresh();
  EXPECT_TRUE(tab->isCollapsed());
  ui.Click(*tab);
  EXPECT_TRUE(bar->shown());
  EXPECT_FALSE(tab->isCollapsed());
  EXPECT_EQ(log.Take({SEL_COMMAND}).at(0).integer(), 0);
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

}  // namespace
