// Sector-level backup: callers mark disks and partitions, and backup_commit images what is marked.
#pragma once

namespace engine {

bool IsAnythingMarked();

}  // namespace engine
