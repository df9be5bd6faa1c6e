#include "disks/holders/read_faults.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace disks {
namespace {

struct DiskFault {
  uint32_t disk;
  ReadFault fault;
};

// One entry a disk, noted by whichever thread met the fault.
std::mutex faults_lock;
constinit std::vector<DiskFault> first_faults;
// Whether the list holds any: most reads meet none, and need not take the lock.
std::atomic<bool> any_faults = false;

}  // namespace

void NoteReadFault(uint32_t disk, uint64_t sector, const ErrorRef& error) {
  const std::scoped_lock hold(faults_lock);
  if (std::ranges::any_of(first_faults, [&](const DiskFault& kept) { return kept.disk == disk; })) {
    return;
  }
  first_faults.push_back({disk, {sector, error}});
  any_faults.store(true, std::memory_order_relaxed);
}

std::optional<ReadFault> FirstReadFault(uint32_t disk) {
  const std::scoped_lock hold(faults_lock);
  const auto found = std::ranges::find(first_faults, disk, &DiskFault::disk);
  if (found == first_faults.end()) return std::nullopt;
  return found->fault;
}

void NoteSectorsRead(uint32_t disk, uint64_t first, uint64_t count) {
  if (!any_faults.load(std::memory_order_relaxed)) return;
  const std::scoped_lock hold(faults_lock);
  std::erase_if(first_faults, [&](const DiskFault& kept) {
    return kept.disk == disk && kept.fault.sector >= first && kept.fault.sector - first < count;
  });
  any_faults.store(!first_faults.empty(), std::memory_order_relaxed);
}

}  // namespace disks
