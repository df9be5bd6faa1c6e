#include "engine/core/journal_text.h"

#include <algorithm>
#include <charconv>

namespace engine::journal {

std::string EncodeBytes(ConstByteSpan bytes) {
  std::string letters;
  for (const uint8_t byte : bytes) {
    letters += static_cast<char>('a' + (byte >> 4));
    letters += static_cast<char>('a' + (byte & 0xF));
  }
  return letters;
}

std::string EncodeText(std::u16string_view text) {
  Bytes bytes;
  for (const char16_t unit : text) {
    bytes.push_back(unit >> 8);
    bytes.push_back(unit & 0xFF);
  }
  return EncodeBytes(bytes);
}

Bytes DecodeBytes(std::string_view letters) {
  letters = letters.substr(0, letters.find_first_not_of("abcdefghijklmnop"));
  Bytes bytes;
  for (size_t i = 0; i + 1 < letters.size(); i += 2) {
    bytes.push_back((letters[i] - 'a') << 4 | (letters[i + 1] - 'a'));
  }
  return bytes;
}

std::u16string DecodeText(std::string_view letters) {
  const Bytes bytes = DecodeBytes(letters);
  std::u16string text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) text += bytes[i] << 8 | bytes[i + 1];
  return text;
}

std::optional<uint32_t> ParseNumber(std::string_view word) {
  int base = word.starts_with('0') ? 8 : 10;
  if (word.starts_with("0x") || word.starts_with("0X")) {
    base = 16;
    word.remove_prefix(2);
  }
  uint32_t number = 0;
  const char* end = word.data() + word.size();
  const std::from_chars_result parsed = std::from_chars(word.data(), end, number, base);
  if (parsed.ec != std::errc() || parsed.ptr != end) return std::nullopt;
  return number;
}

}  // namespace engine::journal
