// A GPT disk, imaged whole, restored onto a larger and onto an equal disk: sgdisk and sfdisk find
// the table sound, with its alternate at the disk's end, every partition where it was with its
// files, and the equal disk the archived one byte for byte. So too with a damaged alternate, and
// with the dynamic volumes of a disk group on GPT.
#include "runtime/base/byte_reader.h"
#include "sample_machine.h"
#include "support/gpt_tools.h"
#include "support/volumes.h"

namespace support {
namespace {

constexpr uint64_t kSourceSize = 64 * kMiB;
constexpr uint64_t kSourceSectors = kSourceSize / 512;
// Slot 2 lies first on the disk, so that the slots' order is seen to stay.
constexpr PartitionEntry kFat = {2048, 24 * kMiB / 512, 0};
constexpr PartitionEntry kExt = {2048 + 24 * kMiB / 512, 32 * kMiB / 512, 0};

class GptDiskRestore : public SampleMachine {
 protected:
  GptDiskRestore() {
    source_ = NewBlankDisk(kSourceSize);
    EXPECT_TRUE(CommandSucceeds({"sgdisk", "-o", "-n", "2:" + std::to_string(kFat.start) + ":+24M",
                                 "-t", "2:0700", "-n", "1:" + std::to_string(kExt.start) + ":+32M",
                                 "-t", "1:8300", source_}));
    const ScratchDir folder;
    MakeVolume(folder / "fat", VolumeType::kFat16, kFat.size * 512, fat_tree_);
    MakeVolume(folder / "ext", VolumeType::kExt3, kExt.size * 512, ext_tree_);
    CopyFileRange(folder / "fat", 0, source_, kFat.start * 512, kFat.size * 512);
    CopyFileRange(folder / "ext", 0, source_, kExt.start * 512, kExt.size * 512);
  }

  // Sound by the tools, with both volumes clean and whole in their slots.
  testing::AssertionResult HoldsTheSource(const Path& target) const {
    if (auto clean = SgdiskIsClean(target); !clean) return clean;
    if (auto clean = SfdiskIsClean(target); !clean) return clean;
    const std::vector<SgdiskEntry> entries = SgdiskPartitions(target);
    const std::vector<SgdiskEntry> expected = SgdiskPartitions(source_);
    if (entries.size() != 2 || entries[0].first != expected[0].first ||
        entries[0].unique != expected[0].unique || entries[1].last != expected[1].last ||
        entries[1].unique != expected[1].unique) {
      return testing::AssertionFailure() << OutputOf({"sgdisk", "-p", target});
    }
    const std::string slot = OutputOf({"sgdisk", "-i", "2", target});
    if (slot.find("First sector: " + std::to_string(kFat.start)) == std::string::npos) {
      return testing::AssertionFailure() << slot;
    }
    const ScratchDir folder;
    for (const auto& [entry, type, tree] : {std::tuple(kFat, VolumeType::kFat16, fat_tree_),
                                            std::tuple(kExt, VolumeType::kExt3, ext_tree_)}) {
      MakeSparseFile(folder / "volume", entry.size * 512);
      CopyFileRange(target, entry.start * 512, folder / "volume", 0, entry.size * 512);
      if (auto clean = VolumeIsClean(folder / "volume", type); !clean) return clean;
      if (ExtractTree(folder / "volume", type) != tree) {
        return testing::AssertionFailure() << type << " lost files";
      }
    }
    return testing::AssertionSuccess();
  }

  // The usable range that sgdisk reports as ending at `last`.
  static bool UsableEndsAt(const Path& disk, uint64_t last) {
    return OutputOf({"sgdisk", "-p", disk}).find("last usable sector is " + std::to_string(last)) !=
           std::string::npos;
  }

  FileTree fat_tree_ = SeededTree(21, 12);
  FileTree ext_tree_ = SeededTree(22, 12);
  Path source_;
};

TEST_F(GptDiskRestore, OntoALargerDiskMovesTheAlternateToTheNewEnd) {
  ASSERT_TRUE(Succeeded(BackUp(source_)));
  const Path target = NewBlankDisk(2 * kSourceSize);
  ASSERT_TRUE(Succeeded(Restore(target)));
  EXPECT_TRUE(HoldsTheSource(target));
  EXPECT_TRUE(UsableEndsAt(target, 2 * kSourceSectors - 34));
  // Before the partitions, the disk is the archived one but for the protective entry's size.
  const Bytes head = ReadFileRange(target, 512, kFat.start * 512 - 512);
  EXPECT_EQ(LoadRecord<le64>(head, 32), 2 * kSourceSectors - 1);  // The alternate LBA.
  EXPECT_EQ(LoadRecord<le32>(ReadFileRange(target, 0x1BE + 12, 4)), 2 * kSourceSectors - 1);
}

TEST_F(GptDiskRestore, OntoAnEqualDiskIsTheArchivedDiskByteForByte) {
  ASSERT_TRUE(Succeeded(BackUp(source_)));
  const Path target = NewBlankDisk(kSourceSize);
  WriteFileRange(target, kMiB, RandomContent(kSourceSize - kMiB, 7));
  ASSERT_TRUE(Succeeded(Restore(target)));
  EXPECT_TRUE(HoldsTheSource(target));
  EXPECT_TRUE(ReadFile(target) == ReadFile(source_));
}

TEST_F(GptDiskRestore, ADamagedOrMissingAlternateIsBuiltFromThePrimary) {
  const Bytes alternate = ReadFileRange(source_, kSourceSize - 512, 512);
  for (const bool missing : {false, true}) {
    Bytes damaged = alternate;
    if (missing) {
      std::ranges::fill(damaged, 0);
    } else {
      damaged[40] ^= 0x5A;
    }
    WriteFileRange(source_, kSourceSize - 512, damaged);
    ASSERT_TRUE(Succeeded(BackUp(source_)));
    for (const uint64_t size : {kSourceSize, 2 * kSourceSize}) {
      const Path target = NewBlankDisk(size);
      ASSERT_TRUE(Succeeded(Restore(target)));
      EXPECT_TRUE(HoldsTheSource(target)) << missing << " onto " << size;
    }
  }
}

TEST_F(GptDiskRestore, LeavesTheDynamicVolumesOfAGroupOnGptAsTheyWere) {
  const Path folder = scratch_ / "group";
  ASSERT_TRUE(CommandSucceeds({"python3", PROJECT_FOLDER "/tests/support/ldm_group.py", "--gpt",
                               "--out", folder.string()}));
  const Path disk = folder / "disk0.img";
  const uint64_t size = std::filesystem::file_size(disk);
  ASSERT_TRUE(Succeeded(BackUp(disk)));
  const Path target = NewBlankDisk(2 * size);
  ASSERT_TRUE(Succeeded(Restore(target)));
  EXPECT_TRUE(SgdiskIsClean(target));
  EXPECT_TRUE(SfdiskIsClean(target));
  // The usable range, with the database's partition and the volumes' one, is the archived one.
  const uint64_t usable_end = size - 33 * 512;
  EXPECT_TRUE(ReadFileRange(target, 34 * 512, usable_end - 34 * 512) ==
              ReadFileRange(disk, 34 * 512, usable_end - 34 * 512));
  // Where the alternate was, no header is left to be found.
  EXPECT_TRUE(IsAllZero(ReadFileRange(target, size - 512, 512)));
}

}  // namespace
}  // namespace support
