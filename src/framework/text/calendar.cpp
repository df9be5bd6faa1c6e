#include "framework/text/calendar.h"

#include <unicode/calendar.h>
#include <unicode/dtfmtsym.h>

#include <array>
#include <memory>
#include <vector>

namespace Processor {
namespace {

using Symbols = icu::DateFormatSymbols;

constexpr int kDaysPerWeek = 7;

UCalendarDateFields LibraryField(CalendarField field) {
  static constexpr std::array kFields{UCAL_YEAR,        UCAL_MONTH,  UCAL_DATE,
                                      UCAL_HOUR_OF_DAY, UCAL_MINUTE, UCAL_SECOND};
  return kFields.at(static_cast<size_t>(field));
}

// The library counts months from 0.
int Bias(CalendarField field) { return field == CalendarField::kMonth ? 1 : 0; }

std::unique_ptr<icu::Calendar> CalendarAt(double time, UErrorCode& status) {
  std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(status));
  if (calendar) calendar->setTime(time, status);
  return U_SUCCESS(status) ? std::move(calendar) : nullptr;
}

using NameGetter = const icu::UnicodeString* (Symbols::*)(int32_t&) const;

std::vector<String> Names(NameGetter getter) {
  UErrorCode status = U_ZERO_ERROR;
  const Symbols symbols(status);
  int32_t count = 0;
  const icu::UnicodeString* names = U_SUCCESS(status) ? (symbols.*getter)(count) : nullptr;
  return {names, names + count};
}

String Name(NameGetter getter, int index) {
  const std::vector<String> names = Names(getter);
  return index >= 0 && index < std::ssize(names) ? names[index] : String();
}

}  // namespace

int GetCalendarField(double time, CalendarField field) {
  UErrorCode status = U_ZERO_ERROR;
  const auto calendar = CalendarAt(time, status);
  return calendar ? calendar->get(LibraryField(field), status) + Bias(field) : -1;
}

bool SetCalendarField(double& time, CalendarField field, int value) {
  UErrorCode status = U_ZERO_ERROR;
  const auto calendar = CalendarAt(time, status);
  if (!calendar) return false;
  // A strict calendar checks only the fields that were set, and the day must suit any new month.
  calendar->setLenient(false);
  calendar->set(UCAL_DATE, calendar->get(UCAL_DATE, status));
  calendar->set(LibraryField(field), value - Bias(field));
  const double changed = calendar->getTime(status);
  if (U_SUCCESS(status)) time = changed;
  return U_SUCCESS(status);
}

int FirstWeekday() {
  UErrorCode status = U_ZERO_ERROR;
  const auto calendar = CalendarAt(0, status);
  if (!calendar) return -1;
  return (kDaysPerWeek + UCAL_SUNDAY - calendar->getFirstDayOfWeek(status)) % kDaysPerWeek;
}

std::optional<Weekday> GetWeekday(double time) {
  UErrorCode status = U_ZERO_ERROR;
  const auto calendar = CalendarAt(time, status);
  if (!calendar) return std::nullopt;
  const int day = calendar->get(UCAL_DAY_OF_WEEK, status);
  return Weekday{.index = (day - UCAL_SUNDAY + FirstWeekday()) % kDaysPerWeek,
                 .long_name = Name(&Symbols::getWeekdays, day),
                 .short_name = Name(&Symbols::getShortWeekdays, day)};
}

String GetMonthName(double time) {
  return Name(&Symbols::getMonths, GetCalendarField(time, CalendarField::kMonth) - 1);
}

bool SetMonthByName(double& time, const String& name) {
  for (const NameGetter getter :
       std::array<NameGetter, 2>{&Symbols::getMonths, &Symbols::getShortMonths}) {
    const std::vector<String> names = Names(getter);
    if (const auto found = std::ranges::find(names, name); found != names.end()) {
      return SetCalendarField(time, CalendarField::kMonth, found - names.begin() + 1);
    }
  }
  return false;
}

}  // namespace Processor
