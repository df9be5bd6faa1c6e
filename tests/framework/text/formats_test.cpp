#include "framework/text/break_iterator.h"
#include "framework/text/calendar.h"
#include "framework/text/date_format.h"
#include "framework/text/number_format.h"
#include "framework/text/size_format.h"
#include "locale_fixture.h"

namespace Processor {
namespace {

using namespace DaProcessor;
using FormatTest = LocaleTest;

TEST_F(FormatTest, WritesBareDigits) {
  EXPECT_EQ(FormatNumberText(fmt_type::kHex, -1), u"FFFFFFFF");
  EXPECT_EQ(FormatNumberText(fmt_type::kHex, uint64_t{255}, 4), u"00FF");
  EXPECT_EQ(FormatNumberText(fmt_type::kHex, 0), u"0");
  EXPECT_EQ(FormatNumberText(fmt_type::kHex, 1.0), u"");
  EXPECT_EQ(FormatNumberText(fmt_type::kDecimal, -5), u"4294967291");
}

TEST_F(FormatTest, ReadsBareDigitsAsFarAsTheyGo) {
  const std::tuple<fmt_type, const char*, double, int> kCases[] = {
      {fmt_type::kDecimal, "0x1F", 31, 4}, {fmt_type::kDecimal, "-12", -12, 3},
      {fmt_type::kDecimal, "12.5", 12, 2}, {fmt_type::kDecimal, "1x", 1, 1},
      {fmt_type::kHex, "1G", 1, 1},        {fmt_type::kHex, "ff-", 255, 2},
  };
  for (const auto& [type, text, value, end] : kCases) {
    const ParsedNumber parsed = NumberFormat::Create(type)->Parse(text);
    EXPECT_EQ(parsed.value, value) << text;
    EXPECT_EQ(parsed.end, end) << text;
  }
}

TEST_F(FormatTest, FractionDigitsBelongToOneFormat) {
  const auto format = NumberFormat::Create(fmt_type::kGeneral);
  format->SetFractionDigits(1);
  EXPECT_EQ(format->Format(0.126), u"0.1");
  EXPECT_EQ(FormatNumberText(fmt_type::kGeneral, 0.126), u"0.126");
}

TEST_F(FormatTest, WritesSizesAndReadsThemBack) {
  UseLocale("ru_RU");
  const std::pair<double, const char16_t*> kCases[] = {
      {999, u"999 байт"}, {1000, u"0,977 Кб"},          {1024, u"1 Кб"},
      {1e6, u"976,6 Кб"}, {12.347 * kGiB, u"12,35 Гб"}, {2000 * 0x1p40, u"2\u00A0000 Тб"},
  };
  for (const auto& [size, text] : kCases) {
    EXPECT_EQ(FormatSize(size), String(text));
    EXPECT_NEAR(ParseSize(text, SizeUnit::kAutomatic).value, size, size / 1000);
    EXPECT_NEAR(ParseSizeByUnitName(text).bytes, size, size / 1000);
  }
  EXPECT_EQ(ChooseSizeUnit(500, SizeUnit::kMegabytes), SizeUnit::kMegabytes);
  EXPECT_EQ(SizeFractionDigits(1024, SizeUnit::kAutomatic, 1), 1);
}

TEST_F(FormatTest, ReadsTypedSizes) {
  const std::tuple<const char16_t*, SizeUnit, double, int> kCases[] = {
      {u"1 Гб", SizeUnit::kBytes, kGiB, 3},
      {u"1г", SizeUnit::kAutomatic, kGiB, 2},
      {u"512", SizeUnit::kMegabytes, 512 * kMiB, 3},
      {u"512", SizeUnit::kAutomatic, 0, 0},
      {u"Гб", SizeUnit::kBytes, 0, 0},
      {u"1x Мб", SizeUnit::kBytes, 0, 0},
  };
  for (const auto& [text, unit, size, end] : kCases) {
    const ParsedNumber parsed = ParseSize(text, unit);
    EXPECT_EQ(parsed.value, size) << String(text);
    EXPECT_EQ(parsed.end, end) << String(text);
  }
}

TEST_F(FormatTest, DatesAreLocalAndTheFixedStyleIsUtc) {
  UseLocale("ru_RU");
  const DateFormat local(DateKind::kDateTime, DateStyle::kShort);
  const DateFormat fixed(DateKind::kDateTime, DateStyle::kFixed);
  const std::tuple<const DateFormat*, double, const char16_t*> kCases[] = {
      {&local, kWinterNoon, u"15.01.2006, 13:00:00"},
      {&local, kSummerNoon, u"15.07.2006, 14:00:00"},
      {&fixed, kSummerNoon, u"2006-07-15 12:00:00 UNC"},
  };
  for (const auto& [format, time, text] : kCases) {
    EXPECT_EQ(format->Format(time), String(text));
    EXPECT_EQ(format->Parse(text), time);
  }
  EXPECT_FALSE(local.ParseSeconds(u"soon"));

  const double today = DateFormat(DateKind::kTime, DateStyle::kMedium).Parse(u"17:30:05").value();
  EXPECT_EQ(GetCalendarField(today, CalendarField::kHour), 17);
  EXPECT_GT(GetCalendarField(today, CalendarField::kYear), 2006);
}

TEST_F(FormatTest, TheCalendarRefusesDatesThatDoNotExist) {
  double time = kWinterNoon;
  EXPECT_EQ(GetWeekday(time)->long_name, u"Sunday");
  EXPECT_EQ(GetWeekday(time)->index, 0);
  EXPECT_TRUE(SetCalendarField(time, CalendarField::kDay, 31));
  EXPECT_FALSE(SetCalendarField(time, CalendarField::kMonth, 4));
  EXPECT_FALSE(SetCalendarField(time, CalendarField::kHour, 24));
  EXPECT_TRUE(SetMonthByName(time, u"Jul"));
  EXPECT_EQ(GetMonthName(time), u"July");
  EXPECT_EQ(GetCalendarField(time, CalendarField::kHour), 13);
  UseLocale("ru_RU");
  EXPECT_EQ(GetWeekday(kWinterNoon)->index, 6);
}

TEST_F(FormatTest, FindsBreaks) {
  const std::tuple<BreakKind, const char*, std::vector<int>> kCases[] = {
      {BreakKind::kPath, "C:\\a/b", {0, 2, 4, 6}},
      {BreakKind::kPath, "", {}},
      {BreakKind::kWord, "one two", {0, 3, 4, 7}},
      {BreakKind::kLine, "one two", {0, 4, 7}},
  };
  for (const auto& [kind, text, expected] : kCases) {
    const auto breaks = BreakIterator::Create(kind);
    std::vector<int> found;
    for (breaks->SetText(text); breaks->IsValid(); breaks->Next()) {
      found.push_back(breaks->Position());
    }
    EXPECT_EQ(found, expected) << text;
  }
}

}  // namespace
}  // namespace Processor
