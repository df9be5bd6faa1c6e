// The free room inside the partition tables that the engine shows as one block: a GPT disk's
// usable range and a dynamic disk's public region hold partitions and volumes that only the storage
// model reads, and with them the stretches that none of them takes.
#pragma once

#include <cstdint>
#include <vector>

namespace launcher {

struct FreeStretch {
  uint32_t disk = 0;  // As `cur_disk` names it.
  uint64_t begin = 0;
  uint64_t size = 0;
};

// Of the local computer, as its last rescan found them; by disk, then by start.
std::vector<FreeStretch> FreeRoomInsideTables();

}  // namespace launcher
