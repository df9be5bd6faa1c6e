#include "files/fat/fat_time.h"

#include <optional>

#include "platform/clock.h"

namespace fat {
namespace {

constexpr int kFirstYear = 1980;
constexpr int kLastYear = 2107;
constexpr int kTmBaseYear = 1900;
constexpr int64_t kMsPerSecond = 1000;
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

bool SetEntryTimes(DirEntry& entry, const FileTimes& times) {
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

int64_t FromStamp(Stamp stamp) {
  if (stamp.date == 0 && stamp.time == 0) return 0;
  std::tm local{};
  local.tm_year = kFirstYear + (stamp.date >> 9) - kTmBaseYear;
  local.tm_mon = (stamp.date >> 5 & 0x0F) - 1;
  local.tm_mday = stamp.date & 0x1F;
  local.tm_hour = stamp.time >> 11;
  local.tm_min = stamp.time >> 5 & 0x3F;
  local.tm_sec = (stamp.time & 0x1F) * 2;
  return platform::FromLocalTime(local) * 1000 + stamp.hundredths * 10;
}

FileTimes TimesOf(const DirEntry& entry) {
  return {
      .write = FromStamp({entry.write_date, entry.write_time}),
      .creation = FromStamp({entry.creation_date, entry.creation_time, entry.creation_hundredths}),
      .access = FromStamp({entry.access_date})};
}

}  // namespace fat
