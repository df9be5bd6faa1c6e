// The built program on a machine without a disk, in a window of a virtual X server driven by
// xdotool: the window says at its start that there is no disk, each wizard that needs one says it
// again, in one box, and the window goes on as before.
#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>

#include "support/scratch.h"
#include "x_session.h"

namespace {

TEST(StelvarinWithoutADisk, EachWizardSaysThereIsNoDiskAndTheWindowGoesOn) {
  const support::ScratchDir folder;
  const std::filesystem::path program = xsession::CopyProgram(folder.path());
  const xsession::VirtualScreen screen;
  xsession::Run run({program.string(), "--report-idle"}, "no-disk");
  // The window opens the computer as soon as it shows, and the computer's check says at once that
  // there is nothing to work on.
  run.app().WaitFor("box", std::chrono::minutes(5));
  EXPECT_EQ(run.app().ReadLine(), "says Не найдено ни одного жесткого диска.");
  run.Shot("start-box");
  run.Step("Return", "modal none", "main-page");

  // "Восстановить" among the operations of the page: its first Next opens the computer.
  run.Click(356, 293, "wizard 1 next", "restore-welcome");
  EXPECT_EQ(run.Box("Return", "restore-box", "wizard 1 next"),
            "Не найдено ни одного жесткого диска.");
  // The wizard stays on its first page, and takes keys again: a second Next says it again. Each
  // page says "wizard N next" once it is ready for Next.
  run.Shot("restore-after-box");
  EXPECT_EQ(run.Box("Return", "restore-box-again", "wizard 1 next"),
            "Не найдено ни одного жесткого диска.");
  run.Step("Escape", "modal none", "restore-closed");

  // "Клонировать диск": the same from the disk wizards.
  run.Click(303, 469, "wizard 0 next", "clone-welcome");
  EXPECT_EQ(run.Box("Return", "clone-box", "wizard 0 next"),
            "Не найдено ни одного жесткого диска.");
  run.Step("Escape", "modal none", "clone-closed");
  EXPECT_EQ(run.Quit(), 0);
}

}  // namespace
