/*
 * Message catalogues are tested from three sides: small files built by hand, the catalogue built
 * into the program, and the compiler that makes catalogues from text lists. The hand-built files
 * give the parser good and damaged input. The compiler runs as a separate command in a scratch
 * directory, and its exit status, output and generated headers are examined.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "runtime/base/byte_writer.h"
#include "runtime/base/string.h"
#include "runtime/catalogue/message_catalogue.h"
#include "support/command.h"
#include "support/scratch.h"
#include "texts/keys.h"
#include "texts/locale.h"

namespace {

using Processor::String;

constexpr uint32_t kCount = 251;  // The last entry is an 8-bit one.

// The 8-bit text comes first, which puts the UTF-16 text of the other entries at an odd offset.
Bytes CatalogueFile(uint32_t wide_offset = 3) {
  // The file is the count, the size of the text area, one offset per entry, then the texts.
  // Offsets count from the start of the text area: "ok" and its zero take bytes 0 to 2, the two
  // wide letters and their zero bytes 3 to 8, which makes 9. The 3 passed to WriteUtf16 includes
  // the terminator.
  ByteWriter file;
  file.Write<le32>(kCount);
  file.Write<le32>(9);
  for (uint32_t i = 0; i + 1 < kCount; ++i) file.Write<le32>(wide_offset);
  file.Write<le32>(0);
  file.WriteTerminatedText("ok");
  file.WriteUtf16({u"Да", 3});
  return file.Take();
}

TEST(MessageCatalogue, ReadsOddOffsetsAndIgnoresTrailingBytes) {
  Bytes file = CatalogueFile();
  file.push_back(0xFF);
  const auto catalogue = MessageCatalogue::Parse(file, kCount);
  ASSERT_TRUE(catalogue);
  EXPECT_EQ(String(catalogue->Text(TextId{7})), u"Да");
  EXPECT_STREQ(catalogue->Text(AsciiTextId{250}), "ok");
  // Numbers run from 0 to 250, so this one is past the end and gives an empty text.
  EXPECT_EQ(String(catalogue->Text(TextId{kCount})), u"");
}

TEST(MessageCatalogue, RefusesDamagedFiles) {
  const Bytes file = CatalogueFile();
  EXPECT_FALSE(MessageCatalogue::Parse(file, kCount + 1));
  // The header still promises 9 bytes of text, but 8 are left.
  EXPECT_FALSE(MessageCatalogue::Parse(std::span(file).first(file.size() - 1), kCount));
  // At offset 8 a single byte is left, less than one UTF-16 unit.
  EXPECT_FALSE(MessageCatalogue::Parse(CatalogueFile(8), kCount)) << "no terminator";
  EXPECT_FALSE(MessageCatalogue::Parse(CatalogueFile(0xFFFFFFFF), kCount));
}

TEST(MessageCatalogue, TheBuiltOneAnswersNamesAndKeys) {
  EXPECT_STREQ(CatalogueText(texts::kOemCodePage), "windows-866");
  EXPECT_EQ(String(texts::TEXT_MENU_EXIT), u"Вы&ход");
  EXPECT_EQ(find_catalogue_text("TEXT_SHELL_CHOOSE_BACKUP"),
            CatalogueText(texts::TEXT_SHELL_CHOOSE_BACKUP));
  // Keys match whole and by case: neither a prefix nor another case will do.
  for (const char* key : {"", "text_menu_exit", "TEXT_MENU", "ZZZ"}) {
    EXPECT_EQ(find_catalogue_text(key), nullptr) << key;
  }
}

// A rich-text view shows a space that opens a paragraph as a step in from the margin. Only a text
// that is joined to another, such as a unit after a number, begins with one.
TEST(MessageCatalogue, NoParagraphAfterTheFirstOfTheBuiltOneBeginsWithASpace) {
  for (uint32_t number = 0; number < MessageCatalogue::ExpectedCount(); ++number) {
    const std::u16string_view text = CatalogueText(TextId{number});
    for (size_t found = text.find(u"\n\n"); found != std::u16string_view::npos;
         found = text.find(u"\n\n", found + 2)) {
      // When a text ends in the line breaks, substr starts exactly at its end and gives an empty
      // view, which passes.
      EXPECT_NE(text.substr(found + 2, 1), u" ") << "text " << number << " at " << found + 2;
    }
  }
}

class CatalogueCompiler : public testing::Test {
 protected:
  // Returns the compiler's exit status: 0 when both lists are accepted, 1 when they are refused.
  int Compile(std::string_view first, std::string_view second) {
    support::WriteFile(dir_ / "a.txt", TextBytes(first));
    support::WriteFile(dir_ / "b.txt", TextBytes(second));
    return support::RunCommand(
               {CATALOGUE_COMPILER, dir_ / "out.msg", dir_.path(), dir_ / "a.txt", dir_ / "b.txt"})
        .status;
  }

  support::ScratchDir dir_;
};

TEST_F(CatalogueCompiler, ReadsEscapesAndLeavesUnchangedHeadersAlone) {
  // Plain spaces around a text are dropped, so a leading one is written as an escape. Two lists
  // may give the same number under different keys as long as the text is the same.
  ASSERT_EQ(Compile("# note\n7 kA  \\u0020Я\\n\\\\ \n", "7 kSame \\u0020Я\\n\\\\"), 0);
  const auto catalogue = MessageCatalogue::Parse(support::ReadFile(dir_ / "out.msg"), 4364);
  ASSERT_TRUE(catalogue);
  EXPECT_EQ(String(catalogue->Text(TextId{7})), u" Я\n\\");

  const auto long_ago = last_write_time(dir_ / "texts/a.h") - std::chrono::hours(1);
  // Moved back an hour, the header would show a rewrite however coarse the file times are. The
  // next run changes the text of kA but neither its key nor its number.
  last_write_time(dir_ / "texts/a.h", long_ago);
  ASSERT_EQ(Compile("7 kA another text", "8 kB b"), 0);
  EXPECT_TRUE(last_write_time(dir_ / "texts/a.h") == long_ago);
}

TEST_F(CatalogueCompiler, RefusesConflictsAndMalformedLines) {
  // In turn: another text for number 7, no number, a key starting with a digit, an unknown escape,
  // a byte that is not UTF-8, a non-ASCII text for 891, one key with two numbers, and a key the
  // first list already has.
  for (const char* list : {"7 kB two", "x kB", "8 9b", "8 kB \\q", "8 kB \xFF", "891 kB я",
                           "8 kB\n9 kB", "8 TEXT_A"}) {
    EXPECT_EQ(Compile("7 TEXT_A one", list), 1) << list;
  }
}

}  // namespace
