#include "framework/text/number_format.h"

#include <unicode/decimfmt.h>

#include <optional>

#include "framework/text/format_settings.h"

namespace Processor {
namespace {

constexpr int kDecimalRadix = 10;
constexpr int kHexRadix = 16;
constexpr int kMostPaddedDigits = 32;

std::optional<uint64_t> UnsignedValue(const Variant& value) {
  switch (value.GetType()) {
    case Variant::TLong:
    case Variant::TULong:
      return value.ToULong();
    case Variant::TLong64:
    case Variant::TULong64:
      return value.ToULong64();
    default:
      return std::nullopt;
  }
}

std::optional<int> DigitValue(char16_t unit, int radix) {
  int value = radix;
  if (unit >= u'0' && unit <= u'9') value = unit - u'0';
  if (unit >= u'A' && unit <= u'Z') value = unit - u'A' + kDecimalRadix;
  if (unit >= u'a' && unit <= u'z') value = unit - u'a' + kDecimalRadix;
  return value < radix ? std::optional(value) : std::nullopt;
}

class NumberFormatHEX final : public NumberFormat {
 public:
  explicit NumberFormatHEX(int radix) : radix_(radix) {}

  String Format(const Variant& value, int least_digits) const override {
    const auto number = UnsignedValue(value);
    if (!number) return {};
    String text;
    uint64_t rest = *number;
    do {
      text.append(u"0123456789ABCDEF"[rest % radix_]);
      rest /= radix_;
    } while (rest != 0 || text.length() < std::min(least_digits, kMostPaddedDigits));
    return text.reverse();
  }

  // A sign may lead, and "0x" switches to hexadecimal. Reading stops at a digit that overflows.
  ParsedNumber Parse(const String& text) const override {
    std::u16string_view rest = text.View();
    const bool negative = rest.starts_with(u'-');
    if (negative || rest.starts_with(u'+')) rest.remove_prefix(1);
    const bool prefixed = rest.starts_with(u"0x") || rest.starts_with(u"0X");
    if (prefixed) rest.remove_prefix(2);

    const int radix = prefixed ? kHexRadix : radix_;
    uint64_t value = 0;
    for (; !rest.empty(); rest.remove_prefix(1)) {
      const auto digit = DigitValue(rest.front(), radix);
      if (!digit || value > (UINT64_MAX - *digit) / radix) break;
      value = value * radix + *digit;
    }
    const auto magnitude = static_cast<double>(value);
    return {negative ? -magnitude : magnitude, text.length() - static_cast<int32_t>(rest.size())};
  }

 private:
  int radix_;
};

// Making a library format is slow, so this borrows the shared one until it needs its own.
class NumberFormatICU final : public NumberFormat {
 public:
  NumberFormatICU() = default;

  explicit NumberFormatICU(const String& pattern) : shared_(false) {
    UErrorCode status = U_ZERO_ERROR;
    own_ = std::make_unique<icu::DecimalFormat>(pattern, status);
    if (U_FAILURE(status)) own_.reset();
  }

  String Format(const Variant& value, int /*least_digits*/) const override {
    switch (value.GetType()) {
      case Variant::TLong64:
        return String(std::to_string(value.GetLong64()));
      case Variant::TULong64:
        return String(std::to_string(value.GetULong64()));
      case Variant::TDate:
      case Variant::TDouble:
      case Variant::TLong:
      case Variant::TULong:
        return DaProcessor::FormatNumberWith(Library(), value.ToDouble());
      default:
        return {};
    }
  }

  ParsedNumber Parse(const String& text) const override {
    return DaProcessor::ParseNumber(text, 0, Library());
  }

  void SetFractionDigits(int digits) override {
    if (!Library()) return;
    if (shared_) own_.reset(Library()->clone());
    shared_ = false;
    own_->setMaximumFractionDigits(digits);
  }

 private:
  const icu::NumberFormat* Library() const {
    return shared_ ? DaProcessor::FormatSettings::Instance().GetNumberFormat() : own_.get();
  }

  bool shared_ = true;
  std::unique_ptr<icu::NumberFormat> own_;
};

}  // namespace

std::unique_ptr<NumberFormat> NumberFormat::Create(fmt_type type) {
  if (type == fmt_type::kGeneral) return std::make_unique<NumberFormatICU>();
  return std::make_unique<NumberFormatHEX>(type == fmt_type::kHex ? kHexRadix : kDecimalRadix);
}

std::unique_ptr<NumberFormat> NumberFormat::Create(const String& pattern) {
  return std::make_unique<NumberFormatICU>(pattern);
}

String FormatNumberText(fmt_type type, const Variant& value, int least_digits) {
  return NumberFormat::Create(type)->Format(value, least_digits);
}

}  // namespace Processor

namespace DaProcessor {

Processor::String FormatNumberWith(const icu::NumberFormat* format, double value) {
  Processor::String text;
  if (format) format->format(value, text);
  return text;
}

Processor::ParsedNumber ParseNumber(const Processor::String& text, int32_t least_end,
                                    const icu::NumberFormat* format) {
  if (!format) return {};
  icu::Formattable number;
  icu::ParsePosition position(0);
  format->parse(text, number, position);
  UErrorCode status = U_ZERO_ERROR;
  const double value = number.getDouble(status);
  if (U_FAILURE(status) || position.getIndex() < least_end) return {};
  return {value, position.getIndex()};
}

}  // namespace DaProcessor
