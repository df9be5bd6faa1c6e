// Comparisons of INF names and keys: whole texts, without regard to case.
#pragma once

#include <string>
#include <string_view>

namespace ZazedadOzudedur {

bool EqualsNoCase(std::u16string_view a, std::u16string_view b);
bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix);
// One component: no separator, drive, "." or "..". Names from an INF or a script never leave
// their folder.
bool IsPlainFileName(std::u16string_view name);

// One byte a unit, as the INF readers take 8-bit text.
std::u16string Widen(std::string_view text);
std::string Narrow(std::u16string_view text);

}  // namespace ZazedadOzudedur
