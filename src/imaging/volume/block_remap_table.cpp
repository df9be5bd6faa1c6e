#include "imaging/volume/block_remap_table.h"

namespace resizer {

void BlockRemapTable::Add(uint32_t key, uint32_t value) {
  uint32_t& pending = pending_[key];
  if (pending != kDeleted) pending = value;
}

void BlockRemapTable::Merge() {
  for (const auto& [key, value] : pending_) {
    if (value == kDeleted) {
      items_.erase(key);
    } else {
      items_[key] = value;
    }
  }
  pending_.clear();
}

std::optional<BlockRemapTable::Item> BlockRemapTable::Lookup(uint32_t key) const {
  const auto item = items_.lower_bound(key);
  if (item == items_.end()) return std::nullopt;
  return Item{item->first, item->second};
}

}  // namespace resizer
