#include "framework/text/format_message.h"

#include <regex>

#include "framework/text/error_format.h"
#include "locale_fixture.h"
#include "runtime/base/file_error.h"
#include "runtime/catalogue/message_catalogue.h"

namespace Processor {
namespace {

struct Case {
  const char16_t* pattern;
  std::vector<Variant> arguments;
  const char16_t* expected;
};

class MessageTest : public LocaleTest {
 protected:
  static void Check(std::initializer_list<Case> cases) {
    for (const auto& [pattern, arguments, expected] : cases) {
      EXPECT_EQ(vformat_message(pattern, arguments), String(expected)) << String(pattern);
    }
  }
};

TEST_F(MessageTest, ParsesPatterns) {
  Check({
      {u"Disk {0}, {5,number}}", {}, u"Disk {0}, {5}}"},
      {u"{-1}{ 1 }{x}", {u"a", u"b"}, u"{-1}ba"},
      {u"a{0,unknown}b", {1}, u"ab"},
      {u"{0} abc {0,num", {1}, u"1num"},
      {u"\uF800{0}\uF800 '{0}'", {1}, u"{0} '1'"},
      {u"{1,choice,0#none|1#{0} item}", {u"x", 1}, u"x item"},
      {u"{0,choice,1#a\uF800,|}\uF800b}", {1}, u"a,|}b"},
      {u"{0,choice,0#|0<{0}!}", {u"#a|1#b,{0}\uF800"}, u"#a|1#b,{0}\uF800!"},
  });
}

TEST_F(MessageTest, WritesValues) {
  Check({
      {u"{0} {1} {2} {3}",
       {1234, 0xFFFFFFFFu, int64_t{-1234}, 0.5},
       u"1,234 4,294,967,295 -1234 0.5"},
      {u"{0} {1} {2}", {true, Identifier{"id"}, Variant()}, u"true id <void>"},
      {u"{0} {1}", {InterfaceRef(), MakeRef<Binary>()}, u"<unknown interface> <binary data>"},
      {u"{0,number,hex} {0,number,simple} {0, number, hex}", {4095}, u"FFF 4095 4,095"},
      {u"{0,number,hex}", {VariantError::kConversion}, u"F0001"},
      {u"{0,number,integer,#,#0.0}", {12345}, u"1,23,45.0"},
      {u"{0,date} {1,date,long}", {Date{kSummerNoon}, 86400}, u"7/15/06 January 2, 1970"},
      {u"{0,time} {1,time}", {kSummerNoon, true}, u"2:00\u202FPM <invalid date>"},
      {u"{0,size} {0,size,KB}", {1536000}, u"1.465 Мб 1,500 Кб"},
      {u"[{0,size}{0,error,full}]", {u"neither"}, u"[]"},
  });
}

TEST_F(MessageTest, Chooses) {
  Check({
      {u"{0, choice, 0#файловый|1#дисковый}", {1}, u"дисковый"},
      {u"{0, choice, 0#файловый|1#дисковый}", {2}, u""},
      {u"{0,choice,0#empty|0<<b>full}", {u"text"}, u"<b>full"},
      {u"{0,choice,0<# above}", {0}, u" above"},
      {u"{0,choice,0<above|0>below}", {-1}, u"below"},
      {u"{0, concord, 0#Осталась|1#Осталось}", {5}, u"Осталось"},
  });
  String forms;
  for (const double number : {1.0, 21.0, 101.0, 2.0, 4.0, 22.0, 1.5, 0.0, 5.0, 11.0, 14.0, 111.0}) {
    forms += format_message(u"{0,concord,0#A|1#B|2#C}", number);
  }
  EXPECT_EQ(forms, u"AAABBBBCCCCC");
}

TEST_F(MessageTest, Shortens) {
  const Variant path = u"C:\\a\\b\\c\\d\\file.txt";
  Check({
      {u"{0,ellipsis,10}", {u"one two three four"}, u"one two..."},
      {u"{0,ellipsis,6}", {u"unbreakable"}, u"unb..."},
      {u"{0,ellipsis,3} {0,ellipsis,7}", {u"one two"}, u"one two one two"},
      {u"{0,path_ellipsis,30}", {path}, u"C:\\a\\b\\...\\d\\file.txt"},
      {u"{0,path_ellipsis,16}", {path}, u"C:\\...\\file.txt"},
      {u"{0,path_ellipsis,1}", {u"a/b/c"}, u"a/b/c"},
  });
}

TEST_F(MessageTest, DescribesErrors) {
  const ErrorRef error =
      make_error_wtext(
          {0x10074, ErrorLocation(0xB90CE18E7DE7FF15)}, u"Bad",
          {{"Path", u"C:\\я"}, {"Empty", ""}, {"Oem", "\x86"}, {"Sector", int64_t{255}}})
          .CausedBy(make_error({0x40004, ErrorLocation(1)}));
  EXPECT_EQ(FormatErrorChain(error), u"Bad (0x10074)\nДиск полон. (0x40004)");
  Check({
      {u"{0}",
       {error},
       u"Bad (0x10074)\n    Path = \"C:\\я\",\n    Empty = ,\n    Oem = \"Ж\",\n    Sector = FF\n"
       u"    Tag = 0xB90CE18E7DE7FF15\nДиск полон. (0x40004)\n    Tag = 0x1"},
      {u"{0,error,code} {0,error,message} {0,error,field,Path}{0,error}",
       {error},
       u"0x10074 Bad C:\\я"},
      {u"{0,error,full}", {ErrorRef()}, u" (0x0)\n    Tag = 0x0"},
  });
  // As the user reads it: the parameters stay, the tags' lines go with what follows them there.
  EXPECT_EQ(WithoutErrorTags(format_message(u"Code: {0} \"{1}\"</i>\nNext", error, u"Bad")),
            u"Code: Bad (0x10074)\n    Path = \"C:\\я\",\n    Empty = ,\n    Oem = \"Ж\",\n"
            u"    Sector = FF\nДиск полон. (0x40004)\nNext");
}

// An error whose text tells all that its causes would ends its display, above it or alone; the
// causes stay for the code that handles it.
TEST_F(MessageTest, EndsTheChainAtAnErrorWhoseCausesAreUntold) {
  const ErrorRef disk = make_error({0x1003EB, ErrorLocation(3)});
  const ErrorRef precise =
      make_error_wtext({0x40001, ErrorLocation(2)}, u"Precise", {{kCausesUntoldMark, int64_t{1}}})
          .CausedBy(make_error({0x40001, ErrorLocation(4)}).CausedBy(disk));
  const ErrorRef above = make_error({0x4000D, ErrorLocation(1)}).CausedBy(precise);
  EXPECT_EQ(FormatErrorChain(precise), u"Precise (0x40001)");
  EXPECT_EQ(WithoutErrorTags(format_message(u"{0}", above)),
            u"Файл поврежден. (0x4000D)\nPrecise (0x40001)");
  EXPECT_TRUE(precise.Cause().Cause().Is(0x1003EB));
}

// The bare read-only error that a write meets on a volume which refuses every change says less
// than the refusal below it, and is not shown: the refusal alone says why. A read-only error of
// another cause, or with a text of its own, stays.
TEST_F(MessageTest, ShowsTheRefusalOfAVolumeInPlaceOfItsBareReadOnly) {
  const ErrorRef refusal = make_error_wtext({0x40030, ErrorLocation(3)}, u"Refused");
  const ErrorRef read_only = make_error({0x4000C, ErrorLocation(2)}).CausedBy(refusal);
  const ErrorRef folder =
      make_error_wtext({0xB03F0, ErrorLocation(1)}, u"Folder").CausedBy(read_only);
  EXPECT_EQ(FormatErrorChain(folder), u"Folder (0xB03F0)\nRefused (0x40030)");
  EXPECT_EQ(FormatErrorChain(read_only), u"Refused (0x40030)");
  EXPECT_EQ(WithoutErrorTags(format_message(u"{0}", folder)),
            u"Folder (0xB03F0)\nRefused (0x40030)");
  const ErrorRef protect =
      make_error({0x4000C, ErrorLocation(2)}).CausedBy(make_error({0x40004, ErrorLocation(3)}));
  EXPECT_EQ(FormatErrorChain(protect), u"Файл только для чтения. (0x4000C)\nДиск полон. (0x40004)");
  const ErrorRef told = make_error_wtext({0x4000C, ErrorLocation(2)}, u"Own").CausedBy(refusal);
  EXPECT_EQ(FormatErrorChain(told), u"Own (0x4000C)\nRefused (0x40030)");
}

// A part of a folder that was lost is marked on its error, with what the volume told of it: the
// mark goes with the error through the causes above it, and is never shown as a parameter.
TEST_F(MessageTest, KeepsTheMarkOfALostFolderPartOutOfSight) {
  const ErrorRef read = make_error({0x40001, ErrorLocation(2)});
  const ErrorRef part = AsFolderPartLoss(
      make_error_wtext({0x4000D, ErrorLocation(1)}, u"Lost", {{"Sector", int64_t{255}}}), 4);
  const ErrorRef above = make_error({0x17000F, ErrorLocation(3)}).CausedBy(part);
  EXPECT_FALSE(FolderPartLossOf(read));
  ASSERT_TRUE(FolderPartLossOf(above));
  EXPECT_EQ(FolderPartLossOf(above)->entries, 4u);
  EXPECT_EQ(FolderPartLossOf(AsFolderPartLoss(part))->entries, std::nullopt);
  Check({{u"{0}", {part}, u"Lost (0x4000D)\n    Sector = FF\n    Tag = 0x1"}});
}

TEST_F(MessageTest, NoPlaceholderOfTheCatalogueSurvives) {
  const std::regex placeholder(R"(\{\s*\d)");
  for (uint32_t number = 0; number < MessageCatalogue::ExpectedCount(); ++number) {
    const String pattern = TextId{number};
    // The added placeholder is formatted only if the pattern has closed all its own.
    for (const int value : {0, 1}) {
      const String text =
          vformat_message(pattern + u"<{0,choice,9>end}>", std::vector<Variant>(32, value));
      EXPECT_FALSE(std::regex_search(text.ToUtf8(), placeholder)) << number << ": " << text;
      EXPECT_TRUE(text.endsWith(u"<end>")) << number << ": " << text;
    }
  }
}

}  // namespace
}  // namespace Processor
