/*
 * Creates, enlarges, shrinks and deletes Keepvaults on small disks and judges the result from the
 * disk image, not from what the operation says of itself. A test lays out a disk, prepares an
 * operation with a target, sources and a size, runs it, and compares the table's sizes in
 * cylinders along with the files of the volumes that were there before. The later tests show
 * plans, cancel them and make transfers fail, where the disk has to stay as it was or keep its
 * files. Partition numbers are those of sfdisk, so the first logical partition is 5.
 */
#include "operations/partition/size_operation.h"

#include "operations/partition/size_operation_fixture.h"
#include "platform/memory/manual_clock.h"
#include "platform/memory/seeded_random.h"
#include "support/sweep_stride.h"

namespace DaProcessor {
namespace {

using testing::HasSubstr;

uint64_t CylinderCount(const PartitionEntry& entry) {
  // Rounds up, since a partition may begin a track into its first cylinder: 10 cylinders less a
  // track still count as 10.
  return (entry.size + kCylinder - 1) / kCylinder;
}

PartitionContent Filled(PartitionEntry entry, VolumeType type) {
  // The start seeds the files, so volumes at different places are filled from different seeds.
  return {entry, type, support::SeededTree(entry.start, 12)};
}

class SizeOperations : public SizeOperationFixture<> {
 protected:
  void MakeDisk(uint32_t cylinders, std::vector<PartitionContent> partitions) {
    device_ = &machine_.AddDisk(cylinders * kCylinderBytes, partitions);
    // Extended partitions have no volume and Table() drops them too, so contents_[i] and
    // Table()[i] stay the same partition. This holds as long as the partitions are given in the
    // order of their starts and any other one without a volume is kept out of ExpectIntact.
    std::erase_if(partitions, [](const PartitionContent& content) { return !content.volume; });
    contents_ = std::move(partitions);
    OpenEngine();
  }

  // The partitions that the disk began with are its first ones still, with all of their files.
  void ExpectIntact(const std::vector<uint64_t>& cylinders) {
    EXPECT_THAT(support::OutputOf({"sfdisk", "-V", machine_.Image(0)}),
                HasSubstr("No errors detected"));
    const std::vector<PartitionEntry> table = Table();
    std::vector<uint64_t> sizes;
    std::ranges::transform(table, std::back_inserter(sizes), CylinderCount);
    EXPECT_EQ(sizes, cylinders) << testing::PrintToString(table);
    // The table may be longer by a new Keepvault or shorter by a deleted one. Either has to be the
    // last on the disk, or volumes would be compared with the wrong files.
    for (size_t i = 0; i < std::min(contents_.size(), table.size()); ++i) {
      EXPECT_TRUE(
          PartitionHolds(machine_.Image(0), table[i], *contents_[i].volume, contents_[i].tree))
          << "partition " << i;
    }
  }

  void ExpectNewKeepvault(const PartitionEntry& entry) {
    EXPECT_EQ(entry.type, kKeepvaultType);
    EXPECT_TRUE(PartitionHolds(machine_.Image(0), entry, VolumeType::kFat32, {}));
    EXPECT_THAT(LabelOf(entry), HasSubstr("CORVANE KV"));
  }

  // FAT16, ext3 and a Keepvault with files fill the disk, ten cylinders each.
  void MakeDiskWithKeepvault() {
    // The Keepvault lies in the extended partition and is therefore number 5 in the tests that use
    // this disk.
    MakeDisk(30, {Filled(Cylinders(0, 10, 0x06), VolumeType::kFat16),
                  Filled(Cylinders(10, 10, 0x83), VolumeType::kExt3),
                  {Cylinders(20, 10, 0x05)},
                  Filled(Cylinders(20, 10, kKeepvaultType, true), VolumeType::kFat32)});
  }

