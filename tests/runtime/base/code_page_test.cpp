/*
 * Text is converted between UTF-16 and named code pages, with a choice of what happens to
 * characters that a page lacks. The default page is shared state that also decides how strings
 * compare with bytes.
 */
#include "runtime/base/code_page.h"

#include <gtest/gtest.h>

#include "runtime/base/scope_exit.h"
#include "runtime/base/string.h"

namespace {

TEST(CodePage, ConvertsBothWays) {
  const std::pair<const char*, std::string> kCases[] = {
      {"windows-866", "\x86\xE3\xAA!"},
      {"windows-1251", "\xC6\xF3\xEA!"},
      {"koi8-r", "\xF6\xD5\xCB!"},
      {"utf-8", "Жук!"},
  };
  for (const auto& [name, bytes] : kCases) {
    CodePage page(name);
    EXPECT_EQ(page.FromUnicode(u"Жук!"), bytes) << name;
    EXPECT_TRUE(page.ToUnicode(bytes) == u"Жук!") << name;
    EXPECT_EQ(page.FromUnicode({}), "");
  }
  // An unknown name does not fail in the constructor; the conversion gives no value.
  EXPECT_FALSE(CodePage("no-such-page").ToUnicode("a"));
}

TEST(CodePage, TreatsMissingCharactersAsAsked) {
  CodePage page("windows-437");
  // By default one substitute byte stands for the missing letter.
  EXPECT_EQ(page.FromUnicode(u"aЖb")->size(), 3);
  ASSERT_TRUE(page.SetErrorMode(CodePage::ErrorMode::kSkip));
  EXPECT_EQ(page.FromUnicode(u"aЖb"), "ab");
  ASSERT_TRUE(page.SetErrorMode(CodePage::ErrorMode::kStop));
  EXPECT_FALSE(page.FromUnicode(u"aЖb"));
}

TEST(CodePage, TheDefaultDecidesHowAStringComparesWithBytes) {
  // The old name is captured before the first change and set again on every way out, so that other
  // tests keep their default.
  const ScopeExit restore([name = DefaultCodePageName()] { SetDefaultCodePageName(name); });
  InitUnicode(866);
  EXPECT_TRUE(Processor::String(u"Ж") == "\x86");
  InitUnicode(437);
  EXPECT_FALSE(Processor::String(u"Ж") == "\x86");
}

}  // namespace
