// A computer whose disks are sector devices supplied by the caller. Everything above the disks
// works as on the local computer, except that nothing is mounted.
#pragma once

#include <memory>
#include <string>

#include "disks/holders/computer.h"
#include "disks/holders/stddisk.h"

namespace disks {

struct EmulatedDiskParameters {
  uint8_t bios_number = 0;
  DiskInterface interface;
  std::string model;
};

// Disks are numbered from 1.
class EmulationSource {
 public:
  virtual ~EmulationSource() = default;

  virtual uint32_t DiskCount() = 0;
  // Asked at every transfer. Null when there is no such disk, or no longer.
  virtual std::shared_ptr<Fdisk::SimpleDisk> GetDisk(uint32_t index) = 0;
  virtual EmulatedDiskParameters GetDiskParameters(uint32_t index) = 0;
};

// There is at most one: while it exists it is returned and `source` is dropped. Null without
// either.
da_computer* OpenEmulatedComputer(std::shared_ptr<EmulationSource> source,
                                  ComputerFlags flags = ComputerFlags::kNone);
da_computer* CurrentEmulatedComputer();
bool IsEmulatedComputer(const da_computer* computer);
// Null for a computer of another kind.
EmulationSource* EmulationSourceOf(const da_computer* computer);

}  // namespace disks
