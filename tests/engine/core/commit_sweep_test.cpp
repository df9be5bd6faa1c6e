// A resize or a move of each file system, with one write or read of the commit failing, once or
// for good, at places spread over the whole commit: the commit either fails or leaves the volume
// whole, a write that fails for good always fails it, sfdisk finds the table sound, the partition
// keeps its old entry or gets its new one, and the volumes that it does not change stay as they
// were either way. A write that fails for good from some point on is what a power cut leaves.
#include <map>
#include <set>

#include "disks/holders/hooks.h"
#include "engine_fixture.h"
#include "support/sweep_stride.h"

namespace {

using platform::memory::Transfers;
using enum DaId;

// Three primaries three cylinders apart, each of two, and an extended partition of six that begins
// with the table of its first logical partition, of two; the second, of two, ends it.
constexpr uint32_t kRows = 6;
constexpr uint32_t kExtended = 3;
constexpr std::optional<VolumeType> kVolumes[kRows] = {VolumeType::kFat16, VolumeType::kExt3,
                                                       VolumeType::kNtfs,  std::nullopt,
                                                       VolumeType::kFat16, VolumeType::kFat16};
constexpr uint8_t kTypes[kRows] = {0x06, 0x83, 0x07, 0x05, 0x06, 0x06};

PartitionEntry EntryOf(uint32_t row) {
  if (row == kExtended) return {10 * kCylinder, 6 * kCylinder, 0x05};
  if (row == 4) return {10 * kCylinder + 2048, 2 * kCylinder - 2048, 0x06};
  if (row == 5) return {14 * kCylinder + kTrack, 2 * kCylinder - kTrack, 0x06};
  const uint32_t first = row * 3 * kCylinder;
  const uint32_t begin = first == 0 ? kTrack : first;
  return {begin, first + 2 * kCylinder - begin, kTypes[row], row == 0};
}

struct Change {
  const char* name;
  uint32_t row;
  DaId what;  // what the context changes
  uint32_t value;
  // Its copy writes none of the sectors that the volume uses now, so even a failed commit leaves
  // the whole volume where its entry says; on NTFS, at worst with a spare boot sector that ntfsfix
  // copies again from the boot sector, since no one write changes both.
  bool whole_on_failure = false;
  // A lost write of the table after the contents leaves the whole volume under its old entry or
  // the new one.
  bool whole_without_table = false;
  // Also asked of the context: a FAT volume of other bits, whose partition type is another.
  bool becomes_fat12 = false;
};

// About so many places of failure for each change.
constexpr uint64_t kPoints = 24;

class CommitSweep : public EngineTest, public testing::WithParamInterface<Change> {
 protected:
  CommitSweep() {
    std::vector<PartitionContent> partitions;
    for (uint32_t row = 0; row < kRows; ++row) {
      partitions.push_back(
          {EntryOf(row), kVolumes[row], kVolumes[row] ? tree_ : support::FileTree{}});
    }
    const support::Path made = machine_.scratch() / "made.img";
    support::MakeDisk(made, 16 * kCylinder * uint64_t{kSector}, 0x5EED0001, partitions);
    original_ = support::ReadFile(made);
    support::WriteFile(image_, original_);
    device_ = &machine_.Attach(image_);
    device_->RecordWrites();
  }

  // The runs of sectors written since the last call, in the order of the writes.
  std::vector<std::pair<uint64_t, uint64_t>> Written() {
    const auto written = device_->TakeWritten();
    written_.insert(written_.end(), written.begin(), written.end());
    return written;
  }

  void StartOver() {
    da_api_close();
    std::ignore = machine_.Close();
    Written();
    for (const auto& [first, count] : std::exchange(written_, {})) {
      support::WriteFileRange(image_, first * kSector,
                              ConstByteSpan(original_).subspan(first * kSector, count * kSector));
    }
    Open();
  }

