// The Keepvault wizard of the built program, in a window of a virtual X server driven by xdotool:
// made on a disk with no free room, from two partitions ticked in their rows, and deleted again,
// every volume left whole and filling its partition as the checkers see it, and no room lost.
#include <gmock/gmock.h>

#include <algorithm>
#include <fstream>

#include "runtime/base/byte_reader.h"
#include "support/command.h"
#include "support/disk_images.h"
#include "support/scratch.h"
#include "x_session.h"

namespace {

using support::PartitionEntry;
using support::VolumeType;

constexpr uint64_t kSectorsPerMiB = (1 << 20) / 512;
constexpr PartitionEntry kFat32{kSectorsPerMiB, 100 * kSectorsPerMiB, 0x0C, true};
constexpr PartitionEntry kNtfs{101 * kSectorsPerMiB, 100 * kSectorsPerMiB, 0x07};
constexpr PartitionEntry kExtended{201 * kSectorsPerMiB, 120 * kSectorsPerMiB, 0x05};
constexpr PartitionEntry kExt3{202 * kSectorsPerMiB, 119 * kSectorsPerMiB, 0x83};
constexpr VolumeType kTypes[] = {VolumeType::kFat32, VolumeType::kNtfs, VolumeType::kExt3};

support::FileTree Files(uint64_t seed) {
  return {{"readme.txt", Bytes(300, 0x41)},
          {"data/random.bin", support::RandomContent(300 * 1024, seed)}};
}

// The rows of the partition table on the Keepvault's partition pages, in the window: on the page of
// its creation, under a heading of two lines, and on the page of its deletion under one of one.
constexpr int kRowX = 300;
constexpr int kNtfsRowY = 263;
constexpr int kExt3RowY = 283;
constexpr int kDeletionNtfsRowY = 215;
// On the disk page, a point of the list's row of the first disk where no text lies.
constexpr int kModelX = 288;
constexpr int kFirstDiskY = 180;
constexpr int kRowHeight = 20;

void ControlClick(const xsession::Window& window, int x, int y) {
  support::OutputOf({"xdotool", "mousemove", "--window", window.id(), std::to_string(x),
                     std::to_string(y), "keydown", "ctrl", "click", "1", "keyup", "ctrl"});
}

// The data volumes, in the order of the table, each sound, with its files, and filling its
// partition: what the volume does not count of it is less than a MiB, where a move that left it
// as it was would leave up to a cylinder.
void ExpectSoundVolumes(const std::filesystem::path& disk, size_t partitions) {
  EXPECT_TRUE(support::CommandSucceeds({"sfdisk", "--verify", disk.string()}));
  auto table = support::ReadPartitionTable(disk);
  std::erase_if(table, [](const PartitionEntry& entry) { return entry.type == 0x05; });
  std::ranges::sort(table, {}, &PartitionEntry::start);
  ASSERT_EQ(table.size(), partitions) << testing::PrintToString(table);
  const support::ScratchDir scratch;
  for (size_t index = 0; index < 3; ++index) {
    const PartitionEntry& entry = table[index];
    EXPECT_TRUE(support::PartitionHolds(disk, entry, kTypes[index], Files(index + 1))) << index;
    const std::filesystem::path volume = scratch / "volume";
    support::ExtractPartition(disk, entry, volume);
    if (kTypes[index] == VolumeType::kNtfs) {
      const support::CommandResult fixed = support::RunCommand({"ntfsfix", "-n", volume});
      EXPECT_THAT(fixed.out + fixed.err, testing::Not(testing::HasSubstr("BAD")));
    }
    const Bytes head = support::ReadFile(volume);
    uint64_t sectors = 0;
    if (kTypes[index] == VolumeType::kFat32) {
      sectors = LoadRecord<le32>(head, 0x20);
    } else if (kTypes[index] == VolumeType::kNtfs) {
      sectors = LoadRecord<le64>(head, 0x28) + 1;
    } else {
      sectors = uint64_t{LoadRecord<le32>(head, 1024 + 4)}
                << (1 + LoadRecord<le32>(head, 1024 + 24));
    }
    EXPECT_LE(sectors, entry.size) << index;
    EXPECT_LT(entry.size - std::min(sectors, entry.size), kSectorsPerMiB) << index;
  }
}

// The sectors of the disk that sfdisk finds in no partition.
uint64_t Unallocated(const std::filesystem::path& disk) {
  const std::string verdict = support::OutputOf({"sfdisk", "-V", disk.string()});
  const size_t at = verdict.find("Remaining ");
  return at == std::string::npos ? 0 : std::stoull(verdict.substr(at + 10));
}

uint64_t NtfsSectors(const std::filesystem::path& disk) {
  for (const PartitionEntry& entry : support::ReadPartitionTable(disk)) {
    if (entry.type == kNtfs.type) return entry.size;
  }
  return 0;
}

TEST(StelvarinKeepvault, MadeFromTwoTickedPartitionsAndDeletedLeavesEveryVolumeWhole) {
  const support::ScratchDir folder;
  const std::filesystem::path disk = folder / "disk.img";
  support::MakeDisk(disk, 321 << 20, 0x5EED0401,
                    {{kFat32, kTypes[0], Files(1)},
                     {kNtfs, kTypes[1], Files(2)},
                     {kExtended},
                     {kExt3, kTypes[2], Files(3)}});
  const uint64_t unallocated = Unallocated(disk);
  const std::filesystem::path program = xsession::CopyProgram(folder.path());
  const xsession::VirtualScreen screen;
  xsession::Run run({program.string(), "--report-idle", "--disk", disk.string()},
                    "keepvault-window");

  // "Keepvault Corvane" among the operations of the main page; one disk: its partitions next.
  run.Click(303, 440, "wizard 1 next", "welcome");
  run.Step("Return", "wizard 13 next", "partitions");
  run.window().Click(kRowX, kNtfsRowY);
  ControlClick(run.window(), kRowX, kExt3RowY);
  run.Step("Return", "wizard 19 next", "size");
  run.Shot("two-partitions-taken");
  run.Step("Return", "wizard 23 next");
  run.Step("Return", "wizard 29 next");
  // No loader files here: only the Keepvault is made.
  run.window().Keys({"Down", "space"});
  run.Step("Return", "wizard 10000 next", "create-summary");
  EXPECT_EQ(run.Box("Return", "created", "modal none"), "Keepvault Corvane успешно создана.");
  // The program has stored what it wrote before it said so.
  ExpectSoundVolumes(disk, 4);
  const uint64_t ntfs_made = NtfsSectors(disk);
  EXPECT_LT(ntfs_made, kNtfs.size);

  // Deleted, its room given to the NTFS partition.
  run.Click(303, 440, "wizard 1 next");
  run.Step("Return", "wizard 5 next");
  run.window().Keys({"Down", "space"});
  run.Step("Return", "wizard 21 next", "delete-partitions");
  run.window().Click(kRowX, kDeletionNtfsRowY);
  run.Step("Return", "wizard 10000 next", "delete-summary");
  EXPECT_EQ(run.Box("Return", "deleted", "modal none"), "Keepvault Corvane успешно удалена.");
  EXPECT_EQ(run.Quit(), 0);
  ExpectSoundVolumes(disk, 3);
  EXPECT_GT(NtfsSectors(disk), ntfs_made);
  // The deletion gave back all the room that the creation took: what no partition holds now is
  // what it was, but for what lies behind the last whole cylinder and the few sectors by which a
  // moved volume keeps the grid of its clusters or blocks.
  constexpr uint64_t kCylinder = 255 * 63;
  EXPECT_LE(Unallocated(disk), unallocated + (321 << 11) % kCylinder + 2 * 8);
}

// With three disks the wizard asks on which one, the map under the list showing each (the
// screenshot "blank-disk"): a blank third one can be chosen, and its partitions page follows.
TEST(StelvarinKeepvault, ABlankThirdDiskCanBeChosenOnTheDiskPage) {
  const support::ScratchDir folder;
  std::vector<std::string> command{"--report-idle"};
  for (int number = 1; number <= 3; ++number) {
    const std::filesystem::path disk = folder / ("disk" + std::to_string(number) + ".img");
    if (number < 3) {
      support::MakeDisk(disk, 160 << 20, 0x5EED0410 + number, {{kFat32, kTypes[0], Files(1)}});
    } else {
      std::ofstream{disk};
      std::filesystem::resize_file(disk, 160 << 20);
    }
    command.insert(command.end(), {"--disk", disk.string()});
  }
  const std::filesystem::path program = xsession::CopyProgram(folder.path());
  command.insert(command.begin(), program.string());
  const xsession::VirtualScreen screen;
  xsession::Run run(command, "keepvault-disks");
  run.Click(303, 440, "wizard 1 next");
  run.Step("Return", "wizard 11 next", "disk-page");
  {
    // The first disk is chosen and shown so: its row has a colour of its own in the list, where
    // the rows of the other two have the list's. The list's column of models is empty. The list
    // has the keys, so the row wears the dark selection of a list with the focus, not the pale
    // one of a list without it.
    const xsession::RootPicture picture;
    const auto [left, top] = xsession::WindowGeometryLine(run.window().id(), "Position", ',');
    const auto row = [&](int index) {
      return picture.At(left + kModelX, top + kFirstDiskY + kRowHeight * index);
    };
    EXPECT_EQ(row(1), row(2));
    EXPECT_NE(row(0), row(1)) << std::hex << row(0);
    const auto brightest = [](uint32_t pixel) {
      return std::max({pixel >> 16 & 0xFF, pixel >> 8 & 0xFF, pixel & 0xFF});
    };
    EXPECT_LT(brightest(row(0)), 0xA0u) << std::hex << row(0);
    EXPECT_GT(brightest(row(1)), 0xE0u) << std::hex << row(1);
  }
  // The arrows go down the list to the third, and no further.
  run.Step("Down", "idle 3");
  run.Step("Down", "idle 4");
  run.Step("Down", "idle 5", "blank-disk");
  run.Step("Return", "wizard 13 next", "blank-disk-partitions");
  run.Step("Escape", "modal none");
  EXPECT_EQ(run.Quit(), 0);
}

}  // namespace
