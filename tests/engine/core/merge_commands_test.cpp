// The commands that reach a merge or split of volumes, with an operation that changes only
// partitions: what it asks of the engine is part of the entry that starts it.
#include "engine/core/volume_move.h"
#include "engine_fixture.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using enum DaId;

// Merges by deleting the source and growing the target over it.
class FakeMerge : public engine::VolumeMove {
 public:
  explicit FakeMerge(std::vector<std::string>& log) : log_(log) {}

  // Logs which of the two checks the engine asked for. The answer is an error number with 0 for
  // none; a 33 from the content check reaches the caller as that value of DaError.
  uint32_t Check(bool layout) override {
    log_.push_back(layout ? "layout" : "content");
    return fails_content_ && !layout ? 33 : 0;
  }
  uint32_t Plan() override { return Change("plan"); }
  uint32_t Run() override { return Change("run"); }

  void SetSource(uint32_t id) override { source_ = id; }
  // The path doubles as the switch of the fake: "full" makes the content check fail, "none" makes
  // Plan and Run name no target. Any other path, such as "Old", clears both.
  void SetTargetPath(std::u16string path) override {
    fails_content_ = path == u"full";
    gives_no_target_ = path == u"none";
  }
  void AddPath(std::u16string) override {}
  void AddExcludedName(std::u16string) override {}
  void SetShare(double) override {}
  Bytes GetCheckResult() const override { return {9, 0, 0, 0, 7, 0, 0, 0, 0}; }
  void SetCheckResult(ConstByteSpan block) override { check_ = Bytes(block.begin(), block.end()); }
  // Hands back the block last given to SetCheckResult, so merge_params reads the same as the check
  // that merge_start was given.
  Bytes GetParameters() override { return check_; }
  void SetParameters(ConstByteSpan) override {}
  uint32_t GetSourceId() const override { return source_; }
  uint32_t GetMoveAmount() const override { return 1000; }
  uint64_t GetPlannedSourceUse() const override { return 0; }
  uint64_t GetPlannedTargetUse() const override { return 2048; }
  uint32_t GetObjectFlags() const override { return 0; }

 private:
  // Plan and Run make the same changes through the engine's own commands, and differ only in the
  // log. The result is the id of the grown target, or 0 when there is none.
  uint32_t Change(const std::string& what) {
    log_.push_back(what);
    if (gives_no_target_) return 0;
    // Read first, since selecting the source below replaces the current id.
    const uint32_t target = da_api_get(id);
    // The first sector after the merged partition: 169984. A target that starts at 2048 thus gets
    // 167936 sectors.
    const uint32_t end = 67584 + 102400;
    da_api_set(id, source_);
    // The source goes before the target grows, because the target takes over its sectors.
    da_api_set(delete_, 0);
    da_api_set(id, target);
    da_api_set(context, 0);
    const uint32_t start = da_api_get(begin);
    da_api_set(begin, start);
    da_api_set(size, end - start);
    if (!da_api_get(is_context_filled)) return 0;
    da_api_set(flush, 0);
    return target;
  }

  // Belongs to the fixture, so the entries outlast each FakeMerge that the engine makes and drops.
  std::vector<std::string>& log_;
  uint32_t source_ = 0;
  bool fails_content_ = false;
  bool gives_no_target_ = false;
  Bytes check_;
};

class MergeCommands : public EngineTest {
 protected:
  MergeCommands() : device_(AddSampleDisk()) {
    // The engine makes its moves through this function, which captures the fixture. The destructor
    // takes it back, or a later call would write to a log that is gone.
    da_api_set_volume_moves([this](engine::MoveKind kind) -> std::unique_ptr<engine::VolumeMove> {
      if (kind != engine::MoveKind::kMerge) return nullptr;
      return std::make_unique<FakeMerge>(log_);
    });
    Open();
  }
  ~MergeCommands() override { da_api_set_volume_moves({}); }

  static uint32_t HistoryLength() { return da_api_get(history_len); }

  Device& device_;
  std::vector<std::string> log_;
};

TEST_F(MergeCommands, ChecksUnderTmpChangeNothingAndEndWithAStartOfNone) {
  Set({{id, Id(0, 1)}});
  const DaValue check = da_api_set(merge_init, Id(0, 2));
  ASSERT_EQ(da_api_error(), DaError::kNone);
  EXPECT_EQ(check, DaValue(Bytes{9, 0, 0, 0, 7, 0, 0, 0, 0}));
  // Refused while the first merge is under way, and without a further check: the log below has one
  // "layout" for each merge_init that was accepted.
  da_api_set(merge_init, Id(0, 2));
  EXPECT_EQ(da_api_error(), DaError::kUnknownId);

  EXPECT_EQ(da_api_set(merge_start, check), check);
  EXPECT_EQ(da_api_get(merge_params), check);
  // Ends the merge, after which merge_params has nothing to answer for.
  da_api_set(merge_start, 0);
  da_api_get(merge_params);
  EXPECT_EQ(da_api_error(), DaError::kUnknownId);

  // A content check that fails keeps its answer and its error.
  da_api_set(merge_init, Id(0, 2));
  da_api_set(merge_set_path, u"full");
  da_api_set(merge_start, check);
  EXPECT_EQ(da_api_error(), static_cast<DaError>(33));
  da_api_set(merge_start, 0);
  // In each round merge_init asks for the layout check and merge_start for the content check.
  // Neither "plan" nor "run" appears, as nothing was recorded.
  EXPECT_THAT(log_, ElementsAre("layout", "content", "layout", "content"));
  EXPECT_EQ(HistoryLength(), 0u);
  EXPECT_EQ(PartitionsOf(Disk(0)).size(), 3u);
}

