/*
 * Checks local time conversion both ways against the system's date command, and that uptime never
 * loses time passed on a replaced clock.
 */
#include "platform/machine.h"
#include "platform/memory/manual_clock.h"
#include "support/command.h"

namespace platform {
namespace {

TEST(Clock, LocalTimeAgreesWithDateAroundTheChangeToSummerTime) {
  SetEnvironment("TZ", "MSK-3MSD,M3.5.0,M10.5.0/3");
  tzset();
  // This is 02:00 MSK on 30 March 2008, when clocks jump to 03:00.
  constexpr int64_t kChange = 1'206'831'600;
  for (const int64_t instant : {kChange - 3600, kChange - 1, kChange, kChange + 3600}) {
    const std::tm local = ToLocalTime(instant);
    std::array<char, 32> text;
    std::strftime(text.data(), text.size(), "%F %T\n", &local);
    EXPECT_EQ(text.data(), support::OutputOf({"date", "-d@" + std::to_string(instant), "+%F %T"}));
    EXPECT_EQ(local.tm_isdst != 0, instant >= kChange);
    EXPECT_EQ(FromLocalTime(local), instant);
  }
}

TEST(Clock, UptimeGoesOnAcrossAReplacedClock) {
  const auto before = Uptime();
  {
    memory::ManualClock clock(5000);
    clock.Advance(std::chrono::hours(1));
    // The clock starts at 5000 ms, so 5 s plus 3600 s.
    EXPECT_EQ(UnixTime(), 3605);
  }
  EXPECT_GT(Uptime() - before, std::chrono::hours(1));
}

}  // namespace
}  // namespace platform