  void PlanChange() {
    const Change& change = GetParam();
    Steps steps{{id, Id(0, change.row + 1)}, {change.what, change.value}};
    if (change.becomes_fat12) {
      steps.emplace_back(block, 16);
      steps.emplace_back(opt_fat12, 1);
    }
    Plan(steps);
    ASSERT_EQ(da_api_error(), DaError::kNone);
  }

  // The changed volume holds its files, and the others are as they were.
  testing::AssertionResult Whole() const {
    if (auto others = OthersAsTheyWere(); !others) return others;
    if (auto type = TypeFits(Table(0).at(GetParam().row)); !type) return type;
    return Holds(0, GetParam().row, *kVolumes[GetParam().row]);
  }

  // A FAT volume that blkid finds where the entry begins has a type of its bits.
  testing::AssertionResult TypeFits(const PartitionEntry& entry) const {
    const support::CommandResult found =
        support::RunCommand({"blkid", "-p", "-O", std::to_string(entry.start * kSector), "-o",
                             "value", "-s", "VERSION", image_.string()});
    const std::map<std::string, std::set<uint8_t>> types = {
        {"FAT12", {0x01}}, {"FAT16", {0x04, 0x06, 0x0E}}, {"FAT32", {0x0B, 0x0C}}};
    const auto kind = types.find(found.out.substr(0, 5));
    if (kind == types.end() || kind->second.contains(entry.type)) {
      return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << entry << " holds a volume of " << found.out;
  }

  // Of a commit that failed: the table is sound, the partition has its old entry, `changed`, or
  // the place of `changed` with the old type, and if `whole`, that entry holds the whole volume.
  // Unless the last store of the table was `type_lost`, a whole volume there has a type of its
  // kind.
  testing::AssertionResult LeftAPlace(const PartitionEntry& changed, bool whole,
                                      bool type_lost = false) const {
    if (auto others = OthersAsTheyWere(); !others) return others;
    if (auto clean = support::SfdiskIsClean(image_); !clean) return clean;
    const uint32_t row = GetParam().row;
    const PartitionEntry entry = Table(0).at(row);
    PartitionEntry grown = changed;
    grown.type = EntryOf(row).type;
    if (entry != EntryOf(row) && entry != changed && entry != grown) {
      return testing::AssertionFailure() << "partition " << row + 1 << " at " << entry;
    }
    if (auto holds = Holds(0, row, *kVolumes[row]); !holds) {
      if (!whole || (kVolumes[row] == VolumeType::kNtfs && HoldsWithSpareMended(entry))) {
        return testing::AssertionSuccess();
      }
      return holds;
    }
    return type_lost ? testing::AssertionSuccess() : TypeFits(entry);
  }

  bool HoldsWithSpareMended(const PartitionEntry& entry) const {
    const support::ScratchDir scratch;
    const support::Path volume = scratch / "volume";
    support::ExtractPartition(image_, entry, volume);
    const support::CommandResult found = support::RunCommand({"ntfsfix", "-n", volume});
    if (found.out.find("alternate boot sector... BAD") == std::string::npos) return false;
    support::RunCommand({"ntfsfix", volume});
    return support::VolumeIsClean(volume, VolumeType::kNtfs) &&
           support::SameTree(support::ExtractTree(volume, VolumeType::kNtfs), tree_);
  }

  testing::AssertionResult OthersAsTheyWere() const {
    const std::vector<PartitionEntry> table = Table(0);
    if (table.size() != kRows) return testing::AssertionFailure() << testing::PrintToString(table);
    for (uint32_t row = 0; row < table.size(); ++row) {
      // The extended partition follows its logical one.
      if (row == GetParam().row || row == kExtended) continue;
      const PartitionEntry entry = EntryOf(row);
      if (table[row] != entry) return testing::AssertionFailure() << testing::PrintToString(table);
      if (!AsBefore(entry))
        return testing::AssertionFailure() << "partition " << row + 1 << " changed";
    }
    return testing::AssertionSuccess();
  }

  // The number of the last of `writes` into the old place or `changed`.
  uint64_t LastContentsWrite(const std::vector<std::pair<uint64_t, uint64_t>>& writes,
                             const PartitionEntry& changed) const {
    uint64_t last = 0;
    for (uint64_t n = 0; n < writes.size(); ++n) {
      const auto& [first, count] = writes[n];
      for (const PartitionEntry& place : {EntryOf(GetParam().row), changed}) {
        if (first < place.start + place.size && place.start < first + count) last = n + 1;
      }
    }
    return last;
  }

  // Whether the image holds the sectors of `entry` as they were made.
  bool AsBefore(const PartitionEntry& entry) const {
    const Bytes now = support::ReadFileRange(image_, entry.start * kSector, entry.size * kSector);
    return std::ranges::equal(
        now, ConstByteSpan(original_).subspan(entry.start * kSector, entry.size * kSector));
  }

  const support::Path image_ = machine_.scratch() / "disk.img";
  Bytes original_;
  Device* device_ = nullptr;
  std::vector<std::pair<uint64_t, uint64_t>> written_;
};

TEST_P(CommitSweep, AnyFailedTransferIsAFailureOrKeepsTheFiles) {
  StartOver();
  PlanChange();
  const platform::memory::DiskCounters before = device_->counters();
  Written();
  ASSERT_EQ(Commit(), DaError::kNone);
  const auto writes_of_commit = Written();
  ASSERT_TRUE(Whole());
  const PartitionEntry changed = Table(0).at(GetParam().row);
  ASSERT_FALSE(AsBefore(changed));
  const uint64_t last_contents = LastContentsWrite(writes_of_commit, changed);

  // A write that fails for good fails the commit, whether the disk fails everything from there on
  // or only that write's first sector; a read may fail in the rescan after the work.
  enum class Kind { kWriteOnce, kWritesFromThere, kBadSector, kReadsFromThere };
  struct Fault {
    Kind kind;
    uint64_t count;
  };
  const uint64_t writes = device_->counters().writes - before.writes;
  const uint64_t reads = device_->counters().reads - before.reads;
  ASSERT_EQ(writes_of_commit.size(), writes);
  const Fault faults[] = {{Kind::kWriteOnce, writes},
                          {Kind::kWritesFromThere, writes},
                          {Kind::kBadSector, writes},
                          {Kind::kReadsFromThere, reads}};
  for (const Fault& fault : faults) {
    const uint64_t stride = std::max<uint64_t>(fault.count / kPoints, 1) * support::SweepStride(2);
    for (uint64_t n = 1; n <= fault.count; n += stride) {
      SCOPED_TRACE(testing::Message() << "fault " << static_cast<int>(fault.kind) << " at " << n
                                      << " of " << fault.count);
      StartOver();
      PlanChange();
      switch (fault.kind) {
        case Kind::kWriteOnce:
          device_->FailTransfer(Transfers::kWrites, n, 1);
          break;
        case Kind::kWritesFromThere:
          device_->FailTransfer(Transfers::kWrites, n);
          break;
        case Kind::kBadSector:
          device_->FailSectors(Transfers::kWrites, writes_of_commit[n - 1].first);
          break;
        case Kind::kReadsFromThere:
          device_->FailTransfer(Transfers::kReads, n);
          break;
      }
      const DaError error = Commit();
      device_->Repair();
      if (fault.kind == Kind::kWritesFromThere || fault.kind == Kind::kBadSector) {
        EXPECT_NE(error, DaError::kNone);
      }
      // The last write is of the table. Those after the contents give the entry its new type, and
      // the reads of the chain before them.
      const bool writes = fault.kind != Kind::kReadsFromThere;
      const bool table_lost = GetParam().whole_without_table && n == fault.count && writes;
      EXPECT_TRUE(error == DaError::kNone
                      ? Whole()
                      : LeftAPlace(changed, GetParam().whole_on_failure || table_lost,
                                   !writes || n > last_contents));
      if (HasFailure()) return;
      if (n < fault.count && n + stride > fault.count) n = fault.count - stride;
    }
  }
}

// Every write reaches the disk, and no flush succeeds: the commit fails, and the entry names the
// place that holds the volume, the new one where the contents were rewritten over the old.
TEST_P(CommitSweep, AFailedFlushIsAFailure) {
  StartOver();
  PlanChange();
  ASSERT_EQ(Commit(), DaError::kNone);
  const PartitionEntry changed = Table(0).at(GetParam().row);
  StartOver();
  PlanChange();
  device_->FailFlushes();
  EXPECT_EQ(Commit(), DaError::kOperationFailed);
  device_->Repair();
  EXPECT_TRUE(LeftAPlace(changed, true));
}

// A sector that cannot be written, which the user skips, once or for all: what was skipped never
// reached the disk, so the commit fails, and the volumes that it does not change stay as they were.
TEST_P(CommitSweep, ASkippedWriteIsAFailure) {
  StartOver();
  PlanChange();
  Written();
  ASSERT_EQ(Commit(), DaError::kNone);
  const auto writes_of_commit = Written();
  const PartitionEntry changed = Table(0).at(GetParam().row);
  const uint64_t last_contents = LastContentsWrite(writes_of_commit, changed);
  const uint64_t stride = std::max<uint64_t>(writes_of_commit.size() / 6, 1);
  for (const disks::HookAnswer answer : {disks::HookAnswer::kSkip, disks::HookAnswer::kSkipAll}) {
    for (uint64_t n = 1; n <= writes_of_commit.size(); n += stride) {
      SCOPED_TRACE(testing::Message() << "answer " << static_cast<int>(answer) << ", write " << n
                                      << " of " << writes_of_commit.size());
      StartOver();
      PlanChange();
      uint32_t asked = 0;
      disks::SetDiskErrorHook([&](uint32_t, Fdisk::IoCode code, uint32_t, uint32_t) {
        asked += code == Fdisk::IoCode::kWrite;
        return answer;
      });
      device_->FailSectors(Transfers::kWrites, writes_of_commit[n - 1].first);
      const DaError error = Commit();
      disks::SetDiskErrorHook({});
      device_->Repair();
      EXPECT_GT(asked, 0u);
      EXPECT_NE(error, DaError::kNone);
      // A skipped table after the contents leaves the entry its old type.
      EXPECT_TRUE(LeftAPlace(changed, false, n > last_contents));
      if (HasFailure()) return;
    }
  }
}

constexpr Change kChanges[] = {
    {"FatGrows", 0, size, 3 * kCylinder - kTrack, false, true},
    {"FatGrowsIntoFat12", 0, size, 3 * kCylinder - kTrack, false, true, true},
    {"FatShrinks", 0, size, kCylinder - kTrack},
    {"FatMovesUp", 0, begin, kCylinder},
    {"ExtGrows", 1, size, 3 * kCylinder, false, true},
    {"ExtShrinks", 1, size, kCylinder},
    {"ExtMovesDown", 1, begin, 2 * kCylinder},
    {"NtfsGrows", 2, size, 3 * kCylinder, false, true},
    {"NtfsShrinks", 2, size, kCylinder},
    {"NtfsMovesUp", 2, begin, 7 * kCylinder, true},
    {"FatChangesClusters", 0, block, 16},
    {"ExtLosesItsJournal", 1, fs, static_cast<uint32_t>(resizer::FsType::kExt2)},
    {"NtfsChangesClusters", 2, block, 2},
    {"LogicalGrows", 4, size, 3 * kCylinder, false, true},
    {"LogicalMovesOverItsTable", 4, begin, 9 * kCylinder, true},
    {"NextLogicalMovesOverItsTable", 5, begin, 13 * kCylinder, true},
};
INSTANTIATE_TEST_SUITE_P(, CommitSweep, testing::ValuesIn(kChanges),
                         [](const auto& test) { return test.param.name; });

}  // namespace
