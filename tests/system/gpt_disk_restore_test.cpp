// A GPT disk, imaged whole, restored onto a larger and onto an equal disk: sgdisk and sfdisk find
// the table sound, with its alternate at the disk's end, every partition where it was with its
// files, and the equal disk the archived one byte for byte. So too with a damaged alternate, and
// with the dynamic volumes of a disk group on GPT, which ldmtool and our own listing find as they
// were. The listing names the larger disk's new room at the end as free.
#include "runtime/base/byte_reader.h"
#include "sample_machine.h"
#include "support/gpt_tools.h"
#include "support/volumes.h"

namespace support {
namespace {

constexpr uint64_t kSourceSize = 64 * kMiB;
constexpr uint64_t kSourceSectors = kSourceSize / 512;
// The largest disk that the program takes: one sector short of 2 TiB.
constexpr uint64_t kLargestDisk = 2 * 1024 * 1024 * kMiB - 512;
// Slot 2 lies first on the disk, so that the slots' order is seen to stay.
constexpr PartitionEntry kFat = {2048, 24 * kMiB / 512, 0};
constexpr PartitionEntry kExt = {2048 + 24 * kMiB / 512, 16 * kMiB / 512, 0};
constexpr PartitionEntry kNtfs = {2048 + 40 * kMiB / 512, 16 * kMiB / 512, 0};

class GptDiskRestore : public SampleMachine {
 protected:
  GptDiskRestore() {
    source_ = NewBlankDisk(kSourceSize);
    EXPECT_TRUE(CommandSucceeds({"sgdisk", "-o", "-n", "2:" + std::to_string(kFat.start) + ":+24M",
                                 "-t", "2:0700", "-n", "1:" + std::to_string(kExt.start) + ":+16M",
                                 "-t", "1:8300", "-n", "3:" + std::to_string(kNtfs.start) + ":+16M",
                                 "-t", "3:0700", source_}));
    const ScratchDir folder;
    for (const auto& [entry, type, tree] : Volumes()) {
      MakeVolume(folder / "volume", type, entry.size * 512, tree);
      CopyFileRange(folder / "volume", 0, source_, entry.start * 512, entry.size * 512);
    }
  }

  std::vector<std::tuple<PartitionEntry, VolumeType, FileTree>> Volumes() const {
    return {{kFat, VolumeType::kFat16, fat_tree_},
            {kExt, VolumeType::kExt3, ext_tree_},
            {kNtfs, VolumeType::kNtfs, ntfs_tree_}};
  }

