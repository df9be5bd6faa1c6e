#include <gmock/gmock.h>

#include "gui/bars/toolbar.h"
#include "gui/bars/toolbar_tab.h"
#include "gui/widgets/line_frames.h"
#include "support/ui/test_ui.h"

namespace {

// A tab is 9 pixels thick and as long as its bar is across: upright beside an open bar that it
// lies left of, or lying along the top of a closed bar that it stands over.
TEST(ToolbarTab, IsAsLongAsItsBarIsAcrossInEachStateAndStyle) {
  struct Case {
    uint32_t style;
    bool collapsed;
    bool upright;
  };
  const Case cases[] = {
      {0, false, true},
      {0, true, false},
      {TOOLBARTAB_VERTICAL, false, false},
      {TOOLBARTAB_VERTICAL, true, true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(testing::Message() << test.style << " " << test.collapsed);
    support::TestUi ui;
    auto* row = new UiHorizontalFrame(ui.shell(), LAYOUT_FILL);
    auto* tab = new UiToolbarTab(row, nullptr, 0, FRAME_RAISED | test.style);
    auto* bar = new UiToolbar(row);
    for (int i = 0; i < 3; ++i) {
      new UiFrame(bar, FRAME_RAISED | LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT, {0, 0, 40, 22});
    }
    ui.Show();
    const int across =
        test.style == TOOLBARTAB_VERTICAL ? bar->getDefaultWidth() : bar->getDefaultHeight(0);
    tab->collapse(test.collapsed);
    EXPECT_EQ(bar->shown(), !test.collapsed);
    EXPECT_EQ(tab->getDefaultWidth(), test.upright ? 9 : across);
    EXPECT_EQ(tab->getDefaultHeight(0), test.upright ? across : 9);
  }

  support::TestUi ui;
  auto* alone = new UiToolbarTab(ui.shell());
  EXPECT_EQ(alone->getDefaultWidth(), 9);
  EXPECT_EQ(alone->getDefaultHeight(0), 24);
}

}  // namespace
