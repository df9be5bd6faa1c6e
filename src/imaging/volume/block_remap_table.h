// A sorted map from blocks to blocks that takes its changes in batches, as a journal commits them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

namespace resizer {

class BlockRemapTable {
 public:
  struct Item {
    uint32_t key;
    uint32_t value;
  };

  // The value that removes a key.
  static constexpr uint32_t kDeleted = UINT32_MAX;

  // Has no effect until Merge. Within one batch the last value of a key holds, except that a
  // deletion beats every value, also a later one.
  void Add(uint32_t key, uint32_t value);
  void Merge();

  // The first item whose key is not below `key`.
  std::optional<Item> Lookup(uint32_t key) const;
  // In ascending order.
  const std::map<uint32_t, uint32_t>& items() const { return items_; }

 private:
  std::map<uint32_t, uint32_t> items_;
  std::map<uint32_t, uint32_t> pending_;
};

}  // namespace resizer
