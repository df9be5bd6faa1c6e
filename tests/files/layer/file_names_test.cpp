/*
 * Checks the conversions between names as bytes and as UTF-16 text. PathFromDos and PathToDos have
 * to give back each host name byte for byte, the code page functions refuse what they cannot
 * carry, and the Linux pair may write a name in another encoding than it was read in. The last
 * test covers the telling of drives from single names.
 */
#include "files/layer/file_names.h"

#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include "runtime/catalogue/text.h"
#include "texts/locale.h"

namespace {

TEST(FileNames, EveryHostNameSurvivesTheRoundTrip) {
  const std::pair<std::string, std::u16string> cases[] = {
      {"", u""},
      {"/tmp/файл 😀", u"/tmp/файл 😀"},
      {"a\x9F\xD0", u"a\uF89F\uF8D0"},
      {"\uF89F", u"\uF8EF\uF8A2\uF89F"},
      {"\xED\xA0\x80", u"\uF8ED\uF8A0\uF880"},
  };
  // A byte that is no valid UTF-8 becomes U+F800 plus its value, so 9F reads as U+F89F. A name
  // that really holds U+F89F has its three bytes escaped one by one, and so cannot be mistaken for
  // that byte.
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(PathFromDos(bytes), text);
    EXPECT_EQ(PathToDos(text), bytes);
  }
  EXPECT_EQ(PathToDos(std::u16string(1, 0xD800)), std::nullopt);
}

TEST(FileNames, TheCodePageCarriesEveryByteAndSubstitutesNothing) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  EXPECT_EQ(ToCodePage(FromCodePage(all).value()), all);
  // The literal is split because a hex escape would take the letter a as another digit.
  EXPECT_EQ(ToCodePage(u"Яa"),
            "\x9F"
            "a");
  // A near match, such as a plain A for the full-width one, would make two names into one, so the
  // whole text is refused.
  for (const auto* text : {u"é", u"a\u200B", u"Ａ", u"😀"})
    EXPECT_EQ(ToCodePage(text), std::nullopt);
}

// Each byte, alone and between letters, and then beside a byte of 0x80 and above, reads as the
// code page's own converter reads it.
TEST(FileNames, EachByteReadsAsTheCodePagesConverterReadsIt) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::LocalUConverterPointer converter(
      ucnv_open(CatalogueText(texts::kOemCodePage), &status));
  ASSERT_TRUE(U_SUCCESS(status));
  const auto converted = [&](const std::string& bytes) {
    // Two units for each byte leave room for the closing zero too; the returned length then cuts
    // the text to size.
    std::u16string text(bytes.size() * 2, u'\0');
    UErrorCode failure = U_ZERO_ERROR;
    text.resize(ucnv_toUChars(converter.getAlias(), text.data(), static_cast<int32_t>(text.size()),
                              bytes.data(), static_cast<int32_t>(bytes.size()), &failure));
    return text;
  };
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    for (const std::string& bytes : {std::string(1, static_cast<char>(byte)),
                                     "FILE" + std::string(1, static_cast<char>(byte)) + "TXT",
                                     std::string(1, static_cast<char>(byte)) + "\x9F"}) {
      EXPECT_EQ(FromCodePage(bytes), converted(bytes));
    }
  }
}

// UTF-8 where the bytes are valid UTF-8, the code page where they are not (an overlong form, a
// surrogate and a cut sequence are not), and UTF-8 again on the way back.
TEST(FileNames, LinuxNamesAreUtf8OrElseInTheCodePage) {
  const std::tuple<std::string, std::u16string, std::string> cases[] = {
      {"plain", u"plain", "plain"},
      {"Отчёт 😀", u"Отчёт 😀", "Отчёт 😀"},
      {"\x8e\xe2\xe7\xa5\xe2", u"Отчет", "Отчет"},
      {"\xC0\xAF", u"└п", "└п"},
      {"\xED\xA0\x80", u"эаА", "эаА"},
      {"a\xD0", u"a╨", "a╨"},
  };
  // Both are reused, so each call has to replace what the case before left. C0 AF, an overlong
  // slash, must come out as two letters and not as a separator.
  std::u16string text;
  std::string bytes;
  for (const auto& [stored, read, written] : cases) {
    EXPECT_TRUE(LinuxNameToText(stored, text));
    EXPECT_EQ(text, read);
    EXPECT_TRUE(TextToLinuxName(text, bytes));
    EXPECT_EQ(bytes, written);
  }
  EXPECT_FALSE(TextToLinuxName(u"a" + std::u16string(1, 0xDC00), bytes));
}

TEST(FileNames, TellsDrivesAndSingleNames) {
  const std::tuple<const char16_t*, bool, bool> cases[] = {
      {u"c:", true, false},  {u"C:\\", false, false}, {u"1:", false, false},
      {u"a.b", false, true}, {u" . ", false, false},  {u"", false, false},
      {u"a|", false, false}, {u"a\tb", false, false},
  };
  for (const auto& [name, is_drive, is_name] : cases) {
    // The flag picks the question: true asks for a drive, false for a name. Text made only of
    // spaces and dots is neither.
    EXPECT_EQ(IsDriveSpecOrValidName(name, true), is_drive);
    EXPECT_EQ(IsDriveSpecOrValidName(name, false), is_name);
  }
}

}  // namespace
