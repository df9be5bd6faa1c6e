// Dates and times as text and back. A time is in milliseconds since 1970, UTC.
#pragma once

#include <memory>
#include <optional>

#include "runtime/base/string.h"

U_NAMESPACE_BEGIN
class DateFormat;
U_NAMESPACE_END

namespace Processor {

enum class DateKind { kDate, kTime, kDateTime };

enum class DateStyle {
  // The locale's notations, in the local zone. Beside a date the time is always medium.
  kShort,
  kMedium,
  kLong,
  kFull,
  // For stored texts, the same in every locale and zone: "2006-01-31 9:05:00 UNC".
  kFixed,
};

class DateFormat {
 public:
  DateFormat(DateKind kind, DateStyle style);
  ~DateFormat();

  // Empty when the Unicode library cannot write the time.
  String Format(double time) const;
  String FormatSeconds(uint32_t seconds) const;

  // What the text leaves out is taken from the present: the time of day, or today's date.
  std::optional<double> Parse(const String& text) const;
  std::optional<uint32_t> ParseSeconds(const String& text) const;

 private:
  DateKind kind_;
  std::unique_ptr<icu::DateFormat> format_;
};

}  // namespace Processor
