/*
 * Builds md arrays with the fixture script, puts each member behind an MBR on a disk of its own,
 * and runs two drivers in turn: PSMbrDriver makes partitions of the raw portions, then PSMDDriver
 * takes that layer and gives back one where arrays stand in place of their members. MdLocations
 * walks the result, and the arrays it finds are read and compared with the script's own image of
 * the data. The hostile cases edit superblocks after the script has run and before the images are
 * copied. The last two tests use disks in memory instead of the fixture.
 */
#include "disks/md/ps_md_driver.h"

#include <gtest/gtest.h>

#include "disks/mapper/md_location.h"
#include "disks/mbr/ps_mbr_driver.h"
#include "disks/md/superblock.h"
#include "disks/model/location_visitors.h"
#include "runtime/base/byte_reader.h"
#include "support/command.h"
#include "support/errors.h"
#include "support/scratch.h"
#include "support/test_disk.h"

namespace Fdisk {
namespace {

using support::Path;
using support::Succeeded;

constexpr ObjectId kRawDriver{0x7FFFFFFF};
// Both the script's member size and the partition's size: a 0.90 or 1.0 superblock is placed by
// counting back from the end, so the two must be equal for it to be found.
constexpr uint64_t kMemberSectors = 8192;
// The sfdisk input in MakeDisks spells this number out, so change both together.
constexpr uint64_t kPartitionStart = 2048;

struct Array {
  std::string version;
  int level;
  int layout;
  std::string extra;  // More options of the script.
  int absent = -1;    // A member whose disk is not attached.
};

std::ostream& operator<<(std::ostream& stream, const Array& array) {
  return stream << array.version << " level " << array.level << " layout " << array.layout << " "
                << array.extra << " absent " << array.absent;
}

// Splits a layer into arrays and leftover member partitions. The pointers belong to the visited
// portions and hold only until the driver's layer is replaced.
class MdLocations : public LocationVisitor {
 public:
  void Visit(MDLocation& location) override { found.push_back(&location); }
  void Visit(MbrLocation& location) override { members += location.GetType() == 0xFD; }
  std::vector<MDLocation*> found;
  int members = 0;
};

class MdDriver : public testing::TestWithParam<Array> {
 protected:
  // Each member on a disk of its own, as an MBR partition of type 0xFD.
  // `edit` may change the member images before they go onto their disks.
  void MakeDisks(const Array& array, const std::function<void()>& edit = {}) {
    support::Command command = {"python3",
                                MD_MEMBERS_SCRIPT,
                                "--version",
                                array.version,
                                "--level",
                                std::to_string(array.level),
                                "--layout",
                                std::to_string(array.layout),
                                "--raid-disks",
                                "3",
                                "--member-sectors",
                                std::to_string(kMemberSectors),
                                "--out",
                                scratch_.path().string()};
    // Splits at white space: "--numbers 0,1,3 --spares 1" adds four arguments, an empty string
    // none.
    std::istringstream words(array.extra);
    for (std::string word; words >> word;) command.push_back(word);
    support::OutputOf(command);
    if (edit) edit();
    // Goes on to the first number without an image, so spares are attached too, beyond the three
    // raid disks. A skipped member keeps its number: with absent = 1 the raw locations are 900 and
    // 902.
    for (int i = 0; std::filesystem::exists(scratch_ / ("member" + std::to_string(i) + ".img"));
         ++i) {
      if (i == array.absent) continue;
      const Path image = scratch_ / ("disk" + std::to_string(i) + ".img");
      // 8192 + 2048 = 10240 sectors, so the partition ends with the disk's last sector.
      support::MakeSparseFile(image, (kMemberSectors + kPartitionStart) * 512);
      support::OutputOf(
          {"sfdisk", "-q", image.string()},
          "label: dos\nstart=2048, size=" + std::to_string(kMemberSectors) + ", type=fd\n");
      support::WriteFileRange(
          image, kPartitionStart * 512,
          support::ReadFile(scratch_ / ("member" + std::to_string(i) + ".img")));
      // RawLocation is given a reference to the disk. Holding each disk by unique_ptr keeps its
      // address fixed while the vector grows.
      devices_.push_back(std::make_unique<support::FileDisk>(image));
      PSPortion portion(
          kRawDriver, std::make_unique<RawLocation>(ObjectId{uint32_t(900 + i)}, *devices_.back()),
          false, PSPortion::AccessMode::kPassThrough);
      raw_.emplace(portion.GetId(), std::move(portion));
    }
  }

