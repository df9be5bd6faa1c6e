#include "runtime/base/shown_name.h"

#include <gtest/gtest.h>

namespace {

std::string Utf8(std::u16string_view text) {
  std::string bytes;
  for (const char16_t unit : text) {
    if (unit < 0x80) {
      bytes += static_cast<char>(unit);
    } else {
      bytes += "\\u" + std::to_string(static_cast<unsigned>(unit));
    }
  }
  return bytes;
}

// Each name shows in a form that holds no control character, line separator or backslash outside
// quotes, as a terminal shows control characters, and a path of it finds the same name again, also
// beside a caret that the name itself holds.
TEST(ShownName, ShowsEveryNameVisiblyAndReadsItBack) {
  const struct {
    std::u16string_view name;
    std::u16string_view shown;
  } kCases[] = {
      {u"plain.txt", u"plain.txt"},
      {u"C:\\", u"C:\\"},
      {u"a\\b.txt", u"\"a\\b.txt\""},
      {u"x\"y", u"\"x\"\"y\""},
      {u"tab\there\nline.txt", u"\"tab^Ihere^Jline.txt\""},
      {u"\x1B[2J\r", u"\"^[[2J^M\""},
      {u"del\x7F \x1E \x1F", u"\"del^? ^^ ^_\""},
      {std::u16string_view(u"nul\0", 4), u"\"nul^@\""},
      {u"caret ^I", u"caret ^I"},
      // A caret that the name holds follows a quote, so that it reads apart from a control.
      {u"\t^I\\", u"\"^I\"^I\\\""},
      {u"^\t", u"\"\"^^I\""},
      // The controls of Latin-1's upper half are a caret and the letter 64 above them; the line
      // and paragraph separators, the letter 64 below them.
      {u"csi\u009B2J nel\u0085 \u0080\u009F", u"\"csi^\u00DB2J nel^\u00C5 ^\u00C0^\u00DF\""},
      {u"line\u2028para\u2029", u"\"line^\u1FE8para^\u1FE9\""},
      {u"caf\u00E9 \u00C0 \u1FE8", u"caf\u00E9 \u00C0 \u1FE8"},
      {u"^\u00C0\t", u"\"\"^\u00C0^I\""},
  };
  for (const auto& [name, shown] : kCases) {
    SCOPED_TRACE(Utf8(name));
    EXPECT_EQ(ShownName(name), shown);
    const std::u16string path = JoinName(u"D:\\folder\\", name);
    const std::vector<PathName> names = SplitShownPath(path);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.back().name, name);
    EXPECT_EQ(UnquotedName(shown).value_or(std::u16string(shown)), name);
  }
}

// A directory's own path shows each of its names so, and keeps its separators and its drive.
TEST(ShownName, ShowsEachNameOfAStoredPath) {
  EXPECT_EQ(ShownPath(u"D:\\tab\tdir\\say \"hi\"\\"), u"D:\\\"tab^Idir\"\\\"say \"\"hi\"\"\"\\");
  EXPECT_EQ(ShownPath(u"/home/\u2028/x"), u"/home/\"^\u1FE8\"/x");
  EXPECT_EQ(ShownPath(u"C:\\Windows\\"), u"C:\\Windows\\");
  EXPECT_EQ(ShownPath(u""), u"");
}

// Before carets counted, a caret between quotes stood for itself, as one before any other character
// still does.
TEST(ShownName, UnquotesOnlyOneWholeNameBetweenQuotes) {
  EXPECT_EQ(UnquotedName(u"\"a\\b^c\"").value_or(u""), u"a\\b^c");
  EXPECT_EQ(UnquotedName(u"\"a\\b\"").value_or(u""), u"a\\b");
  EXPECT_EQ(UnquotedName(u"\"\"\"q\"\"\"").value_or(u""), u"\"q\"");
  EXPECT_FALSE(UnquotedName(u"a\\b"));
  EXPECT_FALSE(UnquotedName(u"\"a\"\\b"));
  EXPECT_FALSE(UnquotedName(u"\"a"));
  EXPECT_FALSE(UnquotedName(u"\"a\"b\""));
}

}  // namespace
