// Changes of logical partitions that cover a table of the chain or move its start, with each write
// of the commit failing, once or for good: the tables stay sound after every failure, and name
// each volume at a place that holds it whole, but while the contents themselves are rewritten.
#include "engine_fixture.h"
#include "support/sweep_stride.h"

namespace {

using platform::memory::Transfers;
using support::FileTree;
using support::Under;
using enum DaId;

// An extended partition of six cylinders from the second, whose first logical partition, of two,
// begins it, and whose second, of two, ends it.
class ChainCut : public EngineTest {
 protected:
  static constexpr PartitionEntry kExtended{kCylinder, 6 * kCylinder, 0x05};
  static constexpr PartitionEntry kFirst{kCylinder + kTrack, 2 * kCylinder - kTrack, 0x06};
  static constexpr PartitionEntry kSecond{5 * kCylinder + kTrack, 2 * kCylinder - kTrack, 0x06};

  void MakeDisk(uint32_t cylinders, const std::vector<PartitionContent>& partitions) {
    const support::Path made = machine_.scratch() / "made.img";
    support::MakeDisk(made, cylinders * kCylinder * uint64_t{kSector}, 0x5EED0002, partitions);
    original_ = support::ReadFile(made);
    support::WriteFile(image_, original_);
    device_ = &machine_.Attach(image_);
    device_->RecordWrites();
  }

  void MakeTwoLogicals() {
    MakeDisk(8, {{kExtended},
                 {kFirst, VolumeType::kFat16, tree_},
                 {kSecond, VolumeType::kFat16, second_tree_}});
  }

  // `steps` are made once the disk is open, so that they can name its partitions.
  void StartOver(const std::function<Steps()>& steps) {
    da_api_close();
    std::ignore = machine_.Close();
    support::WriteFile(image_, original_);
    Open();
    Plan(steps());
    ASSERT_EQ(da_api_error(), DaError::kNone);
  }

  // Commits `steps` once, then again with each write failing. `whole` tells whether the table
  // read after a failure names the volumes whole, given the number of the failed write and the
  // writes up to which the contents change.
  void Sweep(const std::function<Steps()>& steps,
             const std::function<testing::AssertionResult(
                 const std::vector<PartitionEntry>&, uint64_t failed, uint64_t changing)>& whole) {
    StartOver(steps);
    std::vector<PartitionEntry> places = Table(0);
    std::ignore = device_->TakeWritten();
    ASSERT_EQ(Commit(), DaError::kNone);
    const auto writes = device_->TakeWritten();
    const std::vector<PartitionEntry> done = Table(0);
    ASSERT_TRUE(whole(done, writes.size() + 1, 0)) << testing::PrintToString(done);
    // The last write into a volume's place, old or new; the tables come after it.
    places.insert(places.end(), done.begin(), done.end());
    std::erase_if(places, [](const PartitionEntry& entry) { return entry.type == 0x05; });
    uint64_t changing = 0;
    for (uint64_t n = 0; n < writes.size(); ++n) {
      const auto& [first, count] = writes[n];
      if (std::ranges::any_of(places, [&](const PartitionEntry& entry) {
            return first < entry.start + entry.size && entry.start < first + count;
          })) {
        changing = n + 1;
      }
    }

    const uint64_t stride = std::max<uint64_t>(writes.size() / 24, 1) * support::SweepStride(2);
    for (const bool for_good : {true, false}) {
      for (uint64_t n = 1; n <= writes.size(); n += stride) {
        SCOPED_TRACE(testing::Message() << (for_good ? "writes from " : "write ") << n << " of "
                                        << writes.size() << ", contents up to " << changing);
        StartOver(steps);
        if (for_good) {
          device_->FailTransfer(Transfers::kWrites, n);
        } else {
          device_->FailTransfer(Transfers::kWrites, n, 1);
        }
        const DaError error = Commit();
        device_->Repair();
        if (for_good) {
          EXPECT_NE(error, DaError::kNone);
        }
        EXPECT_TRUE(support::SfdiskIsClean(image_));
        EXPECT_TRUE(whole(Table(0), error == DaError::kNone ? writes.size() + 1 : n, changing))
            << testing::PrintToString(Table(0));
        if (HasFailure()) return;
      }
    }
  }

