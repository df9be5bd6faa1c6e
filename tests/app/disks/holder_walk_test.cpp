/*
 * Checks that a range loop over HolderWalk visits the same holders, in the same order, as stepping
 * the engine by hand. Stepped is the yardstick: it calls NextHolder until that fails and keeps the
 * holders whose property is not zero. Walked collects what the range loop yields. Both move the
 * engine's current selection, so one finishes before the other starts.
 */
#include "app/disks/holder_walk.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/da_api.h"
#include "operations/model/selection.h"
#include "support/machine/test_machine.h"
#include "support/sample_disk.h"

namespace {

class HolderWalkTest : public testing::Test {
 protected:
  HolderWalkTest() {
    machine_.AddDisk(support::kSampleDiskSize, support::SamplePartitions());
    da_api_init();
    da_api_open();
  }
  ~HolderWalkTest() override { da_api_close(); }

  // Every holder that stepping by `step` from nothing selects, with whether it is of `kind`.
  static std::vector<DaValue> Stepped(DaId step, DaId kind) {
    const DaProcessor::PushSelection saved;
    da_api_set(DaId::holder, 0);
    std::vector<DaValue> found;
    while (DaProcessor::NextHolder(step)) {
      if (kind == DaId::holder || da_api_get(kind) != 0) found.push_back(da_api_get(DaId::holder));
    }
    return found;
  }
  static std::vector<DaValue> Walked(HolderKind kind, DaId step) {
    const DaProcessor::PushSelection saved;
    da_api_set(DaId::holder, 0);
    std::vector<DaValue> found;
    for (const DaValue& holder : HolderWalk(kind, step)) {
      // The body runs with the holder selected.
      EXPECT_TRUE(da_api_get(DaId::holder) == holder);
      found.push_back(holder);
    }
    return found;
  }

  support::TestMachine machine_;
};

TEST_F(HolderWalkTest, GoesOverTheHoldersOfItsKindInTheOrderOfItsStep) {
  struct Case {
    HolderKind kind;
    DaId property;  // `holder` for any
    DaId step;
  };
  for (const Case& c : {Case{HolderKind::kAny, DaId::holder, DaId::next_sort},
                        Case{HolderKind::kPartition, DaId::is_partition, DaId::next_sort},
                        Case{HolderKind::kFree, DaId::is_free, DaId::next_sort},
                        Case{HolderKind::kAny, DaId::holder, DaId::next_full},
                        Case{HolderKind::kPartition, DaId::is_partition, DaId::next_full}}) {
    SCOPED_TRACE(int(c.kind));
    const std::vector<DaValue> expected = Stepped(c.step, c.property);
    EXPECT_TRUE(Walked(c.kind, c.step) == expected);
    // Only free space may be missing from the sample; for the other kinds two empty lists would
    // compare equal and prove nothing.
    if (c.kind != HolderKind::kFree) {
      EXPECT_FALSE(expected.empty());
    }
  }
  // Shows that the sample has holders that are not partitions, so the filter by kind really had
  // something to leave out.
  EXPECT_GT(Walked(HolderKind::kAny, DaId::next_sort).size(),
            Walked(HolderKind::kPartition, DaId::next_sort).size());
}

TEST_F(HolderWalkTest, EndsAtAHolderThatItMeetsAgain) {
  // A step that leaves the selection where it is brings the walk back to its holder at once.
  const DaProcessor::PushSelection saved;
  da_api_set(DaId::holder, 0);
  ASSERT_TRUE(DaProcessor::NextHolder(DaId::next_sort));
  const DaValue first = da_api_get(DaId::holder);
  std::vector<DaValue> found;
  for (const DaValue& holder : HolderWalk(HolderKind::kAny, DaId::sort_numbers)) {
    found.push_back(holder);
    // A walk that missed the repeat would never end, so the third holder stops the test here.
    ASSERT_LT(found.size(), 3u);
  }
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(found[0] == first);
}

}  // namespace
