#include "framework/text/size_format.h"

#include <algorithm>
#include <array>
#include <optional>
#include <ranges>

#include "framework/text/format_settings.h"
#include "texts/formats.h"

namespace DaProcessor {
namespace {

using Processor::String;
using enum SizeUnit;

constexpr std::array kUnits{kBytes, kKilobytes, kMegabytes, kGigabytes, kTerabytes};
constexpr double kMostPerUnit = 999;

SizeUnit Resolved(SizeUnit unit, double size) {
  return unit == kAutomatic ? ChooseSizeUnit(size) : unit;
}

// Blanks and case do not matter in a size.
String Normalized(String text) {
  text.findAndReplace(u" ", u"");
  return text.toUpper();
}

std::optional<SizeUnit> UnitOfLetter(char16_t capital) {
  for (const SizeUnit unit : kUnits) {
    if (Normalized(UnitName(unit)).charAt(0) == capital) return unit;
  }
  return std::nullopt;
}

Processor::ParsedNumber ParseLeadingNumber(const String& text, int32_t least_end) {
  return ParseNumber(text, least_end, FormatSettings::Instance().GetNumberFormat());
}

}  // namespace

const char16_t* UnitName(SizeUnit unit) {
  static constexpr std::array kNames{texts::kUnitBytes, texts::kUnitKilobytes,
                                     texts::kUnitMegabytes, texts::kUnitGigabytes,
                                     texts::kUnitTerabytes};
  return CatalogueText(kNames.at(static_cast<size_t>(unit)));
}

double UnitFactor(SizeUnit unit) {
  constexpr int kBitsPerStep = 10;
  return static_cast<double>(uint64_t{1} << kBitsPerStep * static_cast<int>(unit));
}

SizeUnit ChooseSizeUnit(double size, SizeUnit least) {
  for (const SizeUnit unit : kUnits) {
    if (unit >= least && size <= kMostPerUnit * UnitFactor(unit)) return unit;
  }
  return kTerabytes;
}

int SizeFractionDigits(double size, SizeUnit unit, int most) {
  const double value = size / UnitFactor(Resolved(unit, size));
  int digits = FormatSettings::kMostFractionDigits;
  for (double limit = 10; digits > 0 && value >= limit; limit *= 10) --digits;
  return most < 0 ? digits : std::min(digits, most);
}

String FormatSize(double size, SizeUnit unit, int digits) {
  unit = Resolved(unit, size);
  if (digits < 0) digits = SizeFractionDigits(size, unit);
  digits = std::min(digits, FormatSettings::kMostFractionDigits);
  const icu::NumberFormat* format = FormatSettings::Instance().GetDigitFormat(digits);
  return FormatNumberWith(format, size / UnitFactor(unit)) + String(UnitName(unit));
}

Processor::ParsedNumber ParseSize(const String& text, SizeUnit default_unit) {
  const String size = Normalized(text);
  // Only the first letter counts: the names hold each other's letters further on.
  for (int32_t letter = 1; letter < size.length(); ++letter) {
    const auto unit = UnitOfLetter(size[letter]);
    if (!unit) continue;
    const auto [value, end] = ParseLeadingNumber(size, letter);
    return {value * UnitFactor(*unit), end == letter ? size.length() : end};
  }
  if (default_unit == kAutomatic) return {};
  const auto [value, end] = ParseLeadingNumber(size, 0);
  return {value * UnitFactor(default_unit), end};
}

}  // namespace DaProcessor

Processor::ParsedSize Processor::ParseSizeByUnitName(const String& text) {
  using namespace DaProcessor;
  const String size = Normalized(text);
  for (const SizeUnit unit : kUnits | std::views::reverse) {
    const String name = Normalized(UnitName(unit));
    const int32_t start = size.indexOf(name);
    if (start <= 0) continue;
    const auto [value, end] = ParseLeadingNumber(size.tempSubString(0, start), 0);
    return {value * UnitFactor(unit), end + name.length() == size.length()};
  }
  const auto [value, end] = ParseLeadingNumber(size, 0);
  return {value, end > 0 && end == size.length()};
}
