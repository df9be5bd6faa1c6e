#include "runtime/base/unit_text.h"

#include <cstdint>
#include <optional>

namespace {

// Removes one well-formed sequence from `bytes`, if they begin with one.
std::optional<char16_t> TakeSequence(std::string_view& bytes) {
  const auto lead = static_cast<uint8_t>(bytes.front());
  const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
  if ((lead >= 0x80 && lead < 0xC2) || lead > 0xEF || bytes.size() < length) return std::nullopt;
  uint32_t unit = length == 1 ? lead : lead & (0x7F >> length);
  for (const uint8_t byte : bytes.substr(1, length - 1)) {
    if ((byte & 0xC0) != 0x80) return std::nullopt;
    unit = unit << 6 | (byte & 0x3F);
  }
  if (length == 3 && unit < 0x800) return std::nullopt;
  bytes.remove_prefix(length);
  return static_cast<char16_t>(unit);
}

}  // namespace

std::string narrow_string(std::u16string_view text) { return {text.begin(), text.end()}; }

void append_utf8(std::string& bytes, char16_t unit) {
  if (unit < 0x80) {
    bytes += static_cast<char>(unit);
    return;
  }
  if (unit < 0x800) {
    bytes += static_cast<char>(0xC0 | unit >> 6);
  } else {
    bytes += static_cast<char>(0xE0 | unit >> 12);
    bytes += static_cast<char>(0x80 | (unit >> 6 & 0x3F));
  }
  bytes += static_cast<char>(0x80 | (unit & 0x3F));
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string bytes;
  for (const char16_t unit : text.substr(0, text.find(u'\0'))) append_utf8(bytes, unit);
  return bytes;
}

DecodedText Utf8ToUtf16(std::string_view bytes) {
  DecodedText result;
  while (!bytes.empty() && bytes.front() != '\0') {
    const auto unit = TakeSequence(bytes);
    result.text += unit.value_or(u'?');
    if (!unit) {
      result.valid = false;
      bytes.remove_prefix(1);
    }
  }
  return result;
}