  // Logical partitions of two cylinders each from the fourth cylinder, each a track behind its
  // table.
  static constexpr PartitionEntry Logical(uint32_t row) {
    return {(3 + 2 * row) * kCylinder + kTrack, 2 * kCylinder - kTrack, 0x06};
  }

  void SweepLogicals(const std::function<Steps()>& steps,
                     const std::vector<PartitionEntry>& logicals = {Logical(0), Logical(1),
                                                                    Logical(2)});

  // Merges the second of two logical partitions into the first, which is `first` before and
  // `merged_start` after. Both stay named with their files until the store of the tables after the
  // merge, the first but once the merge writes over it (`rewrites_first`), and the merged volume
  // is named with all files once that store is done.
  void SweepMerge(const PartitionEntry& first, const PartitionEntry& second, uint64_t merged_start,
                  bool rewrites_first) {
    FileTree merged = tree_;
    merged.merge(Under("Data", second_tree_));
    Sweep(
        [&] {
          return Steps{{id, Id(0, 5)}, {context, 0}, {merge, Id(0, 6)}, {merge_dir, u"Data"}};
        },
        [&](const std::vector<PartitionEntry>& table, uint64_t failed, uint64_t changing) {
          if (table.size() == 3) {
            if (table[1] != first || table[2] != second) {
              return testing::AssertionFailure() << "not the old chain";
            }
            if (auto kept =
                    support::PartitionHolds(image_, second, VolumeType::kFat16, second_tree_);
                !kept) {
              return kept;
            }
            // The store of the tables that switches to the result is the last write.
            if (rewrites_first && failed > 1) {
              return testing::AssertionSuccess();
            }
            return support::PartitionHolds(image_, first, VolumeType::kFat16, tree_);
          }
          if (table.size() != 2 || table[1].start != merged_start) {
            return testing::AssertionFailure() << "no merged volume";
          }
          if (failed <= changing) return testing::AssertionFailure() << "the second has no entry";
          return support::PartitionHolds(image_, table[1], VolumeType::kFat16, merged);
        });
  }

