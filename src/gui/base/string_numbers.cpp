// Numbers to toolkit strings and back.
#include <unicode/numfmt.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "gui/base/string.h"

namespace {

constexpr int kDecimal = 10;

// Follows the default locale, which the application changes after the first numbers are made.
const icu::NumberFormat* localFormat() {
  static icu::Locale locale;
  static std::unique_ptr<icu::NumberFormat> format;
  // A creation that failed leaves the format null, so the next call tries again. The returned
  // pointer holds only until a call that finds another default locale, which replaces the object.
  if (!format || locale != icu::Locale::getDefault()) {
    locale = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    format.reset(icu::NumberFormat::createInstance(locale, status));
  }
  return format.get();
}

// Without a formatter the digits come out plain: 1234567 is "1,234,567" in an English locale and
// "1234567" in the fallback.
UiString grouped(int64_t value) {
  const icu::NumberFormat* format = localFormat();
  if (!format) return UiString::fromUtf8(std::to_string(value));
  icu::UnicodeString text;
  return format->format(value, text);
}

std::optional<double> parseCForm(const UiString& text) {
  const std::string bytes = text.toUtf8();
  const char* const end = bytes.data() + bytes.size();
  double value = 0;
  const auto [stop, error] = std::from_chars(bytes.data(), end, value);
  // The whole text has to be used up, so "1.5x" fails here. from_chars also reads "inf" and "nan",
  // which the last test turns away.
  if (error != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

double parseLocalForm(const UiString& text) {
  const icu::NumberFormat* format = localFormat();
  if (!format) return 0;
  UErrorCode status = U_ZERO_ERROR;
  icu::Formattable number;
  format->parse(text.unicode(), number, status);
  return U_SUCCESS(status) ? number.getDouble(status) : 0;
}

std::optional<int64_t> parseInteger(const UiString& text, int base) {
  std::string bytes;
  for (const char16_t unit : text) {
    // std::isspace is defined only for values that fit an unsigned char, so wider units must be
    // refused before it sees them.
    if (unit > UINT8_MAX) return std::nullopt;
    // White space is dropped wherever it stands, so "1 000" reads as 1000.
    if (!std::isspace(unit)) bytes += static_cast<char>(unit);
  }
  char* stop = nullptr;
  const int64_t value = std::strtoll(bytes.c_str(), &stop, base);
  // For empty input strtoll stops at the start, which is also the end, so the emptiness needs its
  // own test.
  if (bytes.empty() || stop != bytes.c_str() + bytes.size()) return std::nullopt;
  return value;
}

}  // namespace

UiString UiString::fromInt(int32_t value, int base) {
  // Other bases show the two's complement bits: -1 in base 16 gives "FFFFFFFF".
  return base == kDecimal ? grouped(value) : fromUInt(value, base);
}

UiString UiString::fromUInt(uint32_t value, int base) {
  if (base == kDecimal) return grouped(value);
  // Base 2 is the longest case, with 32 digits for a 32-bit value; to_chars adds no terminator.
  char digits[32];
  char* const digits_end =
      std::to_chars(digits, std::end(digits), value, std::clamp(base, 2, 16)).ptr;
  return fromUtf8({digits, digits_end}).upper();
}

UiString UiString::fromDouble(double value, int precision, RealFormat mode) {
  constexpr const char16_t* kPatterns[] = {u"%.*f", u"%.*G", u"%.*E"};
  return UiString().format(kPatterns[static_cast<int>(mode)], precision, value);
}

double UiString::toDouble() const {
  UiString number = *this;
  // from_chars takes a minus sign but no plus sign.
  if (number.trim().at(0) == u'+') number.remove(0, 1);
  const std::optional<double> value = parseCForm(number);
  return value ? *value : parseLocalForm(number);
}

int32_t UiString::toInt() const {
  const double value = toDouble();
  if (std::isnan(value)) return 0;
  // Converting a double outside the int32_t range is undefined, hence the clamp first. The
  // fraction is cut towards zero: -3.9 gives -3.
  return static_cast<int32_t>(std::clamp<double>(value, INT32_MIN, INT32_MAX));
}

std::optional<int32_t> UiString::toLong(int base) const {
  const std::optional<int64_t> value = parseInteger(*this, base);
  if (!value) return std::nullopt;
  return std::clamp<int64_t>(*value, INT32_MIN, INT32_MAX);
}

std::optional<uint32_t> UiString::toULong(int base) const {
  const std::optional<int64_t> value = parseInteger(*this, base);
  if (!value) return std::nullopt;
  constexpr int64_t kLargest = UINT32_MAX;
  // Negative values down to -4294967295 wrap around, so -1 gives 4294967295; anything further out
  // on either side gives the largest value.
  return *value > kLargest || *value < -kLargest ? kLargest : *value;
}