  // Owned by machine_; set by MakeDisk, so it is null until then.
  support::TestMachine::Device* device_ = nullptr;
  std::vector<PartitionContent> contents_;
};

TEST_F(SizeOperations, AKeepvaultTakesTheEndOfFreeSpaceAndMovesNothing) {
  MakeDisk(30, {Filled({2048, 40960, 0x06}, VolumeType::kFat16)});
  const auto create = Prepare(MakeCreateServicePartitionOperation(), 0, {1}, 8);
  EXPECT_THAT(TextOf(create, kColumnSummary),
              HasSubstr("Диск 1<endl/>Доступный размер:\t62.75 Мб"));

  ASSERT_EQ(Run(create), BatchResult::kSucceeded);
  ExpectIntact({3, 8});
  // The start is off the cylinder grid, so even a move to the nearest cylinder would show.
  EXPECT_EQ(Table()[0].start, 2048);
  EXPECT_EQ(Table()[1], Cylinders(22, 8, kKeepvaultType, true));
  ExpectNewKeepvault(Table()[1]);
}

TEST_F(SizeOperations, SourcesGiveInProportionAndOthersOnlyMove) {
  MakeDisk(36, {Filled(Cylinders(0, 10, 0x06), VolumeType::kFat16),
                Filled(Cylinders(11, 4, 0x83), VolumeType::kExt4),
                Filled(Cylinders(16, 20, 0x83), VolumeType::kExt3)});
  const auto create = Prepare(MakeCreateServicePartitionOperation(), 0, {1, 2, 3}, 12);
  ASSERT_EQ(Run(create), BatchResult::kSucceeded);
  EXPECT_TRUE(create->AffectsLinuxVolumes());
  // The gaps at cylinders 10 and 15 supply 2 of the 12 cylinders. The other 10 come from the
  // sources as 3 and 7, near to their sizes of 10 and 20. The ext4 is named as a source too, but
  // keeps its 4 and only moves.
  ExpectIntact({7, 4, 13, 12});
  ExpectNewKeepvault(Table().back());
}

TEST_F(SizeOperations, TheLargestKeepvaultFitsBesidePartitionsAlignedToMegabytes) {
  MakeDisk(40, {Filled({2048, 200 * 1024, 0x0C}, VolumeType::kFat32),
                Filled({206848, 20 * 1024, 0x83}, VolumeType::kExt2),
                Filled({227328, 400 * 1024, 0x83}, VolumeType::kExt3)});
  const auto create = Prepare(MakeCreateServicePartitionOperation(), 0, {1, 3});
  ASSERT_EQ(Run(create), BatchResult::kSucceeded);
  const std::vector<PartitionEntry> table = Table();
  ASSERT_EQ(table.size(), 4);
  // The ext2 is no source and keeps its 20480 sectors, which reach into a second cylinder. The
  // Keepvault has to get the whole maximum that was offered, not just come near it.
  ExpectIntact({CylinderCount(table[0]), 2, CylinderCount(table[2]),
                create->GetMaximumSectors() / kCylinder});
  EXPECT_GT(CylinderCount(table[3]), 20);
}

TEST_F(SizeOperations, AKeepvaultGoesBeforeAServicePartitionAndIsPrimaryWhereItMustBe) {
  MakeDisk(30, {{Cylinders(1, 4, 0x05)},
                Filled(Cylinders(1, 4, 0x06, true), VolumeType::kFat16),
                Filled(Cylinders(5, 22, 0x83), VolumeType::kExt2),
                {Cylinders(27, 3, 0x06), VolumeType::kFat16, {}, {"-n", "CORVANE SVC"}}});
  ASSERT_EQ(Run(Prepare(MakeCreateServicePartitionOperation(), 0, {2}, 10)),
            BatchResult::kSucceeded);
  // The ext2 shrinks from 22 cylinders to 12 and ends at 17. It still separates the extended
  // partition from the new room, and a table has only one extended partition, so the Keepvault
  // becomes primary.
  EXPECT_EQ(Table()[2], Cylinders(17, 10, kKeepvaultType));
  EXPECT_EQ(Table()[3].start, 27 * kCylinder);
}

TEST_F(SizeOperations, ACreationThatFailsTakesItsShrinksBack) {
  // Four primary partitions fill the table, which leaves no entry for a Keepvault or for an
  // extended partition to hold it.
  MakeDisk(20, {Filled(Cylinders(0, 5, 0x06), VolumeType::kFat16),
                {Cylinders(5, 5, 0x83)},
                {Cylinders(10, 1, 0x83)},
                Filled(Cylinders(11, 9, 0x83), VolumeType::kExt2)});
  const uint64_t checksum = support::FileChecksum(machine_.Image(0));
  const AutoRef<SizeOperation> create = MakeCreateServicePartitionOperation();
  // Prepare() is not used here, because it expects Calculate() to succeed.
  create->SetTarget(FindDiskByNumber(1));
  create->AddSources({PartitionAt(0, 1), PartitionAt(0, 4)});
  create->SetSize(8 * kCylinderBytes);

  EXPECT_FALSE(create->Calculate());
  EXPECT_EQ(Run(create), BatchResult::kFailed);
  // Changes still pending would reach the disk with this commit, so the checksum also shows that
  // none were left behind.
  da_api_commit();
  EXPECT_EQ(support::FileChecksum(machine_.Image(0)), checksum);
}

TEST_F(SizeOperations, EnlargesTheKeepvault) {
  MakeDiskWithKeepvault();
  const auto increase = Prepare(MakeIncreaseOperation(), 5, {1}, 15);
  // Enlarging starts from the present size, 10 cylinders.
  EXPECT_EQ(increase->GetMinimumSectors(), 10 * kCylinder);
  ASSERT_EQ(Run(increase), BatchResult::kSucceeded);
  // The FAT16 gives up 5 cylinders, and the ext3 between it and the Keepvault moves down by as
  // many.
  ExpectIntact({5, 10, 15});
  EXPECT_EQ(Table().back().type, kKeepvaultType);
}

TEST_F(SizeOperations, EnlargesAPartitionInTheMiddleAsFarAsPromised) {
  MakeDiskWithKeepvault();
  const auto increase = Prepare(MakeIncreaseOperation(), 2, {1, 5});
  ASSERT_EQ(Run(increase), BatchResult::kSucceeded);
  const uint64_t promised = increase->GetMaximumSectors() / kCylinder;
  EXPECT_GT(promised, 18);
  // The target gets exactly what was promised, and the three sizes still add up to the disk's 30
  // cylinders.
  ExpectIntact({CylinderCount(Table()[0]), promised, 30 - promised - CylinderCount(Table()[0])});
}

TEST_F(SizeOperations, ShrinksTheKeepvaultForItsNeighbours) {
  MakeDiskWithKeepvault();
  ASSERT_EQ(Run(Prepare(MakeDecreaseOperation(), 5, {1, 2}, 6)), BatchResult::kSucceeded);
  // The 4 cylinders given up are shared equally, 2 to each source.
  ExpectIntact({12, 12, 6});
  EXPECT_EQ(Table().back().type, kKeepvaultType);
}

TEST_F(SizeOperations, ShrinksTheKeepvaultTowardsTheEnd) {
  MakeDiskWithKeepvault();
  const auto decrease = Prepare(MakeDecreaseOperation(), 5, {}, 6);
  ASSERT_EQ(Run(decrease), BatchResult::kSucceeded);
  EXPECT_FALSE(decrease->AffectsLinuxVolumes());
  ExpectIntact({10, 10, 6});
  // Without sources the Keepvault keeps its end at cylinder 30, and cylinders 20 to 24 become free
  // in front of it.
  EXPECT_EQ(Table().back(), Cylinders(24, 6, kKeepvaultType, true));
}

TEST_F(SizeOperations, DeletesTheKeepvaultForANeighbour) {
  MakeDiskWithKeepvault();
  ASSERT_EQ(Run(Prepare(MakeDeleteServicePartitionOperation(), 5, {1})), BatchResult::kSucceeded);
  // The ext3 keeps its size but moves to the end of the disk, so that the room reaches the FAT16
  // before it.
  ExpectIntact({20, 10});
}

TEST_F(SizeOperations, RoomPassesAPartitionThatCanOnlyBeMoved) {
  MakeDisk(30, {Filled(Cylinders(0, 4, 0x83), VolumeType::kExt4),
                Filled(Cylinders(5, 5, 0x06), VolumeType::kFat16),
                Filled(Cylinders(10, 10, 0x83), VolumeType::kExt4),
                {Cylinders(20, 10, kKeepvaultType), VolumeType::kFat32}});
  ASSERT_EQ(Run(Prepare(MakeDeleteServicePartitionOperation(), 4, {1, 2, 3})),
            BatchResult::kSucceeded);
  // The FAT16 takes the Keepvault's 10 cylinders and the free one at cylinder 4, which makes 5
  // into 16. Both ext4 volumes keep their sizes though they are sources, and the second moves to
  // the disk's end.
  ExpectIntact({4, 16, 10});
}

TEST_F(SizeOperations, APlanThatIsShownAndThenRunIsCarriedOutOnce) {
  MakeDisk(30, {Filled(Cylinders(0, 30, 0x06), VolumeType::kFat16)});
  const auto create = Prepare(MakeCreateServicePartitionOperation(), 0, {1}, 8);
  EXPECT_EQ(create->GetDescription(), u"");

  ASSERT_TRUE(create->Execute(nullptr));
  create->Finish();
  EXPECT_THAT(create->GetDescription().ToUtf8(),
              testing::ContainsRegex("1 из 2.*Изменение размера.*2 из 2.*Создание раздела"));
  // Takes the planned steps back, and their description goes with them.
  create->Rollback();
  EXPECT_EQ(create->GetDescription(), u"");

  ASSERT_TRUE(create->Execute(nullptr));
  create->Finish();
  // Run() executes once more over a plan that was not rolled back. Had the steps added up, the
  // FAT16 would have been shrunk twice and would not have 22 cylinders.
  ASSERT_EQ(Run(create), BatchResult::kSucceeded);
  ExpectIntact({22, 8});
}

TEST_F(SizeOperations, ACancelBeforeTheWorkTakesThePlanBack) {
  MakeDiskWithKeepvault();
  const auto remove = Prepare(MakeDeleteServicePartitionOperation(), 5, {});
  ASSERT_TRUE(remove->Execute(nullptr));
  remove->Cancel();
  EXPECT_EQ(remove->GetResult(nullptr), BatchResult::kCancelled);
  remove->Finish();
  // Commits whatever might still be pending, so that zero writes proves the cancel left nothing.
  da_api_commit();
  EXPECT_EQ(device_->counters().writes, 0);
}

// Whichever transfer fails, and whether a retry gets over it or the disk breaks down from there on,
// shrinking and moving partitions for a Keepvault either fails or keeps every file. Each part of
// the sweep fails every n-th transfer in turn.
constexpr uint64_t kSweepParts = 3;
// The sanitizers make each run several times slower: under them every second transfer takes its
// turn, and the other builds take them all.
constexpr uint64_t kSweepStride = support::SweepStride(2);
class SizeSweep : public SizeOperations, public testing::WithParamInterface<uint64_t> {};

TEST_P(SizeSweep, AnyFailedTransferIsAFailureOrKeepsTheFiles) {
  using platform::memory::MemoryDisk;
  using platform::memory::Transfers;
  // Small enough for every transfer to take its turn; a Keepvault needs five cylinders for FAT32.
  MakeDisk(12, {Filled(Cylinders(0, 4, 0x06), VolumeType::kFat16),
                Filled(Cylinders(4, 8, 0x83), VolumeType::kExt3)});
  device_->RecordWrites();
  // Comes before the image is read or put back, so that the engine does not have the disk open
  // meanwhile. It runs twice between two runs of the sweep, once after the work and once in
  // start_over.
  const auto close = [&] {
    da_api_close();
    std::ignore = machine_.Close();
  };
  close();
  const Bytes before = support::ReadFile(machine_.Image(0));
  // What a run wrote, as runs of sectors from the first to the one after, put back from `before`:
  // only those are read and written.
  using Runs = std::map<uint64_t, uint64_t>;
  // Adds the sectors from first up to, but not including, end, and joins the runs they overlap or
  // touch. With runs 10 to 20 and 30 to 40, adding 18 to 30 leaves the one run 10 to 40.
  const auto add = [](Runs& runs, uint64_t first, uint64_t end) {
    auto next = runs.upper_bound(first);
    // upper_bound skips a run that begins at or before first, so the one before it is taken in if
    // it reaches that far.
    if (next != runs.begin() && std::prev(next)->second >= first) --next;
    while (next != runs.end() && next->first <= end) {
      first = std::min(first, next->first);
      end = std::max(end, next->second);
      next = runs.erase(next);
    }
    runs.emplace(first, end);
  };
  Runs written;
  const auto note_writes = [&] {
    for (const auto& [first, count] : device_->TakeWritten()) add(written, first, first + count);
  };
  const auto start_over = [&] {
    close();
    // Has to follow the close, so that what closing wrote is put back as well.
    note_writes();
    for (const auto& [first, end] : written) {
      support::WriteFileRange(machine_.Image(0), first * 512,
                              ConstByteSpan(before).subspan(first * 512, (end - first) * 512));
    }
    written.clear();
    OpenEngine();
  };
  // Planning reads the volumes, so the faults begin with the work. The clock and the random bytes
  // are the same in each run, so that equal runs write equal bytes.
  const auto plan = [&] { return Prepare(MakeCreateServicePartitionOperation(), 0, {1, 2}, 5); };
  const auto transfers = [&] { return device_->counters().reads + device_->counters().writes; };
  const auto run = [&](const AutoRef<SizeOperation>& operation) {
    // Neither object is passed on: they take effect by being alive, so they have to outlast Run().
    const platform::memory::ManualClock clock;
    const platform::memory::SeededRandom random(7);
    return Run(operation);
  };

  start_over();
  const auto clean = plan();
  // Taken after the planning, so that count covers the same stretch of work in which the faults
  // are set.
  const uint64_t first = transfers();
  ASSERT_EQ(run(clean), BatchResult::kSucceeded);
  const uint64_t count = transfers() - first;
  close();
  note_writes();
  const Runs written_clean = written;
  const Bytes after_clean = support::ReadFile(machine_.Image(0));
  std::vector<uint64_t> sizes;
  std::ranges::transform(Table(), std::back_inserter(sizes), CylinderCount);
  ASSERT_EQ(sizes.back(), 5u);
  ExpectIntact(sizes);
  // Whether the disk holds what the run without faults left, which was judged in full.
  const auto same_as_clean = [&] {
    // A sector that neither run wrote still holds what `before` has. Those written by either one
    // are compared, since a faulty run may have missed a sector as well as written one too many.
    Runs sectors = written;
    for (const auto& [first, end] : written_clean) add(sectors, first, end);
    for (const auto& [first, end] : sectors) {
      const Bytes stored =
          support::ReadFileRange(machine_.Image(0), first * 512, (end - first) * 512);
      if (!std::equal(stored.begin(), stored.end(), after_clean.begin() + first * 512)) {
        return false;
      }
    }
    return true;
  };

  // With a stride of 1, part 0 takes transfers 1, 4, 7 and part 1 takes 2, 5, 8, so no transfer is
  // tried in two parts. With a stride of 2, part 0 takes 1, 7, 13.
  for (uint64_t n = 1 + GetParam(); n <= count; n += kSweepParts * kSweepStride) {
    for (const uint64_t times : {uint64_t{1}, MemoryDisk::kForever}) {
      SCOPED_TRACE(testing::Message() << "transfer " << n << " of " << count << " x" << times);
      start_over();
      const auto create = plan();
      device_->FailTransfer(Transfers::kAll, n, times);
      const BatchResult result = run(create);
      // Ends the fault before closing, so that a disk broken for good can be closed and checked.
      device_->Repair();
      close();
      note_writes();
      // A reported failure is accepted with whatever it left. A success that left other bytes than
      // the clean run may still be right, so it gets the full check of table and files.
      if (result == BatchResult::kSucceeded && !same_as_clean()) ExpectIntact(sizes);
      if (HasFailure()) return;
    }
  }
}

// One part for each starting transfer, 0 to 2.
INSTANTIATE_TEST_SUITE_P(Part, SizeSweep, testing::Range(uint64_t{0}, kSweepParts));

TEST_F(SizeOperations, AWriteErrorIsAFailure) {
  MakeDiskWithKeepvault();
  const auto increase = Prepare(MakeIncreaseOperation(), 5, {2}, 15);
  // Set after Prepare(), so the first write of the work itself is the one that fails.
  device_->FailTransfer(platform::memory::Transfers::kWrites, 1);
  EXPECT_EQ(Run(increase), BatchResult::kFailed);
  ExpectIntact({10, 10, 10});
}

}  // namespace
}  // namespace DaProcessor
