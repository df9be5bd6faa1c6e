// The conversions between the types of Variant.

#include <charconv>
#include <cmath>
#include <optional>

#include "framework/text/date_format.h"
#include "framework/text/number_format.h"
#include "framework/text/size_format.h"
#include "framework/text/variant_detail.h"
#include "runtime/base/unit_text.h"
#include "runtime/utilities/base64.h"

namespace Processor {
namespace {

using enum Variant::Type;

constexpr double kMillisecondsPerSecond = 1000;
constexpr std::u16string_view kHexPrefix = u"0x";

// The value of the object that `source` holds.
Variant AskObject(const Variant& source, Variant::Type target) {
  if (source.GetType() == TInterface) {
    if (const auto object = Query<ValueInterface>(source.GetInterface())) {
      return object->GetValue(target);
    }
  }
  ThrowConversionError(source, target);
}

// Turns a parser's missing result into a kConversion error that names the original value and the
// target, so the parsers themselves need to know neither.
template <typename T>
T ValueOrThrow(std::optional<T> value, const Variant& source, Variant::Type target) {
  if (!value) ThrowConversionError(source, target);
  return *std::move(value);
}

std::optional<double> ParseDouble(const String& text) {
  const bool hex = text.View().starts_with(kHexPrefix);
  const ParsedNumber parsed =
      NumberFormat::Create(hex ? fmt_type::kHex : fmt_type::kGeneral)->Parse(text);
  // The whole text must be used up: a number with other characters after it is no number.
  if (parsed.end != text.length()) return std::nullopt;
  return parsed.value;
}

// The integer part in two's complement; nothing when 64 bits cannot hold it.
std::optional<uint64_t> Truncate(double value) {
  // The upper bound is exclusive because 2^64 itself no longer fits, the lower inclusive because
  // -2^63 does. The fraction is cut towards zero, so -1.5 becomes -1, with all 64 bits set. NaN
  // fails both tests and gives nothing.
  if (value >= 0 && value < 0x1p64) return static_cast<uint64_t>(value);
  if (value < 0 && value >= -0x1p63) return static_cast<int64_t>(value);
  return std::nullopt;
}

template <typename Integer>
std::optional<uint64_t> ParseDigits(std::string_view digits, int radix) {
  Integer value = 0;
  const char* last = digits.data() + digits.size();
  const auto [end, error] = std::from_chars(digits.data(), last, value, radix);
  // std::from_chars skips no blanks and takes no plus sign, and it reports overflow as an error.
  // Stopping early, as at the point of "1.5", also counts as failure, which leaves the text to the
  // next parser in ParseInteger.
  if (error != std::errc() || end != last) return std::nullopt;
  return value;
}

// Bare digits do not pass through a double, which would round them above 2^53.
std::optional<uint64_t> ParseExactly(const String& text) {
  const std::string digits = text.ToAscii();
  if (text.View().starts_with(kHexPrefix)) {
    // In radix 16 std::from_chars does not know the prefix, so it is cut off first: "0x1F" is
    // parsed as "1F" and gives 31.
    return ParseDigits<uint64_t>(digits.substr(kHexPrefix.size()), 16);
  }
  // The sign decides the type, so that both ends of the range fit: "-1" needs the signed one,
  // while "18446744073709551615" fits the unsigned one alone.
  return digits.starts_with('-') ? ParseDigits<int64_t>(digits, 10)
                                 : ParseDigits<uint64_t>(digits, 10);
}

std::optional<uint64_t> ParseInteger(const String& text) {
  // From the strictest reading to the loosest: bare digits, a size with a unit, then a number in
  // the form of the locale, which loses its fraction. A size that was read whole but is too large
  // ends the search; it is not tried again as a number.
  if (const auto exact = ParseExactly(text)) return exact;
  if (const ParsedSize size = ParseSizeByUnitName(text); size.whole) return Truncate(size.bytes);
  const auto number = ParseDouble(text);
  return number ? Truncate(*number) : std::nullopt;
}

std::optional<bool> ParseBool(String text) {
  // Folding changes the text in place, hence the parameter by value. "ON" passes as "on", but "2"
  // is neither true nor false, although the integer 2 converts to true.
  text.foldCase();
  if (text == u"true" || text == u"1" || text == u"on") return true;
  if (text == u"false" || text == u"0" || text == u"off") return false;
  return std::nullopt;
}

std::optional<Date> ParseDate(const String& text) {
  using enum DateStyle;
  // The first style that can read the text decides, so the order matters for a text that fits
  // several.
  for (const DateStyle style : {kFixed, kShort, kMedium, kLong, kFull}) {
    if (const auto time = DateFormat(DateKind::kDateTime, style).Parse(text)) return Date{*time};
  }
  return std::nullopt;
}

// The value in two's complement, of which an integer type takes its share of bits.
uint64_t IntegerBits(const Variant& source, Variant::Type target) {
  switch (source.GetType()) {
    case TDate:
      // Dates count whole seconds here and are cut to 32 unsigned bits whatever the target: 1500
      // milliseconds give 1. ToDate reads integers back in the same width.
      return static_cast<uint32_t>(ValueOrThrow(
          Truncate(source.GetDate().milliseconds / kMillisecondsPerSecond), source, target));
    case TDouble:
      return ValueOrThrow(Truncate(source.GetDouble()), source, target);
    case TLong:
      // A negative number is sign-extended: -1 sets all 64 bits, and its lower 32 are again -1 for
      // ToLong.
      return source.GetLong();
    case TULong:
      return source.GetULong();
    case TLong64:
      return source.GetLong64();
    case TULong64:
      return source.GetULong64();
    case TBool:
      return source.GetBool();
    case TString:
    case TIdentifier:
      return ValueOrThrow(ParseInteger(source.ToString()), source, target);
    default: {
      const Variant answer = AskObject(source, target);
      // The answer must have the integer type that was asked for, so the call below ends in one of
      // the number cases. Without the check, an object that answers with an object could keep the
      // recursion going.
      answer.CheckType(target);
      return IntegerBits(answer, target);
    }
  }
}

bool IsInteger(Variant::Type type) {
  return type == TLong || type == TULong || type == TLong64 || type == TULong64;
}

}  // namespace

// The casts keep the low bits and check no range: a TLong64 of 4294967301, which is 2^32 + 5,
// becomes 5.
int32_t Variant::ToLong() const { return static_cast<int32_t>(IntegerBits(*this, TLong)); }
uint32_t Variant::ToULong() const { return static_cast<uint32_t>(IntegerBits(*this, TULong)); }
int64_t Variant::ToLong64() const { return static_cast<int64_t>(IntegerBits(*this, TLong64)); }
uint64_t Variant::ToULong64() const { return IntegerBits(*this, TULong64); }

double Variant::ToDouble() const {
  switch (GetType()) {
    case TDate:
      return GetDate().milliseconds;
    case TDouble:
      return GetDouble();
    case TLong:
    case TULong:
    case TLong64:
    case TBool:
      return static_cast<double>(ToLong64());
    // Kept apart from the other integers, because ToLong64 would turn values from 2^63 up into
    // negative ones.
    case TULong64:
      return static_cast<double>(GetULong64());
    case TString:
    case TIdentifier:
      return ValueOrThrow(ParseDouble(ToString()), *this, TDouble);
    default:
      // An object that answers with another type makes the getter throw kWrongType, not
      // kConversion.
      return AskObject(*this, TDouble).GetDouble();
  }
}

Date Variant::ToDate() const {
  // Integers are seconds, so 2 gives 2000 milliseconds, while a double below is taken as
  // milliseconds already. A TBool is no integer here and ends in the error of AskObject.
  if (IsInteger(GetType())) return {ToULong() * kMillisecondsPerSecond};
  switch (GetType()) {
    case TDate:
    case TDouble:
      return {ToDouble()};
    case TString:
    case TIdentifier:
      return ValueOrThrow(ParseDate(ToString()), *this, TDate);
    default:
      return AskObject(*this, TDate).GetDate();
  }
}

bool Variant::ToBool() const {
  if (IsInteger(GetType())) return ToULong64() != 0;
  switch (GetType()) {
    case TDate:
      return true;
    case TDouble:
      // Numbers within the epsilon of zero are false, and so is NaN, for which the comparison
      // fails.
      return std::abs(GetDouble()) > kVariantEpsilon;
    case TBool:
      return GetBool();
    case TString:
    case TIdentifier:
      return ValueOrThrow(ParseBool(ToString()), *this, TBool);
    case TInterface:
      // A null object is false without being asked. Any other must offer ValueInterface, or the
      // conversion throws.
      return GetInterface() && AskObject(*this, TBool).GetBool();
    case TEmpty:
      return false;
    default:
      ThrowConversionError(*this, TBool);
  }
}

String Variant::ToString() const {
  if (IsInteger(GetType()) || GetType() == TDouble) {
    return FormatNumberText(fmt_type::kGeneral, *this);
  }
  switch (GetType()) {
    case TDate:
      // 0 stands for no date and must not appear as the first day of 1970.
      if (GetDate().milliseconds == 0) return {};
      return DateFormat(DateKind::kDateTime, DateStyle::kShort).Format(GetDate().milliseconds);
    case TBool:
      return GetBool() ? u"true" : u"false";
    case TString:
      return GetString();
    case TIdentifier:
      return String(GetIdentifier());
    case TBinary:
      return base64_encode(GetBinary()->bytes());
    case TEmpty:
      return {};
    default:
      return AskObject(*this, TString).GetString();
  }
}

std::string Variant::ToIdentifier() const {
  switch (GetType()) {
    case TInterface:
    case TBinary:
    case TError:
      // Unlike ToString, this does not encode a block as base64: a TBinary throws, as does a
      // TError. An object is asked for an identifier directly, not for a string to be narrowed.
      return AskObject(*this, TIdentifier).GetIdentifier();
    default:
      return narrow_string(ToString().View());
  }
}

AutoRef<Binary> Variant::ToBinary() const {
  switch (GetType()) {
    case TBinary:
      return GetBinary();
    case TString:
      // A string is decoded as base64, the reverse of ToString, whereas the characters of an
      // identifier are taken as the bytes themselves. TEmpty gives an empty block, not a null
      // reference.
      return MakeRef<Binary>(ValueOrThrow(base64_decode(GetString().View()), *this, TBinary));
    case TIdentifier:
      return MakeRef<Binary>(Bytes(GetIdentifier().begin(), GetIdentifier().end()));
    case TEmpty:
      return MakeRef<Binary>();
    default:
      ThrowConversionError(*this, TBinary);
  }
}

InterfaceRef Variant::ToInterface() const {
  const Type type = GetType();
  if (type == TInterface) return GetInterface();
  // TEmpty and a number that counts as zero stand for the null object. Other numbers, texts and a
  // false TBool throw.
  if (type == TEmpty || ((IsInteger(type) || type == TDouble) && !ToBool())) return nullptr;
  ThrowConversionError(*this, TInterface);
}

Variant Variant::ToEmpty() const {
  // Succeeds for what IsEmpty accepts and for a null object. The number 0 is a value and throws.
  if (IsEmpty() || (GetType() == TInterface && !GetInterface())) return {};
  ThrowConversionError(*this, TEmpty);
}

Variant Variant::ConvertTo(Type type) const {
  if (type == GetType() || type == TVariant) return *this;
  switch (type) {
    case TDate:
      return ToDate();
    case TDouble:
      return ToDouble();
    case TLong:
      return ToLong();
    case TULong:
      return ToULong();
    case TString:
      return ToString();
    case TLong64:
      return ToLong64();
    case TULong64:
      return ToULong64();
    case TInterface:
      // A null object comes back as TEmpty, not as a TInterface that holds null, so callers cannot
      // rely on the result having the type they asked for. EqualOfOneType allows for this.
      if (InterfaceRef object = ToInterface()) return object;
      return {};
    case TBinary:
      return ToBinary();
    case TIdentifier:
      return Identifier{ToIdentifier()};
    case TBool:
      return ToBool();
    case TEmpty:
      return ToEmpty();
    default:
      ThrowConversionError(*this, type);
  }
}

}  // namespace Processor
