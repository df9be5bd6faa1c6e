// A Keepvault made from two partitions and deleted with its room given to two partitions: every
// volume that moved or changed its size is whole by its own checker afterwards, the spare boot
// sector of NTFS included where a shrink left the partition a few sectors longer than the volume,
// and the backup boot sector of FAT32.

#include "operations/partition/size_operation.h"

#include "operations/partition/size_operation_fixture.h"

namespace DaProcessor {
namespace {

struct Road {
  const char* name;
  std::vector<uint32_t> created_from;
  std::vector<uint32_t> given_to;
  // No layout lets them take the room: the deletion is refused before it writes.
  bool refused = false;
};

class KeepvaultRoad : public SizeOperationFixture<testing::WithParamInterface<Road>> {
 protected:
  // FAT32, NTFS and, in an extended partition, ext3 fill the disk, aligned to megabytes as another
  // system left them, so that the Keepvault's room comes from their shrinks.
  void MakeDisk() {
    constexpr uint32_t kMiB = 2048;
    contents_ = {{{kMiB, 100 * kMiB, 0x0C}, VolumeType::kFat32, support::SeededTree(1, 8)},
                 {{101 * kMiB, 100 * kMiB, 0x07}, VolumeType::kNtfs, support::SeededTree(2, 8)},
                 {{201 * kMiB, 120 * kMiB, 0x05}},
                 {{202 * kMiB, 119 * kMiB, 0x83}, VolumeType::kExt3, support::SeededTree(3, 8)}};
    machine_.AddDisk(321 * kMiB * uint64_t{512}, contents_);
    std::erase_if(contents_, [](const PartitionContent& content) { return !content.volume; });
    OpenEngine();
  }

  // The three volumes keep their order and files, and every checker is content with them.
  void ExpectWhole(const char* after) {
    const std::vector<PartitionEntry> table = Table();
    size_t volume = 0;
    for (const PartitionEntry& entry : table) {
      if (entry.type == kKeepvaultType || volume == contents_.size()) continue;
      EXPECT_TRUE(PartitionHolds(machine_.Image(0), entry, *contents_[volume].volume,
                                 contents_[volume].tree))
          << after << ": volume " << volume << " at " << entry;
      if (*contents_[volume].volume == VolumeType::kFat32) {
        // fsck.fat passes a backup boot sector that differs from the first one, with a word.
        const support::ScratchDir scratch;
        support::ExtractPartition(machine_.Image(0), entry, scratch / "fat");
        EXPECT_THAT(support::OutputOf({"fsck.fat", "-n", scratch / "fat"}),
                    testing::Not(testing::HasSubstr("differences")))
            << after;
      }
      ++volume;
    }
    EXPECT_EQ(volume, contents_.size()) << after;
  }

  // The number that sfdisk gives the Keepvault.
  uint32_t KeepvaultNumber() {
    const std::string image = machine_.Image(0).string();
    std::istringstream dump(support::OutputOf({"sfdisk", "--dump", image}));
    for (std::string line; std::getline(dump, line);) {
      if (line.starts_with(image) && line.find("type=bc") != std::string::npos) {
        return static_cast<uint32_t>(std::stoul(line.substr(image.size())));
      }
    }
    ADD_FAILURE() << "no Keepvault";
    return 0;
  }

  std::vector<PartitionContent> contents_;
};

TEST_P(KeepvaultRoad, LeavesEveryVolumeWhole) {
  const Road& road = GetParam();
  MakeDisk();
  // Of the size between the least and the most, as the wizard offers it first.
  const AutoRef<SizeOperation> create =
      Prepare(MakeCreateServicePartitionOperation(), 0, road.created_from);
  create->SetSize((create->GetMinimumSize() + create->GetMaximumSize()) / 2);
  ASSERT_EQ(Run(create), BatchResult::kSucceeded);
  ExpectWhole("creation");
  const uint32_t keepvault = KeepvaultNumber();
  ASSERT_NE(keepvault, 0u);
  const std::vector<PartitionEntry> made = Table();
  EXPECT_EQ(Run(Prepare(MakeDeleteServicePartitionOperation(), keepvault, road.given_to)),
            road.refused ? BatchResult::kFailed : BatchResult::kSucceeded);
  ExpectWhole("deletion");
  EXPECT_EQ(std::ranges::count(Table(), kKeepvaultType, &PartitionEntry::type), road.refused);
  if (road.refused) {
    EXPECT_EQ(Table(), made);
  }
}

const Road kRoads[] = {
    {"FromFatAndNtfsToFatAndExt", {1, 2}, {1, 5}},
    {"FromNtfsAndExtToFatAndExt", {2, 5}, {1, 5}},
    {"FromExtAndNtfsToExtAndFat", {5, 2}, {5, 1}},
    {"FromFatAndExtToFatAndNtfs", {1, 5}, {1, 2}},
    {"FromExtAndFatToNtfsAndExt", {5, 1}, {2, 5}},
    {"FromNtfsAndFatToExtAndNtfs", {2, 1}, {5, 2}},
    // The extended partition of ext3 begins on the cylinder before ext3's table, short of where
    // NTFS would end.
    {"FromNtfsAndFatBackToBoth", {2, 1}, {2, 1}, true},
};

INSTANTIATE_TEST_SUITE_P(, KeepvaultRoad, testing::ValuesIn(kRoads),
                         [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace DaProcessor
