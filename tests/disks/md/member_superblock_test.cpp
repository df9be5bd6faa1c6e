// Members written by the fixture from md's on-disk format, grown in place: mdadm, which we did not
// write, finds each superblock where a member of the new size keeps it, and the data stay.
#include "disks/md/member_superblock.h"

#include <gtest/gtest.h>

#include "runtime/base/byte_reader.h"
#include "support/command.h"
#include "support/errors.h"
#include "support/scratch.h"
#include "support/test_disk.h"

namespace Fdisk::MD {
namespace {

using support::Path;

constexpr uint64_t kMemberSectors = 8192;
constexpr uint64_t kStart = 100;  // Where the member lies on its disk.

struct Case {
  const char* version;
  uint64_t grown_by;  // Sectors.
};

std::ostream& operator<<(std::ostream& stream, const Case& c) {
  return stream << c.version << " +" << c.grown_by;
}

class MemberGrowth : public testing::TestWithParam<Case> {
 protected:
  // A disk that holds the first member of a two-disk mirror from kStart on, and room behind it.
  support::MemoryDisk MakeDisk(uint64_t room) {
    support::OutputOf({"python3", MD_MEMBERS_SCRIPT, "--version", GetParam().version, "--level",
                       "1", "--raid-disks", "2", "--member-sectors", std::to_string(kMemberSectors),
                       "--out", scratch_.path().string()});
    member_ = support::ReadFile(scratch_ / "member0.img");
    Bytes content((kStart + kMemberSectors + room) * 512, 0x6B);
    std::ranges::copy(member_, content.begin() + kStart * 512);
    return support::MemoryDisk(std::move(content));
  }

  // mdadm's verdict on the member of `sectors` from kStart.
  std::string Examine(const support::MemoryDisk& disk, uint64_t sectors) {
    const Path image = scratch_ / "examined.img";
    support::WriteFile(image, ConstByteSpan(disk.bytes).subspan(kStart * 512, sectors * 512));
    return support::RunCommand({"mdadm", "--examine", image.string()}).out;
  }

