/*
 * Upper-cases UTF-16 units through the volume's table, orders names by the result, and finds the
 * keys of a node that break an order. The constructor rejects an unsuitable table, so the
 * comparisons rely on it without further checks. Names are compared by mapped units, then by
 * length, and by raw units only to settle a tie; decoded and stored names go through the same
 * three steps. The search for misplaced keys knows nothing of names: it works on positions and
 * asks a callback.
 */
#include "files/ntfs_format/name_order.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "runtime/base/byte_reader.h"
#include "runtime/base/file_error.h"

namespace ntfs {
namespace {

constexpr size_t kAsciiCount = 0x80;

template <class Number>
int Order(Number a, Number b) {
  return (a > b) - (a < b);
}

char16_t UnitAt(ConstByteSpan units, size_t offset) {
  return static_cast<char16_t>(units[offset] | units[offset + 1] << CHAR_BIT);
}

void RequireSound(bool sound) {
  if (!sound) throw Common::Error(FileError::kDamaged);
}

}  // namespace

UpcaseTable::UpcaseTable(ConstByteSpan stored)
    : table_(ByteReader(stored).ReadUtf16(stored.size() / sizeof(char16_t))) {
  RequireSound(!table_.empty());
  for (size_t unit = 0; unit < table_.size(); ++unit) {
    const char16_t upper = table_[unit];
    // An upper case has to map to itself, or the result would depend on how often a unit is
    // mapped. Only unit 0 may map to 0, so a table with a zeroed stretch is refused.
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
  // "a" and "A" tie when case is ignored, so the raw units 0x61 and 0x41 decide and give 1.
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

std::optional<std::vector<size_t>> KeysOutOfPlace(
    size_t count, const std::function<bool(size_t, size_t)>& before) {
  std::vector<size_t> kept(count);
  for (size_t at = 0; at < count; ++at) kept[at] = at;
  const auto in_order = [&] {
    for (size_t at = 1; at < kept.size(); ++at) {
      if (!before(kept[at - 1], kept[at])) return false;
    }
    return true;
  };
  std::vector<size_t> odd;
  if (in_order()) return odd;
  for (size_t at = 0; at < count; ++at) {
    const bool first = at == 0;
    const bool last = at + 1 == count;
    if ((first || before(at - 1, at)) && (last || before(at, at + 1))) continue;
    // Of two neighbours in the wrong order, the one whose own neighbours are in order is the
    // culprit. For keys 10, 90, 20, 30, the 90 goes since 10 < 20, while the 20 stays since 90 >
    // 30.
    if (first || last || before(at - 1, at + 1)) odd.push_back(at);
  }
  // The search needs `odd` sorted, which it is, as positions were added in ascending order.
  std::erase_if(kept, [&](size_t at) { return std::ranges::binary_search(odd, at); });
  if (!in_order()) return std::nullopt;
  return odd;
}

}  // namespace ntfs
