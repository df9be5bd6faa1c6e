#include "files/fat/fat_time.h"

#include <optional>

#include "platform/clock.h"

namespace fat {
namespace {

constexpr int kFirstYear = 1980;
constexpr int kLastYear = 2107;
constexpr int kTmBaseYear = 1900;
// Well past kLastYear; it keeps absurd values away from the calendar.
constexpr uint64_t kSecondsLimit = uint64_t{1} << 33;

std::optional<Stamp> ToStamp(uint64_t milliseconds) {
  const uint64_t seconds = milliseconds / 1000;
  if (seconds >= kSecondsLimit) return std::nullopt;
  const std::tm local = platform::ToLocalTime(static_cast<int64_t>(seconds));
  const int year = local.tm_year + kTmBaseYear;
  if (year < kFirstYear || year > kLastYear) return std::nullopt;
  return Stamp{
      .date =
          static_cast<uint16_t>((year - kFirstYear) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday),
      .time = static_cast<uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2),
      .hundredths = static_cast<uint8_t>(milliseconds % 2000 / 10),
  };
}

}  // namespace

void SetEntryTimes(DirEntry& entry, const FileTimes& times) {
  if (const auto stamp = ToStamp(times.write)) {
    entry.write_date = stamp->date;
    entry.write_time = stamp->time;
  }
  if (const auto stamp = ToStamp(times.creation)) {
    entry.creation_date = stamp->date;
    entry.creation_time = stamp->time;
    entry.creation_hundredths = stamp->hundredths;
  }
  if (const auto stamp = ToStamp(times.access)) entry.access_date = stamp->date;
}

uint64_t FromStamp(Stamp stamp) {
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

}  // namespace fat
