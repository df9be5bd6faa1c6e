// Finds the installed operating systems by following each partition's loader. Nothing is written.
#pragma once

#include <string>
#include <vector>

#include "installed/boot/os_type.h"

namespace bwl {

// Partitions are the engine's ids; 0 where there is none or it is not known.
struct os_location {
  std::u16string name;
  uint32_t boot_partition = 0;  // It holds the loader.
  uint32_t system_partition = 0;
  std::u16string system_root = {};  // The system's folder, such as WINDOWS.
  os_type type = os_none;
};

// Both search a whole computer, and leave the engine's selection as it was.
std::vector<os_location> DetectOperatingSystems(uint32_t computer_handle);
std::vector<os_location> DetectOsOnPartition(uint32_t partition_id);

}  // namespace bwl