  support::ScratchDir scratch_;
  Bytes member_;
};

TEST_P(MemberGrowth, KeepsTheSuperblockWhereTheNewSizeWantsIt) {
  const auto [version, grown_by] = GetParam();
  support::MemoryDisk disk = MakeDisk(grown_by);
  const uint64_t grown = kMemberSectors + grown_by;
  ContiguousDisk member(disk, kStart, kMemberSectors);
  std::optional<MemberSuperblock> found;
  ASSERT_TRUE(support::Succeeded(FindMemberSuperblock(member, found)));
  ASSERT_TRUE(found);
  const bool at_end = std::string_view(version) != "1.2";
  EXPECT_EQ(found->LiesAtEnd(), at_end);

  ASSERT_TRUE(support::Succeeded(MoveMemberSuperblock(disk, kStart, kMemberSectors, grown)));
  const std::string examined = Examine(disk, grown);
  EXPECT_NE(examined.find("Raid Level : raid1"), std::string::npos) << examined;
  const std::string shown = std::string_view(version) == "0.90" ? "0.90.00" : version;
  EXPECT_NE(examined.find("Version : " + shown + "\n"), std::string::npos) << examined;
  // The array's data, in front of the old superblock, are as they were.
  const uint64_t kept = at_end ? found->place : kMemberSectors;
  EXPECT_TRUE(std::ranges::equal(ConstByteSpan(disk.bytes).subspan(kStart * 512, kept * 512),
                                 ConstByteSpan(member_).first(kept * 512)));
  // Where the old size kept it, none is left for a reader to take.
  std::optional<MemberSuperblock> left;
  ASSERT_TRUE(support::Succeeded(FindMemberSuperblock(member, left)));
  EXPECT_EQ(left.has_value(), !at_end);
}

INSTANTIATE_TEST_SUITE_P(Versions, MemberGrowth,
                         testing::Values(Case{"0.90", 128}, Case{"0.90", 4096}, Case{"1.0", 8},
                                         Case{"1.0", 4096}, Case{"1.2", 4096}));

// A 1.0 superblock whose data offset and size add up past the last sector moves alone: the array's
// data in front of it stay where they are.
TEST(MemberSuperblock, WhoseDataEndWrapsRoundMovesWithoutTheData) {
  const support::ScratchDir scratch;
  support::OutputOf({"python3", MD_MEMBERS_SCRIPT, "--version", "1.0", "--level", "1",
                     "--raid-disks", "2", "--member-sectors", std::to_string(kMemberSectors),
                     "--out", scratch.path().string()});
  Bytes member = support::ReadFile(scratch / "member0.img");
  const uint64_t place = (kMemberSectors - 16) & ~uint64_t{7};
  const ByteSpan super = ByteSpan(member).subspan(place * 512, 4096);
  StoreRecord(super, 128, le64(uint64_t{1} << 63));
  StoreRecord(super, 136, le64((uint64_t{1} << 63) + 1024));  // The sum wraps to sector 1024.
  StoreRecord(super, 216, le32(Super1Checksum(super)));
  Bytes content(member);
  content.resize((kMemberSectors + 4096) * 512);
  support::MemoryDisk disk(std::move(content));
  ASSERT_TRUE(
      support::Succeeded(MoveMemberSuperblock(disk, 0, kMemberSectors, kMemberSectors + 4096)));
  EXPECT_TRUE(std::ranges::equal(ConstByteSpan(disk.bytes).first(place * 512),
                                 ConstByteSpan(member).first(place * 512)));
  std::optional<MemberSuperblock> found;
  ContiguousDisk grown(disk, 0, kMemberSectors + 4096);
  ASSERT_TRUE(support::Succeeded(FindMemberSuperblock(grown, found)));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->place, place + 4096);
}

TEST(MemberSuperblock, NeitherMovesOntoLessNorTouchesAPartitionThatIsNone) {
  const support::ScratchDir scratch;
  support::OutputOf({"python3", MD_MEMBERS_SCRIPT, "--version", "1.0", "--level", "1",
                     "--raid-disks", "2", "--member-sectors", std::to_string(kMemberSectors),
                     "--out", scratch.path().string()});
  support::MemoryDisk disk(support::ReadFile(scratch / "member0.img"));
  EXPECT_TRUE(
      support::FailedWith(MoveMemberSuperblock(disk, 0, kMemberSectors, kMemberSectors - 64),
                          DeviceError::kOutsideDevice));
  support::MemoryDisk plain(Bytes(kMemberSectors * 512, 0x5C));
  std::optional<MemberSuperblock> found;
  EXPECT_TRUE(support::Succeeded(FindMemberSuperblock(plain, found)));
  EXPECT_FALSE(found);
  plain.fails = [](IoCode, uint64_t, uint64_t) { return true; };
  EXPECT_TRUE(support::FailedWith(FindMemberSuperblock(plain, found), support::kInjectedDiskError));
  plain.fails = nullptr;
  EXPECT_TRUE(
      support::Succeeded(MoveMemberSuperblock(plain, 0, kMemberSectors / 2, kMemberSectors)));
  EXPECT_EQ(disk.writes + plain.writes, 0u);
}

// A former member's superblock goes where nothing that is kept lies, and only where there is one.
TEST(MemberSuperblock, IsClearedOnlyWhereItLiesAndNothingIsKept) {
  const support::ScratchDir scratch;
  support::OutputOf({"python3", MD_MEMBERS_SCRIPT, "--version", "1.0", "--level", "1",
                     "--raid-disks", "2", "--member-sectors", std::to_string(kMemberSectors),
                     "--out", scratch.path().string()});
  support::MemoryDisk disk(support::ReadFile(scratch / "member0.img"));
  std::optional<MemberSuperblock> found;
  ASSERT_TRUE(support::Succeeded(FindMemberSuperblock(disk, found)));
  ASSERT_TRUE(found);
  IoCode failed = IoCode::kFlush;
  const SectorRange kCases[] = {{found->place + 7, kMemberSectors}, {0, found->place + 1}};
  for (const SectorRange& kept : kCases) {
    EXPECT_TRUE(support::Succeeded(ClearMemberSuperblocks(disk, kept, failed)));
  }
  EXPECT_EQ(disk.writes, 0u);

  disk.fails = [](IoCode code, uint64_t, uint64_t) { return code == IoCode::kRead; };
  EXPECT_TRUE(
      support::FailedWith(ClearMemberSuperblocks(disk, {}, failed), support::kInjectedDiskError));
  EXPECT_EQ(failed, IoCode::kRead);
  disk.fails = nullptr;
  ASSERT_TRUE(support::Succeeded(ClearMemberSuperblocks(disk, {}, failed)));
  ASSERT_TRUE(support::Succeeded(FindMemberSuperblock(disk, found)));
  EXPECT_FALSE(found);
  // The array's data in front of it are as they were.
  const Bytes original = support::ReadFile(scratch / "member0.img");
  EXPECT_TRUE(std::ranges::equal(ConstByteSpan(disk.bytes).first(4096 * 512),
                                 ConstByteSpan(original).first(4096 * 512)));
}

}  // namespace
}  // namespace Fdisk::MD
