#include "framework/text/variant.h"

#include "framework/object/browser.h"
#include "locale_fixture.h"
#include "support/errors.h"

namespace Processor {
namespace {

using support::ErrorOf;
using support::FailedWith;
using enum Variant::Type;
using VariantTest = LocaleTest;

Variant Block(Bytes bytes) { return MakeRef<Binary>(std::move(bytes)); }

void ExpectSame(const Variant& actual, const Variant& expected) {
  ASSERT_STREQ(Variant::TypeName(actual.GetType()), Variant::TypeName(expected.GetType()));
  EXPECT_EQ(actual.ToString(), expected.ToString());
  EXPECT_TRUE(Variant::Equal(actual, expected));
}

// Answers every request for a value with a TULong.
class Seven : public Implements<ValueInterface, TextInterface> {
  Variant GetValue(Variant::Type) override { return 7u; }
  bool GetText(int kind, String& text, uint32_t) override {
    text = u"seven";
    return kind == 1;
  }
};

Variant NewSeven() { return AutoRef<TextInterface>(MakeRef<Seven>()); }

TEST_F(VariantTest, ConvertsByTheTable) {
  const std::pair<Variant, Variant> kCases[] = {
      {u"0x1F", 31},
      {u"-1,234.9", -1234},
      {u"2 Кб", 2048u},
      {u"1.5гб", int64_t{1610612736}},
      {u"18446744073709551615", UINT64_MAX},
      {Identifier{"-9007199254740993"}, int64_t{-9007199254740993}},
      {u"0x10", 16.0},
      {u"On", true},
      {u"FALSE", false},
      {-1.5, -1},
      {-1.5, 0xFFFFFFFFu},
      {-1, int64_t{-1}},
      {0xFFFFFFFFu, int64_t{0xFFFFFFFF}},
      {uint64_t{0x100000005}, 5},
      {int64_t{-5000}, u"-5000"},
      {5000, u"5,000"},
      {true, Identifier{"true"}},
      {Date{1500}, 1},
      {2, Date{2000}},
      {Date{0}, u""},
      {Date{0}, true},
      {u"2006-07-15 12:00:00 UNC", Date{kSummerNoon}},
      {Variant(Date{kWinterNoon}).ToString(), Date{kWinterNoon}},
      {Block({1, 2, 3}), u"AQID"},
      {u"AQID", Block({1, 2, 3})},
      {Identifier{"AB"}, Block({'A', 'B'})},
      {u"", Variant()},
      {Variant(), false},
      {NewSeven(), 7u},
  };
  for (int row = 0; const auto& [from, to] : kCases) {
    SCOPED_TRACE(row++);
    ExpectSame(from.ConvertTo(to.GetType()), to);
  }
  ExpectSame(Variant(0).ConvertTo(TInterface), Variant());
}

TEST_F(VariantTest, RefusesTheRest) {
  const std::pair<Variant, Variant::Type> kCases[] = {
      {u"0X1F", TLong},
      {u"100M", TULong64},
      {u"2 Кб!", TLong},
      {u"yes", TBool},
      {u"1.5x", TDouble},
      {u"0x10000000000000000", TULong64},
      {1e30, TLong64},
      {u"today", TDate},
      {true, TDate},
      {Variant(), TLong},
      {u"!", TBinary},
      {Block({1}), TIdentifier},
      {1, TInterface},
      {0, TEmpty},
      {make_error(1), TString},
      {1, TError},
      {InterfaceRef(), TLong},
  };
  for (int row = 0; const auto& refused : kCases) {
    const ErrorRef error = ErrorOf([&] { refused.first.ConvertTo(refused.second); });
    EXPECT_TRUE(FailedWith(error, VariantError::kConversion)) << row++;
  }
  EXPECT_EQ(ErrorOf([] { Variant(u"x").ToULong(); }).GetText(),
            u"Не удалось преобразовать TString со значением \"x\" в TULong.");
  EXPECT_TRUE(FailedWith(ErrorOf([] { Variant(1).GetULong(); }), VariantError::kWrongType));
  EXPECT_TRUE(FailedWith(ErrorOf([] { NewSeven().ToLong(); }), VariantError::kWrongType));
}

TEST_F(VariantTest, ReadsItsOwnRussianNumbers) {
  UseLocale("ru_RU");
  EXPECT_EQ(Variant(1234.5).ToString(), u"1\u00A0234,5");
  EXPECT_EQ(Variant(u"1\u00A0234,5").ToDouble(), 1234.5);
  EXPECT_EQ(Variant(Variant(-7654321).ToString()).ToLong(), -7654321);
}

TEST_F(VariantTest, ComparesAcrossTypes) {
  const Variant object = NewSeven();
  const struct {
    Variant left, right;
    bool equal, less;
  } kCases[] = {
      {true, 7, true, false},
      {u"10", 9, false, false},
      {u"10", u"9", false, true},
      {-1, int64_t{1}, false, true},
      {uint64_t{1}, UINT64_MAX, false, true},
      {7, Variant(), false, false},
      {u"x", 1, false, false},
      {Variant(), u"", true, false},
      {u"", Variant(), true, false},
      {Variant(), u"abc", false, false},
      {object, object, true, false},
      {0, InterfaceRef(), true, false},
      {make_error(1), make_error(1), false, false},
  };
  for (int row = 0; const auto& [left, right, equal, less] : kCases) {
    SCOPED_TRACE(row++);
    EXPECT_EQ(Variant::Equal(left, right), equal);
    EXPECT_EQ(Variant::Less(left, right), less);
  }
  EXPECT_FALSE(Variant::Equal(object, NewSeven()));
}

TEST_F(VariantTest, Calculates) {
  ExpectSame(Variant::Add(2, u"3"), 5);
  ExpectSame(Variant::Add(u"2", u"3"), 5.0);
  ExpectSame(Variant::Subtract(Date{5000}, Date{2000}), 3000.0);
  ExpectSame(Variant::Multiply(INT32_MAX, 2), -2);
  ExpectSame(Variant::Divide(-7, 2), -3);
  ExpectSame(Variant::Divide(INT64_MIN, int64_t{-1}), INT64_MIN);
  EXPECT_TRUE(
      FailedWith(ErrorOf([] { Variant::Divide(1, 0); }), VariantError::kUndefinedOperation));
  EXPECT_TRUE(
      FailedWith(ErrorOf([] { Variant::Add(true, 1); }), VariantError::kUndefinedOperation));
}

TEST_F(VariantTest, AnObjectShowsItsOwnText) {
  EXPECT_EQ(NewSeven().DisplayText(1), u"seven");
  EXPECT_EQ(NewSeven().DisplayText(2), u"");
}

}  // namespace
}  // namespace Processor
