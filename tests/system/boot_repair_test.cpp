// Restored systems name their new places in their boot configurations.
#include "runtime/base/byte_reader.h"
#include "sample_machine.h"
#include "support/grub/grub_disk.h"
#include "support/hives/hives.h"
#include "support/text_content.h"

namespace support {
namespace {

using testing::HasSubstr;

// Starts where the data partition made in BackUpWindows ends, 2048 + 20480 = 22528, so it is the
// second partition of the disk.
constexpr PartitionEntry kWindows{22528, 40960, 0x06, true};

// Arc(2) gives multi(0)disk(0)rdisk(0)partition(2)\WINDOWS. Such a path names a partition by
// number and holds no sector.
std::string Arc(int partition, std::string_view folder = "WINDOWS") {
  return "multi(0)disk(0)rdisk(0)partition(" + std::to_string(partition) + ")\\" +
         std::string(folder);
}

// The path stands here twice, as the default and as the menu entry, and the two must agree after a
// restore.
const std::string kBootIni = "[boot loader]\r\ntimeout=30\r\ndefault=" + Arc(2) +
                             "\r\n[operating systems]\r\n" + Arc(2) +
                             "=\"Windows\" /fastdetect\r\n";

// The disk signature is the little-endian 32-bit value at byte 440 of the MBR.
uint32_t SignatureOf(const Path& disk) { return LoadRecord<le32>(ReadFileRange(disk, 440, 4)); }

// BackUpWindows must run first in a test that uses source_. FileOf and OsDevice then read the
// configurations straight out of a disk image with mtools, so no partition is mounted.
class BootRepair : public SampleMachine {
 protected:
  // A disk whose second partition holds the loaders and the system, and their configuration.
  void BackUpWindows() {
    const PartitionContent data{{2048, 20480, 0x01}, VolumeType::kFat12, SeededTree(3, 4)};
    source_ = NewDisk(64 * kMiB, {data, {kWindows, VolumeType::kFat16}});
    PartitionContent windows{kWindows, VolumeType::kFat16};
    // The files are added after the disk is made because the BCD store records the disk's
    // signature, which is read back from the finished disk.
    AddFilesToPartition(source_, windows,
                        {{"ntldr", Text("...os loader v5.01...")},
                         {"boot.ini", Text(kBootIni)},
                         {"bootmgr", {1}},
                         {"Boot/BCD", MakeBcdStore(SignatureOf(source_), kWindows.start)}});
    // A fatal assertion leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop as well.
    ASSERT_TRUE(Succeeded(BackUp(source_)));
  }

  static std::string FileOf(const Path& disk, const PartitionEntry& partition,
                            const std::string& name) {
    // mtools takes the partition's place in bytes after "@@": sector 22528 gives 11534336.
    return OutputOf(
        {"mtype", "-i", disk.string() + "@@" + std::to_string(partition.start * 512), "::" + name});
  }

  std::string OsDevice(const Path& disk, const PartitionEntry& partition) {
    const Path store = scratch_ / "BCD";
    // Each call copies to the same path, and mcopy would ask before overwriting a store left by an
    // earlier call.
    std::filesystem::remove(store);
    OutputOf({"mcopy", "-i", disk.string() + "@@" + std::to_string(partition.start * 512),
              "::Boot/BCD", store});
    return QueryHive(store, "cd Objects\\{system}\\Elements\\21000001\nlsval");
  }

  Path source_;
};

TEST_F(BootRepair, FollowsAPartitionRestoredToAnotherSlot) {
  ASSERT_NO_FATAL_FAILURE(BackUpWindows());
  const Path target = NewDisk(200 * kMiB, {});
  ASSERT_TRUE(Succeeded(Restore(target, {"--from", "1:2", "--to", "2"})));
  const std::vector<PartitionEntry> table = ReadPartitionTable(target);
  ASSERT_EQ(table.size(), 1u);
  const PartitionEntry& restored = table[0];
  // The slot before it is empty, which the loader does not count. A rewritten path is lower-case.
  EXPECT_THAT(FileOf(target, restored, "boot.ini"),
              HasSubstr("default=" + Arc(1, "windows") + "\r\n[operating systems]\r\n" +
                        Arc(1, "windows") + "=\"Windows\" /fastdetect\r\n"));
  // The store must name the target's own signature as well as the new start, since only a
  // partition was restored.
  EXPECT_THAT(OsDevice(target, restored),
              HasSubstr(BcdDeviceText(SignatureOf(target), restored.start)));
  // The source in the archive still names its own place.
  EXPECT_EQ(FileOf(source_, kWindows, "boot.ini"), kBootIni);
}

TEST_F(BootRepair, FollowsADiskRestoredOntoASmallerOne) {
  ASSERT_NO_FATAL_FAILURE(BackUpWindows());
  const Path target = NewBlankDisk(40 * kMiB);
  ASSERT_TRUE(Succeeded(Restore(target)));
  const PartitionEntry restored = ReadPartitionTable(target).at(1);
  // Had the partition kept its start, an unchanged store would pass the last check too.
  ASSERT_NE(restored.start, kWindows.start);
  EXPECT_EQ(SignatureOf(target), SignatureOf(source_));
  // The partition is still the second, so boot.ini stays byte for byte the same, its upper-case
  // folder included.
  EXPECT_EQ(FileOf(target, restored, "boot.ini"), kBootIni);
  EXPECT_THAT(OsDevice(target, restored),
              HasSubstr(BcdDeviceText(SignatureOf(target), restored.start)));
}

TEST_F(BootRepair, StartsGrubOfADiskRestoredOntoASmallerOne) {
  // It ends at sector 102048, beyond the 81920 sectors of the 40 MiB target, so it cannot come
  // back at its full size.
  const PartitionEntry linux_partition{2048, 100'000, 0x83};
  const Path source =
      NewDisk(64 * kMiB, {{linux_partition, VolumeType::kExt2, GrubFiles(), kGrubVolumeOptions}});
  InstallGrub(source, linux_partition);
  // Shows that the source boots before the restore, so that a failure at the end points to the
  // restored disk.
  ASSERT_TRUE(BootsAndHalts(source));
  ASSERT_TRUE(Succeeded(BackUp(source)));

  const Path target = NewBlankDisk(40 * kMiB);
  ASSERT_TRUE(Succeeded(Restore(target)));
  ASSERT_NE(ReadPartitionTable(target).at(0).start, linux_partition.start);
  EXPECT_TRUE(BootsAndHalts(target));
}

}  // namespace
}  // namespace support
