// The order of the names of a folder's index, as the volume's $UpCase sets it.

#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runtime/base/bytes.h"

namespace ntfs {

// Comparisons give -1, 0 or 1.
class UpcaseTable {
 public:
  static constexpr size_t kLargestSize = 0x10000 * sizeof(char16_t);

  // kDamaged unless the table is one that names can be ordered by.
  explicit UpcaseTable(ConstByteSpan stored);

  char16_t Map(char16_t unit) const { return unit < table_.size() ? table_[unit] : unit; }
  int CompareIgnoringCase(std::u16string_view a, std::u16string_view b) const;
  // The stored order of names: case decides only between names that are otherwise equal.
  int Collate(std::u16string_view a, std::u16string_view b) const;
  // The same of names as stored, in little-endian units.
  int CollateStored(ConstByteSpan a, ConstByteSpan b) const;

 private:
  std::u16string table_;
};

// Of `count` keys of one node, in the order in which they are stored, those that lie out of place:
// each that does not lie between its neighbours, where they lie in order, is a key of garbage that
// still reads as a name. None where all lie in order; nullopt where the rest are still out of order
// without them, and the node itself is damaged. `before(a, b)` tells whether key a sorts before b.
std::optional<std::vector<size_t>> KeysOutOfPlace(
    size_t count, const std::function<bool(size_t, size_t)>& before);

}  // namespace ntfs
