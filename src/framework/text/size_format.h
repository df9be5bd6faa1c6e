// Sizes as the user sees and types them: "1,465 Мб". The units go in steps of 1024.
#pragma once

#include "framework/text/number_format.h"

namespace DaProcessor {

enum class SizeUnit { kBytes, kKilobytes, kMegabytes, kGigabytes, kTerabytes, kAutomatic };

inline constexpr int kAutomaticDigits = -1;

// These two do not take kAutomatic. A name begins with a blank.
const char16_t* UnitName(SizeUnit unit);
double UnitFactor(SizeUnit unit);

// The smallest unit from `least` up in which the size is at most 999.
SizeUnit ChooseSizeUnit(double size, SizeUnit least = SizeUnit::kBytes);
// The fraction digits that make four significant ones, but not more than `most`.
int SizeFractionDigits(double size, SizeUnit unit, int most = kAutomaticDigits);
// Trailing zeros are not shown.
Processor::String FormatSize(double size, SizeUnit unit = SizeUnit::kAutomatic,
                             int digits = kAutomaticDigits);

// For typed sizes: the first letter of a unit's name is enough, and a bare number counts in
// `default_unit` (with kAutomatic it is no size). The end counts in the text without its blanks.
Processor::ParsedNumber ParseSize(const Processor::String& text, SizeUnit default_unit);

}  // namespace DaProcessor

namespace Processor {

struct ParsedSize {
  double bytes = 0;
  bool whole = false;  // The text held a size and nothing else.
};

// For stored sizes: a unit's whole name in either case, or a bare number of bytes.
ParsedSize ParseSizeByUnitName(const String& text);

}  // namespace Processor
