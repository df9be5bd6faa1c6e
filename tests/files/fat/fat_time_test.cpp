#include "files/fat/fat_time.h"
#include "platform/memory/manual_clock.h"

namespace fat {
namespace {

// Every date that an entry can hold, those past the calendar too (a month 0 or 13, a day 0 or 31
// of a shorter month, an hour 24 and beyond), reads as the platform's local time of its fields.
void ExpectEveryStampAsThePlatformReadsIt() {
  size_t wrong = 0;
  for (uint32_t date = 0; date <= 0xFFFF; ++date) {
    for (const uint16_t time : {0x0000, 0x0001, 0x6000, 0xBF7D, 0xFFFF}) {
      if (date == 0 && time == 0) continue;
      std::tm fields{};
      fields.tm_year = 1980 + static_cast<int>(date >> 9) - 1900;
      fields.tm_mon = static_cast<int>(date >> 5 & 0x0F) - 1;
      fields.tm_mday = static_cast<int>(date & 0x1F);
      fields.tm_hour = time >> 11;
      fields.tm_min = time >> 5 & 0x3F;
      fields.tm_sec = (time & 0x1F) * 2;
      const uint8_t hundredths = date % 200;
      const int64_t expected = platform::FromLocalTime(fields) * 1000 + hundredths * 10;
      const int64_t read = FromStamp({static_cast<uint16_t>(date), time, hundredths});
      if (read != expected && ++wrong <= 5) {
        ADD_FAILURE() << "date " << date << " time " << time << ": " << read << " for " << expected;
      }
    }
  }
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(FromStamp({}), 0);
}

TEST(FatTime, ReadsEveryStampAsThePlatformsLocalTime) {
  ExpectEveryStampAsThePlatformReadsIt();
  const platform::memory::ManualClock clock(platform::memory::ManualClock::kDefaultStartMs,
                                            {.seconds_east = -(5 * 3600 + 30 * 60)});
  ExpectEveryStampAsThePlatformReadsIt();
}

// Stamps read again, those that share a place in what the reader keeps among them, and with other
// hundredths, read as they did the first time.
TEST(FatTime, AReaderOfStampsReadsThemAsTheyAre) {
  const platform::memory::ManualClock clock(platform::memory::ManualClock::kDefaultStartMs,
                                            {.seconds_east = 2 * 3600});
  StampReader reader;
  for (int pass = 0; pass < 2; ++pass) {
    for (uint32_t date = 0; date <= 0xFFFF; date += 7) {
      for (const uint16_t time : {0x0000, 0x6000, 0xBF7D}) {
        const Stamp stamp{static_cast<uint16_t>(date), time, static_cast<uint8_t>(pass * 100 + 7)};
        ASSERT_EQ(reader.Read(stamp), FromStamp(stamp)) << date << " " << time << " " << pass;
      }
    }
  }
  DirEntry entry{};
  entry.write_date = 0x5021;
  entry.write_time = 0x6000;
  entry.creation_date = 0x5021;
  entry.creation_time = 0x6000;
  entry.creation_hundredths = 150;
  entry.access_date = 0x5022;
  EXPECT_EQ(reader.TimesOf(entry), (FileTimes{.write = FromStamp({0x5021, 0x6000}),
                                              .creation = FromStamp({0x5021, 0x6000, 150}),
                                              .access = FromStamp({0x5022}),
                                              .birth = FromStamp({0x5021, 0x6000, 150})}));
}

}  // namespace
}  // namespace fat
