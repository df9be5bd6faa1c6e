#include "installed/drivers/inf_text.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace ZazedadOzudedur {

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  const icu::UnicodeString left(false, a.data(), static_cast<int32_t>(a.size()));
  const icu::UnicodeString right(false, b.data(), static_cast<int32_t>(b.size()));
  return left.caseCompare(right, U_FOLD_CASE_DEFAULT) == 0;
}

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

bool IsPlainFileName(std::u16string_view name) {
  return !name.empty() && name != u"." && name != u".." &&
         name.find_first_of(u"\\/:") == std::u16string_view::npos;
}

std::u16string Widen(std::string_view text) {
  std::u16string wide(text.size(), u'\0');
  for (size_t i = 0; i < text.size(); ++i) wide[i] = static_cast<unsigned char>(text[i]);
  return wide;
}

std::string Narrow(std::u16string_view text) {
  std::string narrow(text.size(), '\0');
  for (size_t i = 0; i < text.size(); ++i)
    narrow[i] = static_cast<char>(text[i] < 0x100 ? text[i] : '?');
  return narrow;
}

}  // namespace ZazedadOzudedur
