// The built program on a virtual screen: once the help window has come and gone, the keys act in
// the main window again at once, on the control that had the focus before the help came.
#include <gmock/gmock.h>

#include <filesystem>

#include "support/scratch.h"
#include "x_session.h"

namespace {

TEST(HelpClosed, TabAndReturnActInTheMainWindowWithoutAClick) {
  const support::ScratchDir folder;
  const std::filesystem::path program = xsession::CopyProgram(folder.path());
  const std::filesystem::path disk = xsession::BlankDisk(folder.path());
  const xsession::VirtualScreen screen;
  xsession::Run run({program.string(), "--report-idle", "--disk", disk.string()}, "help-closed");
  // Tab takes the focus to the task pane's first category.
  run.Step("Tab", "idle 1", "focused");
  run.Step("F1", "help shown", "help");
  run.Step("alt+F4", "help none", "closed");
  // The next Tab goes on from that category to the second one, which Return opens. Without the
  // focus back in the main window both keys are lost, and the page never turns.
  run.Step("Tab", "");
  run.Step("Return", "page category_backup_archives", "category");
  EXPECT_EQ(run.Quit(), 0);
}

}  // namespace