  // Sound by the tools, with every volume clean and whole in its slot.
  testing::AssertionResult HoldsTheSource(const Path& target) const {
    if (auto clean = SgdiskIsClean(target); !clean) return clean;
    if (auto clean = SfdiskIsClean(target); !clean) return clean;
    const std::vector<SgdiskEntry> entries = SgdiskPartitions(target);
    const std::vector<SgdiskEntry> expected = SgdiskPartitions(source_);
    const auto same = [](const SgdiskEntry& a, const SgdiskEntry& b) {
      return a.unique == b.unique && a.first == b.first && a.last == b.last;
    };
    if (!std::ranges::equal(entries, expected, same) || entries.size() != 3) {
      return testing::AssertionFailure() << OutputOf({"sgdisk", "-p", target});
    }
    const std::string slot = OutputOf({"sgdisk", "-i", "2", target});
    if (slot.find("First sector: " + std::to_string(kFat.start)) == std::string::npos) {
      return testing::AssertionFailure() << slot;
    }
    const ScratchDir folder;
    for (const auto& [entry, type, tree] : Volumes()) {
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
  FileTree ntfs_tree_ = SeededTree(23, 12);
  Path source_;
};

TEST_F(GptDiskRestore, OntoALargerDiskMovesTheAlternateToTheNewEnd) {
  ASSERT_TRUE(Succeeded(BackUp(source_)));
  for (const uint64_t size : {2 * kSourceSize, kLargestDisk}) {
    SCOPED_TRACE(size);
    const uint64_t sectors = size / 512;
    const Path target = NewBlankDisk(size);
    ASSERT_TRUE(Succeeded(Restore(target)));
    EXPECT_TRUE(HoldsTheSource(target));
    EXPECT_TRUE(UsableEndsAt(target, sectors - 34));
    const Bytes head = ReadFileRange(target, 512, 512);
    EXPECT_EQ(LoadRecord<le64>(head, 32), sectors - 1);  // The alternate LBA.
    EXPECT_EQ(LoadRecord<le32>(ReadFileRange(target, 0x1BE + 12, 4)), sectors - 1);
    std::filesystem::remove(target);
  }
}

// The listing's free room of the GPT disk, one line a stretch.
std::vector<std::string> FreeRoomListed(const std::string& list) {
  std::vector<std::string> lines;
  for (size_t at = list.find("  Свободно: "); at != std::string::npos;
       at = list.find("  Свободно: ", at + 1)) {
    lines.push_back(list.substr(at, list.find('\n', at) - at));
  }
  return lines;
}

TEST_F(GptDiskRestore, OntoALargerDiskListsItsNewRoomAtTheEndAsFree) {
  ASSERT_TRUE(Succeeded(BackUp(source_)));
  const uint64_t sectors = 2 * kSourceSectors;
  const Path target = NewBlankDisk(sectors * 512);
  ASSERT_TRUE(Succeeded(Restore(target)));
  const std::string list = Launch({"--disk-ro", target, "list"}).out;
  // Before the first partition and from the end of the last one to the last usable sector, which
  // the alternate's array of 32 sectors and its header follow.
  const uint64_t end_of_last = kNtfs.start + kNtfs.size;
  const std::vector<std::string> expected = {"  Свободно: 0,983 Мб, начало 34, секторов 2014",
                                             "  Свободно: 70,98 Мб, начало " +
                                                 std::to_string(end_of_last) + ", секторов " +
                                                 std::to_string(sectors - 33 - end_of_last)};
  EXPECT_EQ(FreeRoomListed(list), expected) << list;
  EXPECT_THAT(list, testing::EndsWith(expected.back() + "\n"));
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

// What ldmtool tells of each volume of `group` over these disks.
std::string LdmtoolView(const std::vector<Path>& disks, const std::string& group) {
  Command command = {"ldmtool"};
  for (const Path& disk : disks) command.insert(command.end(), {"-d", disk.string()});
  command.insert(command.end(), {"show", "volume", group});
  std::string view;
  for (const char* volume : {"Volume1", "Volume2", "Stripe3", "Volume4", "Raid5"}) {
    Command show = command;
    show.push_back(volume);
    view += OutputOf(show);
  }
  return view;
}

TEST_F(GptDiskRestore, LeavesTheDynamicVolumesOfAGroupOnGptAsTheyWere) {
  const Path folder = scratch_ / "group";
  const CommandResult made = RunCommand(
      {"python3", PROJECT_FOLDER "/tests/support/ldm_group.py", "--gpt", "--out", folder.string()});
  ASSERT_TRUE(Succeeded(made));
  const std::string group = "00000000-0000-0000-0000-000000001234";
  ASSERT_NE(made.out.find(group), std::string::npos) << made.out;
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

  // The restored disk stands for the archived one in its group, to ldmtool and to our reader.
  const std::vector<Path> others = {folder / "disk1.img", folder / "disk2.img"};
  // Our listing without the lines of the disks, whose sizes differ.
  const auto listed = [&](const Path& first) {
    const std::string list =
        Launch({"--disk-ro", first, "--disk-ro", others[0], "--disk-ro", others[1], "list"}).out;
    std::string volumes;
    for (size_t at = 0, end; at < list.size(); at = end + 1) {
      end = std::min(list.find('\n', at), list.size());
      if (list.compare(at, 2, "  ") == 0) volumes += list.substr(at, end - at + 1);
    }
    return volumes;
  };
  const std::string volumes = LdmtoolView({disk, others[0], others[1]}, group);
  EXPECT_NE(volumes.find("\"Raid5\""), std::string::npos) << volumes;
  EXPECT_EQ(LdmtoolView({target, others[0], others[1]}, group), volumes);
  const std::string listing = listed(disk);
  EXPECT_NE(listing.find("RAID-5"), std::string::npos) << listing;
  // But for the room that the larger disk adds past the data partition, which is the GPT's.
  const uint64_t sectors = size / 512;
  const std::string room =
      ", начало " + std::to_string(sectors - 33) + ", секторов " + std::to_string(sectors) + "\n";
  std::string restored = listed(target);
  const size_t at = restored.find(room);
  ASSERT_NE(at, std::string::npos) << restored;
  const size_t line = restored.rfind('\n', at) + 1;
  const std::string free_line = "  Свободно: ";
  EXPECT_EQ(restored.substr(line, free_line.size()), free_line) << restored;
  restored.erase(line, at + room.size() - line);
  EXPECT_EQ(restored, listing);
}

}  // namespace
}  // namespace support
