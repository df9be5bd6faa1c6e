// Numbers as plain text, in no locale. `Char` is `char` or `char16_t`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Spaces may surround the number; a sign or an overflow is refused. With radix 10, a prefix "0x" or
// a suffix "h" makes it hexadecimal.
std::optional<uint64_t> ParseUInt64(std::string_view text, unsigned radix = 10);
std::optional<uint64_t> ParseUInt64(std::u16string_view text, unsigned radix = 10);

enum class DecimalLayout {
  kCompact,
  kRightAligned,  // Both in a field of ten characters.
  kLeftAligned,
};

template <typename Char = char>
std::basic_string<Char> FormatDecimal32(uint32_t value,
                                        DecimalLayout layout = DecimalLayout::kCompact);

enum class HexStyle {
  kBare,         // AB
  kPrefix,       // 0xAB
  kUpperPrefix,  // 0XAB
  kSuffix,       // 0ABh
  kUpperSuffix,  // 0ABH
};

template <typename Char = char>
std::basic_string<Char> FormatHex(uint32_t value, unsigned digits, HexStyle style);

template <typename Char = char>
std::basic_string<Char> FormatHex8(uint8_t value, HexStyle style = HexStyle::kBare) {
  return FormatHex<Char>(value, 2, style);
}

template <typename Char = char>
std::basic_string<Char> FormatHex16(uint16_t value, HexStyle style = HexStyle::kBare) {
  return FormatHex<Char>(value, 4, style);
}

template <typename Char = char>
std::basic_string<Char> FormatHex32(uint32_t value, HexStyle style = HexStyle::kBare) {
  return FormatHex<Char>(value, 8, style);
}
