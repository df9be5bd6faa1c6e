// The holders as the user sees them listed: filtered, and sorted within each disk.
#pragma once

#include <vector>

#include "disks/holders/holder.h"

namespace disks {

// Any other value leaves the holders in the order of their disk's list.
enum class SortKey : uint32_t {
  kLetterOrNumber = 1,
  kSequence = 2,
  kBegin = 3,
  kSize = 4,
};

struct SortCriteria {
  bool all = false;  // Also the tables that have nothing to show.
  bool skip_free = false;
  bool descending = false;
  bool by_number = false;
  uint32_t computer = 0;  // A handle, or 0 for any.
  uint32_t disk = 0;      // The same.
  uint32_t letter_scheme = kShownLetterScheme;
  uint32_t number_scheme = 0;
  SortKey key = SortKey::kBegin;
};

// Good until the next edit or recalculation.
std::vector<holder*> BuildHolderList(const SortCriteria& criteria);

}  // namespace disks
