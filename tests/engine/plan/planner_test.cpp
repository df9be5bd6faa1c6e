// The planners take any disk of the engine as their source, so most of these need no archive.
#include "app/system/system.h"
#include "engine/plan/clone_planner.h"
#include "engine/plan/marks.h"
#include "engine/plan/partition_restore.h"
#include "operations/backup/keepvault_store.h"
#include "operations/backup/product.h"
#include "operations/model/factories.h"
#include "support/machine/test_machine.h"
#include "support/sample_disk.h"

namespace plan {
namespace {

using namespace support;
using resizer::FsType;
using testing::ElementsAre;
using Sizes = DiskLayout::Sizes;

constexpr uint32_t kCylinder = 255 * 63;

bool Agree(const Processor::String&) { return true; }
bool Decline(const Processor::String&) { return false; }

class Planner : public testing::Test {
 protected:
  Planner() { machine_.AddDisk(kSampleDiskSize, partitions_); }

  void Open() {
    da_api_open();
    disks_ = LocalDisks();
  }

  static std::string Journal() {
    std::string text;
    EXPECT_EQ(da_api_write_state(text, /*keep_plan=*/true), DaJournalResult::kDone);
    return text;
  }

  static void Commit() {
    da_api_commit();
    ASSERT_EQ(da_api_error(), DaError::kNone);
  }

  static std::vector<uint32_t> EndsInCylinders(uint32_t disk) {
    std::vector<uint32_t> ends;
    for (const Extent& partition : PartitionsOf(disk)) ends.push_back(partition.end() / kCylinder);
    return ends;
  }

  PartitionRestore BeginRestoreOf(size_t partition) const {
    return PartitionRestore::Begin(PartitionsOf(disks_[0])[partition].name.id, Resize::kNo).value();
  }

