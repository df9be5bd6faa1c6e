// Changes to partitions, judged by sfdisk and the file systems' own checkers.
#include "disks/mount/volume_mount_manager.h"
#include "engine/core/boot_restore.h"
#include "engine/core/fs_vocabulary.h"
#include "engine_fixture.h"
#include "support/sample_disk.h"
#include "texts/imaging_errors.h"

namespace {

using platform::memory::Transfers;
using resizer::FsType;
using testing::ElementsAre;
using enum DaId;

// Drive 0 holds the sample disk: a FAT16 and an ext3 primary and an extended partition with one
// FAT32 logical. Drive 1 is blank, a target for copies. A test plans steps, commits them and then
// judges the disk images from outside the engine.
class EngineCommit : public EngineTest {
 protected:
  // Members are initialised in the order of their declaration, so the sample disk is attached
  // first and the blank one second. The engine opens after both, so that it finds them.
  EngineCommit() : source_(AddSampleDisk()), blank_(machine_.AddBlankDisk(400 * kMiB)) { Open(); }

  testing::AssertionResult TableIsValid(size_t drive) const {
    return support::CommandSucceeds({"sfdisk", "-V", machine_.Image(drive)});
  }

  Device& source_;
  Device& blank_;
};

TEST_F(EngineCommit, MovesAndResizesInPlace) {
  // The logical partition grows over the place of its own table. The ext3 volume, moved onto a
  // cylinder, keeps its blocks in step, so it begins a sector late.
  Plan({{id, Id(0, 2)},
        {begin, 5 * kCylinder},
        {size, 3 * kCylinder},
        {id, Id(0, 5)},
        {begin, 8 * kCylinder},
        {size, 16 * kCylinder}});
  // Planning alone must leave the disk untouched; the writes begin with the commit.
  EXPECT_EQ(source_.counters().writes, 0u);
  ASSERT_EQ(Commit(), DaError::kNone);
  // The late begin of the ext3 partition is taken from its size, so its end stays on a cylinder: 5
  // + 3 gives cylinder 8, just where the extended partition begins. The logical one starts a track
  // into that, behind its table.
  EXPECT_THAT(Table(0),
              ElementsAre(PartitionEntry{2048, 65536, 0x06, true},
                          PartitionEntry{5 * kCylinder + 1, 3 * kCylinder - 1, 0x83},
                          PartitionEntry{8 * kCylinder, 16 * kCylinder, 0x05},
                          PartitionEntry{8 * kCylinder + kTrack, 16 * kCylinder - kTrack, 0x0B}));
  // Rows count from 0 and list the logical partitions after the primaries, while ids count
  // primaries from 1 and logical ones from 5. So Id(0, 5) is row 3 here.
  EXPECT_TRUE(Holds(0, 0, VolumeType::kFat16));
  EXPECT_TRUE(Holds(0, 1, VolumeType::kExt3));
  EXPECT_TRUE(Holds(0, 3, VolumeType::kFat32));
  EXPECT_EQ(source_.counters().unflushed_writes, 0u);
}

// Copied as they are, over their own place, the sectors of the ext3 volume keep their count: only
// the begin goes to a cylinder, where a size rounded up to whole cylinders would only add sectors
// that its file system does not use.
TEST_F(EngineCommit, MovesSectorBySectorAtItsOwnSize) {
  // The new place lies in that of the first partition, which has to go before the move is planned.
  Plan({{id, Id(0, 1)}, {delete_, 0}});
  Plan({{id, Id(0, 2)}, {context_none, 0}, {begin, kCylinder + 100}, {size, 102400}});
  // The begin asked for, 100 sectors past the cylinder, is rounded down to it, and the size is
  // left alone.
  EXPECT_EQ(da_api_get(full_begin), kCylinder);
  EXPECT_EQ(da_api_get(full_size), 102400u);
  ASSERT_EQ(Commit(), DaError::kNone);
  EXPECT_TRUE(TableIsValid(0));
  const std::vector<PartitionEntry> table = Table(0);
  const auto ext3 = std::ranges::find(table, uint8_t{0x83}, &PartitionEntry::type);
  ASSERT_NE(ext3, table.end()) << testing::PrintToString(table);
  // With the active partition gone, the table gives the mark to the first one.
  EXPECT_EQ(*ext3, (PartitionEntry{kCylinder, 102400, 0x83, true}));
  EXPECT_TRUE(support::PartitionHolds(machine_.Image(0), *ext3, VolumeType::kExt3, tree_));
  EXPECT_TRUE(Holds(0, table.size() - 1, VolumeType::kFat32));
}

// The edits of the first copy are planned last, when later operations already follow it, so its id
// is kept to select it again. Its second size, 5 cylinders, replaces the 10 of the copy.
TEST_F(EngineCommit, CopiesCreatesAndEdits) {
  Plan({{id, Id(0, 1)}, {copy, 0}, {disk, Disk(1)}, {size, 10 * kCylinder}});
  const uint32_t first = da_api_get(id);
  Plan({{id, Id(0, 2)}, {copy, 0}, {disk, Disk(1)}, {primary, 0}, {fs, FsType::kNone}});
  Plan({{create, 0},
        {disk, Disk(1)},
        {fs, FsType::kFat32},
        {type, 0xBC},
        {begin, 30 * kCylinder},
        {label, da_encode_label(u"VAULT", FsType::kFat32)}});
  Plan({{id, first}, {size, 5 * kCylinder}, {DaId::flush, 0}, {hidden, 1}});
  // The flush closes the change of size as an operation of its own, so hiding the partition
  // becomes a separate one after it.
  EXPECT_THAT(PendingOperations(), ElementsAre(copy, copy, create, context, hidden));
  ASSERT_EQ(Commit(), DaError::kNone);

  EXPECT_TRUE(TableIsValid(1));
  // Hiding turns type 0x06 into 0x16. The second copy was placed while the first still had 10
  // cylinders, so it stays at cylinder 10 after the first shrinks to 5. As a logical partition it
  // comes last, although the primary in row 2 begins behind it.
  EXPECT_THAT(Table(1),
              ElementsAre(PartitionEntry{kTrack, 5 * kCylinder - kTrack, 0x16, true},
                          PartitionEntry{10 * kCylinder, 7 * kCylinder, 0x05},
                          PartitionEntry{17 * kCylinder, 33 * kCylinder, 0xBC},
                          PartitionEntry{10 * kCylinder + kTrack, 7 * kCylinder - kTrack, 0x83}));
  EXPECT_TRUE(Holds(1, 0, VolumeType::kFat16));
  EXPECT_TRUE(Holds(1, 3, VolumeType::kExt3));
  EXPECT_TRUE(support::PartitionHolds(machine_.Image(1), Table(1)[2], VolumeType::kFat32, {}));
  da_api_set(id, Id(1, 3));
  EXPECT_EQ(da_get_volume_label(), u"VAULT");
  // The id given during planning still names the partition after the commit, and leads back to the
  // one it was copied from.
  da_api_set(id, first);
  EXPECT_EQ(da_api_get(restored), Id(0, 1));
  EXPECT_EQ(source_.counters().writes, 0u);
}

// The sample partitions do not begin on cylinders, and a format or a label must not round them.
// The whole table can be compared because ext2 and ext3 share type 0x83.
TEST_F(EngineCommit, FormatAndLabelKeepAnUnalignedExtent) {
  const std::vector<PartitionEntry> before = Table(0);
  // The last step selects the first partition, so the label set below goes to the FAT volume and
  // not to the one being formatted.
  Plan({{id, Id(0, 2)}, {format, FsType::kExt2}, {id, Id(0, 1)}});
  da_api_set(tmp, 0);
  da_set_volume_label(u"DATA");
  ASSERT_EQ(Commit(), DaError::kNone);
  EXPECT_EQ(Table(0), before);
  EXPECT_TRUE(support::PartitionHolds(machine_.Image(0), before[1], VolumeType::kExt2, {}));
  EXPECT_TRUE(Holds(0, 0, VolumeType::kFat16));
  da_api_set(id, Id(0, 1));
  EXPECT_EQ(da_get_volume_label(), u"DATA");
}

// Deleting takes away the entry but leaves the contents, so a new entry at the same place brings
// the volume back. Sector 67584 is where the first partition ends: 2048 + 65536.
TEST_F(EngineCommit, UndeletesWhatWasDeleted) {
  Plan({{id, Id(0, 2)}, {delete_, 0}});
  ASSERT_EQ(Commit(), DaError::kNone);
  Plan({{create, 0}, {disk, Disk(0)}, {undelete, 1}, {begin, 67584}});
  ASSERT_EQ(Commit(), DaError::kNone);
  EXPECT_TRUE(IsSampleDisk(0));
}

TEST_F(EngineCommit, ClonesADiskAndWipesTheSource) {
  Plan({{cur_disk, Disk(1)},
        {copy_geometry, Disk(0)},
        {copy_disk, Disk(0)},
        {cur_disk, Disk(0)},
        {clear_disk, 1}});
  // There are as many clones as the sample disk has volumes, the extended partition not counted.
  // The copy has to come before the clearing, which destroys what it reads.
  EXPECT_THAT(PendingOperations(), ElementsAre(clone, clone, clone, copy_disk, clear_disk));
  ASSERT_EQ(Commit(), DaError::kNone);
  EXPECT_TRUE(IsSampleDisk(1));
  // The comparison starts after sector 0, which holds the table; its entries are checked on their
  // own below.
  EXPECT_EQ(support::ReadFileRange(machine_.Image(0), kSector, 100 * kMiB), Bytes(100 * kMiB));
  EXPECT_THAT(Table(0), testing::Each(testing::Field(&PartitionEntry::size, 0)));
}

TEST_F(EngineCommit, ACopyThatFailsSparesTheSource) {
  // The faults hit a read of the source, a run of writes in the target, the first sector of the
  // target and its flushes. Each must be noticed before the clearing of the source, the next
  // operation, can start.
  const std::function<void()> faults[] = {
      [&] { source_.FailSectors(Transfers::kReads, 1000); },
      [&] { blank_.FailSectors(Transfers::kWrites, 67584, 100); },
      [&] { blank_.FailSectors(Transfers::kWrites, 0); }, [&] { blank_.FailFlushes(); }};
  for (const auto& fault : faults) {
    Plan({{cur_disk, Disk(1)}, {copy_disk, Disk(0)}, {cur_disk, Disk(0)}, {clear_disk, 1}});
    fault();
    // Only failures of the commit may count, so that the first one recorded is that of the copy.
    failures_.clear();
    EXPECT_EQ(Commit(), DaError::kOperationFailed);
    EXPECT_EQ(failures_.at(0), copy_disk);
    EXPECT_TRUE(da_api_last_failure());
    // The counter runs on through the rounds, so a single clearing in any of them would show here.
    EXPECT_EQ(source_.counters().writes, 0u);
    source_.Repair();
    blank_.Repair();
  }
}

TEST_F(EngineCommit, ACancelStopsItAndSurvivesTheHooks) {
  Plan({{cur_disk, Disk(1)}, {copy_disk, Disk(0)}, {cur_disk, Disk(0)}, {clear_disk, 1}});
  // Besides cancelling, the hook changes the selected partition and disk, which a commit must not
  // rely on while it runs.
  da_api_set_step_hook([&](uint32_t, uint32_t) {
    Set({{cancel_flag, 1}, {id, 0}, {cur_disk, 0}});
  });
  // A cancel is no error. Only da_api_commit_ran_to_end() tells it from a commit that did
  // everything.
  EXPECT_EQ(Commit(), DaError::kNone);
  EXPECT_TRUE(da_api_get(cancel_flag));
  EXPECT_FALSE(da_api_commit_ran_to_end());
  EXPECT_EQ(source_.counters().writes, 0u);
}

// A cancel that comes once the last step has looked for one for the last time stops nothing: the
// copy is whole, and the commit says that it ran to its end.
TEST_F(EngineCommit, ACancelAfterTheLastLookStopsNothing) {
  // The first copy counts the reports of progress, and the second cancels at the last of them.
  // With 40 reports, the flag would be set during the 40th. Both runs must report equally often,
  // hence the same plan and a target made blank in between.
  uint32_t reports = 0;
  da_api_set_step_hook([&](uint32_t, uint32_t) { ++reports; });
  // Recording has to begin before the first commit, since only the recorded runs are set back to
  // zero.
  blank_.RecordWrites();
  Plan({{cur_disk, Disk(1)}, {copy_disk, Disk(0)}});
  ASSERT_EQ(Commit(), DaError::kNone);
  ASSERT_TRUE(da_api_commit_ran_to_end());
  // The target is blank again.
  for (const auto& [first, count] : blank_.TakeWritten()) {
    const Bytes zeros(count * kSector);
    ASSERT_EQ(blank_.Write(first, zeros), platform::DiskStatus::kOk);
  }
  const uint32_t last = reports;
  reports = 0;
  da_api_set_step_hook([&](uint32_t, uint32_t) {
    if (++reports == last) da_api_set(cancel_flag, 1);
  });
  Plan({{cur_disk, Disk(1)}, {copy_disk, Disk(0)}});
  EXPECT_EQ(Commit(), DaError::kNone);
  EXPECT_TRUE(da_api_get(cancel_flag));
  EXPECT_TRUE(da_api_commit_ran_to_end());
  EXPECT_TRUE(IsSampleDisk(1));
}

TEST_F(EngineCommit, APlanThatCannotWorkWritesNothing) {
  const uint32_t first = Id(0, 1);
  const std::pair<Steps, DaError> cases[] = {
      {{{id, Id(0, 5)}, {copy, 0}, {disk, Disk(0)}, {fs, FsType::kNone}}, DaError::kDoesNotFit},
      {{{id, Id(0, 5)}, {copy, 0}, {disk, 999}, {DaId::flush, 0}}, DaError::kUnsuitableDisk},
      {{{id, Id(0, 5)}, {copy, 0}, {disk, Disk(1)}, {target, 999}}, DaError::kNoPartition},
      {{{id, 999}, {size, 1}}, DaError::kNoPartition},
      {{{id, Id(0, 2)}, {type, 0x05}}, DaError::kTypeRefused},
      {{{cur_disk, Disk(0)}, {copy_disk, Disk(1)}}, DaError::kDoesNotFit}};
  // Every bad plan follows a deletion that could be carried out on its own. The commit must refuse
  // the whole list and not stop halfway, so not even the deletion may reach the disk.
  for (const auto& [steps, expected] : cases) {
    Plan({{id, first}, {delete_, 0}});
    Plan(steps);
    EXPECT_EQ(Commit(), expected);
  }
  EXPECT_EQ(source_.counters().writes + blank_.counters().writes, 0u);
}

// A full NTFS volume whose start moves up onto its own data, with no room beside its files to
// clear the place of its new boot sectors: the plan refuses it with its reason, so that the user
// learns of it before anything is written.
class NtfsMoveUp : public EngineTest {};

TEST_F(NtfsMoveUp, OntoAFullVolumeIsRefusedByThePlan) {
  constexpr uint32_t kSectors = 40 * kMiB / kSector;
  const support::Path image = machine_.scratch() / "ntfs.img";
  PartitionContent full{{2048, kSectors, 0x07}, VolumeType::kNtfs, {}, {}};
  support::MakeDisk(image, 96 * kMiB, 0x5EED0003, {full});
  {
    // The free space is measured on an extracted copy of the volume. The filler takes all but 256
    // KiB of it, and has to be in the image before the disk is attached.
    const support::ScratchDir scratch;
    support::ExtractPartition(image, full.entry, scratch / "volume");
    const uint64_t free = support::NtfsFreeBytes(scratch / "volume");
    support::AddFilesToPartition(image, full,
                                 {{"filler", support::RandomContent(free - 256 * kKiB, 1)}});
  }
  Device& device = machine_.Attach(image);
  Open();
  // The steps are set without a commit, so the error below comes from the planning itself.
  Set({{id, Id(0, 1)}, {context, 0}, {begin, kCylinder}, {size, kSectors}});
  EXPECT_EQ(da_api_error(), DaError::kBadParameters);
  EXPECT_EQ(da_api_last_failure().GetText(),
            Processor::String(CatalogueText(texts::kErrorMoveOntoOwnData)))
      << da_api_last_failure();
  EXPECT_EQ(device.counters().writes, 0u);
}

// An ext3 volume with meta groups is neither resized in place nor moved over its own sectors,
// which a cut would leave damaged: the plan refuses both before anything is written.
TEST_F(EngineTest, AVolumeWithMetaGroupsIsNotResizedOverItself) {
  constexpr uint32_t kSectors = 40 * kMiB / kSector;
  const support::Path image = machine_.scratch() / "meta.img";
  // mke2fs does not accept meta groups together with a resize inode, so the latter is switched
  // off.
  const PartitionContent meta{{2048, kSectors, 0x83},
                              VolumeType::kExt3,
                              support::SeededTree(4),
                              {"-b", "1024", "-O", "meta_bg,^resize_inode"}};
  support::MakeDisk(image, 96 * kMiB, 0x5EED0004, {meta});
  Device& device = machine_.Attach(image);
  Open();
  // No size fits in place, and a move is refused once its place is known.
  const std::pair<Steps, DaError> kOverItself[] = {
      {{{id, Id(0, 1)}, {context, 0}, {size, kSectors / 2}}, DaError::kDoesNotFit},
      {{{id, Id(0, 1)}, {context, 0}, {begin, kCylinder}, {size, kSectors}},
       DaError::kBadParameters}};
  // The two refusals have different codes, but the user is given the same reason for both.
  for (const auto& [steps, refusal] : kOverItself) {
    SCOPED_TRACE(static_cast<uint32_t>(refusal));
    Set(steps);
    EXPECT_EQ(da_api_error(), refusal);
    EXPECT_EQ(da_api_last_failure().GetText(),
              Processor::String(CatalogueText(texts::kErrorResizeImpossible)))
        << da_api_last_failure();
  }
  EXPECT_EQ(device.counters().writes, 0u);
}

TEST_F(EngineCommit, AFailedWipeStopsIt) {
  // The bad sector, 169000, lies near the end of the ext3 partition, which runs from 67584 for
  // 102400 sectors to 169984. The wipe has therefore overwritten the beginning when it fails, and
  // the deletion planned after it must not run: all four rows remain.
  Plan({{id, Id(0, 2)}, {wipe, 2}, {id, Id(0, 1)}, {delete_, 0}});
  source_.FailSectors(Transfers::kWrites, 169000);
  EXPECT_EQ(Commit(), DaError::kWipeFailed);
  EXPECT_EQ(Table(0).size(), 4u);
  EXPECT_EQ(support::ReadFileRange(machine_.Image(0), 67584 * kSector, kMiB), Bytes(kMiB, 0xFF));
}

TEST_F(EngineCommit, BootRepairSeesBeforeAndAfterAndUserStepsRunInBetween) {
  // These are static because a local class cannot use the automatic variables of the function
  // around it.
  static std::vector<size_t> seen;
  static uint32_t watched;
  struct Watcher : DaBootRepair {
    // This starts the list anew, while the later steps add to it, so it has to be called first.
    void Remember() override { seen = {PartitionsOf(watched).size()}; }
    void Repair() override { seen.push_back(PartitionsOf(watched).size()); }
  };
  watched = Disk(0);
  da_api_set_boot_repair([] { return std::make_unique<Watcher>(); });
  da_api_set_user_run_hook([&](uint32_t, uint32_t step) {
    // The rows are counted in the image, which shows how far the commit has got when the user's
    // step runs.
    seen.push_back(Table(0).size() * step);
    return true;
  });
  uint32_t released = 0;
  da_api_set_user_release_hook([&](uint32_t handle) { released = handle; });

  Plan({{id, Id(0, 1)}, {delete_, 0}});
  da_api_set(tmp, 0);
  const uint32_t handle = da_api_set(user_property, 100);
  Plan({{id, Id(0, 2)}, {delete_, 0}});
  ASSERT_EQ(Commit(), DaError::kNone);
  // Three volumes are seen at first, without the extended partition. After the first deletion the
  // table has three rows, extended one included, and the step's value 100 makes that 300. After
  // the second deletion one volume is left.
  EXPECT_THAT(seen, ElementsAre(3, 300, 1));
  EXPECT_EQ(released, handle);
}

TEST_F(EngineCommit, ReplacesAFileOnlyByOneThatExists) {
  rio_dir& root = *disks::mount_manager_root();
  for (const auto& [name, seed] : {std::pair(u"OLD", 1), std::pair(u"NEW", 2)}) {
    root.CreateFile(PathOn(0, name), false)->Write(support::RandomContent(1000, seed));
  }
  // The missing file comes first, since a replacement that succeeds uses up NEW. After the failure
  // both files are as written; after the success OLD has the contents of NEW, from seed 2, and NEW
  // is gone.
  for (const auto& [name, expected] :
       {std::pair(u"\\NONE", DaError::kOperationFailed), std::pair(u"\\NEW", DaError::kNone)}) {
    da_api_set(tmp, 0);
    ASSERT_TRUE(da_api_queue_file_replace(name, PathOn(0, u"OLD")));
    da_api_set(file_start);
    EXPECT_EQ(Commit(), expected);
    support::FileTree tree = tree_;
    tree["OLD"] = support::RandomContent(1000, expected == DaError::kNone ? 2 : 1);
    if (expected != DaError::kNone) tree["NEW"] = support::RandomContent(1000, 2);
    EXPECT_TRUE(support::PartitionHolds(machine_.Image(0), Table(0)[0], VolumeType::kFat16, tree));
  }
}

}  // namespace
