#include "boot_fixture.h"
#include "installed/boot/boot_repair.h"
#include "support/grub/grub_disk.h"

namespace {

using namespace support;

constexpr PartitionEntry kLinux{kCylinder, 2 * kCylinder, 0x83, true};

class Grub : public BootTest {
 protected:
  void AddDiskWithGrub() {
    machine_.AddDisk(64 * kMiB, {{kLinux, VolumeType::kExt2, GrubFiles(), kGrubVolumeOptions}});
    InstallGrub(machine_.Image(0), kLinux);
  }
};

TEST_F(Grub, StartsAfterItsPartitionHasMoved) {
  AddDiskWithGrub();
  da_api_open();
  ASSERT_EQ(Move(0, 1, 4 * kCylinder), DaError::kNone);
  ASSERT_EQ(ReadPartitionTable(machine_.Image(0)).at(0).start, 4 * kCylinder);
  WriteFileRange(machine_.Image(0), kLinux.start * 512, Bytes(kLinux.size * 512));
  EXPECT_TRUE(BootsAndHalts(machine_.Image(0)));
}

TEST_F(Grub, AnEmbeddedStageIsPutBackOnlyBehindItsOwnFirstStage) {
  machine_.AddDisk(64 * kMiB, {{kLinux, VolumeType::kExt2}});
  const Bytes stage1 = GrubStage1();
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
