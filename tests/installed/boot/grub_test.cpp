/*
 * Checks what boot repair does to a disk with GRUB after a partition move, an overwrite and a
 * failed write. The first test goes through the engine's partition commit and then boots the
 * image. The other two drive the repair object directly: Remember runs while the disk is still
 * right, the test then changes sectors in the image behind its back, and Repair is expected to
 * bring back what was remembered.
 */
#include "boot_fixture.h"
#include "installed/boot/boot_repair.h"
#include "runtime/base/byte_reader.h"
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
  // The old place, sectors 16065 to 48194, does not overlap the new one, which begins at 64260.
  // Zeroing it makes the boot fail if a stage still reads from there.
  WriteFileRange(machine_.Image(0), kLinux.start * 512, Bytes(kLinux.size * 512));
  EXPECT_TRUE(BootsAndHalts(machine_.Image(0)));
}

TEST_F(Grub, AnEmbeddedStageIsPutBackOnlyBehindItsOwnFirstStage) {
  machine_.AddDisk(64 * kMiB, {{kLinux, VolumeType::kExt2}});
  const Bytes stage1 = GrubStage1();
  const Bytes stage15 = RandomContent(62 * 512, 1), other = RandomContent(62 * 512, 2);
  // Only 440 bytes are written, so the partition table further on in sector 0 survives.
  WriteFileRange(machine_.Image(0), 0, std::span(stage1).first(440));
  WriteFileRange(machine_.Image(0), 512, stage15);
  da_api_open();
  const auto repair = bwl::CreateBootRestore();
  repair->Remember();

  WriteFileRange(machine_.Image(0), 512, other);
  repair->Repair();
  EXPECT_TRUE(ReadFileRange(machine_.Image(0), 512, stage15.size()) == stage15);

  // The first stage is gone now, so Repair has to leave the foreign content in sectors 1 to 62
  // alone.
  WriteFileRange(machine_.Image(0), 0, Bytes(440));
  WriteFileRange(machine_.Image(0), 512, other);
  repair->Repair();
  EXPECT_TRUE(ReadFileRange(machine_.Image(0), 512, other.size()) == other);
}

// Stage 1 is pointed at stage 2 only once the sector list there is in place: a disk that refuses
// the sector list fails the repair, and the first stage stays as it was.
TEST_F(Grub, AFailedWriteOfTheSectorListLeavesTheFirstStageAsItWas) {
  platform::memory::MemoryDisk& device =
      machine_.AddDisk(64 * kMiB, {{kLinux, VolumeType::kExt2, GrubFiles(), kGrubVolumeOptions}});
  InstallGrub(machine_.Image(0), kLinux);
  da_api_open();
  const auto repair = bwl::CreateBootRestore();
  repair->Remember();

  // Both stages name other places than the files' own.
  const uint32_t head = LoadRecord<le32>(ReadFileRange(machine_.Image(0), 0x44, 4), 0);
  WriteFileRange(machine_.Image(0), 0x44, BytesOf(le32(head + 1)));
  WriteFileRange(machine_.Image(0), uint64_t{head} * 512 + 0x1F0, BytesOf(le32(1)));
  // Taken after the change, this copy holds head + 1 at 0x44, so equality later shows that the
  // failed repair did not touch the pointer.
  const Bytes stage1 = ReadFileRange(machine_.Image(0), 0, 512);
  device.FailSectors(platform::memory::Transfers::kWrites, head);
  EXPECT_THROW(repair->Repair(), Common::Error);
  EXPECT_TRUE(ReadFileRange(machine_.Image(0), 0, 512) == stage1);

  device.Repair();
  repair->Repair();
  EXPECT_EQ(LoadRecord<le32>(ReadFileRange(machine_.Image(0), 0x44, 4), 0), head);
}

}  // namespace
