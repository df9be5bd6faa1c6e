#include "framework/text/converter.h"

#include <gtest/gtest.h>

#include "framework/text/protected_text.h"

namespace Processor {
namespace {

TEST(Converter, CarriesTextBothWays) {
  using enum ConverterKind;
  const std::tuple<ConverterKind, const char16_t*, std::string> kCases[] = {
      {kDefault, u"Жa", "\x86\x61"}, {kOem, u"Ж", "\x86"},    {kUnix, u"Ж", "\xF6"},
      {kUtf8, u"é€", "é€"},          {kLatin1, u"é", "\xE9"},
  };
  for (const auto& [kind, text, bytes] : kCases) {
    const auto converter = Converter::Create(kind);
    EXPECT_EQ(converter->FromUnicode(text), bytes);
    EXPECT_EQ(converter->ToUnicode(bytes), String(text));
    EXPECT_GE(converter->MaxBytes(String(text).length()), bytes.size());
  }
  EXPECT_EQ(Converter::Create(kUtf8)->ToUnicode("\xA9😀\xE2\x82"), String(u"©😀\u00E2\u0082"));
  EXPECT_FALSE(Converter::Create("no-such-page")->FromUnicode(u"a"));
}

TEST(ProtectedText, StoredPasswordsKeepReading) {
  const auto converter = Converter::Create(ConverterKind::kProtected);
  EXPECT_EQ(converter->FromUnicode(u"пароль1"), "F1Er68s1vK6jdWHA1dMGc87I");
  EXPECT_EQ(converter->ToUnicode("F1Er68s1vK6jdWHA1dMGc87I"), String(u"пароль1"));

  String every_unit;
  for (uint32_t unit = 0; unit <= 0xFFFF; ++unit) every_unit.append(static_cast<char16_t>(unit));
  const std::string form = converter->FromUnicode(every_unit).value();
  EXPECT_EQ(form.size(), converter->MaxBytes(every_unit.length()));
  EXPECT_TRUE(converter->ToUnicode(form) == every_unit);
}

TEST(ProtectedText, NothingElseReads) {
  ConverterEncode converter(u"one key");
  const std::string form = converter.FromUnicode(u"secret").value();
  EXPECT_FALSE(ConverterEncode(u"another").ToUnicode(form));
  for (const char* plain : {"", "abc", "secret", "password1", "with blank!!"}) {
    EXPECT_FALSE(converter.ToUnicode(plain)) << plain;
  }
  for (size_t i = 0; i < form.size(); ++i) {
    std::string damaged = form;
    damaged[i] = form[i] == 'a' ? 'b' : 'a';
    EXPECT_FALSE(converter.ToUnicode(damaged)) << i;
    EXPECT_FALSE(converter.ToUnicode(form.substr(0, i))) << i;
  }
}

}  // namespace
}  // namespace Processor
