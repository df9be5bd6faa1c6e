// The main window at its start beside a disk one of whose first sectors cannot be read: the boot
// sector of a partition, or the disk's partition table. Every kind of file system, the look for an
// array member and each driver reads a partition's first sectors in its own way as the computer
// opens: the window asks once about the sector, and the disk reads it a few times in all, not once
// for every such read.
#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

#include "shell_wizard_run.h"

namespace {

struct StartSector {
  const char* name;
  support::VolumeType type;
  uint8_t partition_type;
  uint64_t sector;  // of the disk, that fails to be read
  size_t boxes;     // the question, and for the table the box that names the disk
  uint64_t most_reads;
};

void PrintTo(const StartSector& start, std::ostream* out) { *out << start.name; }

class UnreadableStartSector : public wizards_test::ShellFixture,
                              public testing::WithParamInterface<StartSector> {
 protected:
  static constexpr uint64_t kStart = 2048;

  UnreadableStartSector() {
    machine_.AddDisk(32 * kMiB, {{{kStart, 40960, 0x06}, support::VolumeType::kFat16, {}}});
    disk_ = &machine_.AddDisk(64 * kMiB,
                              {{{kStart, 100000, GetParam().partition_type}, GetParam().type, {}}});
    OpenShell(2);
  }

  // The start of the program: the boxes that come meanwhile. A question about a sector is
  // answered with Skip, the button after Retry, every other box with Enter.
  std::vector<std::string> OpenAtStart() {
    using platform::Key;
    return ShellFixture::OpenAtStart(
        "unreadable_start_" + std::string(GetParam().name) + "_", 6, [](const std::string& text) {
          return text.find("Ошибка при чтении сектора") != std::string::npos
                     ? std::vector{Key::kTab, Key::kSpace}
                     : std::vector{Key::kEnter};
        });
  }

  support::TestMachine::Device* disk_ = nullptr;
};

TEST_P(UnreadableStartSector, IsAskedAboutOnceAndReadAFewTimes) {
  const StartSector& start = GetParam();
  disk_->FailSectors(platform::memory::Transfers::kReads, start.sector);
  const uint64_t failed_before = disk_->counters().failed_reads;
  const std::vector<std::string> boxes = OpenAtStart();
  const uint64_t failed = disk_->counters().failed_reads - failed_before;
  ASSERT_EQ(boxes.size(), start.boxes) << testing::PrintToString(boxes);
  if (!boxes.empty()) {
    EXPECT_THAT(boxes.front(),
                testing::HasSubstr("Ошибка при чтении сектора " +
                                   wizards_test::SectorText(start.sector) + " на диске 2"));
  }
  EXPECT_GE(failed, 1u);
  EXPECT_LE(failed, start.most_reads);
  // The disks page reads the volume again and asks about the sector while it is being filled; it
  // is drawn whole, and a Retry that reads the sector goes on.
  disk_->Repair();
  disk_->FailTransfer(platform::memory::Transfers::kReads, 1, 3);
  const wizards_test::WizardRun run =
      RunWizard("create_image", 3, "unreadable_start_" + std::string(start.name) + "_image_");
  ExpectEnded(run);
  ExpectDisksUnchanged();
}

// Where each read that failed was made again, a FAT16 boot sector was read 22 times at the
// window's start and an ext2 superblock 11. A FAT32 volume is read through the copy of its boot
// sector, unasked until a run reads it.
INSTANTIATE_TEST_SUITE_P(
    , UnreadableStartSector,
    testing::Values(StartSector{"fat16_boot_sector", support::VolumeType::kFat16, 0x06, 2048, 1, 4},
                    StartSector{"fat32_boot_sector", support::VolumeType::kFat32, 0x0C, 2048, 0, 4},
                    StartSector{"ext2_superblock", support::VolumeType::kExt2, 0x83, 2050, 1, 5},
                    StartSector{"partition_table", support::VolumeType::kFat16, 0x06, 0, 2, 4}),
    [](const testing::TestParamInfo<StartSector>& info) { return std::string(info.param.name); });

}  // namespace
