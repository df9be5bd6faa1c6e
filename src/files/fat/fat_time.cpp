#include "files/fat/fat_time.h"

#include <optional>

#include "platform/clock.h"

namespace fat {
namespace {

constexpr int kFirstYear = 1980;
constexpr int kLastYear = 2107;
constexpr int kTmBaseYear = 1900;
constexpr int64_t kMsPerSecond = 1000;
constexpr int64_t kSecondsPerMinute = 60;
constexpr int64_t kSecondsPerHour = 3600;
constexpr int64_t kSecondsPerDay = 86400;
// Well past both ends; it keeps absurd values away from the calendar.
constexpr int64_t kSecondsLimit = int64_t{1} << 33;

constexpr uint16_t DateOf(int year, int month, int day) {
  return static_cast<uint16_t>((year - kFirstYear) << 9 | month << 5 | day);
}
constexpr uint16_t TimeOf(int hour, int minute, int second) {
  return static_cast<uint16_t>(hour << 11 | minute << 5 | second / 2);
}

constexpr Stamp kFirstStamp{.date = DateOf(kFirstYear, 1, 1)};
constexpr Stamp kLastStamp{
    .date = DateOf(kLastYear, 12, 31), .time = TimeOf(23, 59, 58), .hundredths = 199};

// The nearest stamp; `moved` where the time lies beyond those that FAT holds.
std::optional<Stamp> ToStamp(int64_t milliseconds, bool& moved) {
  if (milliseconds == 0) return std::nullopt;
  const int64_t seconds = milliseconds / kMsPerSecond;
  int year = seconds < 0 ? kFirstYear - 1 : kLastYear + 1;
  std::tm local{};
  if (seconds > -kSecondsLimit && seconds < kSecondsLimit) {
    local = platform::ToLocalTime(seconds);
    year = local.tm_year + kTmBaseYear;
  }
  if (year < kFirstYear || year > kLastYear) {
    moved = true;
    return year < kFirstYear ? kFirstStamp : kLastStamp;
  }
  return Stamp{
      .date = DateOf(year, local.tm_mon + 1, local.tm_mday),
      .time = TimeOf(local.tm_hour, local.tm_min, local.tm_sec),
      .hundredths = static_cast<uint8_t>(milliseconds % 2000 / 10),
  };
}

}  // namespace

bool SetEntryTimes(DirEntry& entry, const FileTimes& given) {
  const FileTimes times = given.WithBirthAsCreation();
  bool moved = false;
  if (const auto stamp = ToStamp(times.write, moved)) {
    entry.write_date = stamp->date;
    entry.write_time = stamp->time;
  }
  if (const auto stamp = ToStamp(times.creation, moved)) {
    entry.creation_date = stamp->date;
    entry.creation_time = stamp->time;
    entry.creation_hundredths = stamp->hundredths;
  }
  if (const auto stamp = ToStamp(times.access, moved)) entry.access_date = stamp->date;
  return moved;
}

namespace {

// The days from 1970-01-01 to the date, by the proleptic Gregorian calendar; `month` from 1 to 12.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  constexpr int64_t kDaysPerEra = 146097;
  constexpr int64_t kEraYears = 400;
  constexpr int64_t kDaysBefore1970 = 719468;
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - (kEraYears - 1)) / kEraYears;
  const int64_t year_of_era = year - era * kEraYears;
  const int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * kDaysPerEra + day_of_era - kDaysBefore1970;
}

}  // namespace

int64_t FromStamp(Stamp stamp) {
  if (stamp.date == 0 && stamp.time == 0) return 0;
  // The stamp's fields read as a time in UTC, each one beyond its range (a month 0 or 13, a day 0
  // or 31 of a shorter month, an hour 24) carried over as the calendar carries it.
  int64_t month = (stamp.date >> 5 & 0x0F) - 1;
  const int64_t year = kFirstYear + (stamp.date >> 9) + (month < 0 ? -1 : month / 12);
  month = (month % 12 + 12) % 12;
  const int64_t days = DaysFromCivil(year, month + 1, 1) + (stamp.date & 0x1F) - 1;
  const int64_t shifted = days * kSecondsPerDay + (stamp.time >> 11) * kSecondsPerHour +
                          (stamp.time >> 5 & 0x3F) * kSecondsPerMinute + (stamp.time & 0x1F) * 2;
  // As platform::FromLocalTime finds the offset: a first guess lands on the right side of a change.
  const int64_t guess = shifted - platform::ZoneAt(shifted).seconds_east;
  return (shifted - platform::ZoneAt(guess).seconds_east) * kMsPerSecond + stamp.hundredths * 10;
}

int64_t StampReader::Read(Stamp stamp) {
  if (stamp.date == 0 && stamp.time == 0) return 0;
  const uint32_t date_and_time = uint32_t{stamp.date} << 16 | stamp.time;
  Known& known = known_[(date_and_time * 2654435761u) >> 24];
  if (known.date_and_time != date_and_time) {
    known = {.date_and_time = date_and_time, .ms = FromStamp({stamp.date, stamp.time})};
  }
  return known.ms + stamp.hundredths * 10;
}

FileTimes StampReader::TimesOf(const DirEntry& entry) {
  const int64_t creation =
      Read({entry.creation_date, entry.creation_time, entry.creation_hundredths});
  return {.write = Read({entry.write_date, entry.write_time}),
          .creation = creation,
          .access = Read({entry.access_date}),
          .birth = creation};
}

}  // namespace fat
