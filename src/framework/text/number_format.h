// Numbers as text and back: in the locale's notation, or as bare decimal or hexadecimal digits.
#pragma once

#include <memory>

#include "framework/text/variant.h"

U_NAMESPACE_BEGIN
class NumberFormat;
U_NAMESPACE_END

namespace Processor {

enum class fmt_type {
  kGeneral,  // The locale's notation; 64-bit integers are not grouped.
  kHex,      // Integers only: upper case, no prefix, a negative one in two's complement.
  kDecimal,  // The same in decimal digits.
};

struct ParsedNumber {
  double value = 0;
  int32_t end = 0;  // Where reading stopped; 0 when the text does not begin with a number.
};

class NumberFormat {
 public:
  static std::unique_ptr<NumberFormat> Create(fmt_type type);
  // A general format with a decimal pattern of the Unicode library, such as "000.#".
  static std::unique_ptr<NumberFormat> Create(const String& pattern);
  virtual ~NumberFormat() = default;

  // Empty for a value that the format cannot write. The general format ignores `least_digits`.
  virtual String Format(const Variant& value, int least_digits = 0) const = 0;
  virtual ParsedNumber Parse(const String& text) const = 0;
  // The most that the general format writes.
  virtual void SetFractionDigits(int /*digits*/) {}
};

String FormatNumberText(fmt_type type, const Variant& value, int least_digits = 0);

}  // namespace Processor

namespace DaProcessor {

// Both accept a null format, which writes and reads nothing.
Processor::String FormatNumberWith(const icu::NumberFormat* format, double value);
// A number that stops before `least_end` does not count.
Processor::ParsedNumber ParseNumber(const Processor::String& text, int32_t least_end,
                                    const icu::NumberFormat* format);

}  // namespace DaProcessor
