// The clone wizard of the built program, in a window of a virtual X server driven by xdotool: each
// page is awaited by the line the program prints for it, and the copy is judged by the checkers.
#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/child.h"
#include "support/command.h"
#include "support/disk_images.h"
#include "support/scratch.h"

namespace {

void RootScreenshot(const std::string& name) {
  const std::string png = support::OutputOf(
      {"bash", "-c", "set -o pipefail; xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng"});
  ASSERT_EQ(png.substr(1, 3), "PNG");
  if (const char* shots = std::getenv("STELVARIN_SCREENSHOTS")) {
    std::ofstream(std::string(shots) + "/" + name + ".png", std::ios::binary) << png;
  }
}

support::FileTree Files(uint64_t seed) {
  return {{"readme.txt", Bytes(300, 0x41)},
          {"data/random.bin", support::RandomContent(100 * 1024, seed)}};
}

TEST(StelvarinClone, CopiesADiskFromTheMainPagesLinkByKeys) {
  const support::ScratchDir folder;
  const std::filesystem::path source = folder / "source.img";
  const std::filesystem::path target = folder / "target.img";
  constexpr support::PartitionEntry kFat32{2048, 204800, 0x0C, true};
  constexpr support::PartitionEntry kNtfs{206848, 102400, 0x07};
  constexpr support::PartitionEntry kExt3{309248, 102400, 0x83};
  support::MakeDisk(source, 256 << 20, 0x5EED0301,
                    {{kFat32, support::VolumeType::kFat32, Files(1)},
                     {kNtfs, support::VolumeType::kNtfs, Files(2)},
                     {kExt3, support::VolumeType::kExt3, Files(3)}});
  support::MakeDisk(target, 256 << 20, 0x5EED0302, {});
  const std::string source_hash = support::OutputOf({"sha256sum", source.string()}).substr(0, 64);

  const std::filesystem::path program = folder / "stelvarin";
  std::filesystem::copy_file(STELVARIN, program);
  std::filesystem::copy_file(std::filesystem::canonical(STELVARIN ".dat"),
                             folder / "stelvarin.dat");

  support::Child server({"Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-noreset"});
  setenv("DISPLAY", (":" + server.ReadLine()).c_str(), 1);
  support::Child app(
      {program.string(), "--report-idle", "--disk", source.string(), "--disk", target.string()});
  app.WaitFor("page main");
  const std::string window =
      support::OutputOf({"xdotool", "search", "--sync", "--onlyvisible", "--class", "stelvarin"});
  const std::string id = window.substr(0, window.find('\n'));

  // "Клонировать диск" among the other operations of the page.
  support::OutputOf({"xdotool", "mousemove", "--window", id, "303", "437", "click", "1"});
  app.WaitFor("wizard 0 next");
  RootScreenshot("clone-window-welcome");
  support::OutputOf({"xdotool", "key", "--window", id, "Return"});
  app.WaitFor("wizard 4 next");
  RootScreenshot("clone-window-mode");
  // Automatic, with one disk that holds partitions and one empty: straight to the structure.
  support::OutputOf({"xdotool", "key", "--window", id, "Return"});
  app.WaitFor("wizard 9 next");
  RootScreenshot("clone-window-structure");
  support::OutputOf({"xdotool", "key", "--window", id, "Return"});
  app.WaitFor("wizard 10 next");
  RootScreenshot("clone-window-summary");
  support::OutputOf({"xdotool", "key", "--window", id, "Return"});
  // The ext3 partition may change its size: the warning first, then the end.
  app.WaitFor("box");
  RootScreenshot("clone-window-linux-warning");
  support::OutputOf({"xdotool", "key", "--window", id, "Return"});
  app.WaitFor("modal none");
  app.WaitFor("box");
  RootScreenshot("clone-window-done");
  support::OutputOf({"xdotool", "key", "--window", id, "Return"});
  app.WaitFor("modal none");
  support::RunCommand({"xdotool", "key", "--window", id, "F10", "Down", "Up", "Return"});
  EXPECT_EQ(app.Wait(), 0);

  EXPECT_TRUE(support::CommandSucceeds({"sfdisk", "--verify", target.string()}));
  const auto table = support::ReadPartitionTable(target);
  ASSERT_EQ(table.size(), 3u);
  const support::VolumeType types[] = {support::VolumeType::kFat32, support::VolumeType::kNtfs,
                                       support::VolumeType::kExt3};
  for (size_t index = 0; index < 3; ++index) {
    EXPECT_TRUE(support::PartitionHolds(target, table[index], types[index], Files(index + 1)))
        << index;
  }
  EXPECT_EQ(support::OutputOf({"sha256sum", source.string()}).substr(0, 64), source_hash);
}

}  // namespace
