// The add-disk wizard of the built program, in a window of a virtual X server driven by xdotool:
// its size page's bar, as the X server shows it, at two sizes and after a drag.
#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/command.h"
#include "support/disk_images.h"
#include "support/scratch.h"
#include "x_session.h"

namespace {

// Where the size page shows its bar and its size field in the program's window, as the
// screenshot "add-disk-size" has them.
constexpr int kBarLeft = 126;
constexpr int kBarTop = 165;
constexpr int kBarWidth = 546;
constexpr int kBarHeight = 56;
constexpr int kSizeFieldX = 593;
constexpr int kSizeFieldY = 305;
constexpr int kBeforeFieldY = 271;
constexpr int kNextX = 530;
constexpr int kNextY = 541;
// The new-partition page's box "Создать новый раздел в нераспределенной области".
constexpr int kCreateBoxX = 239;
constexpr int kCreateBoxY = 406;
// The bar keeps a margin of 10 pixels and a handle of 6 at either end.
constexpr int kInset = 16;
// An edge that the engine put on a cylinder, and the handles beside it, are this near.
constexpr int kSlack = 12;

// Which columns of the bar show the grey checks of free space from a quarter to three quarters
// of its height, where a block's face and text never make them.
std::vector<bool> HatchedColumns(const xsession::RootPicture& picture, int left, int top) {
  std::vector<bool> columns(kBarWidth, false);
  for (int x = 0; x + 2 < kBarWidth; ++x) {
    bool checks = true;
    for (int y = kBarHeight / 4; checks && y < 3 * kBarHeight / 4; ++y) {
      const auto at = [&](int dx, int dy) {
        return picture.At(left + kBarLeft + x + dx, top + kBarTop + y + dy);
      };
      checks = at(0, 0) != at(1, 0) && at(0, 0) == at(2, 0) && at(0, 0) != at(0, 1);
    }
    columns[size_t(x)] = checks;
  }
  return columns;
}

// The first column from `from` to `to`, less the slack at either end, whose hatching is not as
// said; -1 where all are.
int FirstOtherwise(const std::vector<bool>& columns, int from, int to, bool hatched) {
  for (int x = from + kSlack; x < to - kSlack; ++x) {
    if (columns[size_t(x)] != hatched) return x;
  }
  return -1;
}

// The column of the bar `share` of the way along the free region.
int ColumnAt(double share) { return kInset + int(share * (kBarWidth - 2 * kInset)); }

// A 256 MiB disk added beside the system's: its one free region, from the second track to the
// last whole cylinder, takes a 40 MB partition typed in, which a drag moves by a third of the bar.
// The bar shows the partition at the place and size that the fields say, and its pixels change
// where the partition left and where it came; the run then makes the partition where it was
// dragged, and the checkers find it sound.
TEST(StelvarinAddDisk, TheSizeBarShowsThePartitionAtTwoSizesAndAfterADrag) {
  const support::ScratchDir folder;
  const std::filesystem::path system = folder / "system.img";
  const std::filesystem::path added = folder / "added.img";
  support::MakeDisk(system, 64 << 20, 0x5EED0601,
                    {{{2048, 98304, 0x0C, true}, support::VolumeType::kFat32, {}}});
  std::ofstream{added};
  constexpr uint64_t kDiskSectors = (256 << 20) / 512;
  std::filesystem::resize_file(added, kDiskSectors * 512);
  constexpr uint64_t kCylinder = 255 * 63;
  // The free region, and the partition that fills it at first: one cylinder's track after the
  // second track, as a logical drive's table goes on a cylinder.
  constexpr double kRegion = double(kDiskSectors / kCylinder * kCylinder - 63);
  constexpr double kBefore = double(kCylinder - 63);

  const std::filesystem::path program = xsession::CopyProgram(folder.path());
  const xsession::VirtualScreen screen;
  xsession::Run run(
      {program.string(), "--report-idle", "--disk", system.string(), "--disk", added.string()},
      "add-disk");
  int presses = 0;
  const auto counted = [&](int more) { return "idle " + std::to_string(presses += more); };
  // "Установить новый диск", the last of the main page's other operations.
  run.Click(303, 498, "wizard 0 next", "welcome");
  ++presses;
  const std::pair<const char*, const char*> pages[] = {
      {"wizard 4 next", "target"},     {"wizard 7 next", "new-partition"},
      {"wizard 8 next", "free-space"}, {"wizard 9 next", "file-system"},
      {"wizard 10 next", "type"},      {"wizard 11 next", "size"}};
  for (const auto& [line, shot] : pages) {
    run.Step("Return", line, shot);
    ++presses;
  }
  const auto [left, top] = xsession::WindowGeometryLine(run.window().id(), "Position", ',');
  const std::vector<bool> whole = HatchedColumns(xsession::RootPicture(), left, top);

  // 40 MB typed over the size.
  run.Click(kSizeFieldX, kSizeFieldY, counted(1));
  run.window().Keys({"End"});
  for (int key = 0; key < 12; ++key) run.window().Keys({"BackSpace"});
  run.window().Type("40");
  run.Step("Tab", counted(1 + 12 + 2 + 1), "size-40");
  const std::vector<bool> small = HatchedColumns(xsession::RootPicture(), left, top);

  // Six cylinders hold 40 MB with the drive's table.
  const double small_size = 6.0 * kCylinder - 63;
  const int start = ColumnAt(kBefore / kRegion);
  const int end_whole = ColumnAt(1);
  const int end_small = ColumnAt((kBefore + small_size) / kRegion);
  EXPECT_EQ(FirstOtherwise(whole, kInset, start, true), -1) << "free before, the whole size";
  EXPECT_EQ(FirstOtherwise(small, kInset, start, true), -1) << "free before, 40 MB";
  EXPECT_EQ(FirstOtherwise(whole, start, end_whole, false), -1) << "the whole partition";
  EXPECT_EQ(FirstOtherwise(small, start, end_small, false), -1) << "the 40 MB partition";
  // Where the partition's end was, the block gave way to free space.
  EXPECT_EQ(FirstOtherwise(small, end_small, end_whole, true), -1) << "free after 40 MB";

  // The block dragged to the right by a third of the bar.
  const int by = kBarWidth / 3;
  const int from = kBarLeft + (start + end_small) / 2;
  const int y = kBarTop + kBarHeight / 2;
  const std::string& id = run.window().id();
  support::OutputOf({"xdotool",
                     "mousemove",
                     "--window",
                     id,
                     std::to_string(from),
                     std::to_string(y),
                     "mousedown",
                     "1",
                     "mousemove",
                     "--window",
                     id,
                     std::to_string(from + by / 2),
                     std::to_string(y),
                     "mousemove",
                     "--window",
                     id,
                     std::to_string(from + by),
                     std::to_string(y),
                     "mouseup",
                     "1"});
  run.app().WaitFor(counted(1));
  // The window may go idle between the drag's events, as the server hands them over: the screen is
  // looked at again until it shows the drag's end, for a bounded time.
  std::vector<bool> moved;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  do {
    moved = HatchedColumns(xsession::RootPicture(), left, top);
  } while (!(FirstOtherwise(moved, start, std::min(end_small, start + by), true) == -1 &&
             FirstOtherwise(moved, start + by, end_small + by, false) == -1 &&
             FirstOtherwise(moved, end_small + by, end_whole, true) == -1) &&
           std::chrono::steady_clock::now() < deadline);
  EXPECT_EQ(FirstOtherwise(moved, start, std::min(end_small, start + by), true), -1)
      << "free space that the drag left";
  EXPECT_EQ(FirstOtherwise(moved, start + by, end_small + by, false), -1)
      << "the dragged partition";
  EXPECT_EQ(FirstOtherwise(moved, end_small + by, end_whole, true), -1)
      << "free after the dragged partition";
  // Once the pixels have shown the partition where it was dragged.
  run.Shot("dragged");

  // Next, the label page, and the new-partition page again, where no other partition is made.
  run.Click(kNextX, kNextY, "wizard 12 next", "label");
  run.Step("Return", "wizard 7 next", "new-partition-again");
  run.Click(kCreateBoxX, kCreateBoxY, counted(3), "no-more");
  run.Step("Return", "wizard 1 next", "summary");
  EXPECT_EQ(run.Box("Return", "done", "modal none"), "Новый диск успешно добавлен.");
  EXPECT_EQ(run.Quit(), 0);

  EXPECT_TRUE(support::SfdiskIsClean(added));
  auto table = support::ReadPartitionTable(added);
  std::erase_if(table, [](const support::PartitionEntry& entry) { return entry.type == 0x05; });
  ASSERT_EQ(table.size(), 1u) << testing::PrintToString(support::ReadPartitionTable(added));
  // A third of the bar's track is a third of the region, give or take the cylinder it is put on.
  const double moved_by = double(by) / (kBarWidth - 2 * kInset) * kRegion;
  EXPECT_NEAR(double(table[0].start), 63 + kBefore + moved_by + 63, 2.0 * kCylinder);
  EXPECT_EQ(table[0].size + 63, 6 * kCylinder);
  EXPECT_TRUE(support::PartitionHolds(added, table[0], support::VolumeType::kFat32, {}));
}

// The free space before the partition, typed and left by Return or by Tab, at three sizes: the
// partition is made at the next cylinder's boundary up, which leaves at least the space typed, as
// the page says, and Return makes it where Tab does.
TEST(StelvarinAddDisk, TheFreeSpaceBeforeGoesUpToTheNextCylinderWhicheverKeyLeavesIt) {
  constexpr uint64_t kCylinder = 255 * 63;
  const support::ScratchDir folder;
  const std::filesystem::path system = folder / "system.img";
  support::MakeDisk(system, 64 << 20, 0x5EED0602,
                    {{{2048, 98304, 0x0C, true}, support::VolumeType::kFat32, {}}});
  const std::filesystem::path program = xsession::CopyProgram(folder.path());
  const xsession::VirtualScreen screen;
  for (const int mib : {20, 50, 80}) {
    for (const char* key : {"Return", "Tab"}) {
      SCOPED_TRACE(std::to_string(mib) + " " + key);
      const std::filesystem::path added = folder / "added.img";
      std::filesystem::remove(added);
      std::ofstream{added};
      std::filesystem::resize_file(added, 256 << 20);
      const std::string shots = "gap-" + std::to_string(mib) + "-" + key;
      xsession::Run run(
          {program.string(), "--report-idle", "--disk", system.string(), "--disk", added.string()},
          shots);
      int presses = 0;
      const auto counted = [&](int more) { return "idle " + std::to_string(presses += more); };
      run.Click(303, 498, "wizard 0 next");
      ++presses;
      for (const char* line : {"wizard 4 next", "wizard 7 next", "wizard 8 next", "wizard 9 next",
                               "wizard 10 next", "wizard 11 next"}) {
        run.Step("Return", line);
        ++presses;
      }
      // 40 MB over the size, then the space before it.
      for (const auto& [y, text, leave] : {std::tuple{kSizeFieldY, std::string("40"), "Tab"},
                                           std::tuple{kBeforeFieldY, std::to_string(mib), key}}) {
        run.Click(kSizeFieldX, y, counted(1));
        run.window().Keys({"End"});
        for (int back = 0; back < 12; ++back) run.window().Keys({"BackSpace"});
        run.window().Type(text);
        run.Step(leave, counted(1 + 12 + int(text.size()) + 1));
      }
      run.Shot("typed");
      run.Click(kNextX, kNextY, "wizard 12 next");
      run.Step("Return", "wizard 7 next");
      run.Click(kCreateBoxX, kCreateBoxY, counted(3));
      run.Step("Return", "wizard 1 next", "summary");
      EXPECT_EQ(run.Box("Return", "done", "modal none"), "Новый диск успешно добавлен.");
      EXPECT_EQ(run.Quit(), 0);

      // The extended partition and the drive's table at the boundary, the drive a track on.
      EXPECT_TRUE(support::SfdiskIsClean(added));
      const auto table = support::ReadPartitionTable(added);
      ASSERT_EQ(table.size(), 2u) << testing::PrintToString(table);
      const uint64_t asked = 63 + uint64_t(mib) * (1 << 20) / 512;
      const uint64_t boundary = (asked + kCylinder - 1) / kCylinder * kCylinder;
      EXPECT_EQ(table[0].type, 0x05);
      EXPECT_EQ(table[0].start, boundary);
      EXPECT_EQ(table[1].start, boundary + 63);
      EXPECT_EQ(table[1].size + 63, 6 * kCylinder);
    }
  }
}

}  // namespace
