// What the reader and the writer of XML text agree on.
#pragma once

#include <algorithm>
#include <string_view>

inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
inline constexpr std::string_view kCdataStart = "<![CDATA[";
inline constexpr std::string_view kCdataEnd = "]]>";

// Unlike standard XML this admits the control characters, which travel as references.
constexpr bool IsXmlCharacter(char32_t character) {
  const bool surrogate = character >= 0xD800 && character <= 0xDFFF;
  return !surrogate && character != 0xFFFE && character != 0xFFFF && character <= 0x10FFFF;
}

// Names are ASCII: a letter, '_' or ':', then those, digits, '-' and '.'.
constexpr bool IsXmlNameStart(int byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || byte == '_' || byte == ':';
}
constexpr bool IsXmlNamePart(int byte) {
  return IsXmlNameStart(byte) || (byte >= '0' && byte <= '9') || byte == '-' || byte == '.';
}
constexpr bool IsXmlName(std::string_view name) {
  return !name.empty() && IsXmlNameStart(name[0]) &&
         std::all_of(name.begin() + 1, name.end(), [](char c) { return IsXmlNamePart(c); });
}
