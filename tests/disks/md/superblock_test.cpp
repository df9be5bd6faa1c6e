/*
 * Checks how md superblocks are located, accepted and decoded, with mdadm's report on the same
 * images as the reference. MakeMembers writes an array's images, FirstAccepted offers one to each
 * candidate factory until a probe succeeds, and the tests compare the decoded fields with the
 * lines that Field picks from mdadm's output. Further tests edit a superblock and seal it again to
 * try the limits of single fields, or compute its place on disks of odd sizes.
 */
#include "disks/md/superblock.h"

#include <gtest/gtest.h>

#include <regex>

#include "runtime/base/byte_reader.h"
#include "support/command.h"
#include "support/scratch.h"
#include "support/test_disk.h"

namespace Fdisk::MD {
namespace {

using support::Path;

constexpr uint64_t kMemberSectors = 8192;

// Writes the members of an array with the fixture script.
void MakeMembers(const Path& folder, const std::string& version, int level, int layout,
                 const std::string& extra = {}) {
  support::Command command = {"python3",
                              MD_MEMBERS_SCRIPT,
                              "--version",
                              version,
                              "--level",
                              std::to_string(level),
                              "--layout",
                              std::to_string(layout),
                              "--raid-disks",
                              "3",
                              "--member-sectors",
                              std::to_string(kMemberSectors),
                              "--out",
                              folder.string()};
  std::istringstream words(extra);
  for (std::string word; words >> word;) command.push_back(word);
  support::OutputOf(command);
}

// Returns the rest of the first line that has "name : ", or an empty string if there is none,
// which callers use to tell that mdadm left the line out. The name goes into the pattern
// unescaped.
std::string Field(const std::string& text, const std::string& name) {
  std::smatch match;
  if (!std::regex_search(text, match, std::regex(name + R"( : ([^\n]*))"))) return {};
  return match[1];
}

// The UUID as mdadm prints it: four words, read little-endian from 0.90, in byte order from 1.x.
std::string MdadmUuid(const Uuid& uuid, bool v090) {
  const ConstByteSpan bytes = BytesOf(uuid);
  std::string text;
  for (int group = 0; group < 4; ++group) {
    // A colon, eight hex digits and the terminating zero.
    char part[10];
    const uint8_t* b = bytes.data() + 4 * group;
    // Bytes 01 02 03 04 give 04030201 for 0.90 and 01020304 for 1.x. The casts keep a top byte of
    // 0x80 or more from overflowing int when shifted by 24.
    const uint32_t word = v090 ? uint32_t(b[0]) | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24
                               : uint32_t(b[0]) << 24 | b[1] << 16 | b[2] << 8 | uint32_t(b[3]);
    std::snprintf(part, sizeof(part), group ? ":%08x" : "%08x", word);
    text += part;
  }
  return text;
}

// Offers the member to the factories in their own order and stops at the first whose probe
// succeeds. `version_index` gets that factory's position and is left unchanged if none accepts.
std::optional<MDCandidateDisk> FirstAccepted(SimpleDisk& member, int* version_index = nullptr) {
  const MemberPortion portion{
      .portion_id = 1, .disk_id = 1, .size = member.sector_count(), .disk = &member};
  int index = 0;
  for (const MDCandidateDiskFactory* factory : CandidateFactories()) {
    MDCandidateDisk candidate = factory->Create(portion);
    if (Probe(candidate)) {
      if (version_index) *version_index = index;
      return candidate;
    }
    ++index;
  }
  return std::nullopt;
}

// The format version, and the position in CandidateFactories() of the factory that must accept it.
class MdSuperblock : public testing::TestWithParam<std::tuple<std::string, int>> {};

// Devices numbered 0, 1 and 3, a spare and a member left behind: mdadm and we agree on each.
TEST_P(MdSuperblock, AgreesWithMdadm) {
  const auto [version, expected_index] = GetParam();
  support::ScratchDir folder;
  // Images 0 to 2 are the active members, the third of them with device number 3; image 3 is the
  // spare.
  MakeMembers(folder.path(), version, 5, 2, "--numbers 0,1,3 --spares 1 --stale 1");
  const bool v090 = version == "0.90";
  // Holds the UUID of the member before, so that each is compared with its neighbour and all four
  // must agree.
  std::optional<Uuid> uuid;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(version + " member " + std::to_string(i));
    const Path image = folder / ("member" + std::to_string(i) + ".img");
    support::FileDisk disk(image);
    int index = -1;
    std::optional<MDCandidateDisk> candidate = FirstAccepted(disk, &index);
    ASSERT_TRUE(candidate);
    EXPECT_EQ(index, expected_index);
    const MDSuperWrapper& super = candidate->super();
    const std::string examine = support::OutputOf({"mdadm", "--examine", image.string()});
    EXPECT_EQ(MdadmUuid(super.GetUuid(), v090), Field(examine, v090 ? "UUID" : "Array UUID"));
    EXPECT_EQ(Field(examine, "Raid Level"), "raid5");
    EXPECT_EQ(super.GetLevel(), 5);
    EXPECT_EQ(super.GetRaidDisks(), 3u);
    EXPECT_EQ(super.GetLayout(), 2u);
    EXPECT_EQ(super.GetChunkSize(), 32 * kKiB);
    if (v090) {
      // mdadm prints this size in KiB, while GetSize() counts sectors of 512 bytes.
      EXPECT_EQ(std::to_string(super.GetSize() / 2), Field(examine, "Used Dev Size"));
      EXPECT_EQ(super.GetDataOffset(), 0u);
    } else {
      // mdadm leaves the used size out when it is all that the member has.
      const std::string used = Field(examine, "Used Dev Size");
      EXPECT_EQ(std::to_string(super.GetSize()) + " sectors",
                used.empty() ? Field(examine, "Avail Dev Size") : used);
      const std::string offset = Field(examine, "Data Offset");
      EXPECT_EQ(std::to_string(super.GetDataOffset()) + " sectors",
                offset.empty() ? "0 sectors" : offset);
      // The role is the table's, not the device number: position 2 is device 3.
      const std::string role = Field(examine, "Device Role");
      if (super.GetRaidDisk()) {
        EXPECT_EQ(role, "Active device " + std::to_string(*super.GetRaidDisk()));
      } else {
        EXPECT_EQ(role, "spare");
      }
    }
    // The stale member still names its place in the array; only the spare has none.
    EXPECT_EQ(super.GetRaidDisk().has_value(), i < 3);
    if (i == 2) {
      EXPECT_EQ(super.GetNumber(), 3u);
    }
    // Member 1 is the stale one, left behind at 10 events while the others went on to 20.
    EXPECT_EQ(super.GetEvents(), i == 1 ? 10u : 20u);
    if (uuid) {
      EXPECT_EQ(super.GetUuid(), *uuid);
    }
    uuid = super.GetUuid();
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, MdSuperblock,
                         testing::Values(std::tuple{"0.90", 0}, std::tuple{"1.0", 1},
                                         std::tuple{"1.1", 2}, std::tuple{"1.2", 3}));

// The stale member differs from the first in its event count and still matches. The member of the
// other array does not, whichever of the two is asked.
TEST(MdSuperblockCheck, MatchesByIdentityNotByVersionOrEvents) {
  support::ScratchDir folder;
  MakeMembers(folder.path(), "0.90", 1, 0, "--stale 1");
  support::ScratchDir other;
  MakeMembers(other.path(), "1.2", 1, 0);
  support::FileDisk a(folder / "member0.img"), b(folder / "member1.img"), c(other / "member0.img");
  const auto first = FirstAccepted(a), stale = FirstAccepted(b), modern = FirstAccepted(c);
  ASSERT_TRUE(first && stale && modern);
  EXPECT_TRUE(first->super().Matches(stale->super()));
  EXPECT_FALSE(first->super().Matches(modern->super()));
  EXPECT_FALSE(modern->super().Matches(first->super()));
}

// Edits one field of a 1.2 superblock, sealing it again.
Bytes Edited1(Bytes image, size_t offset, uint32_t value, bool seal = true) {
  const size_t sb = 8 * 512;
  StoreRecord(ByteSpan(image), sb + offset, le32(value));
  if (seal) {
    Bytes copy(image.begin() + sb, image.begin() + sb + 4096);
    StoreRecord(ByteSpan(copy), 216, le32(Super1Checksum(copy)));
    StoreRecord(ByteSpan(image), sb + 216, le32(Super1Checksum(copy)));
  }
  return image;
}

// The limits are tried on both sides where they are exact. The device table starts at byte 256
// with two bytes a device, so 1920 devices end at byte 4096, the end of the superblock, and 1921
// would pass it. The chunk is stored in sectors: 0x800000 * 512 is 2^32 bytes, one more than 32
// bits hold, while 0x7FFFFF * 512 still fits.
TEST(MdSuperblockCheck, RefusesWhatTheTablesCannotHold) {
  support::ScratchDir folder;
  MakeMembers(folder.path(), "1.2", 5, 0);
  const Bytes image = support::ReadFile(folder / "member0.img");
  const struct {
    const char* name;
    size_t offset;
    uint32_t value;
    bool seal;
    bool accepted;
  } cases[] = {
      {"as written", 0, kMagic, true, true},
      {"1920 devices", 220, 1920, true, true},
      {"1921 devices", 220, 1921, true, false},
      {"bitmap feature", 8, 1, true, false},
      {"data size 9", 136, 9, true, false},
      {"data size 10", 136, 10, true, true},
      {"raid disks beyond the table", 92, 129, true, false},
      {"device number beyond the table", 160, 128, true, false},
      {"chunk of 4 GiB, beyond 32 bits in bytes", 88, 0x800000, true, false},
      {"chunk of 4 GiB less a sector", 88, 0x7FFFFF, true, true},
      {"checksum", 216, 1, false, false},
  };
  for (const auto& [name, offset, value, seal, accepted] : cases) {
    support::MemoryDisk disk(Edited1(image, offset, value, seal));
    EXPECT_EQ(FirstAccepted(disk).has_value(), accepted) << name;
  }
}

// A superblock takes 8 sectors. On 1285 sectors, 0.90 rounds down to 1280 and steps back 128 to
// 1152, and 1.0 rounds 1269 down to 1264. With 100 sectors there is no whole block of 128 for
// 0.90. With 12, a 1.2 superblock at sector 8 would end at 16, and 12 - 16 would fall below zero
// for 1.0.
TEST(MdSuperblockCheck, PlacesSuperblocksOnlyWhereTheyFit) {
  const struct {
    uint64_t sectors;
    std::optional<uint64_t> v090, v100, v120;
  } cases[] = {
      {128 * 10, 128 * 9, 128 * 10 - 16, 8},
      {128 * 10 + 5, 128 * 9, (128 * 10 + 5 - 16) & ~7ull, 8},
      {100, std::nullopt, 80, 8},
      {12, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& [sectors, v090, v100, v120] : cases) {
    support::MemoryDisk disk(Bytes(sectors * 512));
    EXPECT_EQ(MDSuperPlace90Wrapper().GetPlace(disk), v090) << sectors;
    EXPECT_EQ(MDSuperPlace100Wrapper().GetPlace(disk), v100) << sectors;
    EXPECT_EQ(MDSuperPlace120Wrapper().GetPlace(disk), v120) << sectors;
    // The disk holds only zeros, so a valid place alone must not make a member.
    EXPECT_FALSE(FirstAccepted(disk)) << sectors;
  }
}

TEST(MdSuperblockCheck, TakesBothFormsOfTheOldChecksum) {
  support::ScratchDir folder;
  MakeMembers(folder.path(), "0.90", 0, 0);
  Bytes image = support::ReadFile(folder / "member0.img");
  // 8192 is already a multiple of 128, so the superblock lies at sector 8064.
  const size_t sb = ((kMemberSectors & ~127ull) - 128) * 512;
  Bytes super(image.begin() + sb, image.begin() + sb + 4096);
  EXPECT_TRUE(Super90ChecksumValid(super));  // The 32-bit sum that Linux writes.
  StoreRecord(ByteSpan(super), 152, le32(0));
  StoreRecord(ByteSpan(super), 152, le32(Super90Checksum(super, 0)));
  EXPECT_TRUE(Super90ChecksumValid(super));  // The 16-bit one.
  // One above the accepted value must fail, which shows that the check compares the sum and does
  // not take just any small number.
  StoreRecord(ByteSpan(super), 152, le32(Super90Checksum(super, 0) + 1));
  EXPECT_FALSE(Super90ChecksumValid(super));
}

}  // namespace
}  // namespace Fdisk::MD
