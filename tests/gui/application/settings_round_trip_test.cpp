// What the user set on the tool bar panel and the task pane's groups, kept in the settings file
// and found again at the next start.
#include <gmock/gmock.h>

#include "gui/application/collapsible_group.h"
#include "gui/application/explorer_toolbar.h"
#include "gui/application/registry.h"
#include "gui/application/task_pane.h"
#include "support/command.h"
#include "support/scratch.h"
#include "support/ui/file_registry.h"
#include "support/ui/test_ui.h"

namespace {

using support::FileRegistry;

// Builds the same windows for each start. The names given to the panel and the group are their
// sections in the file, so they must match between starts, and they are set before ui.Show(). The
// pointers are valid only while ui lives.
struct Windows {
  explicit Windows(support::TestUi& ui) {
    panel = new CvExplorerToolbarPanel(ui.shell(), LAYOUT_FILL_X);
    panel->setName(u"MAIN_TOOLBAR");
    new CvExplorerToolbar(panel, nullptr, LAYOUT_FILL_Y);
    auto* pane = new CvExplorerBar(ui.shell(), LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT);
    pane->resize(250, 200);
    group = new CvGroupBox(pane, u"Сервис", LAYOUT_FILL_X, {}, {10, 10, 4, 4}, 4, 0);
    group->setName(u"TASKBAR_tools");
    new CvExplorerBarCommand(group, u"Проверка", nullptr, nullptr, 0, LAYOUT_FILL_X);
    ui.Show();
  }

  CvExplorerToolbarPanel* panel;
  CvGroupBox* group;
};

TEST(Settings, TheViewModeAndACollapsedGroupAreFoundAtTheNextStart) {
  const support::ScratchDir scratch;
  const support::Path file = scratch / "stelvarin.ini";
  support::TestUiOptions options;
  // Each TestUi gets a new registry on the same file, so nothing but the file carries state from
  // one start to the next.
  options.make_registry = [&] { return std::make_unique<FileRegistry>(file); };
  {
    support::TestUi ui(options);
    Windows windows(ui);
    // The scratch folder is new and holds no settings yet, so this is the built-in mode.
    EXPECT_EQ(windows.panel->getViewMode(), VIEW_LARGE_ICONS);
    windows.panel->handle(nullptr, uiSelector(SEL_COMMAND, CvExplorerToolbarPanel::ID_SMALL_ICONS));
    windows.panel->handle(nullptr, uiSelector(SEL_COMMAND, CvExplorerToolbarPanel::ID_TEXT_LABELS));
    // The test never saves by hand. The state must reach the file by the time ui is destroyed at
    // the end of this block, before the file is read below.
    windows.group->setState(CvGroupBox::kCollapsed);
    ui.RunToIdle();
  }
  // An independent reader of the file sees both keys.
  const std::string read =
      support::OutputOf({"python3", "-c",
                         "import configparser, sys\n"
                         "c = configparser.ConfigParser()\n"
                         "c.optionxform = str\n"
                         "c.read(sys.argv[1], encoding='utf-8')\n"
                         "print(c['MAIN_TOOLBAR']['ViewMode'], c['TASKBAR_tools']['GroupState'])\n",
                         file.string()});
  // 17 is the small icons and text labels flags joined in one number, and 8 is what the collapsed
  // group stores. Setting optionxform to str stops configparser from lowering the keys, so their
  // case must match as well.
  EXPECT_EQ(read, "17 8\n");
  {
    support::TestUi ui(options);
    Windows windows(ui);
    EXPECT_EQ(windows.panel->getViewMode(), VIEW_SMALL_ICONS | VIEW_TEXT_LABELS);
    EXPECT_TRUE(windows.group->isCollapsed());
    // Collapsed, only the header is left, so the state was applied to the layout and not just
    // read.
    EXPECT_EQ(windows.group->getHeight(), CvGroupBox::kHeaderHeight);
  }
}

}  // namespace
