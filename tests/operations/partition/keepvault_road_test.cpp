// A Keepvault made from two partitions and deleted with its room given to any of the others:
// every volume that moved or changed its size is whole by its own checker afterwards, the spare
// boot sector of NTFS included where a shrink left the partition a few sectors longer than the
// volume, and the backup boot sector of FAT32; the partitions ticked take all the room, and the
// others keep their sizes.

#include "operations/partition/size_operation.h"

#include "operations/partition/size_operation_fixture.h"

namespace DaProcessor {
namespace {

enum class Disk {
  kLogicalExt,  // FAT32 and NTFS primary, ext3 in an extended partition: numbers 1, 2 and 5
  kPrimaries,   // the three of them primary, as on the sample machine: numbers 1, 2 and 3
};

// Of the three volumes, in the order of the disk.
using Volumes = std::vector<size_t>;

using Road = std::tuple<Disk, Volumes, Volumes>;

class KeepvaultRoad : public SizeOperationFixture<testing::WithParamInterface<Road>> {
 protected:
  // FAT32, NTFS and ext3 fill the disk, aligned to megabytes as another system left them, so that
  // the Keepvault's room comes from their shrinks.
  void MakeDisk(Disk disk, const support::Command& ext3_options = {}) {
    constexpr uint32_t kMiB = 2048;
    contents_ = {{{kMiB, 100 * kMiB, 0x0C}, VolumeType::kFat32, support::SeededTree(1, 8)},
                 {{101 * kMiB, 100 * kMiB, 0x07}, VolumeType::kNtfs, support::SeededTree(2, 8)}};
    const PartitionContent ext3{
        {201 * kMiB, 119 * kMiB, 0x83}, VolumeType::kExt3, support::SeededTree(3, 8), ext3_options};
    if (disk == Disk::kLogicalExt) {
      contents_.push_back({{201 * kMiB, 120 * kMiB, 0x05}});
      contents_.push_back(ext3);
      contents_.back().entry.start += kMiB;
    } else {
      contents_.push_back(ext3);
    }
    disk_sectors_ = uint64_t{disk == Disk::kLogicalExt ? 321u : 320u} * kMiB;
    machine_.AddDisk(disk_sectors_ * 512, contents_);
    std::erase_if(contents_, [](const PartitionContent& content) { return !content.volume; });
    OpenEngine();
  }

  static std::vector<uint32_t> Numbers(Disk disk, const Volumes& volumes) {
    std::vector<uint32_t> numbers;
    for (const size_t volume : volumes) {
      numbers.push_back(volume == 2 && disk == Disk::kLogicalExt ? 5 : volume + 1);
    }
    return numbers;
  }

  // The three volumes, in their order, without the Keepvault.
  std::vector<PartitionEntry> VolumeEntries() {
    std::vector<PartitionEntry> entries = Table();
    std::erase_if(entries, [](const auto& entry) { return entry.type == kKeepvaultType; });
    return entries;
  }

  // They keep their order and files, and every checker is content with them.
  void ExpectWhole(const char* after) {
    const std::vector<PartitionEntry> entries = VolumeEntries();
    ASSERT_EQ(entries.size(), contents_.size()) << after;
    for (size_t volume = 0; volume < entries.size(); ++volume) {
      const PartitionEntry& entry = entries[volume];
      const VolumeType type = *contents_[volume].volume;
      EXPECT_TRUE(PartitionHolds(machine_.Image(0), entry, type, contents_[volume].tree))
          << after << ": volume " << volume << " at " << entry;
      if (type == VolumeType::kExt3) continue;
      // Both pass a spare boot sector that differs from the first one, with a word.
      const support::ScratchDir scratch;
      support::ExtractPartition(machine_.Image(0), entry, scratch / "volume");
      const bool fat = type == VolumeType::kFat32;
      const std::string said =
          support::OutputOf({fat ? "fsck.fat" : "ntfsfix", "-n", scratch / "volume"});
      EXPECT_THAT(said, testing::Not(testing::HasSubstr(fat ? "differences" : "BAD")))
          << after << ": volume " << volume;
    }
  }

