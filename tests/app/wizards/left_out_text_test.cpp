#include "app/wizards/left_out_text.h"

#include <gmock/gmock.h>

namespace {

// A box names each entry that the run kept and counts the rest; a file shows its first four
// ranges and counts the others; names are shown as they stand, never read as markup.
TEST(LeftOutText, NamesWhatTheRunKeptAndCountsTheRest) {
  DaProcessor::LeftOut left_out;
  constexpr size_t kKept = DaProcessor::LeftOut::kMostKept;
  for (size_t entry = 1; entry <= kKept + 2; ++entry) {
    left_out.AddEntry(Processor::String::FromUtf8("'D:\\e" + std::to_string(entry) + "'."),
                      Processor::String(u"Файл поврежден. (0x4000D)\n    Tag = 0x1"));
  }
  for (uint64_t range = 0; range < 6; ++range) {
    left_out.AddZeroed(u"D:\\<b>.dat", u"", range * 1024, range * 1024 + 511);
  }
  left_out.AddMoreZeroed(u"D:\\<b>.dat", 2);
  left_out.AddZeroed(u"D:\\c.dat", u":s:$DATA", 0, 511);

  // Each name stands between the marks that keep it from being read as markup.
  std::string text = LeftOutText(left_out).toUtf8();
  const std::string literal_mark = "\uF800";
  EXPECT_NE(text.find(literal_mark + "'D:\\<b>.dat'"), std::string::npos) << text;
  for (size_t mark; (mark = text.find(literal_mark)) != std::string::npos;) {
    text.erase(mark, literal_mark.size());
  }
  EXPECT_THAT(text, testing::StartsWith(
                        "Вместо данных, которые не удалось прочитать, в архив записаны нули в "
                        "файлах:\n"
                        "'D:\\<b>.dat': байты 0–511, 1024–1535, 2048–2559, 3072–3583 и ещё "
                        "4\n"
                        "'D:\\c.dat:s:$DATA': байты 0–511\n\n"
                        "Пропущено файлов и папок: 1002.\n"
                        "'D:\\e1'. Файл поврежден. (0x4000D)\n"))
      << text;
  EXPECT_THAT(text, testing::HasSubstr("\n'D:\\e11'. Файл поврежден. (0x4000D)\n"));
  EXPECT_THAT(text, testing::HasSubstr("\n'D:\\e" + std::to_string(kKept) +
                                       "'. Файл поврежден. (0x4000D)\nи ещё 2."));
  EXPECT_THAT(text, testing::Not(testing::HasSubstr("e" + std::to_string(kKept + 1))));
  EXPECT_THAT(text, testing::Not(testing::HasSubstr("Tag")));
}

}  // namespace
