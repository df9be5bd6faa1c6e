// Backup and restore through archives that lie on a volume of the machine.
#include "disks/holders/smart_op_disk.h"
#include "disks/mount/volume_mount_manager.h"
#include "engine_fixture.h"
#include "imaging/volume/errors.h"
#include "support/errors.h"

namespace {

using platform::memory::Transfers;
using resizer::FsType;
using testing::ElementsAre;
using enum DaId;

// The numbers of the disks follow the order in which they are added, so a test has to add its
// source, disk 0, before it calls `Start`, which adds the store and the target as 1 and 2 and only
// then opens the engine. Tests with another layout call `Open` and set `path_` themselves;
// `store_` and `target_` stay null there.
class EngineArchive : public EngineTest {
 protected:
  static constexpr size_t kStore = 1;
  static constexpr size_t kTarget = 2;

  void Start(uint64_t target_size) {
    store_ = &AddArchiveDisk();
    target_ = &machine_.AddBlankDisk(target_size);
    Open();
    path_ = PathOn(kStore, u"a.svb");
  }

  // Leaves `cur_disk` on the source, so a plan that restores a disk must set `cur_disk` again
  // before `copy_disk`. With `append`, the archive at `path_` gains a further point.
  DaError BackUpDisk(bool append = false) {
    Set({{cur_disk, Disk(0)}, {backup_disk, DaBackupMark::kUsedBlocks}});
    return BackUp(path_, append);
  }

  // A function that returns a value cannot use ASSERT_EQ, so after a failed backup the opening is
  // still tried. The result is the id of the archived disk, from which `PartitionsOf` gets those
  // of its partitions.
  uint32_t BackUpAndOpen() {
    EXPECT_EQ(BackUpDisk(), DaError::kNone);
    return OpenArchive(path_);
  }

