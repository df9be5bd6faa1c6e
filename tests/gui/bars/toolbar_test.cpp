#include "gui/bars/toolbar.h"

#include <gmock/gmock.h>

#include "gui/bars/toolbar_grip.h"
#include "gui/bars/toolbar_tab.h"
#include "gui/toolkit/shell.h"
#include "gui/widgets/line_frames.h"
#include "support/ui/test_ui.h"

namespace {

UiFrame* AddTool(UiComposite* bar, uint32_t hints = 0) {
  return new UiFrame(bar, FRAME_RAISED | LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT | hints,
                     {0, 0, 40, 20});
}

TEST(Toolbar, WrapsWhatDoesNotFit) {
  support::TestUi ui;
  auto* bar = new UiToolbar(ui.shell(), 0u, {0, 0, 100, 60}, {}, 5, 0);
  UiFrame* tools[] = {AddTool(bar), AddTool(bar), AddTool(bar)};
  EXPECT_EQ(bar->getDefaultWidth(), 130);
  EXPECT_EQ(bar->getDefaultHeight(100), 40);
  EXPECT_EQ(bar->getDefaultHeight(0), 20);
  EXPECT_EQ(bar->getWidthForHeight(45), 80);

  UiFrame* last = AddTool(bar, LAYOUT_RIGHT);
  ui.Show();
  EXPECT_EQ(tools[1]->bounds().origin(), (UiPoint{45, 0}));
  EXPECT_EQ(tools[2]->bounds().origin(), (UiPoint{0, 20}));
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
  const auto drag_to = [&](UiPoint point) {
    ui.MoveTo(*grip, {1, 1});
    ui.ButtonDown();
    ui.MoveTo(*dock, {200, 100});
    ui.MoveTo(*dock, point);
    ui.ButtonUp();
  };

  drag_to({15, 150});
  EXPECT_EQ(bar->getLayoutHints(), LAYOUT_SIDE_LEFT | LAYOUT_FILL_Y);
  EXPECT_EQ(content->getX(), bar->bounds().right());
  EXPECT_TRUE(ui.ScreenIsUpToDate());
  ui.Screenshot("toolbar_left");

  drag_to({180, 150});
  EXPECT_FALSE(bar->isDocked());
  EXPECT_EQ(content->getX(), 0);

  bar->dock(LAYOUT_SIDE_BOTTOM);
  ui.RunToIdle();
  EXPECT_FALSE(floating->shown());
  EXPECT_EQ(bar->getNext(), content);
  EXPECT_EQ(bar->bounds().bottom(), dock->getHeight());
}

TEST(ToolbarTab, CollapsesItsBarAndFollowsIt) {
  support::TestUi ui;
  support::MessageLog log;
  auto* row = new UiHorizontalFrame(ui.shell(), LAYOUT_FILL);
  auto* tab = new UiToolbarTab(row, &log, 1, FRAME_RAISED);
  auto* bar = new UiToolbar(row);
  AddTool(bar);
  ui.Show();

  ui.MoveTo(*tab);
  ui.ButtonDown();
  ui.MoveTo(*row, {200, 200});
  ui.ButtonUp();
  EXPECT_TRUE(bar->shown());

  ui.Click(*tab);
  EXPECT_FALSE(bar->shown());
  EXPECT_EQ(log.Take({SEL_COMMAND}).at(0).integer(), 1);

  bar->show();
  tab->forceRefresh();
  EXPECT_FALSE(tab->isCollapsed());
}

}  // namespace
