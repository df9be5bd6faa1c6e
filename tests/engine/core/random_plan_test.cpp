// Whatever mix of trials, recorded commands and undos leads to a plan, the disks must end up as the
// model showed them, and no partition may lose a file.
#include <random>

#include "engine_fixture.h"

namespace {

using enum DaId;

// Each seed gives one repeatable sequence of steps. Shown reads the partitions from the engine's
// model and Stored from the disk's table, both in a form that can be compared.
class RandomPlan : public EngineTest, public testing::WithParamInterface<uint32_t> {
 protected:
  static constexpr uint32_t kCylinders = 24;
  static constexpr size_t kDrives = 2;

  // From 0 to limit - 1; the limit must not be 0.
  uint32_t Below(uint32_t limit) { return random_() % limit; }

  uint32_t AnyPartition() {
    std::vector<uint32_t> ids = PartitionsOf(Disk(0));
    std::ranges::copy(PartitionsOf(Disk(1)), std::back_inserter(ids));
    // With no partition left on either disk the answer is 0, as Below(0) would divide by zero.
    return ids.empty() ? 0 : ids[Below(ids.size())];
  }

  // Each parameter may be left out, and the values are not fitted to the disk's free space, so the
  // engine may refuse some of them.
  void AddParameters(Steps& steps) {
    if (Below(2)) steps.emplace_back(primary, Below(2));
    if (Below(2)) steps.emplace_back(begin, Below(kCylinders * kCylinder));
    if (Below(4)) steps.emplace_back(size, Below(5 * kCylinder));
    if (Below(5) == 0) steps.emplace_back(fs, 0);
  }

  // Of eight kinds, 0 deletes, 1 undoes, 2 and 3 copy to a disk, 4 copies onto a partition, and 5
  // to 7 change one where it is.
  void TakeStep() {
    Steps steps = {{id, AnyPartition()}};
    const uint32_t kind = Below(8);
    if (kind == 0) return Plan({steps[0], {delete_, 0}});
    if (kind == 1) return da_api_undo_redo();
    if (kind < 4) steps.insert(steps.end(), {{copy, 0}, {disk, Disk(Below(kDrives))}});
    if (kind == 4) steps.insert(steps.end(), {{copy, 0}, {target, AnyPartition()}});
    if (kind > 4) steps.emplace_back(context, 0);
    AddParameters(steps);
    // A quarter of the copies and changes stay trials, outside the tmp bracket that records
    // commands.
    if (Below(4) == 0) return Set(steps);

    Plan({});
    Set({{tmp, 0}});
    // Stops at the first refused command. The bracket is closed all the same, and the undo then
    // takes back the commands accepted before it.
    const bool accepted = std::ranges::all_of(steps, [](const auto& step) {
      da_api_set(step.first, step.second);
      return da_api_error() == DaError::kNone;
    });
    Set({{tmp, 1}});
    if (!accepted) return da_api_undo_redo();
    // Left out half the time, so that the next step also meets a change that was not flushed.
    if (Below(2)) da_api_set(DaId::flush);
  }

  std::vector<PartitionEntry> Shown(size_t drive) {
    std::vector<PartitionEntry> entries;
    for (const uint32_t partition : PartitionsOf(Disk(drive))) {
      da_api_set(id, partition);
      entries.push_back({da_api_get(begin), da_api_get(size), da_api_get(type).As<uint8_t>()});
    }
    return entries;
  }

  // Drops extended and empty entries, sorts by start and clears the active flag, which Shown does
  // not fill in.
  std::vector<PartitionEntry> Stored(size_t drive) const {
    std::vector<PartitionEntry> entries = Table(drive);
    std::erase_if(entries, [](const auto& entry) { return entry.type == 0x05 || entry.size == 0; });
    std::ranges::sort(entries, {}, &PartitionEntry::start);
    for (PartitionEntry& entry : entries) entry.active = false;
    return entries;
  }

  std::minstd_rand random_{GetParam()};
};

TEST_P(RandomPlan, EndsAsTheModelShowed) {
  for (size_t drive = 0; drive < kDrives; ++drive) {
    // Leaves sectors 43008 to 100352 and 143360 to 180224 free for copies and moves. The last
    // logical partition ends with the extended one, at 221184.
    machine_.AddDisk(kCylinders * kCylinder * kSector,
                     {{{2048, 40960, 0x06}, VolumeType::kFat16, tree_},
                      {{100352, 120832, 0x05}},
                      {{102400, 40960, 0x06}, VolumeType::kFat16, tree_},
                      {{180224, 40960, 0x06}, VolumeType::kFat16, tree_}});
  }
  Open();
  for (int step = 0; step < 25; ++step) TakeStep();
  da_api_set(DaId::flush);
  // Taken before the journal is read back, so that even seeds also prove that the journal rebuilds
  // the same plan.
  const std::vector<PartitionEntry> shown[kDrives] = {Shown(0), Shown(1)};
  if (GetParam() % 2 == 0) {
    std::string journal;
    ErrorRef reason;
    ASSERT_EQ(da_api_write_state(journal, false), DaJournalResult::kDone);
    ASSERT_EQ(da_api_read_state(journal.c_str(), reason), DaJournalResult::kDone) << journal;
  }

  ASSERT_EQ(Commit(), DaError::kNone) << da_api_last_failure();
  for (size_t drive = 0; drive < kDrives; ++drive) {
    ASSERT_EQ(Stored(drive), shown[drive]);
    EXPECT_EQ(Shown(drive), shown[drive]);
    for (const PartitionEntry& entry : shown[drive]) {
      // Every partition starts out with this tree and steps add partitions only by copying, so
      // each one left must hold it whole.
      EXPECT_TRUE(support::PartitionHolds(machine_.Image(drive), entry, VolumeType::kFat16, tree_));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomPlan, testing::Range(1u, 7u));

}  // namespace
