#include "installed/registry/hive_names.h"

#include <unicode/uchar.h>

namespace hive {
namespace {

char16_t Upper(char16_t unit) { return static_cast<char16_t>(u_toupper(unit)); }

uint32_t NameHint(std::u16string_view name) {
  uint32_t hint = 0;
  for (size_t i = 0; i < std::min(name.size(), sizeof hint); ++i) {
    if (name[i] > UINT8_MAX) return 0;
    hint |= uint32_t{name[i]} << 8 * i;
  }
  return hint;
}

}  // namespace

std::weak_ordering CompareNames(std::u16string_view a, std::u16string_view b) {
  return std::lexicographical_compare_three_way(
      a.begin(), a.end(), b.begin(), b.end(),
      [](char16_t x, char16_t y) { return Upper(x) <=> Upper(y); });
}

uint32_t NameHash(ListKind kind, std::u16string_view name) {
  if (kind == ListKind::kHinted) return NameHint(name);
  uint32_t hash = 0;
  for (const char16_t unit : name) hash = hash * 37 + Upper(unit);
  return hash;
}

}  // namespace hive
