/*
 * Pins down the exact text of UUIDs, numbers and environment values, and which inputs the parsers
 * must refuse. Refusal shows as an empty optional, so it cannot be confused with a parsed zero.
 */
#include "platform/memory/seeded_random.h"
#include "runtime/utilities/machine_services.h"
#include "runtime/utilities/number_text.h"
#include "runtime/utilities/uuid.h"

namespace {

TEST(Uuid, TextShowsTheFirstThreeFieldsInTheirOwnByteOrder) {
  // The first three fields are stored lowest byte first: 28 73 2A C1 prints as C12A7328. The last
  // eight bytes print in stored order.
  const std::array<uint8_t, 16> stored = {0x28, 0x73, 0x2A, 0xC1, 0x1F, 0xF8, 0xD2, 0x11,
                                          0xBA, 0x4B, 0x00, 0xA0, 0xC9, 0x3E, 0xC9, 0x3B};
  const auto uuid = std::bit_cast<Uuid>(stored);
  EXPECT_EQ(uuid_text(uuid), "C12A7328-F81F-11D2-BA4B-00A0C93EC93B");
  // Lower case, spaces before a field and a closing brace are accepted, but an opening brace is
  // not, as the last bad case shows.
  EXPECT_EQ(parse_uuid(" c12a7328- f81f-11d2-ba4b-00a0c93ec93b}"), uuid);
  for (const char* bad :
       {"", "C12A7328-F81F-11D2-BA4B-00A0C93EC9", "C12A7328F81F11D2BA4B00A0C93EC93B",
        "{C12A7328-F81F-11D2-BA4B-00A0C93EC93B}"}) {
    EXPECT_EQ(parse_uuid(bad), std::nullopt) << bad;
  }
}

TEST(Uuid, RandomOnesAreOfVersion4AndRepeatOnlyWhenSeeded) {
  std::set<Uuid> seen;
  for (int count = 0; count < 100; ++count) {
    const Uuid uuid = make_random_uuid();
    EXPECT_THAT(uuid_text(uuid), testing::MatchesRegex(".{8}-.{4}-4.{3}-[89AB].{3}-.{12}"));
    EXPECT_TRUE(seen.insert(uuid).second);
  }
  const auto seeded = [](uint32_t seed) {
    // Takes effect for the life of this object, so each call starts the sequence again.
    const platform::memory::SeededRandom random(seed);
    return make_random_uuid();
  };
  EXPECT_EQ(seeded(1), seeded(1));
  EXPECT_NE(seeded(1), seeded(2));
}

TEST(NumberText, ParsesDecimalAndMarkedHexadecimal) {
  // A hexadecimal number needs one mark, 0x or h, but not both: "12h" is 18. A leading zero does
  // not mean octal, so "010" is ten.
  const std::map<std::string, uint64_t> good = {
      {" 42 ", 42},  {"12h", 18}, {"1FH ", 31}, {"0x1F", 31},
      {"00X1f", 31}, {"010", 10}, {"0", 0},     {"18446744073709551615", UINT64_MAX}};
  for (const auto& [text, value] : good) EXPECT_EQ(ParseUInt64(text), value) << text;
  for (const char* bad : {"", "4 2", "h", "0x", "x1", "10x", "0x1Fh", "12 h", "1F", "-1", "+1",
                          "18446744073709551616"}) {
    EXPECT_EQ(ParseUInt64(bad), std::nullopt) << bad;
  }
  EXPECT_EQ(ParseUInt64(u"1F", 16), 31);
  EXPECT_EQ(ParseUInt64(u"0x1F", 16), std::nullopt);
  EXPECT_EQ(ParseUInt64(u"\u0431"), std::nullopt);  // Its low byte is a digit.
}

TEST(NumberText, FormatsInEveryLayout) {
  EXPECT_EQ(FormatDecimal32(0), "0");
  // Padded to ten places, the length of the largest 32-bit number.
  EXPECT_EQ(FormatDecimal32(42, DecimalLayout::kRightAligned), "        42");
  EXPECT_EQ(FormatDecimal32<char16_t>(42, DecimalLayout::kLeftAligned), u"42        ");
  EXPECT_EQ(FormatHex8(0xAB, HexStyle::kSuffix), "0ABh");
  EXPECT_EQ(FormatHex16<char16_t>(0xAB, HexStyle::kPrefix), u"0x00AB");
  EXPECT_EQ(FormatHex32(0xF000'00AB, HexStyle::kUpperPrefix), "0XF00000AB");
}

TEST(Environment, KeepsTheLowByteOfEachUnit) {
  EXPECT_EQ(get_environment_variable("STELVARIN_TEST_VARIABLE"), u"");
  // U+00E9 fits a byte and survives; U+0431 is cut to 0x31, the character '1'.
  set_environment_variable("STELVARIN_TEST_VARIABLE", u"\u00E9\u0431");
  EXPECT_EQ(get_environment_variable("STELVARIN_TEST_VARIABLE"), u"\u00E91");
  // Left empty, as a later run in this process finds it first.
  set_environment_variable("STELVARIN_TEST_VARIABLE", u"");
}

}  // namespace
