// A partition that is a member of an md mirror, found by its superblock whatever its type, with the
// array's ext2 inside: listed as a member on its disk and in the archive, backed up, and restored
// whole onto an equal disk and by itself onto a larger one. mdadm, which we did not write, finds
// the member's superblock on each restored partition, and e2fsck the array's file system clean with
// every file.
#include <sstream>

#include "sample_machine.h"
#include "support/volumes.h"

namespace support {
namespace {

constexpr uint64_t kDiskSize = 64 * kMiB;
constexpr uint64_t kMemberStart = 2048;
constexpr uint64_t kMemberSectors = 61440;

struct Case {
  const char* version;
  uint8_t type;
};

std::ostream& operator<<(std::ostream& stream, const Case& c) {
  return stream << c.version << " in 0x" << std::hex << int{c.type} << std::dec;
}

class MdMember : public SampleMachine, public testing::WithParamInterface<Case> {
 protected:
  MdMember() {
    source_ = NewDisk(kDiskSize, {{{kMemberStart, kMemberSectors, GetParam().type}}});
    std::istringstream room(OutputOf(
        {"python3", PROJECT_FOLDER "/tests/support/md_members.py", "--version", GetParam().version,
         "--level", "1", "--raid-disks", "2", "--member-sectors", std::to_string(kMemberSectors),
         "--superblock-into", source_.string(), "--start", std::to_string(kMemberStart)}));
    room >> data_offset_ >> data_sectors_;
    const ScratchDir folder;
    MakeVolume(folder / "ext2", VolumeType::kExt2, data_sectors_ * 512, tree_);
    CopyFileRange(folder / "ext2", 0, source_, (kMemberStart + data_offset_) * 512,
                  data_sectors_ * 512);
    EXPECT_TRUE(IsSoundMember(source_, {kMemberStart, kMemberSectors}));
  }

  // mdadm takes the partition for the mirror's member, and the array's ext2 in it holds the files.
  testing::AssertionResult IsSoundMember(const Path& disk, const PartitionEntry& entry) const {
    const ScratchDir folder;
    ExtractPartition(disk, entry, folder / "member");
    const CommandResult examined = RunCommand({"mdadm", "--examine", folder / "member"});
    if (examined.status != 0 || examined.out.find("Raid Level : raid1") == std::string::npos) {
      return testing::AssertionFailure() << examined.out << examined.err;
    }
    MakeSparseFile(folder / "ext2", data_sectors_ * 512);
    CopyFileRange(folder / "member", data_offset_ * 512, folder / "ext2", 0, data_sectors_ * 512);
    if (auto clean = VolumeIsClean(folder / "ext2", VolumeType::kExt2); !clean) return clean;
    if (ExtractTree(folder / "ext2", VolumeType::kExt2) != tree_) {
      return testing::AssertionFailure() << "the array's files differ";
    }
    return testing::AssertionSuccess();
  }

  FileTree tree_ = SeededTree(31, 10);
  Path source_;
  uint64_t data_offset_ = 0;
  uint64_t data_sectors_ = 0;
};

TEST_P(MdMember, IsListedAsOneAndKeepsItsSuperblockThroughARestore) {
  const std::string list = Launch({"--disk-ro", source_, "list"}).out;
  EXPECT_THAT(list, testing::ContainsRegex("2:1  [^\n]*участник массива md")) << list;
  ASSERT_TRUE(Succeeded(BackUp(source_)));
  EXPECT_TRUE(Succeeded(Check()));
  const std::string archived = Launch({"list", kArchivePath}).out;
  EXPECT_THAT(archived, testing::ContainsRegex("1:1  [^\n]*участник массива md")) << archived;

  const Path equal = NewBlankDisk(kDiskSize);
  ASSERT_TRUE(Succeeded(Restore(equal)));
  EXPECT_TRUE(IsSoundMember(equal, {kMemberStart, kMemberSectors}));

  // By itself onto the free space of a larger disk, which is rounded to cylinders.
  const Path larger = NewBlankDisk(2 * kDiskSize);
  ASSERT_TRUE(Succeeded(Restore(larger, {"--from", "1:1", "--to", "2"})));
  const std::vector<PartitionEntry> entries = DataPartitions(larger);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_GT(entries[0].size, kMemberSectors);
  EXPECT_TRUE(IsSoundMember(larger, entries[0]));

  // A size of its own cannot be asked of it, and the refusal says why.
  const CommandResult sized =
      PlanRestore(NewBlankDisk(2 * kDiskSize),
                  {"--from", "1:1", "--to", "2", "--size", std::to_string(2 * kMemberSectors)});
  EXPECT_TRUE(
      FailedWith(sized, "сохраняет свой размер, " + std::to_string(kMemberSectors) + " секторов"));
}

INSTANTIATE_TEST_SUITE_P(Versions, MdMember,
                         testing::Values(Case{"0.90", 0xFD}, Case{"1.0", 0x83}, Case{"1.1", 0x83},
                                         Case{"1.2", 0xFD}));

// A plain ext2 from another disk, restored whole onto a disk whose partition at the same place
// was a member: mdadm finds no superblock of the old array left on the restored partition, which
// would otherwise bring the array together again over the restored file system.
class RestoredOverMember : public SampleMachine, public testing::WithParamInterface<const char*> {};

TEST_P(RestoredOverMember, LeavesNoSuperblockOfTheOldArray) {
  const FileTree tree = SeededTree(32, 10);
  const Path plain =
      NewDisk(kDiskSize, {{{kMemberStart, kMemberSectors, 0x83}, VolumeType::kExt2, tree}});
  ASSERT_TRUE(Succeeded(BackUp(plain)));
  const Path former = NewDisk(kDiskSize, {{{kMemberStart, kMemberSectors, 0xFD}}});
  OutputOf({"python3", PROJECT_FOLDER "/tests/support/md_members.py", "--version", GetParam(),
            "--level", "1", "--raid-disks", "2", "--member-sectors", std::to_string(kMemberSectors),
            "--superblock-into", former.string(), "--start", std::to_string(kMemberStart)});
  ASSERT_TRUE(Succeeded(Restore(former)));

  const ScratchDir folder;
  ExtractPartition(former, {kMemberStart, kMemberSectors}, folder / "restored");
  // Asked for each version: the file system's boot block otherwise answers for the partition.
  for (const char* version : {"0.90", "1.0", "1.1", "1.2"}) {
    const CommandResult examined =
        RunCommand({"mdadm", "--examine", "-e", version, folder / "restored"});
    EXPECT_THAT(examined.err, testing::HasSubstr("No super block found")) << examined.out;
  }
  EXPECT_TRUE(VolumeIsClean(folder / "restored", VolumeType::kExt2));
  EXPECT_EQ(ExtractTree(folder / "restored", VolumeType::kExt2), tree);
}

INSTANTIATE_TEST_SUITE_P(Versions, RestoredOverMember, testing::Values("0.90", "1.0"));

}  // namespace
}  // namespace support
