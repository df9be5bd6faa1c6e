// A sector of the source that cannot be read while a partition is copied or a disk cloned: a Retry
// once the disk is mended gives an exact copy, and a Skip gives zeros in that sector's place alone,
// having named it in its question.
#include "disks/holders/hooks.h"
#include "engine_fixture.h"

namespace {

using platform::memory::Transfers;
using enum DaId;

enum class Copy { kPartition, kDisk };

// Where the source fails: in a file's data, or in the first copy of the allocation table alone.
enum class Place { kFileData, kFirstTable };

struct CopyCase {
  const char* name;
  Copy copy;
  disks::HookAnswer answer;
  Place place = Place::kFileData;
};

std::ostream& operator<<(std::ostream& out, const CopyCase& test) { return out << test.name; }

class CopyRetry : public EngineTest, public testing::WithParamInterface<CopyCase> {
 protected:
  CopyRetry() : source_(AddSampleDisk()) {
    machine_.AddBlankDisk(400 * kMiB);
    Open();
  }
  ~CopyRetry() override { disks::SetDiskErrorHook({}); }

  Device& source_;
};

// The first file of the tree that takes more than a sector, and the disk's sector where its data
// begin on the FAT16 partition.
std::pair<std::string, uint64_t> FirstSectorOfAFile(const support::FileTree& tree,
                                                    const Bytes& disk, const PartitionEntry& fat) {
  const ConstByteSpan partition =
      ConstByteSpan(disk).subspan(fat.start * kSector, uint64_t{fat.size} * kSector);
  for (const auto& [path, content] : tree) {
    if (content.size() <= 2 * kSector) continue;
    const auto found = std::ranges::search(partition, ConstByteSpan(content).first(64));
    if (found.empty()) continue;
    const uint64_t offset = fat.start * kSector + (found.begin() - partition.begin());
    if (offset % kSector == 0) return {path, offset / kSector};
  }
  throw std::runtime_error("no file begins on a sector of the FAT16 partition");
}

TEST_P(CopyRetry, GivesAnExactCopyOrZerosWhereTheUserSaidSkip) {
  const CopyCase& test = GetParam();
  const Bytes image = support::ReadFile(machine_.Image(0));
  const PartitionEntry fat = Table(0).at(0);
  auto [file, sector] = FirstSectorOfAFile(tree_, image, fat);
  if (test.place == Place::kFirstTable) {
    sector = fat.start + (image[fat.start * kSector + 14] | image[fat.start * kSector + 15] << 8);
  }
  source_.FailSectors(Transfers::kReads, sector);
  std::vector<uint32_t> asked;
  disks::SetDiskErrorHook([&](uint32_t, Fdisk::IoCode, uint32_t at, uint32_t) {
    asked.push_back(at);
    if (test.answer == disks::HookAnswer::kRetry) source_.Repair();
    return test.answer;
  });
  if (test.copy == Copy::kPartition) {
    Plan({{id, Id(0, 1)}, {DaId::copy, 0}, {disk, Disk(1)}});
  } else {
    Plan({{cur_disk, Disk(1)}, {copy_disk, Disk(0)}});
  }
  ASSERT_EQ(Commit(), DaError::kNone);

  // The table's second copy stands in for the first, unasked.
  if (test.place == Place::kFirstTable) {
    EXPECT_THAT(asked, testing::IsEmpty());
  } else {
    EXPECT_THAT(asked, testing::ElementsAre(sector));
  }
  support::FileTree expected = tree_;
  if (test.answer == disks::HookAnswer::kSkip && test.place == Place::kFileData) {
    std::fill_n(expected[file].begin(), kSector, 0);
  }
  const PartitionEntry copied = Table(1).at(0);
  EXPECT_TRUE(support::PartitionHolds(machine_.Image(1), copied, VolumeType::kFat16, expected));
  EXPECT_EQ(source_.counters().writes, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    , CopyRetry,
    testing::Values(CopyCase{"PartitionRetried", Copy::kPartition, disks::HookAnswer::kRetry},
                    CopyCase{"PartitionSkipped", Copy::kPartition, disks::HookAnswer::kSkip},
                    CopyCase{"DiskRetried", Copy::kDisk, disks::HookAnswer::kRetry},
                    CopyCase{"DiskSkipped", Copy::kDisk, disks::HookAnswer::kSkip},
                    CopyCase{"PartitionOverAFirstTableSector", Copy::kPartition,
                             disks::HookAnswer::kSkip, Place::kFirstTable},
                    CopyCase{"DiskOverAFirstTableSector", Copy::kDisk, disks::HookAnswer::kSkip,
                             Place::kFirstTable}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
