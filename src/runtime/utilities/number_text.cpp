#include "runtime/utilities/number_text.h"

#include <algorithm>
#include <charconv>

namespace {

constexpr unsigned kLargestRadix = 36;

std::string_view TrimSpaces(std::string_view text) {
  while (text.starts_with(' ')) text.remove_prefix(1);
  while (text.ends_with(' ')) text.remove_suffix(1);
  return text;
}

// The digits of "1Fh" or "0x1F", where any number of zeros may lead the prefix.
std::optional<std::string_view> MarkedHexDigits(std::string_view text) {
  if (text.ends_with('h') || text.ends_with('H')) return text.substr(0, text.size() - 1);
  const size_t zeros = text.find_first_not_of('0');
  if (zeros == 0 || zeros == text.npos) return std::nullopt;
  if (text[zeros] != 'x' && text[zeros] != 'X') return std::nullopt;
  return text.substr(zeros + 1);
}

std::optional<uint64_t> ParseDigits(std::string_view digits, unsigned radix) {
  const char* const end = digits.data() + digits.size();
  uint64_t value = 0;
  const auto result = std::from_chars(digits.data(), end, value, static_cast<int>(radix));
  if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
  return value;
}

std::string Decorate(const std::string& digits, HexStyle style) {
  switch (style) {
    case HexStyle::kPrefix:
      return "0x" + digits;
    case HexStyle::kUpperPrefix:
      return "0X" + digits;
    case HexStyle::kSuffix:
      return "0" + digits + "h";
    case HexStyle::kUpperSuffix:
      return "0" + digits + "H";
    case HexStyle::kBare:
      break;
  }
  return digits;
}

}  // namespace

std::optional<uint64_t> ParseUInt64(std::string_view text, unsigned radix) {
  if (radix < 2 || radix > kLargestRadix) return std::nullopt;
  text = TrimSpaces(text);
  if (radix == 10) {
    if (const auto digits = MarkedHexDigits(text)) return ParseDigits(*digits, 16);
  }
  return ParseDigits(text, radix);
}

std::optional<uint64_t> ParseUInt64(std::u16string_view text, unsigned radix) {
  if (std::ranges::any_of(text, [](char16_t unit) { return unit > 0x7F; })) return std::nullopt;
  return ParseUInt64(std::string(text.begin(), text.end()), radix);
}

template <typename Char>
std::basic_string<Char> FormatDecimal32(uint32_t value, DecimalLayout layout) {
  constexpr size_t kFieldWidth = 10;
  std::string text = std::to_string(value);
  if (layout == DecimalLayout::kRightAligned) text.insert(0, kFieldWidth - text.size(), ' ');
  if (layout == DecimalLayout::kLeftAligned) text.resize(kFieldWidth, ' ');
  return {text.begin(), text.end()};
}

template <typename Char>
std::basic_string<Char> FormatHex(uint32_t value, unsigned digits, HexStyle style) {
  std::string text(digits, '0');
  for (auto digit = text.rbegin(); digit != text.rend(); ++digit, value /= 16) {
    *digit = "0123456789ABCDEF"[value % 16];
  }
  text = Decorate(text, style);
  return {text.begin(), text.end()};
}

template std::string FormatDecimal32<char>(uint32_t, DecimalLayout);
template std::u16string FormatDecimal32<char16_t>(uint32_t, DecimalLayout);
template std::string FormatHex<char>(uint32_t, unsigned, HexStyle);
template std::u16string FormatHex<char16_t>(uint32_t, unsigned, HexStyle);
