// Selection, properties, the stack and the history, none of which may write a disk.
#include "engine/core/fs_vocabulary.h"
#include "engine_fixture.h"

namespace {

using resizer::FsType;
using testing::ElementsAre;
using enum DaId;

class EngineFrame : public EngineTest {
 protected:
  EngineFrame() : device_(AddSampleDisk()) { Open(); }
  // Runs after each test of this fixture and before the base class closes the engine, so no test
  // needs its own check for writes.
  ~EngineFrame() override { EXPECT_EQ(device_.counters().writes, 0u); }

  Device& device_;
};

TEST_F(EngineFrame, ShowsWhatSfdiskMade) {
  const std::vector<uint32_t> ids = PartitionsOf(Disk(0));
  ASSERT_EQ(ids.size(), 3u);
  // Row in the table, file system, partition number. Row 2, the extended partition, is not listed
  // by the engine, and logical partitions are numbered from 5.
  const std::tuple<size_t, FsType, uint32_t> expected[] = {
      {0, FsType::kFat16, 1}, {1, FsType::kExt3, 2}, {3, FsType::kFat32, 5}};
  for (size_t i = 0; i < ids.size(); ++i) {
    const auto [row, fs_type, partition_number] = expected[i];
    const PartitionEntry entry = Table(0)[row];
    da_api_set(id, ids[i]);
    EXPECT_EQ(PartitionEntry({da_api_get(begin), da_api_get(size), da_api_get(type).As<uint8_t>(),
                              da_api_get(active).As<bool>()}),
              entry);
    EXPECT_EQ(da_api_get(fs), fs_type);
    EXPECT_EQ(da_api_get(number), partition_number);
    EXPECT_GT(da_api_get(DaId::free).Number(), entry.size / 2);
    da_api_set(check);
    EXPECT_EQ(da_api_get(files), tree_.size());

    const DaValue name = da_api_get(strid);
    // The selection is cleared first, so the id read next can only have come from the name.
    Set({{id, 0}, {strid, name}});
    EXPECT_EQ(da_api_get(id), ids[i]);
  }
}

TEST_F(EngineFrame, SaysWhatIsMissing) {
  // Property, whether it is set or read, and the error expected with nothing selected. next_disk
  // stands twice: it cannot be read at all, while setting it lacks a disk. is_free is the reverse,
  // readable but not settable.
  const std::tuple<DaId, bool, DaError> cases[] = {
      {size, false, DaError::kNoPartition},      {max_head, false, DaError::kNoDisk},
      {minimum, false, DaError::kNoContext},     {archive_pit_time, false, DaError::kNoComputer},
      {next_disk, false, DaError::kUnknownId},   {next_disk, true, DaError::kNoDisk},
      {DaId::pop, true, DaError::kStackEmpty},   {is_free, true, DaError::kUnknownId},
      {copy, true, DaError::kNoPartition},       {backup_commit, true, DaError::kNoBuilder},
      {open_archive, true, DaError::kNoComputer}};
  for (const auto& [property, set, expected] : cases) {
    set ? da_api_set(property, 0) : da_api_get(property);
    EXPECT_EQ(da_api_error(), expected) << da_api_name_of(property);
  }
}

TEST_F(EngineFrame, TheStackRestoresUpToItsMark) {
  Set({{id, Id(0, 1)}, {push, sort_method}});
  {
    // The scope saves its three values above the sort_method pushed before it and takes back only
    // those, so one entry is left on the stack. The error raised inside stays after the scope
    // ends.
    const DaScope scope{holder, cur_disk, sort_letters};
    Set({{id, Id(0, 2)},
         {sort_letters, 3},
         {cur_disk, 0},
         {size, 0},
         {DaId::flush, 0},
         {is_mbr, 0}});
  }
  EXPECT_EQ(da_api_error(), DaError::kUnknownId);
  EXPECT_EQ(da_api_get(id), Id(0, 1));
  EXPECT_EQ(da_api_get(sort_letters), 8);
  EXPECT_EQ(da_api_get(stack_len), 1);
}

TEST_F(EngineFrame, ConsistencyAcceptsOnlyWhatHolds) {
  // 65536 is the size the first sample partition already has, so setting it passes; any other
  // value is an error while consistency is on.
  Set({{id, Id(0, 1)}, {consistency, 1}, {size, 65536}});
  EXPECT_EQ(da_api_error(), DaError::kNone);
  da_api_set(size, 1);
  EXPECT_EQ(da_api_error(), DaError::kInconsistent);
  da_api_set(consistency, 0);
}

TEST_F(EngineFrame, UndoAndRedoMoveByMarks) {
  const std::vector<uint32_t> all = PartitionsOf(Disk(0));
  Plan({{id, all[0]}, {delete_, 0}});
  Plan({{id, all[2]}, {delete_, 0}});
  EXPECT_THAT(PendingOperations(), ElementsAre(delete_, delete_));
  da_api_undo_redo();
  EXPECT_THAT(PartitionsOf(Disk(0)), ElementsAre(all[1], all[2]));
  EXPECT_TRUE(da_api_mark_value(true) == DaValue("MARK"));
  da_api_undo_redo();
  EXPECT_EQ(PartitionsOf(Disk(0)), all);
  da_api_undo_redo(true);
  EXPECT_THAT(PartitionsOf(Disk(0)), ElementsAre(all[1], all[2]));
  // A new operation after an undo discards what could still be redone: the second delete_ does not
  // return, and hidden follows the first.
  Plan({{id, all[1]}, {hidden, 1}});
  da_api_undo_redo(true, true);
  EXPECT_THAT(PendingOperations(), ElementsAre(delete_, hidden));
}

TEST_F(EngineFrame, RepeatedEditsFold) {
  Plan({{id, Id(0, 1)}, {type, 0x0E}});
  // The second edit of the same property takes the place of the first, leaving one pending
  // operation with the later value.
  Plan({{id, Id(0, 1)}, {type, 0x04}});
  EXPECT_EQ(da_api_get(history_len), 3);
  EXPECT_THAT(PendingOperations(), ElementsAre(type));
  EXPECT_EQ(da_api_get(type), 0x04);
}

TEST_F(EngineFrame, TheHistoryActsOnWhatWasSelectedUnderTmp) {
  const std::vector<uint32_t> all = PartitionsOf(Disk(0));
  Plan({{id, all[0]}, {active, 0}});
  // Selected outside Plan, and the next Plan deletes without naming a partition. Had the history
  // missed this selection, the replay would act on all[0], which the first Plan selected.
  da_api_set(id, all[1]);
  Plan({{delete_, 0}});
  da_api_undo_redo(true, true);
  EXPECT_THAT(PartitionsOf(Disk(0)), ElementsAre(all[0], all[2]));
}

TEST_F(EngineFrame, ATrialLeavesNoTrace) {
  const std::vector<uint32_t> all = PartitionsOf(Disk(0));
  Set({{id, all[0]}, {copy, 0}, {target, all[1]}, {root_entries, 100}});
  // A FAT directory entry takes 32 bytes, 16 to a sector, so 100 entries round up to 7 sectors, or
  // 112.
  EXPECT_EQ(da_api_get(desired_root), 112);
  EXPECT_TRUE(da_api_get(is_context_filled));
  // The target begins at sector 67584, a little past 4 cylinders of 16065, so the copy starts at
  // the next whole one, sector 80325.
  EXPECT_EQ(da_api_get(begin), 5 * kCylinder);
  // Plan leaves the trial behind, so the copy is no longer selected and size finds no partition.
  Plan({{size, kCylinder}});
  EXPECT_EQ(da_api_error(), DaError::kNoPartition);
  Plan({{DaId::flush, 0}});
  EXPECT_EQ(PartitionsOf(Disk(0)), all);
  Set({{id, all[0]}, {delete_, 0}});
  EXPECT_EQ(da_api_error(), DaError::kDeleteUnderTmp);
}

TEST_F(EngineFrame, StoredParametersAreReplayedOnce) {
  Set({{id, Id(0, 1)},
       {copy, 0},
       {store_resizes, 1},
       {size, 100},
       {begin, 10},
       {target, Id(0, 2)},
       {size, 100},
       {size, 3 * kCylinder}});
  // This copy names no target or size of its own; flush_resizes supplies the stored ones. The last
  // size wins over both 100s, and begin follows the target, not the earlier 10.
  Plan({{DaId::flush, 0}, {id, Id(0, 1)}, {copy, 0}, {flush_resizes, 0}});
  EXPECT_EQ(da_api_get(size), 3 * kCylinder);
  EXPECT_EQ(da_api_get(begin), 5 * kCylinder);
  EXPECT_THAT(PendingOperations(), ElementsAre(copy));
}

TEST(FsVocabulary, TypesAndLabels) {
  // Type 0x04 is for volumes whose sector count fits in 16 bits; 65536 is the first that does not.
  EXPECT_EQ(da_partition_type_for_fs(FsType::kFat16, false, 65535, 0), 0x04);
  EXPECT_EQ(da_partition_type_for_fs(FsType::kFat16, false, 65536, 0), 0x06);
  EXPECT_EQ(da_fs_type_from_partition_type(0xBC), FsType::kFat32);
  // The mapping holds one way only: 0xBC is read as FAT32, yet is not accepted as a match for it.
  EXPECT_FALSE(da_fs_matches_partition_type(FsType::kFat32, 0xBC));
  EXPECT_FALSE(da_fs_types_compatible(FsType::kXfs, FsType::kXfs));
  EXPECT_EQ(da_fs_type_of_name("fat"), FsType::kFat16);
  for (const FsType kind : {FsType::kNtfs, FsType::kFat32, FsType::kExt3}) {
    // Trailing blanks are dropped, and Cyrillic letters must survive each file system's label
    // encoding.
    EXPECT_EQ(da_decode_label(da_encode_label(u"ДИСК 1  ", kind), kind), u"ДИСК 1");
  }
}

}  // namespace
