#include "framework/text/date_format.h"

#include <unicode/calendar.h>
#include <unicode/smpdtfmt.h>

#include <array>

namespace Processor {
namespace {

std::unique_ptr<icu::DateFormat> MakeFixedFormat(DateKind kind) {
  static constexpr std::array kPatterns{u"yyyy-MM-dd", u"H:mm:ss 'UNC'",
                                        u"yyyy-MM-dd H:mm:ss 'UNC'"};
  UErrorCode status = U_ZERO_ERROR;
  auto format = std::make_unique<icu::SimpleDateFormat>(kPatterns.at(static_cast<size_t>(kind)),
                                                        icu::Locale::getUS(), status);
  if (U_FAILURE(status)) return nullptr;
  format->setTimeZone(*icu::TimeZone::getGMT());
  return format;
}

std::unique_ptr<icu::DateFormat> MakeLocalFormat(DateKind kind, DateStyle style) {
  using Library = icu::DateFormat;
  static constexpr std::array kStyles{Library::kShort, Library::kMedium, Library::kLong,
                                      Library::kFull};
  const Library::EStyle chosen = kStyles.at(static_cast<size_t>(style));
  const Library::EStyle time = kind == DateKind::kTime ? chosen : Library::kMedium;
  return std::unique_ptr<Library>(
      Library::createDateTimeInstance(kind == DateKind::kTime ? Library::kNone : chosen,
                                      kind == DateKind::kDate ? Library::kNone : time));
}

// The day of one time with the time of day of another, both as the calendar's zone sees them.
std::optional<double> Combine(const icu::Calendar& zone, double day, double time_of_day) {
  const std::unique_ptr<icu::Calendar> result(zone.clone());
  const std::unique_ptr<icu::Calendar> clock(zone.clone());
  UErrorCode status = U_ZERO_ERROR;
  result->setTime(day, status);
  clock->setTime(time_of_day, status);
  for (const auto field : {UCAL_HOUR_OF_DAY, UCAL_MINUTE, UCAL_SECOND}) {
    result->set(field, clock->get(field, status));
  }
  result->set(UCAL_MILLISECOND, 0);
  const double time = result->getTime(status);
  return U_SUCCESS(status) ? std::optional(time) : std::nullopt;
}

}  // namespace

DateFormat::DateFormat(DateKind kind, DateStyle style)
    : kind_(kind),
      format_(style == DateStyle::kFixed ? MakeFixedFormat(kind) : MakeLocalFormat(kind, style)) {}

DateFormat::~DateFormat() = default;

String DateFormat::Format(double time) const {
  String text;
  if (format_) format_->format(time, text);
  return text;
}

String DateFormat::FormatSeconds(uint32_t seconds) const {
  return Format(static_cast<double>(seconds) * U_MILLIS_PER_SECOND);
}

std::optional<double> DateFormat::Parse(const String& text) const {
  if (!format_) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  const double parsed = format_->parse(text, status);
  if (U_FAILURE(status)) return std::nullopt;
  if (kind_ == DateKind::kDateTime) return parsed;
  const icu::Calendar& zone = *format_->getCalendar();
  const double now = icu::Calendar::getNow();
  return kind_ == DateKind::kDate ? Combine(zone, parsed, now) : Combine(zone, now, parsed);
}

std::optional<uint32_t> DateFormat::ParseSeconds(const String& text) const {
  const auto time = Parse(text);
  if (!time) return std::nullopt;
  return static_cast<uint32_t>(static_cast<int64_t>(*time / U_MILLIS_PER_SECOND));
}

}  // namespace Processor
