#include "files/ntfs/volume_tables.h"

#include <climits>
#include <cstring>

#include "files/ntfs/damage.h"
#include "runtime/base/byte_reader.h"

namespace ntfs {
namespace {

constexpr size_t kAsciiCount = 0x80;
constexpr uint32_t kAlwaysResidentFlag = 0x40;
constexpr uint64_t kSmallestBitmap = 8;

template <class Number>
int Order(Number a, Number b) {
  return (a > b) - (a < b);
}

char16_t UnitAt(ConstByteSpan units, size_t offset) {
  return static_cast<char16_t>(units[offset] | units[offset + 1] << CHAR_BIT);
}

}  // namespace

UpcaseTable::UpcaseTable(ConstByteSpan stored)
    : table_(ByteReader(stored).ReadUtf16(stored.size() / sizeof(char16_t))) {
  RequireSound(!table_.empty());
  for (size_t unit = 0; unit < table_.size(); ++unit) {
    const char16_t upper = table_[unit];
    RequireSound(Map(upper) == upper && (upper != 0 || unit == 0));
    if (unit >= kAsciiCount) continue;
    RequireSound(upper == (unit >= u'a' && unit <= u'z' ? unit - u'a' + u'A' : unit));
  }
}

int UpcaseTable::CompareIgnoringCase(std::u16string_view a, std::u16string_view b) const {
  for (size_t index = 0; index < std::min(a.size(), b.size()); ++index) {
    if (const int order = Order(Map(a[index]), Map(b[index]))) return order;
  }
  return Order(a.size(), b.size());
}

int UpcaseTable::Collate(std::u16string_view a, std::u16string_view b) const {
  const int order = CompareIgnoringCase(a, b);
  return order != 0 ? order : Order(a.compare(b), 0);
}

// Units that are equal are equal in any case, so what the names begin with alike decides nothing,
// and is passed over a word at a time.
int UpcaseTable::CollateStored(ConstByteSpan a, ConstByteSpan b) const {
  RequireSound(a.size() % sizeof(char16_t) == 0 && b.size() % sizeof(char16_t) == 0);
  const size_t shorter = std::min(a.size(), b.size());
  size_t same = 0;
  for (uint64_t left = 0, right = 0; same + sizeof left <= shorter; same += sizeof left) {
    std::memcpy(&left, a.data() + same, sizeof left);
    std::memcpy(&right, b.data() + same, sizeof right);
    if (left != right) break;
  }
  while (same < shorter && UnitAt(a, same) == UnitAt(b, same)) same += sizeof(char16_t);
  for (size_t offset = same; offset < shorter; offset += sizeof(char16_t)) {
    if (const int order = Order(Map(UnitAt(a, offset)), Map(UnitAt(b, offset)))) return order;
  }
  if (a.size() != b.size()) return Order(a.size(), b.size());
  // Equal but for case: the units decide.
  return same == shorter ? 0 : Order(UnitAt(a, same), UnitAt(b, same));
}

AttributeDefinitions::AttributeDefinitions(ConstByteSpan stored) {
  for (ByteReader reader(stored); !reader.AtEnd();) {
    const auto definition = reader.Read<AttributeDefinition>();
    if (definition.type == AttributeType::kEnd) break;
    Rules rules{.always_resident = (definition.flags & kAlwaysResidentFlag) != 0,
                .minimum_size = static_cast<uint64_t>(definition.minimum_size),
                .maximum_size = static_cast<uint64_t>(definition.maximum_size)};
    if (definition.type == AttributeType::kBitmap && rules.minimum_size == 0) {
      rules.minimum_size = kSmallestBitmap;
      rules.maximum_size = std::max(rules.maximum_size, kSmallestBitmap);
    }
    rules_.emplace(definition.type, rules);
  }
}

const AttributeDefinitions::Rules& AttributeDefinitions::RulesOf(AttributeType type) const {
  const auto found = rules_.find(type);
  if (found == rules_.end()) throw Common::Error(FileError::kNotSupported);
  return found->second;
}

bool AttributeDefinitions::MayBeNonResident(AttributeType type) const {
  const auto found = rules_.find(type);
  return found != rules_.end() && !found->second.always_resident;
}

}  // namespace ntfs