TEST_F(MergeCommands, ThePlannedChangesBelongToTheStartAlone) {
  Plan({{id, Id(0, 1)},
        {merge_init, Id(0, 2)},
        {merge_set_path, u"Old"},
        {merge_start, Bytes{9, 0, 0, 0, 7, 0, 0, 0, 0}}});
  ASSERT_EQ(da_api_error(), DaError::kNone);
  const uint32_t recorded = HistoryLength();
  EXPECT_THAT(PartitionsOf(Disk(0)), ElementsAre(Id(0, 1), Id(0, 5)));
  // The deletion and the resizing that Change made are not listed as operations of their own, only
  // the one entry that contains them.
  EXPECT_THAT(PendingOperations(), ElementsAre(context));
  // Replays make the operation anew and add nothing to the history.
  da_api_undo_redo();
  EXPECT_EQ(PartitionsOf(Disk(0)).size(), 3u);
  da_api_undo_redo(true);
  EXPECT_THAT(PartitionsOf(Disk(0)), ElementsAre(Id(0, 1), Id(0, 5)));
  EXPECT_EQ(HistoryLength(), recorded);

  std::string journal;
  ASSERT_EQ(da_api_write_state(journal, true), DaJournalResult::kDone);
  EXPECT_THAT(journal, HasSubstr("merge_start ajaaaaaaahaaaaaaaa\n"));
  EXPECT_THAT(journal, HasSubstr("merge_set_path aaepaagmaage\n"));
  // Change did issue a delete, but reading the journal makes the operation plan it again, so a
  // written delete would be carried out twice.
  EXPECT_THAT(journal, Not(HasSubstr("delete")));

  // The merged partition shows what the move leaves on it, and takes no other change.
  Set({{id, Id(0, 1)}});
  const uint32_t block_sectors = da_api_get(block);
  // GetPlannedTargetUse counts sectors, and the model turns its 2048 into blocks: with blocks of 4
  // sectors, 512 of them are in use.
  EXPECT_EQ(da_api_get(blocks_free).Number(), da_api_get(blocks).Number() - 2048 / block_sectors);
  da_api_set(context, 0);
  EXPECT_EQ(da_api_error(), DaError::kUnfinishedMerge);
}

TEST_F(MergeCommands, ACommitRunsTheOperationOnceAsOneStep) {
  Plan({{id, Id(0, 1)}, {merge_init, Id(0, 2)}, {merge_start, Bytes{9, 0, 0, 0, 7, 0, 0, 0, 0}}});
  std::string journal;
  ASSERT_EQ(da_api_write_state(journal, false), DaJournalResult::kDone);
  ErrorRef reason;
  ASSERT_EQ(da_api_read_state(journal.c_str(), reason), DaJournalResult::kDone);
  // Drops what planning and reading the journal logged, so that the count below covers the commit
  // alone.
  log_.clear();
  ASSERT_EQ(Commit(), DaError::kNone);
  EXPECT_EQ(std::ranges::count(log_, "run"), 1);
  const std::vector<PartitionEntry> table = Table(0);
  ASSERT_EQ(table.size(), 3u);
  EXPECT_LE(table[0].start, 2048u);
  EXPECT_GT(table[0].start + table[0].size, 67584u);
  // The extended partition starts at 169984, exactly where Change ends the merged one, and must
  // stay untouched.
  EXPECT_EQ(table[1], (PartitionEntry{169984, 165888, 0x05}));
  EXPECT_TRUE(support::PartitionHolds(machine_.Image(0), Table(0)[0], VolumeType::kFat16, tree_));
}

TEST_F(MergeCommands, AStartWithoutATargetFailsTheCommit) {
  // With the path "none" Change returns 0 before it touches a partition, and merge_start reports
  // the absent target as a failed operation.
  Plan({{id, Id(0, 1)}, {merge_init, Id(0, 5)}, {merge_set_path, u"none"}, {merge_start, 0}});
  EXPECT_EQ(da_api_error(), DaError::kOperationFailed);
  da_api_set(merge_init, 12345);
  EXPECT_EQ(da_api_error(), DaError::kNoPartition);
}

}  // namespace
