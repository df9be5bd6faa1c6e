// Fixes the locale and the time zone for the length of a test.
#pragma once

#include <gtest/gtest.h>
#include <unicode/timezone.h>

#include <memory>

#include "framework/text/format_settings.h"

class LocaleTest : public testing::Test {
 protected:
  LocaleTest() {
    UseLocale("en_US");
    // A zone with daylight saving, which shows a shift that is applied twice.
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Europe/Berlin"));
  }
  ~LocaleTest() override {
    UseLocale("en_US");
    icu::TimeZone::setDefault(*host_zone_);
  }

  static void UseLocale(const char* name) { DaProcessor::FormatSettings::Create(name, nullptr); }

 private:
  std::unique_ptr<icu::TimeZone> host_zone_{icu::TimeZone::createDefault()};
};

inline constexpr double kWinterNoon = 1137326400e3;  // 2006-01-15 12:00 UTC, a Sunday
inline constexpr double kSummerNoon = 1152964800e3;  // 2006-07-15 12:00 UTC
