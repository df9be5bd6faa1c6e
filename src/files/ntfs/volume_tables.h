// The two system files that say how to treat the rest: $UpCase and $AttrDef.

#pragma once

#include <map>
#include <string>

#include "files/ntfs_format/records.h"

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

class AttributeDefinitions {
 public:
  static constexpr size_t kLargestSize = 64 * kKiB;

  struct Rules {
    bool always_resident = false;
    uint64_t minimum_size = 0;
    uint64_t maximum_size = 0;
  };

  explicit AttributeDefinitions(ConstByteSpan stored);

  // kNotSupported for a type that the volume does not define.
  const Rules& RulesOf(AttributeType type) const;
  bool MayBeNonResident(AttributeType type) const;

 private:
  std::map<AttributeType, Rules> rules_;
};

}  // namespace ntfs
