#include "boot_fixture.h"
#include "installed/boot/boot_repair.h"
#include "runtime/base/byte_reader.h"

namespace {

using namespace support;

const Path kStages = GRUB_PACKAGE "/usr/lib/grub/x86_64-pc";
constexpr PartitionEntry kLinux{kCylinder, 2 * kCylinder, 0x83, true};

class Grub : public BootTest {
 protected:
  // Sets the stages up as the loader's own installer does, with a menu that switches the PC off.
  void AddDiskWithGrub() {
    constexpr uint32_t kDirectSectors = 24;
    Bytes stage1 = ReadFile(kStages / "stage1"), stage2 = ReadFile(kStages / "stage2");
    StoreRecord<le32>(stage2, 0x208, 0x0000FFFF);  // The menu is on the first partition.
    const FileTree files{{"boot/grub/stage2", stage2},
                         {"boot/grub/menu.lst", TextFile("timeout 0\ntitle off\nhalt\n")}};
    machine_.AddDisk(64 * kMiB, {{kLinux, VolumeType::kExt2, files, {"-b", "1024"}}});

    const uint32_t first = SectorOfStage2Block(0);
    const auto rest = static_cast<uint16_t>(DivideRoundingUp(stage2.size(), 512u) - kDirectSectors);
    struct Run {
      le32 start;
      le16 count;
      le16 segment;
    };
    StoreRecord(stage2, 0x1F8, Run{first + 1, kDirectSectors - 1, 0x820});
    StoreRecord(stage2, 0x1F0, Run{SectorOfStage2Block(12), rest, 0x800 + kDirectSectors * 0x20});
    stage1[0x40] = 0x80;
    StoreRecord<le32>(stage1, 0x44, first);
    WriteFileRange(machine_.Image(0), first * 512, std::span(stage2).first(512));
    WriteFileRange(machine_.Image(0), 0, std::span(stage1).first(440));
  }

  uint32_t SectorOfStage2Block(int block) const {
    const std::string volume =
        machine_.Image(0).string() + "?offset=" + std::to_string(kLinux.start * 512);
    const std::string request = "bmap /boot/grub/stage2 " + std::to_string(block);
    return kLinux.start + 2 * std::stoul(OutputOf({"debugfs", "-R", request, volume}));
  }

  testing::AssertionResult Boots(size_t drive) const {
    return CommandSucceeds({"timeout", "120", "qemu-system-i386", "-display", "none", "-nic",
                            "none", "-drive",
                            "format=raw,snapshot=on,file=" + machine_.Image(drive).string()});
  }
};

TEST_F(Grub, StartsAfterItsPartitionHasMoved) {
  AddDiskWithGrub();
  da_api_open();
  ASSERT_EQ(Move(0, 1, 4 * kCylinder), DaError::kNone);
  ASSERT_EQ(ReadPartitionTable(machine_.Image(0)).at(0).start, 4 * kCylinder);
  WriteFileRange(machine_.Image(0), kLinux.start * 512, Bytes(kLinux.size * 512));
  EXPECT_TRUE(Boots(0));
}

TEST_F(Grub, AnEmbeddedStageIsPutBackOnlyBehindItsOwnFirstStage) {
  machine_.AddDisk(64 * kMiB, {{kLinux, VolumeType::kExt2}});
  const Bytes stage1 = ReadFile(kStages / "stage1");
  const Bytes stage15 = RandomContent(62 * 512, 1), other = RandomContent(62 * 512, 2);
  WriteFileRange(machine_.Image(0), 0, std::span(stage1).first(440));
  WriteFileRange(machine_.Image(0), 512, stage15);
  da_api_open();
  const auto repair = bwl::CreateBootRestore();
  repair->Remember();

  WriteFileRange(machine_.Image(0), 512, other);
  repair->Repair();
  EXPECT_TRUE(ReadFileRange(machine_.Image(0), 512, stage15.size()) == stage15);

  WriteFileRange(machine_.Image(0), 0, Bytes(440));
  WriteFileRange(machine_.Image(0), 512, other);
  repair->Repair();
  EXPECT_TRUE(ReadFileRange(machine_.Image(0), 512, other.size()) == other);
}

}  // namespace
