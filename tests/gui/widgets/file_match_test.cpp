/*
 * Holds the wildcard matcher uifilematch to two standards and then checks UiCharBitSet. Patterns
 * that fnmatch also understands run as a full product of pattern, name and flag, with fnmatch's
 * answer as the expected one. Lists, groups, Cyrillic ranges and escapes inside lists have their
 * answers written out in a table. The set test goes through building, removing, adding, and a save
 * and load through memory streams.
 */
#include "gui/widgets/file_match.h"

#include <fnmatch.h>
#include <gmock/gmock.h>

#include "gui/widgets/char_bit_set.h"

namespace {

// The wildcards that the C library knows too: its fnmatch is the judge.
TEST(FileMatch, AgreesWithTheCLibraryOnWildcardsAndBrackets) {
  const char* const patterns[] = {"*",      "?",    "*.txt", "a?c",     "[abc]x", "[!abc]x",
                                  "[a-c]*", "[]a]", "[a-]",  "*/*",     "a*b*c",  "\\*",
                                  "[\\]]",  ".*",   "*.",    "x[0-9]y", "[^0-9]", "**a"};
  const char* const names[] = {"",  "a",     "abc", "b.txt",   "ax",  "dx",  "-",   "]",     "a/b",
                               "/", "aXbXc", "*",   ".hidden", "x5y", "x/y", "cab", "a.b/c", "q"};
  // Each pair names one option twice: the first value goes to uifilematch, the second to fnmatch.
  // FNM_LEADING_DIR is not in POSIX, so the test needs a C library that has it, such as glibc.
  const std::pair<uint32_t, int> flag_pairs[] = {
      {0, 0},
      {FILEMATCH_FILE_NAME, FNM_PATHNAME},
      {FILEMATCH_NOESCAPE, FNM_NOESCAPE},
      {FILEMATCH_PERIOD, FNM_PERIOD},
      {FILEMATCH_FILE_NAME | FILEMATCH_PERIOD, FNM_PATHNAME | FNM_PERIOD},
      {FILEMATCH_CASEFOLD, FNM_CASEFOLD},
      {FILEMATCH_LEADING_DIR, FNM_LEADING_DIR},
  };
  for (const char* pattern : patterns) {
    for (const char* name : names) {
      for (const auto& [ours, theirs] : flag_pairs) {
        // fnmatch returns 0 for a match and something else for a mismatch or an error, so both of
        // those count as "no match" here.
        EXPECT_EQ(uifilematch(UiString::fromUtf8(pattern), UiString::fromUtf8(name), ours),
                  fnmatch(pattern, name, theirs) == 0)
            << "'" << pattern << "' against '" << name << "' with flags " << ours;
      }
    }
  }
}

TEST(FileMatch, TriesAlternativesInListsAndGroups) {
  // A group stands for exactly one of its alternatives, so "(a|b)c" takes "ac" but not "abc". By
  // default a backslash makes the next separator plain: "a\,b" matches "a,b" and not "b". With
  // FILEMATCH_NOESCAPE the same pattern is a list of "a\" and "b".
  const struct {
    const char16_t* pattern;
    const char16_t* name;
    uint32_t flags;
    bool matches;
  } cases[] = {
      {u"*.svb,*.zip", u"архив.zip", 0, true},
      {u"*.svb|*.zip", u"архив.rar", 0, false},
      {u"(a|b)c", u"ac", 0, true},
      {u"(a|b)c", u"bc", 0, true},
      {u"(a|b)c", u"abc", 0, false},
      {u"(a,b)c", u"cc", 0, false},
      {u"x(a|(b|c)d)y", u"xcdy", 0, true},
      {u"[а-я]*", u"диск", 0, true},
      {u"[а-я]*", u"disk", 0, false},
      {u"[a-z]", u"Q", 0, false},
      {u"[a-z]", u"Q", FILEMATCH_CASEFOLD, true},
      {u"ДИСК", u"диск", FILEMATCH_CASEFOLD, true},
      {u"", u"", 0, true},
      {u"", u"a", 0, false},
      {u"", u"/a", FILEMATCH_LEADING_DIR, true},
      // A matched first alternative ends at the end of the pattern, not past it.
      {u"a,b", u"a", 0, true},
      {u"a,", u"a", 0, true},
      {u"a),c", u"c", 0, false},  // a stray ")" ends the list
      // Without escapes, "\" is a separator of paths in a list, and no escape in the skip.
      {u"c:\\*,d:\\*", u"d:\\x", FILEMATCH_NOESCAPE, true},
      {u"(\\|x)y", u"\\y", FILEMATCH_NOESCAPE, true},
      {u"a\\,b", u"b", FILEMATCH_NOESCAPE, true},
      {u"(a\\|b)", u"b", FILEMATCH_NOESCAPE, true},
      {u"(a|\\)x", u"ax", FILEMATCH_NOESCAPE, true},
      {u"a\\,b", u"b", 0, false},
      {u"a\\,b", u"a,b", 0, true},
      {u"(\\|x)y", u"|xy", 0, true},
      {u"(\\||x)y", u"|y", 0, true},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(uifilematch(test.pattern, test.name, test.flags), test.matches)
        << UiString(test.pattern).toUtf8() << " against " << UiString(test.name).toUtf8();
  }
}

TEST(FileMatch, ManyStarsDoNotTakeForever) {
  // The name has no "b", so plain backtracking would try every way to spread the stars over 200
  // letters before giving up. No time is measured: a slow matcher shows as a test that does not
  // end.
  const UiString name(std::u16string(200, u'a'));
  EXPECT_FALSE(uifilematch(u"*a*a*a*a*a*a*a*a*a*a*a*a*b", name));
  EXPECT_TRUE(uifilematch(u"*a*a*a*a*a*a*a*a*a*a*a*a*", name));
}

TEST(CharBitSet, HoldsTheLowBytesOfItsCharacters) {
  EXPECT_EQ(UiCharBitSet(u"").toString(), u"");
  UiCharBitSet set(u"cbaa");
  // Members come out in the order of their codes, and a repeated one comes out once.
  EXPECT_EQ(set.toString(), u"abc");
  set -= u"xb";
  EXPECT_EQ(set.toString(), u"ac");
  set += u"\u0100\u0141";  // codes 0 and 0x41
  EXPECT_TRUE(set.contains(0));
  EXPECT_TRUE(set.contains(u'A'));
  // The member 0 is in the set but left out of the text.
  EXPECT_EQ(set.toString(), u"Aac");
  EXPECT_EQ(UiCharBitSet(UiString(std::u16string_view(u"ba\0c", 4))).toString(), u"ab");

  UiMemoryStream out;
  out.open(STREAM_SAVE);
  out << set;
  UiMemoryStream in;
  in.giveBuffer(out.takeBuffer());
  in.open(STREAM_LOAD);
  UiCharBitSet loaded;
  in >> loaded;
  EXPECT_TRUE(in.ok());
  // The sets themselves are compared, because toString would not show that the member 0 got lost.
  EXPECT_EQ(loaded, set);
}

}  // namespace
