#include "disks/holders/read_faults.h"

#include <algorithm>
#include <vector>

namespace disks {
namespace {

struct DiskFault {
  uint32_t disk;
  ReadFault fault;
};

// One entry a disk. Reads run on the scheduler's threads, of which one holds the processor at a
// time, and nothing here is an interrupt point, so the list needs no lock.
constinit std::vector<DiskFault> first_faults;

}  // namespace

void NoteReadFault(uint32_t disk, uint64_t sector, const ErrorRef& error) {
  if (std::ranges::any_of(first_faults, [&](const DiskFault& kept) { return kept.disk == disk; })) {
    return;
  }
  first_faults.push_back({disk, {sector, error}});
}

std::optional<ReadFault> FirstReadFault(uint32_t disk) {
  const auto found = std::ranges::find(first_faults, disk, &DiskFault::disk);
  if (found == first_faults.end()) return std::nullopt;
  return found->fault;
}

}  // namespace disks