  // The MBR driver starts from the raw layer, the md driver from what the MBR driver made of it,
  // so the order is fixed. A failed ASSERT leaves only this function; the calling test runs on.
  void Process() {
    ASSERT_TRUE(Succeeded(mbr_.ProcessLayers(raw_, raw_)));
    ASSERT_TRUE(Succeeded(md_.ProcessLayers(raw_, mbr_.GetPortions())));
  }

  // The array read through its location holds the pattern that the script laid out.
  testing::AssertionResult ReadsThePattern(MDLocation& location) {
    const Bytes expected = support::ReadFile(scratch_ / "array.img");
    // Checked first, so that an array of the wrong length is reported as such and the read below
    // covers the whole of it.
    if (location.GetSize() * 512 != expected.size()) {
      return testing::AssertionFailure() << "the array has " << location.GetSize() << " sectors";
    }
    Bytes read(expected.size());
    if (const ErrorRef error = location.GetSimpleDisk()->Read(0, read)) {
      return testing::AssertionFailure() << error;
    }
    if (read != expected) return testing::AssertionFailure() << "the array reads otherwise";
    return testing::AssertionSuccess();
  }

  // Members are destroyed from the last to the first: the drivers and portions go before the disks
  // they refer to, and the disks before the folder that holds their images.
  support::ScratchDir scratch_;
  std::vector<std::unique_ptr<support::FileDisk>> devices_;
  PortionMap raw_;
  PSMbrDriver mbr_;
  PSMDDriver md_;
};

// The array read through its portion holds the pattern that the script laid out.
TEST_P(MdDriver, ReadsTheArrayOverItsMembers) {
  const Array& array = GetParam();
  MakeDisks(array);
  Process();
  MdLocations locations;
  for (const auto& [id, portion] : md_.GetPortions()) portion.GetLocation().Accept(locations);
  ASSERT_EQ(locations.found.size(), 1u);
  EXPECT_EQ(locations.members, 0);  // The members left the layer.
  MDLocation& location = *locations.found[0];
  EXPECT_EQ(location.GetLevel(), static_cast<uint32_t>(array.level));
  EXPECT_TRUE(ReadsThePattern(location));
  // Every member found is in the store, with the sectors of its superblock.
  EXPECT_EQ(md_.GetStoreLocation()->GetPortions().size(), devices_.size());
}

// Levels 1 and 5 also run with a stale or absent member, as a mirror or parity can supply its
// data. Level 0 has neither, so there all three members must be present and current.
INSTANTIATE_TEST_SUITE_P(
    Arrays, MdDriver,
    testing::Values(Array{"0.90", 0, 0, ""}, Array{"0.90", 1, 0, "--spares 1"},
                    Array{"0.90", 5, 0, ""}, Array{"0.90", 5, 2, "--stale 1"},
                    Array{"1.0", 5, 1, "--numbers 0,1,3"}, Array{"1.0", 1, 0, "--stale 0"},
                    Array{"1.1", 5, 2, "--numbers 0,1,3 --spares 1"}, Array{"1.1", 0, 0, ""},
                    Array{"1.2", 5, 3, "--numbers 0,1,3"}, Array{"1.2", 5, 0, "", 1},
                    Array{"1.2", 1, 0, "", 0}, Array{"1.2", 5, 2, "--stale 2 --spares 1"}));

// A member whose superblock puts its data outside it, or over the superblock, is left out; the
// array is rebuilt from the others and never reads past a member.
class MdDriverHostile : public MdDriver {};

// Each case spoils one 64-bit field of one member. At level 5 the other two members are enough to
// rebuild the data, so the array must still appear and read correctly.
TEST_F(MdDriverHostile, LeavesOutAMemberWhoseDataWouldNotFit) {
  constexpr size_t kDataOffset = 128;
  constexpr size_t kUsedSize = 80;
  // Two of the values in numbers: a 1.0 superblock lies at sector 8176, so 8184 sectors of data
  // from sector 0 would run 8 sectors into it. In the last case two data disks of 2^63 + 1024
  // sectors make 2^64 + 2048, which wraps to 2048 in 64 bits.
  const struct {
    const char* name;
    const char* version;
    size_t field;
    uint64_t value;
    int member = 1;
    bool built = true;
  } cases[] = {
      {"data from sector 0, over the superblock at 8", "1.2", kDataOffset, 0},
      {"data from sector 4, over the superblock at 8", "1.2", kDataOffset, 4},
      {"data over the superblock at 0", "1.1", kDataOffset, 0},
      {"data into the superblock at the end", "1.0", kUsedSize, kMemberSectors - 8},
      {"data from past the end", "1.2", kDataOffset, kMemberSectors + 1},
      {"data to past the end", "1.2", kUsedSize, kMemberSectors - 2048 + 1},
      {"a used size that wraps", "1.2", kUsedSize, UINT64_MAX - 1000},
      // Even the first member found, whose superblock no longer gives the array's shape.
      {"an array size that wraps", "1.2", kUsedSize, (uint64_t{1} << 63) + 1024, 0},
  };
  for (const auto& [name, version, field, value, member, built] : cases) {
    SCOPED_TRACE(name);
    // One fixture serves all cases, and MakeDisks numbers its raw locations from 900 each time, so
    // the disks and portions of the case before have to go first.
    devices_.clear();
    raw_.clear();
    const std::string v = version;
    // For 1.0 this is (8192 - 16) rounded down to a multiple of 8: 8176.
    const uint64_t place = v == "1.2" ? 8 : v == "1.1" ? 0 : (kMemberSectors - 16) & ~7ull;
    MakeDisks({version, 5, 2, ""}, [&] {
      const Path image_file = scratch_ / ("member" + std::to_string(member) + ".img");
      Bytes image = support::ReadFile(image_file);
      // A view into `image`, so the stores below change the bytes that are written back.
      const ByteSpan super = ByteSpan(image).subspan(place * 512, 4096);
      StoreRecord(super, field, le64(value));
      // Sealed again after the edit; with the old checksum the superblock would be refused for
      // that alone and the field never looked at.
      StoreRecord(super, 216, le32(MD::Super1Checksum(super)));
      support::WriteFile(image_file, image);
    });
    Process();
    MdLocations locations;
    for (const auto& [id, portion] : md_.GetPortions()) portion.GetLocation().Accept(locations);
    ASSERT_EQ(locations.found.size(), built ? 1u : 0u);
    if (!built) continue;
    MDLocation& location = *locations.found[0];
    // The edited member is the one without a role; a higher count would mean that a good member
    // was dropped with it.
    EXPECT_EQ(std::ranges::count(location.GetMembers(), -1, &MdMemberRecord::role), 1);
    EXPECT_TRUE(ReadsThePattern(location));
  }
}

// A member whose superblock names the array but gives it another shape is left out, even the
// first one found: the array takes the shape of the others and reads from them.
TEST_F(MdDriverHostile, LeavesOutAMemberOfAnotherShape) {
  // Each change leaves a value that is plausible by itself, such as level 5 - 4 = 1 or layout 2 +
  // 1 = 3, so only comparison with the other members can give the superblock away.
  const struct {
    const char* name;
    size_t field;
    int64_t change;  // Added to the 32-bit field, or to the 64-bit one at 80.
  } cases[] = {
      {"level", 72, -4},  {"layout", 76, 1},      {"chunk", 88, 64},
      {"members", 92, 1}, {"used size", 80, -64},
  };
  for (const auto& [name, field, change] : cases) {
    SCOPED_TRACE(name);
    devices_.clear();
    raw_.clear();
    MakeDisks({"1.2", 5, 2, ""}, [&] {
      const Path image_file = scratch_ / "member0.img";
      Bytes image = support::ReadFile(image_file);
      const ByteSpan super = ByteSpan(image).subspan(8 * 512, 4096);
      // The used size takes 64 bits and the other fields 32. Adding a negative change to the
      // unsigned 64-bit value wraps round to the plain difference.
      if (field == 80) {
        StoreRecord(super, field, le64(LoadRecord<le64>(super, field).value() + change));
      } else {
        StoreRecord(super, field, le32(LoadRecord<le32>(super, field).value() + change));
      }
      StoreRecord(super, 216, le32(MD::Super1Checksum(super)));
      support::WriteFile(image_file, image);
    });
    Process();
    MdLocations locations;
    for (const auto& [id, portion] : md_.GetPortions()) portion.GetLocation().Accept(locations);
    ASSERT_EQ(locations.found.size(), 1u);
    MDLocation& location = *locations.found[0];
    // Member 0 comes first and in the first case says level 1; 5 shows that the shape came from
    // the two that agree.
    EXPECT_EQ(location.GetLevel(), 5u);
    EXPECT_EQ(std::ranges::count(location.GetMembers(), -1, &MdMemberRecord::role), 1);
    EXPECT_TRUE(ReadsThePattern(location));
  }
}

// A parity layout that the device mapper does not know gives no array, and the members still leave.
class MdDriverUnknown : public MdDriver {};

// The store still lists all three members, though no array could be made from them.
TEST_F(MdDriverUnknown, LayoutGivesNoPortion) {
  MakeDisks({"1.2", 5, 7, ""});
  Process();
  MdLocations locations;
  for (const auto& [id, portion] : md_.GetPortions()) portion.GetLocation().Accept(locations);
  EXPECT_TRUE(locations.found.empty());
  EXPECT_EQ(locations.members, 0);
  EXPECT_EQ(md_.GetStoreLocation()->GetPortions().size(), 3u);
}

// One disk of thousands of logical partitions, each the member of one of `arrays` mirrors, their
// superblocks interleaved: each array gathers its own members, however many there are.
TEST(MdDriverMany, GathersEachArraysMembersFromThousandsOfPartitions) {
  constexpr uint32_t kPartitions = 3000;
  constexpr uint32_t kStep = 32;  // The EBR, then the partition: superblock at 8, data from 16.
  const support::ScratchDir scratch;
  support::OutputOf({"python3", MD_MEMBERS_SCRIPT, "--version", "1.2", "--level", "1", "--layout",
                     "0", "--raid-disks", "2", "--member-sectors", std::to_string(kMemberSectors),
                     "--out", scratch.path().string()});
  // One real member supplies the superblock for every partition; the loop below changes only its
  // identity, its data range and its checksum.
  const Bytes member = support::ReadFile(scratch / "member0.img");
  const Bytes super(member.begin() + 8 * 512, member.begin() + 8 * 512 + MD::kImageSize);

  // One array of 3000 members, seven of 428 or 429, and 3000 of a single member each.
  for (const uint32_t arrays : {1u, 7u, kPartitions}) {
    SCOPED_TRACE(arrays);
    constexpr uint64_t kChain = 2048;
    Bytes image((kChain + uint64_t{kPartitions} * kStep + 2048) * 512);
    // Fills one 16-byte partition entry of the table in `sector`, and signs that sector. The same
    // layout serves the MBR and each EBR.
    const auto put = [&](uint64_t sector, int slot, uint8_t type, uint32_t first, uint32_t count) {
      const size_t entry = sector * 512 + 446 + 16 * slot;
      image[entry + 4] = type;
      StoreRecord(ByteSpan(image), entry + 8, le32(first));
      StoreRecord(ByteSpan(image), entry + 12, le32(count));
      StoreRecord(ByteSpan(image), sector * 512 + 510, le16(0xAA55));
    };
    // The extended partition that spans the whole chain: 3000 * 32 = 96000 sectors from sector
    // 2048.
    put(0, 0, 0x05, kChain, kPartitions * kStep);
    for (uint32_t index = 0; index < kPartitions; ++index) {
      const uint64_t ebr = kChain + uint64_t{index} * kStep;
      // A logical partition's start counts from its own EBR: sector 1, with the remaining 31
      // sectors of the step.
      put(ebr, 0, 0xFD, 1, kStep - 1);
      // The link to the next EBR counts from the start of the extended partition, not from this
      // EBR: at index 0 it is 32, at index 1 it is 64. The last EBR has no link, which ends the
      // chain.
      if (index + 1 < kPartitions) put(ebr, 1, 0x05, (index + 1) * kStep, kStep);
      // One sector for the EBR, then 8 into the partition, where a 1.2 superblock lies.
      const ByteSpan copy = ByteSpan(image).subspan((ebr + 1 + 8) * 512, MD::kImageSize);
      std::ranges::copy(super, copy.begin());
      // With 7 arrays, partitions 0, 7, 14 and so on share a UUID, so neighbours on the disk
      // belong to different arrays.
      StoreRecord(copy, 16, le32(index % arrays));   // The first word of the UUID.
      StoreRecord(copy, 128, le64(16));              // Data from sector 16,
      StoreRecord(copy, 136, le64(kStep - 1 - 16));  // to the end of the partition;
      StoreRecord(copy, 80, le64(8));                // the array uses 8 sectors of it.
      // Comes last, as the checksum covers the fields set above.
      StoreRecord(copy, 216, le32(MD::Super1Checksum(copy)));
    }
    support::MemoryDisk disk(std::move(image));
    PortionMap raw;
    PSPortion whole(kRawDriver, std::make_unique<RawLocation>(ObjectId{900}, disk), false,
                    PSPortion::AccessMode::kPassThrough);
    raw.emplace(whole.GetId(), std::move(whole));
    PSMbrDriver mbr;
    PSMDDriver md;
    ASSERT_TRUE(Succeeded(mbr.ProcessLayers(raw, raw)));
    ASSERT_TRUE(Succeeded(md.ProcessLayers(raw, mbr.GetPortions())));
    MdLocations locations;
    for (const auto& [id, portion] : md.GetPortions()) portion.GetLocation().Accept(locations);
    ASSERT_EQ(locations.found.size(), arrays);
    size_t members = 0;
    for (const MDLocation* location : locations.found) {
      const size_t count = location->GetMembers().size();
      // 3000 / 7 is 428 with 4 left over, so four arrays have 429 members and three have 428.
      EXPECT_TRUE(count == kPartitions / arrays || count == kPartitions / arrays + 1) << count;
      members += count;
    }
    // The range above lets a single array pass with one member too many; the total does not.
    EXPECT_EQ(members, kPartitions);
  }
}

// Edits are refused even before any layer was processed, and the store exists only from the first
// ProcessLayers on. With no md member in the layer, the portions come out as they went in and the
// store is empty.
TEST(MdDriverAlone, RefusesChangesAndPassesOtherPortionsOn) {
  PSMDDriver md;
  const NamedVars::VarContainer none;
  EXPECT_TRUE(support::FailedWith(md.CreatePortion(none).error, ErrorCode::kNotSupported));
  EXPECT_TRUE(support::FailedWith(md.DeletePortion(none), ErrorCode::kNotSupported));
  EXPECT_TRUE(support::FailedWith(md.ChangePortion(none), ErrorCode::kNotSupported));
  EXPECT_TRUE(support::FailedWith(md.Commit(), ErrorCode::kNotSupported));
  EXPECT_EQ(md.GetStoreLocation(), nullptr);
  support::MemoryDisk disk(Bytes(64 * 512));
  PortionMap raw;
  PSPortion whole(kRawDriver, std::make_unique<RawLocation>(ObjectId{1}, disk), false,
                  PSPortion::AccessMode::kPassThrough);
  raw.emplace(whole.GetId(), std::move(whole));
  ASSERT_TRUE(Succeeded(md.ProcessLayers(raw, raw)));
  EXPECT_TRUE(SameLayer(md.GetPortions(), raw));
  EXPECT_TRUE(md.GetStoreLocation()->GetPortions().empty());
}

}  // namespace
}  // namespace Fdisk
