// A resize or a move of a ReiserFS volume and of a swap area through the commit, with the writes
// failing for good from one place on, at places spread over the commit, or every flush failing: the
// commit fails, sfdisk finds the table sound, and the swap area beside the ReiserFS volume, or the
// ReiserFS volume beside the swap area, stays as it was. A commit without a fault leaves a volume
// that reiserfsck accepts, or a swap area within its partition that keeps its UUID.
#include "engine_fixture.h"
#include "runtime/base/byte_reader.h"
#include "support/sweep_stride.h"

namespace {

using platform::memory::Transfers;
using enum DaId;

// The table of a disk always gets an active partition when it is written.
constexpr PartitionEntry kReiser = {kCylinder, 8 * kCylinder, 0x83, true};
constexpr PartitionEntry kSwap = {10 * kCylinder, 2 * kCylinder, 0x82};
constexpr uint32_t kCylinders = 16;
constexpr uint64_t kPoints = 12;

struct Change {
  const char* name;
  uint32_t row;  // 0 the ReiserFS volume, 1 the swap area
  DaId what;
  uint32_t value;
  // Its copy writes none of the sectors that the volume uses now, so even a failed commit leaves
  // a whole volume where its entry says.
  bool whole_on_failure;
};

class LinuxCommitSweep : public EngineTest, public testing::WithParamInterface<Change> {
 protected:
  LinuxCommitSweep() {
    const support::Path made = machine_.scratch() / "made.img";
    support::MakeDisk(made, kCylinders * kCylinder * uint64_t{kSector}, 0x5EED0002,
                      {{kReiser, VolumeType::kReiserFs}, {kSwap, VolumeType::kSwap}});
    original_ = support::ReadFile(made);
    support::WriteFile(image_, original_);
    device_ = &machine_.Attach(image_);
    uuid_ = SwapUuid(kSwap);
    entries_ = support::ReadPartitionTable(image_);
  }

  void StartOver() {
    da_api_close();
    std::ignore = machine_.Close();
    support::WriteFile(image_, original_);
    Open();
    Plan({{id, Id(0, GetParam().row + 1)}, {GetParam().what, GetParam().value}});
    ASSERT_EQ(da_api_error(), DaError::kNone);
  }

  // Of an area that ends within its partition: mkswap's reader would not tell.
  std::string SwapUuid(const PartitionEntry& entry) const {
    const support::Path swap = machine_.scratch() / "swap";
    support::ExtractPartition(image_, entry, swap);
    constexpr uint64_t kLastPageOffset = 1028;
    const auto last_page = LoadRecord<le32>(support::ReadFileRange(swap, kLastPageOffset, 4));
    if (last_page >= entry.size * kSector / 4096) return "past the end";
    const std::string out = support::OutputOf({"swaplabel", swap});
    return out.substr(0, out.find('\n'));
  }

  testing::AssertionResult Sound(uint32_t row, const PartitionEntry& entry) const {
    if (row == 1) {
      const std::string uuid = SwapUuid(entry);
      if (uuid == uuid_) return testing::AssertionSuccess();
      return testing::AssertionFailure() << "swap: " << uuid << " for " << uuid_;
    }
    const support::Path volume = machine_.scratch() / "reiser";
    support::ExtractPartition(image_, entry, volume);
    return support::VolumeIsClean(volume, VolumeType::kReiserFs);
  }

  // The table is sound and the other volume as it was.
  testing::AssertionResult OtherAsItWas() const {
    if (auto clean = support::SfdiskIsClean(image_); !clean) return clean;
    const std::vector<PartitionEntry> table = Table(0);
    if (table.size() != 2) return testing::AssertionFailure() << testing::PrintToString(table);
    const uint32_t other = 1 - GetParam().row;
    const PartitionEntry entry = entries_.at(other);
    if (table[other] != entry) return testing::AssertionFailure() << testing::PrintToString(table);
    const Bytes now = support::ReadFileRange(image_, entry.start * kSector, entry.size * kSector);
    if (!std::ranges::equal(
            now, ConstByteSpan(original_).subspan(entry.start * kSector, entry.size * kSector))) {
      return testing::AssertionFailure() << "partition " << other + 1 << " changed";
    }
    return testing::AssertionSuccess();
  }

  const support::Path image_ = machine_.scratch() / "disk.img";
  Bytes original_;
  Device* device_ = nullptr;
  std::string uuid_;
  std::vector<PartitionEntry> entries_;  // as made
};

TEST_P(LinuxCommitSweep, ALostWriteOrFlushFailsTheCommit) {
  StartOver();
  const platform::memory::DiskCounters before = device_->counters();
  ASSERT_EQ(Commit(), DaError::kNone);
  const uint64_t writes = device_->counters().writes - before.writes;
  const PartitionEntry changed = Table(0).at(GetParam().row);
  ASSERT_NE(changed, entries_.at(GetParam().row));
  ASSERT_TRUE(Sound(GetParam().row, changed));
  ASSERT_TRUE(OtherAsItWas());

  const uint64_t stride = std::max<uint64_t>(writes / kPoints, 1) * support::SweepStride(2);
  for (uint64_t n = 1; n <= writes + 1; n += stride) {
    const bool flush = n > writes;
    SCOPED_TRACE(testing::Message()
                 << (flush ? "failing flushes" : "writes fail from ") << n << " of " << writes);
    StartOver();
    if (flush) {
      device_->FailFlushes();
    } else {
      device_->FailTransfer(Transfers::kWrites, n);
    }
    EXPECT_NE(Commit(), DaError::kNone);
    device_->Repair();
    EXPECT_TRUE(OtherAsItWas());
    if (GetParam().whole_on_failure) {
      EXPECT_TRUE(Sound(GetParam().row, Table(0).at(GetParam().row)));
    }
    if (HasFailure()) return;
    if (n + stride > writes && !flush) n = writes + 1 - stride;
  }
}

constexpr Change kChanges[] = {
    {"ReiserFsGrows", 0, size, 9 * kCylinder, true},
    {"ReiserFsShrinks", 0, size, 6 * kCylinder, true},
    {"ReiserFsMovesUp", 0, begin, 2 * kCylinder, false},
    {"SwapMovesUp", 1, begin, 13 * kCylinder, true},
    {"SwapGrows", 1, size, 4 * kCylinder, true},
};
INSTANTIATE_TEST_SUITE_P(, LinuxCommitSweep, testing::ValuesIn(kChanges),
                         [](const auto& test) { return test.param.name; });

}  // namespace
