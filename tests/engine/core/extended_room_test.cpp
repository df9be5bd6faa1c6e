// The free room inside an extended partition and the free room behind it, as sfdisk lays them out:
// two stretches, each taking what may go there, and a partition made in either leaves a table that
// sfdisk finds sound.
#include "engine/core/fs_vocabulary.h"
#include "engine_fixture.h"
#include "support/sample_disk.h"

namespace {

using resizer::FsType;
using testing::ElementsAre;
using enum DaId;

// A primary partition, then an extended one of four cylinders whose one logical partition takes
// the first two, then free room to the disk's end.
constexpr uint32_t kExtendedBegin = 2 * kCylinder;
constexpr uint32_t kExtendedEnd = 6 * kCylinder;
constexpr uint32_t kLastCylinderEnd = 16 * kCylinder;  // Of 128 MiB.

const PartitionEntry kPrimary{kTrack, 2 * kCylinder - kTrack, 0x06};
const PartitionEntry kExtended{kExtendedBegin, kExtendedEnd - kExtendedBegin, 0x05};
const PartitionEntry kLogical{kExtendedBegin + kTrack, 2 * kCylinder - kTrack, 0x06};

struct Stretch {
  uint32_t begin;
  uint32_t size;
  bool takes_primary;
  bool takes_logical;

  bool operator==(const Stretch&) const = default;
};

void PrintTo(const Stretch& stretch, std::ostream* out) {
  *out << "{" << stretch.begin << ", " << stretch.size << ", primary " << stretch.takes_primary
       << ", logical " << stretch.takes_logical << "}";
}

class ExtendedRoom : public EngineTest {
 protected:
  ExtendedRoom() {
    machine_.AddDisk(128 * kMiB, {{kPrimary, VolumeType::kFat16, tree_},
                                  {kExtended},
                                  {kLogical, VolumeType::kFat16, tree_}});
    Open();
  }

  std::vector<Stretch> FreeRoom() const {
    std::vector<Stretch> stretches;
    Set({{cur_disk, Disk(0)}, {holder, 0}});
    for (da_api_set(next_disk); da_api_get(holder); da_api_set(next_disk)) {
      if (!da_api_get(is_free)) continue;
      stretches.push_back({da_api_get(begin), da_api_get(size), da_api_get(is_creatable_pri) != 0,
                           da_api_get(is_creatable_log) != 0});
    }
    return stretches;
  }

  // The partitions that were there hold what they held, and sfdisk finds no fault.
  testing::AssertionResult KeepsWhatWasThere() const {
    if (auto clean = support::SfdiskIsClean(machine_.Image(0)); !clean) return clean;
    if (auto result =
            support::PartitionHolds(machine_.Image(0), kPrimary, VolumeType::kFat16, tree_);
        !result) {
      return result;
    }
    return support::PartitionHolds(machine_.Image(0), kLogical, VolumeType::kFat16, tree_);
  }
};

TEST_F(ExtendedRoom, IsTwoStretchesAndOnlyTheOutsideTakesAPrimary) {
  EXPECT_THAT(FreeRoom(),
              ElementsAre(Stretch{4 * kCylinder, 2 * kCylinder, false, true},
                          Stretch{kExtendedEnd, kLastCylinderEnd - kExtendedEnd, true, true}));
}

TEST_F(ExtendedRoom, AnotherChangeOfTheDiskKeepsTheExtendedPartitionWhole) {
  Plan({{id, Id(0, 1)}, {DaId::label, da_encode_label(u"OTHER", FsType::kFat16)}});
  ASSERT_EQ(Commit(), DaError::kNone);
  EXPECT_EQ(Table(0), (std::vector{kPrimary, kExtended, kLogical}));
  EXPECT_EQ(FreeRoom().size(), 2u);
}

struct Creation {
  const char* name;
  uint32_t begin;
  bool primary;
  // The table afterwards, in the order of the partitions' numbers; empty when it is refused.
  std::vector<PartitionEntry> table;
};

// Which partition a write marks active is not the point here.
std::vector<PartitionEntry> WithoutActive(std::vector<PartitionEntry> table) {
  for (PartitionEntry& entry : table) entry.active = false;
  return table;
}

void PrintTo(const Creation& creation, std::ostream* out) { *out << creation.name; }

class ExtendedRoomCreation : public ExtendedRoom, public testing::WithParamInterface<Creation> {};

TEST_P(ExtendedRoomCreation, LeavesASoundTable) {
  const Creation& creation = GetParam();
  Plan({{create, 0},
        {disk, Disk(0)},
        {fs, FsType::kFat16},
        {primary, creation.primary},
        {begin, creation.begin},
        {size, kCylinder}});
  if (creation.table.empty()) {
    EXPECT_EQ(da_api_error(), DaError::kNoTableSlot);
    EXPECT_TRUE(PendingOperations().empty());
    return;
  }
  ASSERT_EQ(da_api_error(), DaError::kNone);
  ASSERT_EQ(Commit(), DaError::kNone);
  EXPECT_EQ(WithoutActive(Table(0)), creation.table);
  EXPECT_TRUE(KeepsWhatWasThere());
  const PartitionEntry made = creation.primary ? creation.table[2] : creation.table.back();
  EXPECT_TRUE(support::PartitionHolds(machine_.Image(0), made, VolumeType::kFat16, {}));
}

INSTANTIATE_TEST_SUITE_P(
    EachStretch, ExtendedRoomCreation,
    testing::Values(
        Creation{"PrimaryInside", 4 * kCylinder, true, {}},
        Creation{
            "LogicalInside",
            4 * kCylinder,
            false,
            {kPrimary, kExtended, kLogical, {4 * kCylinder + kTrack, kCylinder - kTrack, 0x04}}},
        Creation{"PrimaryOutside",
                 kExtendedEnd,
                 true,
                 {kPrimary, kExtended, {kExtendedEnd, kCylinder, 0x04}, kLogical}},
        // The extended partition grows to take it.
        Creation{"LogicalOutside",
                 kExtendedEnd,
                 false,
                 {kPrimary,
                  {kExtendedBegin, 5 * kCylinder, 0x05},
                  kLogical,
                  {kExtendedEnd + kTrack, kCylinder - kTrack, 0x04}}}),
    [](const testing::TestParamInfo<Creation>& info) { return std::string(info.param.name); });

}  // namespace
