// A machine whose engine repairs boot configurations, and the files of made-up systems.
#pragma once

#include <gmock/gmock.h>

#include "engine/core/da_api.h"
#include "support/hives/hives.h"
#include "support/machine/test_machine.h"
#include "support/windows_files.h"

inline constexpr uint32_t kCylinder = 255 * 63;

class BootTest : public testing::Test {
 protected:
  using Steps = std::vector<std::pair<DaId, DaValue>>;

  BootTest();
  ~BootTest() override;

  uint32_t Disk(size_t drive) const { return machine_.Disk(drive).GetOrdinal(); }
  uint32_t Id(size_t drive, uint32_t number) const;
  static DaError Commit(const Steps& steps);
  // Moves a partition within its disk.
  DaError Move(size_t drive, uint32_t number, uint32_t begin);

  // A file of the FAT partition in that row of sfdisk's table, as mtools reads it.
  std::string FatFile(size_t drive, size_t row, const std::string& name) const;

  support::TestMachine machine_;
};

Bytes TextFile(std::string_view text);