  // The ticked ones have grown into all the room of the Keepvault, and the others kept their size.
  void ExpectRoomTaken(const std::vector<PartitionEntry>& made, const Volumes& ticked) {
    const std::vector<PartitionEntry> entries = VolumeEntries();
    ASSERT_EQ(entries.size(), made.size());
    for (size_t volume = 0; volume < entries.size(); ++volume) {
      if (std::ranges::find(ticked, volume) != ticked.end()) {
        EXPECT_GT(entries[volume].size, made[volume].size) << "volume " << volume;
      } else {
        EXPECT_EQ(entries[volume].size, made[volume].size) << "volume " << volume;
      }
      // What lies between is less than a cylinder: a table's track, or the rest of one.
      const uint64_t next = volume + 1 < entries.size() ? entries[volume + 1].start : disk_sectors_;
      EXPECT_LT(next - entries[volume].start - entries[volume].size, kCylinder)
          << "after volume " << volume;
    }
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
  uint64_t disk_sectors_ = 0;
};

TEST_P(KeepvaultRoad, LeavesEveryVolumeWholeAndTheRoomTaken) {
  const auto& [disk, created_from, given_to] = GetParam();
  MakeDisk(disk);
  // Of the size between the least and the most, as the wizard offers it first.
  const AutoRef<SizeOperation> create =
      Prepare(MakeCreateServicePartitionOperation(), 0, Numbers(disk, created_from));
  create->SetSize((create->GetMinimumSize() + create->GetMaximumSize()) / 2);
  ASSERT_EQ(Run(create), BatchResult::kSucceeded);
  ASSERT_NO_FATAL_FAILURE(ExpectWhole("creation"));
  const uint32_t keepvault = KeepvaultNumber();
  ASSERT_NE(keepvault, 0u);
  const std::vector<PartitionEntry> made = VolumeEntries();

  EXPECT_EQ(Run(Prepare(MakeDeleteServicePartitionOperation(), keepvault, Numbers(disk, given_to))),
            BatchResult::kSucceeded);
  ASSERT_NO_FATAL_FAILURE(ExpectWhole("deletion"));
  EXPECT_EQ(std::ranges::count(Table(), kKeepvaultType, &PartitionEntry::type), 0);
  ExpectRoomTaken(made, given_to);
}

// An ext3 of 256-byte inodes is imaged sector by sector and keeps its size, so that, ticked
// alone, it cannot take the room: the deletion is refused before it writes.
class KeepvaultRefused : public KeepvaultRoad {};

TEST_F(KeepvaultRefused, WhereNoPartitionTickedCanGrow) {
  MakeDisk(Disk::kPrimaries, {"-I", "256"});
  const AutoRef<SizeOperation> create =
      Prepare(MakeCreateServicePartitionOperation(), 0, Numbers(Disk::kPrimaries, {0, 1}));
  create->SetSize(create->GetMinimumSize());
  ASSERT_EQ(Run(create), BatchResult::kSucceeded);
  const std::vector<PartitionEntry> made = Table();
  const uint32_t keepvault = KeepvaultNumber();
  ASSERT_NE(keepvault, 0u);

  EXPECT_EQ(Run(Prepare(MakeDeleteServicePartitionOperation(), keepvault,
                        Numbers(Disk::kPrimaries, {2}))),
            BatchResult::kFailed);
  EXPECT_EQ(Table(), made);
  ExpectWhole("refusal");
}

// Every pair that can make it, and every set of partitions that can take its room.
const Volumes kPairs[] = {{0, 1}, {0, 2}, {1, 2}};
const Volumes kTicked[] = {{0}, {1}, {2}, {0, 1}, {0, 2}, {1, 2}, {0, 1, 2}};

std::string RoadName(const testing::TestParamInfo<Road>& info) {
  const auto& [disk, created_from, given_to] = info.param;
  const char* const names[] = {"Fat", "Ntfs", "Ext"};
  std::string name = disk == Disk::kPrimaries ? "Primaries" : "LogicalExt";
  name += "From";
  for (const size_t volume : created_from) name += names[volume];
  name += "To";
  for (const size_t volume : given_to) name += names[volume];
  return name;
}

INSTANTIATE_TEST_SUITE_P(, KeepvaultRoad,
                         testing::Combine(testing::Values(Disk::kLogicalExt, Disk::kPrimaries),
                                          testing::ValuesIn(kPairs), testing::ValuesIn(kTicked)),
                         RoadName);

}  // namespace
}  // namespace DaProcessor
