// The two system files that say how to treat the rest: $UpCase, whose table is the order of
// names, and $AttrDef.

#pragma once

#include <map>
#include <string>

#include "files/ntfs_format/name_order.h"
#include "files/ntfs_format/records.h"

namespace ntfs {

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
