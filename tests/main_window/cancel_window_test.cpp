// The built program in a window of a virtual X server, driven by xdotool: wizards cancelled on
// their pages, a new archive name among them, leave both disks as they were, byte for byte, while
// the program runs and once it has ended.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/command.h"
#include "support/disk_images.h"
#include "support/scratch.h"
#include "x_session.h"

namespace {

std::string Checksums(const std::vector<std::filesystem::path>& disks) {
  std::vector<std::string> command = {"sha256sum"};
  for (const auto& disk : disks) command.push_back(disk.string());
  return support::OutputOf(command);
}

TEST(StelvarinCancelled, WizardsLeaveEveryDiskAsItWas) {
  const support::ScratchDir folder;
  const std::filesystem::path archives = folder / "archives.img";
  const std::filesystem::path source = folder / "source.img";
  support::MakeDisk(archives, 64 << 20, 0x5EED9101,
                    {{{2048, 98304, 0x06}, support::VolumeType::kFat16, {}}});
  support::FileTree files;
  files["DOCS/REPORT.TXT"] = support::RandomContent(300 * 1024, 21);
  files["README.TXT"] = Bytes(3000, 'r');
  support::MakeDisk(source, 32 << 20, 0x5EED9102,
                    {{{2048, 61440, 0x06}, support::VolumeType::kFat16, files}});
  // An archive for the check wizard to offer, written by the script program.
  const std::filesystem::path script = folder / "backup.xml";
  std::ofstream(script) << "<backup><archive><file>C:\\image.svb</file></archive>"
                           "<source letter='D'/></backup>";
  const support::CommandResult made =
      support::RunCommand({STELVARIN_SCRIPT, "--disk", archives.string(), "--disk", source.string(),
                           "run", script.string()});
  ASSERT_EQ(made.status, 0) << made.out << made.err;
  const std::vector<std::filesystem::path> disks = {archives, source};
  const std::string before = Checksums(disks);

  const std::filesystem::path program = xsession::CopyProgram(folder.path());
  const xsession::VirtualScreen screen;
  xsession::Run run(
      {program.string(), "--report-idle", "--disk", archives.string(), "--disk", source.string()},
      "cancelled");

  // The create-image wizard with a new archive name, cancelled on the page after the name.
  xsession::OpenBackupDisks(run);
  run.Click(148, 296, "wizard 8 next", "disks-ticked");
  run.Click(538, 541, "box");  // the tip on extending an archive
  run.Step("Return", "wizard 1001");
  run.Type("C:\\new.svb", "wizard 1001 next", "new-name");
  run.Step("Return", "wizard 1005 next", "mode");
  run.Step("Escape", "modal none", "backup-cancelled");
  EXPECT_EQ(Checksums(disks), before) << "after the create-image wizard";

  // The check wizard, cancelled on its summary.
  run.Click(303, 382, "wizard 1 next", "check-welcome");
  run.Step("Return", "wizard 1001");
  run.Type("C:\\image.svb", "wizard 1001 next", "check-archive");
  run.Step("Return", "wizard 10000 next", "check-summary");
  run.Step("Escape", "modal none");
  EXPECT_EQ(Checksums(disks), before) << "after the check wizard";

  // The clone wizard, cancelled on the page after its choice of mode.
  run.Click(303, 469, "wizard 0 next", "clone-welcome");
  run.Step("Return", "wizard 4 next", "clone-mode");
  run.Step("Escape", "modal none");
  EXPECT_EQ(Checksums(disks), before) << "after the clone wizard";

  EXPECT_EQ(run.Quit(), 0);
  EXPECT_EQ(Checksums(disks), before) << "once the program has ended";
}

}  // namespace
