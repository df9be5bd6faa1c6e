/*
 * Draws ids from two counters in steps of two, so that each series keeps the parity of its start:
 * 217 gives 219, then 221, while 218 gives 220, then 222.
 */
#include "disks/holders/holder_ids.h"

namespace disks {
namespace {

constexpr uint32_t kIdStep = 2;

struct IdCounters {
  uint32_t discovered = 217;
  uint32_t operation = 218;
  // Starts at 218 too, so a restore before the first save goes back to the start.
  uint32_t saved_operation = operation;
} counters;

}  // namespace

uint32_t NewDiscoveredId() { return counters.discovered += kIdStep; }

uint32_t NewOperationId() { return counters.operation += kIdStep; }

void SaveOperationIdCounter() { counters.saved_operation = counters.operation; }

void RestoreOperationIdCounter() { counters.operation = counters.saved_operation; }

uint32_t SavedOperationIdCounter() { return counters.saved_operation; }

void ResetHolderIds() { counters = {}; }

}  // namespace disks