  const std::vector<PartitionContent> partitions_ = SamplePartitions();
  const PartitionContent resident_{{2048, 40960, 0x06}, VolumeType::kFat16, SeededTree(7, 5)};
  TestMachine machine_;
  app::StorageServices services_;
  std::vector<uint32_t> disks_;
};

TEST_F(Planner, TrialsAndUndoneStepsLeaveNoTrace) {
  for (const uint64_t mib : {200, 180, 40, 400}) machine_.AddDisk(mib * kMiB, {resident_});
  machine_.AddDisk(400 * kMiB, {resident_}, TestMachine::Access::kReadOnly);
  const auto others = [&] {
    return std::array{FileChecksum(machine_.Image(0)), FileChecksum(machine_.Image(1)),
                      FileChecksum(machine_.Image(3)), FileChecksum(machine_.Image(4))};
  };
  const auto before = others();
  Open();
  ASSERT_TRUE(PlanDiskRestore(disks_[0], disks_[2], {}));
  const std::string straight = Journal();
  da_api_reset();

  EXPECT_THAT(AvailableTargetDisks(disks_[0], Resize::kNo), ElementsAre(disks_[0], disks_[4]));
  EXPECT_THAT(AvailableTargetDisks(disks_[0], Resize::kProportional),
              ElementsAre(disks_[0], disks_[1], disks_[2], disks_[4]));
  EXPECT_FALSE(PlanDiskRestore(disks_[0], disks_[3], {}));
  ASSERT_TRUE(PlanDiskRestore(disks_[0], disks_[1], {}));
  UndoRestoreStep();
  ASSERT_TRUE(PlanDiskRestore(disks_[0], disks_[2], {}));
  EXPECT_EQ(Journal(), straight);

  Commit();
  EXPECT_TRUE(DiskHolds(machine_.Image(2), partitions_));
  EXPECT_EQ(others(), before);
}

// A disk whose partition table does not read is not known to be empty: no disk or partition is
// restored onto it, whatever its room looks like, and nothing reaches it.
TEST_F(Planner, ADiskWhoseTableDoesNotReadIsNoTarget) {
  machine_.AddDisk(400 * kMiB, {resident_});
  machine_.AddDisk(400 * kMiB, {resident_}).FailSectors(platform::memory::Transfers::kReads, 0);
  const uint64_t before = FileChecksum(machine_.Image(2));
  Open();
  EXPECT_EQ(FitOfDisk(disks_[0], disks_[2], Resize::kProportional), DiskFit::kTablesUnread);
  EXPECT_THAT(AvailableTargetDisks(disks_[0], Resize::kProportional),
              ElementsAre(disks_[0], disks_[1]));
  EXPECT_FALSE(PlanDiskRestore(disks_[0], disks_[2], {}));
  const PartitionRestore restore = BeginRestoreOf(0);
  EXPECT_FALSE(restore.FirstFreeSpace(disks_[2]));
  // The engine's one block of room on it.
  ASSERT_FALSE(ExtentsOf(disks_[2]).empty());
  for (const Extent& extent : ExtentsOf(disks_[2])) {
    EXPECT_EQ(restore.FitOf(extent), PlaceFit::kTablesUnread) << extent.begin;
  }
  da_api_commit();
  EXPECT_EQ(FileChecksum(machine_.Image(2)), before);
}

TEST_F(Planner, AResizedDiskKeepsItsPartitionNumbers) {
  machine_.AddBlankDisk(200 * kMiB);
  machine_.AddBlankDisk(100 * kMiB);
  ASSERT_TRUE(CommandSucceeds({"sfdisk", machine_.Image(1)},
                              "p1: start=60000, size=20000, type=5\n"
                              "p2: start=2048, size=20000, type=a2\n"
                              "p3: start=90000, size=20000, type=a3\n"
                              "p4: start=30000, size=20000, type=a4\n"
                              "p5: start=62048, size=10000, type=a1\n"));
  Open();
  ASSERT_TRUE(PlanDiskRestore(disks_[1], disks_[2], {}));
  Commit();
  std::vector<int> types;
  for (const PartitionEntry& entry : ReadPartitionTable(machine_.Image(2))) {
    types.push_back(entry.type);
  }
  EXPECT_THAT(types, ElementsAre(0x05, 0xA2, 0xA3, 0xA4, 0xA1));
}

TEST_F(Planner, EachStepOfAPartitionIsOneOperation) {
  const PartitionContent neighbour{{43008, 4096, 0x01}, VolumeType::kFat12};
  machine_.AddDisk(400 * kMiB, {resident_, neighbour});
  Open();
  PartitionRestore restore = BeginRestoreOf(0);
  EXPECT_TRUE(restore.OffersFileSystemChoice());
  const Extent space = restore.FirstFreeSpace(disks_[1]).value();
  ASSERT_TRUE(restore.PlanOnto(PartitionsOf(disks_[1])[0], {}, Agree));
  EXPECT_EQ(restore.item().fs, FsType::kFat16) << "FAT32 does not go that small";
  restore.UndoTarget();

  ASSERT_TRUE(restore.PlanOnto(space, {}, Agree));
  ASSERT_TRUE(restore.ApplyType(PartitionRole::kLogical));
  EXPECT_EQ(restore.ApplyFileSystem(FsType::kNtfs, u"NTFS").message,
            u"Изменить файловую систему раздела на NTFS не удалось.");
  ASSERT_TRUE(restore.ApplyFileSystem(FsType::kFat16, u"FAT16"));
  ASSERT_TRUE(restore.ApplySize(10 * kCylinder, 30 * kCylinder));
  UndoRestoreStep();
  ASSERT_TRUE(restore.ApplySize(20 * kCylinder, 12 * kCylinder));
  restore.ApplyLetter('X');
  EXPECT_EQ(restore.item().letter, 'X');
  EXPECT_TRUE(da_api_mark_value(false, 4) == RestoreMark());
  EXPECT_TRUE(da_api_mark_value(false, 5) == 0);

  const uint32_t taken[] = {restore.item().new_id};
  for (const Extent& target : BeginRestoreOf(1).AvailableTargets(taken)) {
    EXPECT_NE(target.name.id, taken[0]);
  }
  Commit();
  EXPECT_TRUE(DiskHolds(machine_.Image(1),
                        {resident_, neighbour, {{}, VolumeType::kFat16, partitions_[0].tree}}));
  EXPECT_EQ(DataPartitions(machine_.Image(1))[2],
            (PartitionEntry{20 * kCylinder + 63, 12 * kCylinder - 63, 0x0E}));
}

TEST_F(Planner, TheKeepvaultIsOverwrittenOnlyWithConsent) {
  machine_.AddDisk(400 * kMiB, {{{2048, 300000, 0xBC}, VolumeType::kFat32}});
  Open();
  const Extent keepvault = PartitionsOf(disks_[1])[0];
  EXPECT_FALSE(CheckTargetDisk(disks_[0], disks_[1], {}, Decline));
  EXPECT_TRUE(CheckTargetDisk(disks_[0], disks_[1], {}, Agree));
  EXPECT_FALSE(BeginRestoreOf(0).PlanOnto(keepvault, {}, Decline));

  const ArchiveLocation inside{keepvault, /*is_place=*/true};
  EXPECT_TRUE(inside.IsOnlyPartitionOf(disks_[1]));
  EXPECT_FALSE(CheckTargetDisk(disks_[0], disks_[1], inside, Agree));
  EXPECT_FALSE(BeginRestoreOf(0).PlanOnto(keepvault, inside, Agree));
  EXPECT_TRUE(da_api_mark_value() == 0);
}

TEST_F(Planner, ADiskIsRestoredAroundTheKeepvaultThatHoldsItsArchive) {
  const auto run = [](Processor::Operation& operation) {
    if (!operation.Execute(nullptr)) return false;
    const Processor::BatchResult result = operation.GetResult(nullptr);
    operation.Finish();
    return result == Processor::BatchResult::kSucceeded;
  };
  const PartitionEntry vault{63488, 100000, 0xBC};
  machine_.AddDisk(
      100 * kMiB,
      {resident_, {{61440, 120000, 0x05}}, {vault, VolumeType::kFat32, {}, {"-n", "CORVANE KV"}}});
  const Path image = machine_.Image(1);
  const std::vector<PartitionEntry> table = ReadPartitionTable(image);
  Open();
  {
    const auto backup = Processor::MakeRef<Stelvarin::Backup>();
    backup->SetHiddenLocation();
    backup->AddSource(DaProcessor::FindDiskByNumber(2));
    ASSERT_TRUE(run(*backup));
  }
  WriteFileRange(image, resident_.entry.start * 512, RandomContent(kMiB, 1));
  const Bytes vault_before = ReadFileRange(image, vault.start * 512, 4 * kMiB);

  const auto restore = Processor::MakeRef<Stelvarin::Restore>();
  restore->SetHiddenLocation(DaProcessor::FindKeepvaultPlace());
  restore->SelectPit(DaProcessor::ScanImageArchiveFiles(*restore->GetPlace()->GetDir()).at(0).id);
  ASSERT_EQ(restore->OpenForRead(), DaProcessor::OpenResult::kDone);
  da_api_set(DaId::computer, restore->GetComputer());
  const uint32_t source = DisksOfSelectedComputer().at(0);
  restore->GetPlace()->Select();
  const ArchiveLocation location = ArchiveLocation::InSelectedPlace();
  ASSERT_TRUE(CheckTargetDisk(source, disks_[1], location, Agree));
  ASSERT_TRUE(PlanDiskRestore(source, disks_[1], location));
  ASSERT_TRUE(restore->SaveState());
  ASSERT_TRUE(run(*restore));

  EXPECT_EQ(ReadPartitionTable(image), table);
  EXPECT_TRUE(PartitionHolds(image, resident_.entry, VolumeType::kFat16, resident_.tree));
  EXPECT_TRUE(ReadFileRange(image, vault.start * 512, 4 * kMiB) == vault_before);
}

TEST_F(Planner, ACloneGrowsInProportionAndTakesTheUsersSizes) {
  machine_.AddBlankDisk(100 * kCylinder * 512);
  Open();
  ClonePlanner planner(disks_[0], disks_[1]);
  ASSERT_TRUE(planner.planClone(Sizes::kProportional));
  EXPECT_THAT(EndsInCylinders(disks_[1]), ElementsAre(34, 62, 97, 100));

  {
    const MarkedOperation by_hand(1);
    da_api_set(DaId::holder, PartitionsOf(disks_[1])[0].name);
    da_api_set(DaId::size, 20 * kCylinder);
    da_api_set(DaId::flush);
  }
  ASSERT_TRUE(planner.replanFromTarget());
  EXPECT_THAT(EndsInCylinders(disks_[1]), ElementsAre(20, 62, 97, 100));
  da_api_set(DaId::op_mode, true);
  EXPECT_EQ(da_api_get(DaId::op_len), 4) << "no resize is left, only the copies";
  da_api_set(DaId::op_mode, false);

  Commit();
  EXPECT_TRUE(DiskHolds(machine_.Image(1), partitions_));
}

TEST_F(Planner, ACloneKeepsSizesAndGapsOrPlansNothing) {
  machine_.AddDisk(200 * kMiB, {{{63, 3 * kCylinder - 63, 0x06}, VolumeType::kFat16},
                                {{8 * kCylinder, 4 * kCylinder, 0x83}, VolumeType::kExt2}});
  machine_.AddBlankDisk(400 * kMiB);
  machine_.AddBlankDisk(40 * kMiB);
  Open();
  EXPECT_EQ(ClonePlanner(disks_[2], disks_[3]).planClone(Sizes::kProportional).code,
            LayoutResult::Code::kNothingToCopy);
  EXPECT_EQ(ClonePlanner(disks_[0], disks_[3]).planClone(Sizes::kProportional).code,
            LayoutResult::Code::kDoesNotFit);
  EXPECT_FALSE(ClonePlanner(disks_[1], disks_[3]).planClone(Sizes::kKept));
  EXPECT_TRUE(PartitionsOf(disks_[3]).empty());

  ASSERT_TRUE(ClonePlanner(disks_[1], disks_[2]).planClone(Sizes::kKept));
  EXPECT_THAT(EndsInCylinders(disks_[2]), ElementsAre(3, 12));
  EXPECT_EQ(PartitionsOf(disks_[2])[1].begin, 8 * kCylinder);
  undoToMark(kCloneMark);
  EXPECT_TRUE(PartitionsOf(disks_[2]).empty());
}

// A restored ext2 volume of one group that is then resized keeps its inode table in that resize,
// which works in place: the plan takes only sizes that the resize makes, the smallest of them too.
TEST_F(Planner, ARestoredVolumeOfOneGroupTakesOnlySizesThatItsResizeMakes) {
  // Nearly a cylinder of data, which a volume of that size holds only with a short inode table.
  FileTree tree;
  for (uint64_t file = 0; file < 7; ++file) {
    tree["f" + std::to_string(file)] = RandomContent(kMiB + 50 * kKiB, file);
  }
  const PartitionContent lone{
      {2048, 100 * kMiB / 512, 0x83}, VolumeType::kExt2, tree, {"-b", "4096"}};
  machine_.AddDisk(200 * kMiB, {lone});
  machine_.AddBlankDisk(200 * kMiB);
  Open();
  PartitionRestore restore =
      PartitionRestore::Begin(PartitionsOf(disks_[1])[0].name.id, Resize::kNo).value();
  const Extent space = restore.FirstFreeSpace(disks_[2]).value();
  ASSERT_TRUE(restore.PlanOnto(space, {}, Agree, 6 * kCylinder));
  const uint32_t begin = restore.item().new_begin;
  uint32_t cylinders = 1;
  while (!restore.ApplySize(begin, cylinders * kCylinder)) ASSERT_LT(++cylinders, 6u);
  EXPECT_GT(cylinders, 1u) << "one would take the data only with a short table";
  Commit();
  EXPECT_TRUE(DiskHolds(machine_.Image(2), {{{}, VolumeType::kExt2, lone.tree}}));
}

TEST_F(Planner, ABootRecordLeavesTheTargetsPartitions) {
  WriteFileRange(machine_.Image(0), 0, RandomContent(440, 1));
  machine_.AddDisk(40 * kMiB, {resident_});
  Open();
  ASSERT_TRUE(PlanMbrRestore(disks_[0], disks_[1]));
  Commit();
  EXPECT_EQ(ReadFileRange(machine_.Image(1), 0, 440), RandomContent(440, 1));
  EXPECT_TRUE(DiskHolds(machine_.Image(1), {resident_}));
}

}  // namespace
}  // namespace plan
