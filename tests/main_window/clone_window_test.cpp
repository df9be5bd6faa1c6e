// The disk wizards of the built program, in a window of a virtual X server driven by xdotool: each
// page is awaited by the line the program prints for it, and the disks are judged by the checkers.
#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/command.h"
#include "support/disk_images.h"
#include "support/scratch.h"
#include "x_session.h"

namespace {

using xsession::ScreenshotOfRoot;

support::FileTree Files(uint64_t seed) {
  return {{"readme.txt", Bytes(300, 0x41)},
          {"data/random.bin", support::RandomContent(100 * 1024, seed)}};
}

std::string Hash(const std::filesystem::path& image) {
  return support::OutputOf({"sha256sum", image.string()}).substr(0, 64);
}

// One run of the program: the disk is cloned, then a Keepvault is made in the old disk's free
// space, each wizard opened from its link on the main page.
TEST(StelvarinClone, CopiesADiskAndMakesAKeepvaultFromTheMainPagesLinksByKeys) {
  const support::ScratchDir folder;
  const std::filesystem::path source = folder / "source.img";
  const std::filesystem::path target = folder / "target.img";
  constexpr support::PartitionEntry kFat32{2048, 204800, 0x0C, true};
  constexpr support::PartitionEntry kNtfs{206848, 102400, 0x07};
  constexpr support::PartitionEntry kExt3{309248, 102400, 0x83};
  const support::VolumeType types[] = {support::VolumeType::kFat32, support::VolumeType::kNtfs,
                                       support::VolumeType::kExt3};
  support::MakeDisk(
      source, 256 << 20, 0x5EED0301,
      {{kFat32, types[0], Files(1)}, {kNtfs, types[1], Files(2)}, {kExt3, types[2], Files(3)}});
  support::MakeDisk(target, 256 << 20, 0x5EED0302, {});
  const std::string source_hash = Hash(source);

  const std::filesystem::path program = xsession::CopyProgram(folder.path());
  const xsession::VirtualScreen screen;
  support::Child app(
      {program.string(), "--report-idle", "--disk", source.string(), "--disk", target.string()});
  app.WaitFor("page main");
  const xsession::Window window;
  // Next, and the page or the message that it leads to.
  const auto next = [&](const std::string& line, const std::string& shot) {
    window.Keys({"Return"});
    app.WaitFor(line);
    ScreenshotOfRoot(shot);
  };

  // "Клонировать диск" among the other operations of the page.
  window.Click(303, 469);
  app.WaitFor("wizard 0 next");
  ScreenshotOfRoot("clone-window-welcome");
  next("wizard 4 next", "clone-window-mode");
  // Automatic, with one disk that holds partitions and one empty: straight to the structure.
  next("wizard 9 next", "clone-window-structure");
  next("wizard 10 next", "clone-window-summary");
  // The ext3 partition may change its size: the warning first, then the end.
  next("box", "clone-window-linux-warning");
  window.Keys({"Return"});
  // The clone runs once the warning is answered, and its box says how it ended. The window says
  // "modal none" between the two only where its loop rested during the run, which a loop kept busy
  // by the run's progress need not do.
  app.WaitFor("box");
  EXPECT_THAT(app.ReadLine(), testing::HasSubstr("says Клонирование диска завершено."));
  ScreenshotOfRoot("clone-window-done");
  window.Keys({"Return"});
  app.WaitFor("modal none");
  EXPECT_EQ(Hash(source), source_hash) << "the clone only reads its source";

  // "Keepvault Corvane": the old disk, the first of the two, has room behind its partitions.
  window.Click(303, 440);
  app.WaitFor("wizard 1 next");
  ScreenshotOfRoot("keepvault-window-welcome");
  next("wizard 11 next", "keepvault-window-disk");
  next("wizard 13 next", "keepvault-window-partitions");
  next("wizard 19 next", "keepvault-window-size");
  next("wizard 23 next", "keepvault-window-password");
  next("wizard 29 next", "keepvault-window-activation");
  // No loader files here: the boot-time start cannot be activated, only the Keepvault made.
  window.Keys({"Down", "space"});
  next("wizard 10000 next", "keepvault-window-summary");
  next("box", "keepvault-window-done");
  window.Keys({"Return"});
  app.WaitFor("modal none");
  window.Quit();
  EXPECT_EQ(app.Wait(), 0);

  EXPECT_TRUE(support::CommandSucceeds({"sfdisk", "--verify", target.string()}));
  const auto table = support::ReadPartitionTable(target);
  ASSERT_EQ(table.size(), 3u);
  for (size_t index = 0; index < 3; ++index) {
    EXPECT_TRUE(support::PartitionHolds(target, table[index], types[index], Files(index + 1)))
        << index;
  }

  EXPECT_TRUE(support::CommandSucceeds({"sfdisk", "--verify", source.string()}));
  // The Keepvault takes the last entry of the table, or a logical drive behind the others.
  auto old_disk = support::ReadPartitionTable(source);
  std::erase_if(old_disk, [](const support::PartitionEntry& entry) {
    return entry.type == 0x05 || entry.type == 0x0F;
  });
  ASSERT_EQ(old_disk.size(), 4u) << testing::PrintToString(support::ReadPartitionTable(source));
  const support::PartitionEntry kept[] = {kFat32, kNtfs, kExt3};
  for (size_t index = 0; index < 3; ++index) {
    EXPECT_EQ(old_disk[index], kept[index]) << index;
    EXPECT_TRUE(support::PartitionHolds(source, old_disk[index], types[index], Files(index + 1)))
        << index;
  }
  const support::PartitionEntry& keepvault = old_disk[3];
  EXPECT_EQ(keepvault.type, 0xBC);
  EXPECT_GE(keepvault.start, kExt3.start + kExt3.size);
  // Its file system, which holds the password file, passes its checker.
  support::ExtractPartition(source, keepvault, folder / "keepvault.img");
  EXPECT_TRUE(support::VolumeIsClean(folder / "keepvault.img", support::VolumeType::kFat32));
  EXPECT_THAT(support::OutputOf({"fatlabel", (folder / "keepvault.img").string()}),
              testing::HasSubstr("CORVANE KV"));
}

}  // namespace
