// The fields of a time (milliseconds since 1970) in the local zone, with the locale's names.
#pragma once

#include <optional>

#include "runtime/base/string.h"

namespace Processor {

// Months and days count from 1.
enum class CalendarField { kYear, kMonth, kDay, kHour, kMinute, kSecond };

struct Weekday {
  int index;  // 0 for the locale's first day of the week.
  String long_name;
  String short_name;
};

// -1 on failure.
int GetCalendarField(double time, CalendarField field);
// False, with the time unchanged, when there is no such date: the 31st of April, say.
bool SetCalendarField(double& time, CalendarField field, int value);

// The days from the locale's first day of the week to Sunday; -1 on failure.
int FirstWeekday();
std::optional<Weekday> GetWeekday(double time);

// Empty on failure.
String GetMonthName(double time);
// Takes a long or a short name.
bool SetMonthByName(double& time, const String& name);

}  // namespace Processor
