// A machine with one sfdisk-made disk: a primary, and an extended partition with three logicals.
#pragma once

#include <gmock/gmock.h>

#include "disks/holders/table_holder.h"
#include "support/errors.h"
#include "support/machine/test_machine.h"

namespace disks {

using Entries = std::vector<support::PartitionEntry>;
using platform::memory::Transfers;

inline constexpr uint64_t kDiskSize = 256 * kMiB;
// The layout leaves no gaps up to the third logical: the primary ends at 32768, where the extended
// partition starts, and each of the first two logicals ends where the next EBR lies. Sectors from
// 161792 on are free, inside the extended partition up to 332768.
inline constexpr support::PartitionEntry kPrimary{2048, 30720, 0x06, true};
inline constexpr support::PartitionEntry kExtended{32768, 300000, 0x0F};
inline constexpr support::PartitionEntry kFirst{34816, 40960, 0x07};
inline constexpr support::PartitionEntry kSecond{77824, 40960, 0x83};
inline constexpr support::PartitionEntry kThird{120832, 40960, 0x0B};
// sfdisk puts each EBR this far before its partition.
inline constexpr uint32_t kEbrOffset = 2048;

class PartitionedMachine : public testing::Test {
 protected:
  stddisk& Disk() { return machine_.Disk(0); }
  holder& Partition(uint32_t number) { return machine_.Partition(0, number); }
  Entries Stored() { return support::ReadPartitionTable(machine_.Image(0)); }

  // Reads the image file directly, so sectors that the device fails can still be read.
  TableSector Sector(uint64_t sector) {
    TableSector content;
    std::ranges::copy(support::ReadFileRange(machine_.Image(0), sector * 512, 512),
                      WritableBytesOf(content).begin());
    return content;
  }

  // Changes one sector in the image file, past the device, so it does not add to the writes that
  // tests count there.
  void Patch(uint64_t sector, const std::function<void(TableSector&)>& edit) {
    TableSector content = Sector(sector);
    edit(content);
    support::WriteFileRange(machine_.Image(0), sector * 512, BytesOf(content));
  }

  support::TestMachine machine_;
  // Must stay below machine_, which has to exist before a disk can be added to it.
  support::TestMachine::Device& device_ =
      machine_.AddDisk(kDiskSize, {{kPrimary}, {kExtended}, {kFirst}, {kSecond}, {kThird}});
};

}  // namespace disks