  const FileTree second_tree_ = support::SeededTree(8, 20, 80 * kKiB);
  const support::Path image_ = machine_.scratch() / "disk.img";
  Bytes original_;
  Device* device_ = nullptr;
};

// The merge into the first covers the second's table, and rewrites the first where it lies.
TEST_F(ChainCut, AMergeOverTheSecondsTable) {
  MakeTwoLogicals();
  SweepMerge(kFirst, kSecond, kFirst.start, true);
}

// Of two logical partitions aligned to 1 MiB, as other tools leave them: the merged volume moves to
// a cylinder inside the first one, and is written where the first one has no data.
TEST_F(ChainCut, AMergeThatMovesTheFirstsStart) {
  const PartitionEntry first{4096, 30 * 2048, 0x06};
  const PartitionEntry second{34 * 2048, 30 * 2048, 0x06};
  MakeDisk(14, {{{2048, 64 * 2048, 0x05}},
                {first, VolumeType::kFat16, tree_},
                {second, VolumeType::kFat16, second_tree_}});
  SweepMerge(first, second, kCylinder + kTrack, false);
}

// The first becomes a primary partition at the start of the disk, over its own table.
TEST_F(ChainCut, ALogicalBecomesPrimaryOverItsTable) {
  MakeTwoLogicals();
  Sweep(
      [&] {
        return Steps{{id, Id(0, 5)}, {primary, 1}, {begin, kTrack}};
      },
      [&](const std::vector<PartitionEntry>& table, uint64_t failed, uint64_t changing) {
        const auto first = std::ranges::find_if(table, [](const PartitionEntry& entry) {
          return entry.type != 0x05 && entry.start != kSecond.start;
        });
        const auto second = std::ranges::find(table, kSecond);
        if (first == table.end() || second == table.end()) {
          return testing::AssertionFailure() << "a volume has no entry";
        }
        if (auto kept = support::PartitionHolds(image_, kSecond, VolumeType::kFat16, second_tree_);
            !kept) {
          return kept;
        }
        if (failed > 1 && failed <= changing) return testing::AssertionSuccess();
        return support::PartitionHolds(image_, *first, VolumeType::kFat16, tree_);
      });
}

// The first of the logical partitions, all in one extended partition from the fourth cylinder, is
// what `steps` move: every volume keeps an entry that holds it whole, but the first while it moves.
void ChainCut::SweepLogicals(const std::function<Steps()>& steps,
                             const std::vector<PartitionEntry>& logicals) {
  std::vector<FileTree> trees{tree_, second_tree_};
  while (trees.size() < logicals.size()) {
    trees.push_back(support::SeededTree(static_cast<uint32_t>(7 + trees.size()), 15, 60 * kKiB));
  }
  const uint64_t end = logicals.back().start + logicals.back().size;
  std::vector<PartitionContent> partitions{{{3 * kCylinder, end - 3 * kCylinder, 0x05}}};
  for (size_t row = 0; row < logicals.size(); ++row) {
    partitions.push_back({logicals[row], VolumeType::kFat16, trees[row]});
  }
  MakeDisk(static_cast<uint32_t>(end / kCylinder + 1), partitions);
  Sweep(steps, [&](const std::vector<PartitionEntry>& table, uint64_t failed, uint64_t changing) {
    if (table.size() != logicals.size() + 1) {
      return testing::AssertionFailure() << "a volume has no entry";
    }
    for (size_t row = 1; row < logicals.size(); ++row) {
      if (std::ranges::find(table, logicals[row]) == table.end()) {
        return testing::AssertionFailure() << "no entry for " << logicals[row];
      }
      if (auto kept =
              support::PartitionHolds(image_, logicals[row], VolumeType::kFat16, trees[row]);
          !kept) {
        return kept;
      }
    }
    if (failed > 1 && failed <= changing) return testing::AssertionSuccess();
    const auto moved = std::ranges::find_if(table, [&](const PartitionEntry& entry) {
      return entry.type != 0x05 &&
             std::ranges::find(logicals.begin() + 1, logicals.end(), entry) == logicals.end();
    });
    return support::PartitionHolds(image_, *moved, VolumeType::kFat16, tree_);
  });
}

// Below the start of the extended partition: each link of the chain counts from that start.
TEST_F(ChainCut, TheFirstOfThreeLogicalsMovesBelowTheChain) {
  SweepLogicals([&] { return Steps{{id, Id(0, 5)}, {begin, kCylinder}}; });
}

// The third's table lies right behind the second and right in front of the third, so it moves to
// a free sector of the chain elsewhere.
TEST_F(ChainCut, TheFirstOfFourLogicalsMovesBelowTheChainWithNoRoomAroundTheThirdsTable) {
  const PartitionEntry third{7 * kCylinder + 1, 2 * kCylinder - 1, 0x06};
  SweepLogicals(
      [&] {
        return Steps{{id, Id(0, 5)}, {begin, kCylinder}};
      },
      {Logical(0), Logical(1), third, Logical(3)});
}

// To a primary place over its own table: the chain then begins with the second's table.
TEST_F(ChainCut, TheFirstOfThreeLogicalsBecomesPrimaryOverItsTable) {
  SweepLogicals([&] { return Steps{{id, Id(0, 5)}, {primary, 1}, {begin, 2 * kCylinder}}; });
}

}  // namespace
