// The subformats that write a value.

#include "framework/text/subformat.h"

#include <cstdlib>

#include "framework/text/date_format.h"
#include "framework/text/error_format.h"
#include "framework/text/number_format.h"
#include "framework/text/size_format.h"

namespace Processor {
namespace {

template <typename Value, size_t kCount>
Value Lookup(const std::pair<const char16_t*, Value> (&table)[kCount], const String& name,
             Value otherwise) {
  for (const auto& [key, value] : table) {
    if (name.View() == key) return value;
  }
  return otherwise;
}

String OrUnknown(const String& text) { return text.isEmpty() ? String(u"<unknown>") : text; }

String SubformatNumber(const Variant& argument, const PlaceholderFields& fields) {
  static constexpr std::pair<const char16_t*, fmt_type> kStyles[] = {
      {u"hex", fmt_type::kHex}, {u"simple", fmt_type::kDecimal}};
  const String& style = fields.style.text();
  if (style == u"integer") return NumberFormat::Create(fields.extra.text())->Format(argument);
  return FormatNumberText(Lookup(kStyles, style, fmt_type::kGeneral), argument);
}

template <DateKind kKind>
String SubformatDate(const Variant& argument, const PlaceholderFields& fields) {
  static constexpr std::pair<const char16_t*, DateStyle> kStyles[] = {
      {u"medium", DateStyle::kMedium}, {u"long", DateStyle::kLong}, {u"full", DateStyle::kFull}};
  const DateFormat format(kKind, Lookup(kStyles, fields.style.text(), DateStyle::kShort));
  switch (argument.GetType()) {
    case Variant::TDate:
    case Variant::TDouble:
    case Variant::TLong64:
    case Variant::TULong64:
      return format.Format(argument.ToDouble());
    case Variant::TLong:
    case Variant::TULong:
      return format.Format(argument.ToDouble() * 1000);
    case Variant::TString:
      return argument.GetString();
    default:
      return u"<invalid date>";
  }
}

String SubformatSize(const Variant& argument, const PlaceholderFields& fields) {
  using enum DaProcessor::SizeUnit;
  static constexpr std::pair<const char16_t*, DaProcessor::SizeUnit> kUnits[] = {
      {u"bytes", kBytes},
      {u"KB", kKilobytes},
      {u"MB", kMegabytes},
      {u"GB", kGigabytes},
      {u"TB", kTerabytes}};
  return FormatSize(argument.ToDouble(), Lookup(kUnits, fields.style.text(), kAutomatic));
}

String SubformatError(const Variant& argument, const PlaceholderFields& fields) {
  const ErrorRef& error = argument.GetError();
  const String& style = fields.style.text();
  if (style == u"full") return FormatErrorFull(error);
  if (style == u"code") return ErrorCodeText(error);
  if (style == u"tag") return ErrorTagText(error);
  if (style == u"message") return ErrorDisplayText(error);
  if (style == u"field") return ErrorParameterText(error, fields.extra.text().ToAscii());
  return {};
}

}  // namespace

int64_t PatternField::Number() const { return std::strtoll(text_.ToAscii().c_str(), nullptr, 10); }

Subformat FindSubformat(const String& type) {
  static constexpr std::pair<const char16_t*, Subformat> kSubformats[] = {
      {u"number", SubformatNumber},
      {u"date", SubformatDate<DateKind::kDate>},
      {u"time", SubformatDate<DateKind::kTime>},
      {u"date_time", SubformatDate<DateKind::kDateTime>},
      {u"choice", SubformatChoice},
      {u"concord", SubformatConcord},
      {u"error", SubformatError},
      {u"size", SubformatSize},
      {u"ellipsis", SubformatEllipsis},
      {u"path_ellipsis", SubformatPathEllipsis},
  };
  return Lookup<Subformat>(kSubformats, type, nullptr);
}

String SubformatSimple(const Variant& argument, const PlaceholderFields& fields) {
  switch (argument.GetType()) {
    case Variant::TDate:
      return OrUnknown(SubformatDate<DateKind::kDateTime>(argument, fields));
    case Variant::TString:
    case Variant::TIdentifier:
    case Variant::TBool:
      return argument.ToString();
    case Variant::TInterface:
      // An object would show its property "Name", but reflection describes only methods.
      return argument.GetInterface() ? u"" : u"<unknown interface>";
    case Variant::TBinary:
      return u"<binary data>";
    case Variant::TError:
      return FormatErrorFull(argument.GetError());
    case Variant::TEmpty:
      return u"<void>";
    default:
      return OrUnknown(FormatNumberText(fmt_type::kGeneral, argument));
  }
}

}  // namespace Processor
