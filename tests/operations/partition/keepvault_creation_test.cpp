/*
 * Checks how the service partition and the Keepvault are told from other partitions, and how many
 * partitions of a list a new Keepvault has to come after. The operation looks up the service
 * partition for itself, and its count depends on that result, so the cases run both with and
 * without one on the disk.
 */
#include "operations/partition/keepvault_creation.h"

#include "operations/engine_fixture.h"
#include "operations/model/keepvault_label.h"

namespace DaProcessor {
namespace {

constexpr uint8_t kKeepvaultType = 0xBC;

// Makes the count callable from the tests, which hand it lists in orders that the disk does not
// have.
struct CountingKPVOperation : CreateKPVOperation {
  using CreateKPVOperation::CountRegularPartitions;
};

// Data, the maker's service partition, a Keepvault, and a second partition labelled as the service
// partition, which is not the one that counts.
class KeepvaultCreation : public EngineFixture {
 protected:
  KeepvaultCreation() {
    machine_.AddDisk(
        30 * kCylinderBytes,
        {{Cylinders(0, 10, 0x06), VolumeType::kFat16},
         {Cylinders(10, 5, 0x06), VolumeType::kFat16, {}, {"-n", "CORVANE SVC"}},
         {Cylinders(15, 5, kKeepvaultType), VolumeType::kFat16, {}, {"-n", "CORVANE KV"}},
         {Cylinders(20, 5, 0x06), VolumeType::kFat16, {}, {"-n", "CORVANE SVC"}}});
    OpenEngine();
  }
};

TEST_F(KeepvaultCreation, KnowsTheServicePartitionAndTheKeepvault) {
  EXPECT_EQ(FindServicePartition(), IdOf(0, 2));
  EXPECT_FALSE(IsKeepvaultPartition(IdOf(0, 2)));
  EXPECT_TRUE(IsKeepvaultPartition(IdOf(0, 3)));
}

TEST_F(KeepvaultCreation, PlansBehindTheLastPartitionThatIsNeitherOfThem) {
  // The lookalike is selected first, so that a search that left its own selection behind would
  // show.
  da_api_set(DaId::id, IdOf(0, 4));
  const auto operation = MakeRef<CountingKPVOperation>();
  EXPECT_EQ(da_api_get(DaId::id).Number(), IdOf(0, 4)) << "the selection stays";
  EXPECT_EQ(operation->GetServicePartitionId(), IdOf(0, 2));

  const uint32_t data = IdOf(0, 1), service = IdOf(0, 2), keepvault = IdOf(0, 3),
                 lookalike = IdOf(0, 4);
  const struct {
    std::vector<uint32_t> partitions;
    size_t count;
  } cases[] = {
      {{data, service, keepvault}, 1},   {{data, keepvault, service}, 1}, {{data, service}, 1},
      {{data, keepvault, lookalike}, 3}, {{service, keepvault}, 0},       {{}, 0},
  };
  for (const auto& [partitions, count] : cases) {
    // The count runs up to and including the last regular partition, whatever precedes it: the
    // lookalike in third place gives 3, though the Keepvault before it is not regular. Without a
    // regular one it is 0.
    EXPECT_EQ(operation->CountRegularPartitions(partitions), count)
        << testing::PrintToString(partitions);
  }
}

TEST(KeepvaultCreationAlone, WithoutServicePartitionCountsEveryOtherPartition) {
  support::TestMachine machine;
  // Without the fixture the engine is started, opened and closed by hand, and the disk has to be
  // there before it opens.
  da_api_init();
  machine.AddDisk(10 * kCylinderBytes, {{Cylinders(0, 5, 0x06), VolumeType::kFat16}});
  da_api_open();
  const auto operation = MakeRef<CountingKPVOperation>();
  EXPECT_EQ(operation->GetServicePartitionId(), 0u);
  EXPECT_EQ(operation->CountRegularPartitions({machine.Partition(0, 1).Id()}), 1u);
  da_api_close();
}

}  // namespace
}  // namespace DaProcessor
