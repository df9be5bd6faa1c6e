#include "framework/text/markup_literal.h"

#include <gtest/gtest.h>

#include "framework/text/format_message.h"

namespace Processor {
namespace {

TEST(MarkupLiteral, WrapsTextAndDropsControlCharacters) {
  const struct {
    const char16_t* text;
    const char16_t* expected;
  } cases[] = {
      {u"", u"\uF800\uF800"},
      {u"<b>name</b>", u"\uF800<b>name</b>\uF800"},
      {u"a\uF800<b>\uF800c", u"\uF800a<b>c\uF800"},
      {u"\uF7FF\uF805\uF808\uF809", u"\uF800\uF7FF\uF809\uF800"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(MarkupLiteral(text), String(expected)) << String(text);
  }
}

TEST(MarkupLiteral, SurvivesFormattingIntoAPattern) {
  // The pattern's own literal section is consumed; the argument's stays for the markup reader.
  const String shown = format_message(u"<b>{0}</b> \uF800<\uF800", MarkupLiteral(u"x<i>\uF800"));
  EXPECT_EQ(shown, String(u"<b>\uF800x<i>\uF800</b> <"));
}

}  // namespace
}  // namespace Processor