  Device* store_ = nullptr;
  Device* target_ = nullptr;
  std::u16string path_;
};

TEST_F(EngineArchive, RestoresAWholeDiskAsItWas) {
  Device& source = AddSampleDisk();
  Start(250 * kMiB);
  const uint32_t archived = BackUpAndOpen();
  EXPECT_THAT(commands_, ElementsAre(backup_disk, backup_part, backup_part, backup_part));
  // Both counts are unsigned, so a sum of 0 means that each is 0: the source was not written, and
  // nothing written to the store still waits for a flush.
  EXPECT_EQ(source.counters().writes + store_->counters().unflushed_writes, 0u);

  const std::vector<uint32_t> saved = PartitionsOf(archived);
  Plan({{archive_check, 0}, {cur_disk, Disk(kTarget)}, {copy_disk, archived}});
  ASSERT_EQ(Commit(), DaError::kNone);
  EXPECT_TRUE(IsSampleDisk(kTarget));
  EXPECT_EQ(support::ReadFileRange(machine_.Image(kTarget), 0, kSector),
            support::ReadFileRange(machine_.Image(0), 0, kSector));
  // The restored partition names the archived one it came from. Number 5, the logical partition,
  // is the third that was saved.
  da_api_set(id, Id(kTarget, 5));
  EXPECT_EQ(da_api_get(restored), saved[2]);
  EXPECT_EQ(da_api_get(disk_restored), archived);
  EXPECT_TRUE(disks::mount_manager_root()->OpenDir(PathOn(kTarget, u"")));
}

TEST_F(EngineArchive, RestoresOntoASmallerDiskPartitionByPartition) {
  AddSampleDisk();
  Start(120 * kMiB);
  const uint32_t archived = BackUpAndOpen();
  const std::vector<uint32_t> saved = PartitionsOf(archived);
  // The whole disk does not fit into 120 MiB, and that shows as soon as the copy is set, before
  // any commit.
  Set({{cur_disk, Disk(kTarget)}, {copy_disk, archived}});
  EXPECT_EQ(da_api_error(), DaError::kDoesNotFit);

  Plan({{cur_disk, Disk(kTarget)}, {clear_disk, 0}});
  for (const uint32_t partition : saved) {
    Plan({{id, partition},
          {copy, 0},
          {disk, Disk(kTarget)},
          {size, partition == saved.back() ? 0 : 3 * kCylinder},
          {DaId::flush, 0}});
  }
  Plan({{cur_disk, Disk(kTarget)}, {copy_mbr, archived}});
  ASSERT_EQ(Commit(), DaError::kNone);
  // `Holds` takes rows of the table, not partition numbers: row 2 is the extended partition, so
  // the logical FAT32 one, number 5, is row 3.
  EXPECT_TRUE(Holds(kTarget, 0, VolumeType::kFat16));
  EXPECT_TRUE(Holds(kTarget, 1, VolumeType::kExt3));
  EXPECT_TRUE(Holds(kTarget, 3, VolumeType::kFat32));
  // `copy_mbr` brings more than sector 0: the rest of the first track, where the loader's code
  // lies, must arrive too.
  EXPECT_EQ(support::ReadFileRange(machine_.Image(kTarget), kSector, (kTrack - 1) * kSector),
            Bytes(loader_.begin(), loader_.begin() + (kTrack - 1) * kSector));
}

// The user learns what the disk said, not only that the boot record was not written.
TEST_F(EngineArchive, ABootRecordThatCannotBeWrittenFailsWithTheDisksOwnError) {
  AddSampleDisk();
  Start(250 * kMiB);
  const uint32_t archived = BackUpAndOpen();
  Plan({{cur_disk, Disk(kTarget)}, {copy_mbr, archived}});
  // Set after the backup and the plan, so that only the commit meets the fault; clearing
  // `failures_` then leaves just what the commit reports.
  target_->FailSectors(Transfers::kWrites, 0);
  failures_.clear();
  EXPECT_EQ(Commit(), DaError::kOperationFailed);
  EXPECT_THAT(failures_, ElementsAre(copy_mbr));
  // The error is a chain: the failed write of the engine on top, the transfer error of the disk as
  // its cause.
  const ErrorRef failure = da_api_last_failure();
  EXPECT_TRUE(support::FailedWith(failure, resizer::ErrorCode::kWrite));
  EXPECT_TRUE(support::FailedWith(failure.Cause(), disks::DiskError::kTransferFailed));
}

TEST_F(EngineArchive, APartitionOfAnEarlierPointGoesBackToItsOwnPlace) {
  AddSampleDisk();
  Start(kMiB);
  ASSERT_EQ(BackUpDisk(), DaError::kNone);
  Plan({{id, Id(0, 1)}, {format, FsType::kFat16}, {id, Id(0, 5)}, {format, FsType::kFat32}});
  ASSERT_EQ(Commit(), DaError::kNone);
  ASSERT_EQ(BackUpDisk(true), DaError::kNone);

  const uint32_t newest = OpenArchive(path_);
  // Both walks are put before their first item, so that the steps reach the first point and its
  // first disk. The check below makes sure that this is not the newest point, which `OpenArchive`
  // gave.
  Set({{archive_pit_cur, kDaNoPoint}, {archive_pit_next, 0}, {cur_disk, 0}, {disk_next, 0}});
  ASSERT_NE(da_api_get(cur_disk), newest);
  const std::vector<uint32_t> saved = PartitionsOf(da_api_get(cur_disk));
  // Only partitions 1 and 5 were formatted, so only they are copied back; the ext3 one still has
  // its contents.
  Plan({{id, saved[0]}, {copy, 0}, {target, Id(0, 1)}});
  Plan({{id, saved[2]}, {copy, 0}, {target, Id(0, 5)}, {fs, FsType::kNone}});
  ASSERT_EQ(Commit(), DaError::kNone);
  EXPECT_TRUE(IsSampleDisk(0));
}

TEST_F(EngineArchive, ADiskWithoutAnMbrComesBackByteForByte) {
  const support::Path image = machine_.scratch() / "gpt.img";
  support::WriteFile(image, support::CompressibleContent(20 * kMiB, 5));
  ASSERT_TRUE(support::CommandSucceeds({"sgdisk", "-Z", "-o", "-n", "1:2048:0", image}));
  machine_.Attach(image);
  machine_.AddBlankDisk(19 * kMiB);
  AddArchiveDisk();
  machine_.AddDisk(20 * kMiB, {{{2048, 8192, 0x01}, VolumeType::kFat12}});
  Open();
  path_ = PathOn(2, u"a.svb");
  const uint32_t archived = BackUpAndOpen();
  // 0xEE is the type of the protective MBR entry that a GPT disk carries.
  EXPECT_EQ(da_api_get(disk_unsup), 0xEE);

  Plan({{cur_disk, Disk(1)}, {copy_disk, archived}});
  EXPECT_EQ(Commit(), DaError::kDoesNotFit);
  // The first pass overwrites a disk with an MBR and a FAT12 volume, the second one that already
  // holds the GPT copy.
  for (int pass = 0; pass < 2; ++pass) {
    Plan({{cur_disk, Disk(3)}, {copy_disk, archived}});
    ASSERT_EQ(Commit(), DaError::kNone);
    EXPECT_EQ(Checksum(3), Checksum(0));
  }
}

TEST_F(EngineArchive, TheVolumeWithTheArchiveIsNeverOverwritten) {
  AddSampleDisk();
  Start(kMiB);
  const uint32_t archived = BackUpAndOpen();
  // Taken after the backup, which itself writes to this disk.
  const uint64_t before = Checksum(kStore);
  Plan({{cur_disk, Disk(kStore)}, {copy_disk, archived}});
  EXPECT_EQ(Commit(), DaError::kNotLocked);
  Plan({{id, PartitionsOf(archived)[0]}, {copy, 0}, {target, Id(kStore, 1)}});
  EXPECT_EQ(Commit(), DaError::kNotLocked);
  EXPECT_EQ(Checksum(kStore), before);
}

TEST_F(EngineArchive, AnExcludedPartitionSurvivesTheRestoreOfItsDisk) {
  AddSampleDisk();
  Open();
  path_ = static_cast<char16_t>(machine_.Partition(0, 5).AssignedLetter()) +
          std::u16string(u":\\a.svb");
  // The archive lies on this partition, and the restore reads it from there while it rewrites the
  // same disk. Left in the backup, the partition would be a target that holds the archive, which
  // the test above shows to be refused.
  Set({{id, Id(0, 5)}, {backup_part, DaBackupMark::kExcluded}});
  const uint32_t archived = BackUpAndOpen();
  Plan({{id, Id(0, 1)}, {wipe, 1}, {delete_, 0}});
  ASSERT_EQ(Commit(), DaError::kNone);

  Plan({{cur_disk, Disk(0)},
        {copy_disk, archived},
        {computer, 0},
        {computer_archive, 0},
        {archive_check, 0}});
  ASSERT_EQ(Commit(), DaError::kNone);
  EXPECT_TRUE(Holds(0, 0, VolumeType::kFat16));
  EXPECT_TRUE(Holds(0, 1, VolumeType::kExt3));
}

TEST_F(EngineArchive, AnArchiveMayLieOnTheVolumeThatItHolds) {
  AddSampleDisk();
  Start(200 * kMiB);
  path_ = PathOn(0, u"a.svb");
  // The braced list is evaluated before `Plan` is called, so the backup is complete, and its
  // `cur_disk` is replaced, when the plan begins.
  Plan({{cur_disk, Disk(kTarget)}, {copy_disk, BackUpAndOpen()}});
  ASSERT_EQ(Commit(), DaError::kNone);
  EXPECT_TRUE(Holds(kTarget, 1, VolumeType::kExt3));
  const support::Path volume = machine_.scratch() / "volume";
  support::ExtractPartition(machine_.Image(kTarget), Table(kTarget)[0], volume);
  support::FileTree restored_tree = support::ExtractTree(volume, VolumeType::kFat16);
  // The volume was saved while the archive was being written on it, so the copy may hold a file of
  // that name, which the sample tree lacks.
  restored_tree.erase("a.svb");
  EXPECT_TRUE(support::SameTree(restored_tree, tree_));
}

TEST_F(EngineArchive, ADiskThatIsOneVolumeIsNoFreeSpace) {
  AddSampleDisk();
  const support::Path image = machine_.scratch() / "whole.img";
  support::MakeVolume(image, VolumeType::kFat16, 60 * kMiB, tree_);
  machine_.Attach(image);
  Open();
  Plan({{id, Id(0, 1)}, {copy, 0}, {disk, Disk(1)}});
  // A volume without a partition table fills the disk, so a copy is refused until `clear_disk` is
  // planned first.
  EXPECT_EQ(Commit(), DaError::kDiskUnchangeable);
  Plan({{cur_disk, Disk(1)}, {clear_disk, 0}, {id, Id(0, 1)}, {copy, 0}, {disk, Disk(1)}});
  ASSERT_EQ(Commit(), DaError::kNone);
  EXPECT_TRUE(Holds(1, 0, VolumeType::kFat16));
}

TEST_F(EngineArchive, ABackupThatFailsSaysSoAndLeavesNoArchive) {
  Device& source = AddSampleDisk();
  Start(kMiB);
  const std::function<void()> faults[] = {
      [&] { source.FailSectors(Transfers::kReads, 100); },
      [&] { source.FailSectors(Transfers::kReads, 68000, 100000); }};
  for (const auto& fault : faults) {
    fault();
    EXPECT_EQ(BackUpDisk(), DaError::kBackupFailed);
    EXPECT_EQ(failures_.back(), backup_commit);
    // A failed backup must leave no partial file, and `backup_commit` must read as unset again.
    // `Repair` then gives the next fault a healthy disk to start from.
    EXPECT_FALSE(disks::mount_manager_root()->OpenFile(path_, true));
    EXPECT_FALSE(da_api_get(backup_commit));
    source.Repair();
  }
}

TEST_F(EngineArchive, AFileSystemThatCannotBeReadIsSavedSectorBySector) {
  machine_.AddDisk(40 * kMiB, {{{2048, 60000, 0x83}, VolumeType::kExt4, tree_}});
  Start(100 * kMiB);
  const uint32_t archived = BackUpAndOpen();
  // The failed check is noted, yet the backup itself succeeds.
  EXPECT_THAT(failures_, ElementsAre(check));
  Plan({{id, PartitionsOf(archived)[0]}, {copy, 0}, {disk, Disk(kTarget)}});
  ASSERT_EQ(Commit(), DaError::kNone);
  EXPECT_TRUE(Holds(kTarget, 0, VolumeType::kExt4));
}

TEST_F(EngineArchive, AJournalCarriesThePlanIntoAnotherSession) {
  AddSampleDisk();
  Start(300 * kMiB);
  Plan({{id, PartitionsOf(BackUpAndOpen())[1]},
        {copy, 0},
        {disk, Disk(kTarget)},
        {size, 8 * kCylinder},
        {DaId::flush, 0},
        {begin, 2 * kCylinder}});
  std::string journal;
  ASSERT_EQ(da_api_write_state(journal, false), DaJournalResult::kDone);
  // Writing the journal empties the session's plan, so what is committed later can only come from
  // the journal.
  EXPECT_EQ(da_api_get(history_len), 0);

  // Everything in the archive gets other ids this time.
  Set({{computer, 0}, {computer_archive, 0}, {close_computer, 0}});
  OpenArchive(path_);
  ErrorRef reason;
  ASSERT_EQ(da_api_read_state(journal.c_str(), reason), DaJournalResult::kDone) << journal;
  // Reading the journal only plans; the target is first written by the commit.
  EXPECT_EQ(target_->counters().writes, 0u);
  ASSERT_EQ(Commit(), DaError::kNone);
  // The place asked for runs from cylinder 2 to cylinder 10. The entry starts one sector later and
  // is one sector shorter, so the end stays: 2 * kCylinder + 1 + 8 * kCylinder - 1 = 10 *
  // kCylinder.
  EXPECT_THAT(Table(kTarget),
              ElementsAre(PartitionEntry{2 * kCylinder + 1, 8 * kCylinder - 1, 0x83, true}));
  EXPECT_TRUE(Holds(kTarget, 0, VolumeType::kExt3));
  // The target is no longer the disk that the plan was made for, and the reason names it.
  EXPECT_EQ(da_api_read_state(journal.c_str(), reason), DaJournalResult::kDiskNotFound);
  EXPECT_THAT(reason.GetText().ToUtf8(), testing::HasSubstr("названный в плане операций"));
}

}  // namespace
