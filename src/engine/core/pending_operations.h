// What a commit or a backup will do, step by step, for the user's eyes. Carrying it out calls the
// command hook once for each of these.
#pragma once

#include <optional>

#include "engine/core/da_id.h"
#include "engine/core/virt_fs.h"

namespace engine {

struct PendingOperation {
  DaId kind = DaId::unknown;
  std::optional<Region> before;  // Or the source.
  std::optional<Region> after;
  std::optional<Region> partner;  // Of a merge.
  uint64_t sectors = 0;           // How many it moves, where the regions do not tell.
  uint32_t parameter = 0;         // Passes of a wipe; else a flag or a count, by kind.
  uint32_t duration = 0;          // In milliseconds. Estimated unless it is given.
  std::array<uint32_t, 2> values{};
  uint32_t deferred_writes = 0;  // Up to this step: each needs a restart before it can run.
};

void AddOperation(PendingOperation operation);
uint32_t EstimateDuration(const PendingOperation& operation);

// In bytes a second; measured on first use.
uint32_t DiskSpeed(disks::stddisk& disk);

}  // namespace engine
