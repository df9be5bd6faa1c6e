// The built program stelvarin on a virtual X server without a window manager: the size of the
// window that it opens, its silent error stream, and the boxes by which a failed check ends.
#include <gmock/gmock.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "../app/wizards/test_images.h"
#include "support/child.h"
#include "support/command.h"
#include "support/disk_images.h"
#include "support/memory_directory.h"
#include "support/scratch.h"
#include "x_session.h"

namespace {

using namespace std::chrono_literals;

struct Size {
  int width = 0;
  int height = 0;
};

Size WindowSize(const std::string& id) {
  const auto [width, height] = xsession::WindowGeometryLine(id, "Geometry", 'x');
  return {width, height};
}

// Whether the main window's close button, red, shows in the top right corner of the program's
// screen, where a main window that fills that screen has it. The window reaches the server a
// moment after the program has drawn it, so the corner is looked at until it shows.
bool CloseButtonInTheCorner(const std::string& id, const Size& screen) {
  constexpr int kCorner = 28;
  const auto [left, top] = xsession::WindowGeometryLine(id, "Position", ',');
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  do {
    const xsession::RootPicture shown;
    for (int y = top; y < top + kCorner; ++y) {
      for (int x = left + screen.width - kCorner; x < left + screen.width; ++x) {
        const uint32_t pixel = shown.At(x, y);
        if ((pixel >> 16) > 0xB0 && ((pixel >> 8) & 0xFF) < 0x70 && (pixel & 0xFF) < 0x70) {
          return true;
        }
      }
    }
    std::this_thread::sleep_for(50ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

// The window is the screen of the machine that the program stands for: as large as its video mode,
// 800 x 600 unless "-video" picks another, whatever the size of the X screen around it; the main
// window fills that screen.
TEST(StelvarinWindow, IsAsLargeAsTheVideoModeThatItsScreenHas) {
  const support::ScratchDir folder;
  const std::filesystem::path program = xsession::CopyProgram(folder.path());
  const xsession::VirtualScreen screen;
  for (const auto& [options, expected] :
       {std::pair{std::vector<std::string>{}, Size{800, 600}},
        std::pair{std::vector<std::string>{"-video", "1024x768x24"}, Size{1024, 768}}}) {
    std::vector<std::string> command = {program.string(), "--report-idle", "--disk-ro",
                                        xsession::BlankDisk(folder.path()).string()};
    command.insert(command.end(), options.begin(), options.end());
    xsession::Run run(command, "video");
    const Size size = WindowSize(run.window().id());
    EXPECT_EQ(size.width, expected.width) << testing::PrintToString(options);
    EXPECT_EQ(size.height, expected.height) << testing::PrintToString(options);
    EXPECT_TRUE(CloseButtonInTheCorner(run.window().id(), size)) << testing::PrintToString(options);
    run.Shot("screen-" + std::to_string(size.width));
    EXPECT_EQ(run.Quit(), 0);
  }
}

// A check that finds the archive damaged says so once, in words: no box with the error's code
// before the one that closes the wizard.
TEST(StelvarinWindow, ACheckThatFindsDamageSaysItInOneBox) {
  const support::ScratchDir folder;
  support::Medium medium;
  wizards_test::WriteImage(*support::OpenDirectory(medium), u"bad.svb",
                           {.comment = wizards_test::Bocu(u"Испорченный"), .data_bytes = 1 << 20});
  Bytes& bad = medium.files.at(u"bad.svb");
  bad[bad.size() / 2] ^= 0x40;
  const std::filesystem::path disk = folder / "archives.img";
  support::MakeDisk(disk, 64 << 20, 0x5EED0601,
                    {{{2048, 98304, 0x06}, support::VolumeType::kFat16, {{"bad.svb", bad}}}});
  const std::filesystem::path program = xsession::CopyProgram(folder.path());

  const xsession::VirtualScreen screen;
  xsession::Run run({program.string(), "--report-idle", "--disk", disk.string()}, "damaged-check");
  // "Проверить архив" among the other operations of the page.
  run.Click(303, 382, "wizard 1 next", "welcome");
  run.Step("Return", "wizard 1001");
  run.Type("C:\\bad.svb", "wizard 1001 next", "archive");
  run.Step("Return", "wizard 10000 next", "summary");
  // Each box is answered as it comes, up to the one that closes the wizard.
  std::vector<std::string> boxes;
  run.window().Keys({"Return"});
  for (int box = 0; box < 4; ++box) {
    run.app().WaitFor("box", 5min);
    const std::string line = run.app().ReadLine();
    ASSERT_TRUE(line.starts_with("says ")) << line;
    boxes.push_back(line.substr(5));
    run.Shot("box" + std::to_string(boxes.size()));
    run.window().Keys({"Return"});
    run.app().WaitFor("modal none");
    if (boxes.back().starts_with("Архив поврежден")) break;
  }
  // The box names the archive and where in it the damage lies, as the script's line does.
  ASSERT_EQ(boxes.size(), 1u) << testing::PrintToString(boxes);
  EXPECT_THAT(boxes[0], testing::StartsWith("Архив поврежден"));
  EXPECT_THAT(boxes[0], testing::HasSubstr("Архив C:\\bad.svb поврежден или неполон: "));
  EXPECT_THAT(boxes[0], testing::HasSubstr("в точке 1"));
  EXPECT_EQ(run.Quit(), 0);
}

// A start and an end say nothing on the standard error stream: the fonts that the window asks for
// are all served, without a warning for each.
TEST(StelvarinWindow, StartsAndEndsWithoutAWordOnItsErrorStream) {
  const support::ScratchDir folder;
  const std::filesystem::path program = xsession::CopyProgram(folder.path());
  const std::filesystem::path errors = folder / "errors.txt";
  const xsession::VirtualScreen screen;
  {
    xsession::Run run(
        {"bash", "-c", "exec \"$0\" --report-idle --disk-ro \"$2\" 2>\"$1\"", program.string(),
         errors.string(), xsession::BlankDisk(folder.path()).string()},
        "");
    EXPECT_EQ(run.Quit(), 0);
  }
  const Bytes said = support::ReadFile(errors);
  EXPECT_EQ(std::string(said.begin(), said.end()), "");
}

}  // namespace
