// A machine of sfdisk-made disks with the engine open on it, and a record of what the hooks heard.
#pragma once

#include <gmock/gmock.h>

#include "disks/holders/holder.h"
#include "engine/core/da_api.h"
#include "engine/core/da_hooks.h"
#include "support/machine/test_machine.h"

using support::PartitionContent;
using support::PartitionEntry;
using support::VolumeType;

inline constexpr uint32_t kTrack = 63;
inline constexpr uint32_t kCylinder = 255 * kTrack;
inline constexpr uint32_t kSector = 512;

class EngineTest : public testing::Test {
 protected:
  using Device = support::TestMachine::Device;
  using Steps = std::vector<std::pair<DaId, DaValue>>;

  EngineTest();
  ~EngineTest() override;

  // 200 MiB aligned to 1 MiB: FAT16, ext3 and a logical FAT32, with a loader behind the MBR.
  Device& AddSampleDisk();
  // A disk whose only partition takes archives.
  Device& AddArchiveDisk();
  void Open();

  uint32_t Disk(size_t drive) const { return machine_.Disk(drive).GetOrdinal(); }
  uint32_t Id(size_t drive, uint32_t number) const {
    return machine_.Partition(drive, number).Id();
  }
  std::vector<PartitionEntry> Table(size_t drive) const;
  uint64_t Checksum(size_t drive) const { return support::FileChecksum(machine_.Image(drive)); }
  std::u16string PathOn(size_t drive, std::u16string_view name) const;

  static void Set(const Steps& steps);
  // As one operation that an undo takes back.
  static void Plan(const Steps& steps);
  static std::vector<DaId> PendingOperations();
  // Expects the command hook to hear of exactly the pending operations, if all goes well.
  DaError Commit();

  DaError BackUp(std::u16string_view path, bool append = false);
  // Selects the archive's first disk of the newest point, and answers it.
  uint32_t OpenArchive(std::u16string_view path);
  static std::vector<uint32_t> PartitionsOf(uint32_t disk);

  testing::AssertionResult Holds(size_t drive, size_t row, VolumeType type) const;
  testing::AssertionResult IsSampleDisk(size_t drive) const;

  support::TestMachine machine_;
  const support::FileTree tree_ = support::SeededTree(7, 25, 100 * kKiB);
  const Bytes loader_ = support::RandomContent(2047 * kSector, 3);
  std::vector<DaId> commands_;
  std::vector<DaId> failures_;
};
