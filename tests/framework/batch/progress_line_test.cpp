/*
 * Checks the one-line progress display for a terminal: the rate and remaining time worked out from
 * timed samples, the line fitted to a width, and the stage name taken out of a marked-up step
 * header.
 */
#include "framework/batch/progress_line.h"

#include <gmock/gmock.h>

namespace Processor {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(ProgressRate, MeasuresTheLastSecondsOnly) {
  ProgressRate rate;
  rate.Add(seconds(0), 0, 1000);
  EXPECT_EQ(rate.PerSecond(), std::nullopt);
  rate.Add(milliseconds(500), 50, 1000);
  EXPECT_EQ(rate.PerSecond(), std::nullopt) << "half a second is too short to tell";
  // Slow at first, then 100 a second: the window forgets the start.
  for (int second = 1; second <= 10; ++second) rate.Add(seconds(second), 100 * second - 50, 1000);
  ASSERT_TRUE(rate.PerSecond());
  EXPECT_DOUBLE_EQ(*rate.PerSecond(), 100);
  // The count stands at 950, and 50 left at 100 a second is half a second, rounded up to 1.
  EXPECT_EQ(rate.Remaining(), seconds(1));

  // A new step counts from nothing again.
  rate.Add(seconds(11), 10, 4000);
  EXPECT_EQ(rate.PerSecond(), std::nullopt);
  // Measured from the new step's first sample: (410 - 10) / 2 s = 200 a second, and 3590 / 200 =
  // 17.95 s rounds up to 18.
  rate.Add(seconds(13), 410, 4000);
  EXPECT_DOUBLE_EQ(*rate.PerSecond(), 200);
  EXPECT_EQ(rate.Remaining(), seconds(18));

  // Standing still tells no time.
  ProgressRate stalled;
  stalled.Add(seconds(0), 7, 10);
  stalled.Add(seconds(3), 7, 10);
  EXPECT_EQ(stalled.PerSecond(), 0.0);
  EXPECT_EQ(stalled.Remaining(), std::nullopt);

  // A count that waits before it moves, as while its medium is made ready, is measured from where
  // it began to move; one that stops after moving slows down until the window has forgotten it.
  ProgressRate late;
  for (int quarter = 0; quarter <= 16; ++quarter) late.Add(milliseconds(250 * quarter), 0, 1000);
  late.Add(seconds(5), 10, 1000);
  ASSERT_TRUE(late.PerSecond());
  EXPECT_DOUBLE_EQ(*late.PerSecond(), 10) << "since it last stood still, a second before";
  // Still measured from the end of the standstill at 4 s, so 110 units over 2 s, and over 4 s for
  // the sample at 8 s.
  late.Add(seconds(6), 110, 1000);
  ASSERT_TRUE(late.PerSecond());
  EXPECT_DOUBLE_EQ(*late.PerSecond(), 110 / 2.0);
  late.Add(seconds(8), 110, 1000);
  EXPECT_DOUBLE_EQ(*late.PerSecond(), 110 / 4.0);
  late.Add(seconds(12), 110, 1000);
  late.Add(milliseconds(12250), 110, 1000);
  EXPECT_EQ(late.PerSecond(), std::nullopt);
  EXPECT_EQ(late.Remaining(), std::nullopt);
}

TEST(ProgressLine, ShowsWhatIsKnownAndFitsTheTerminal) {
  const String stage = u"Создание образа раздела: Жесткий диск 2, D:";
  // A line stays at least one column short of the width. The bar rounds down, so 42% fills four
  // cells and 7% none. When room is short the stage loses its title first: 60 columns leave it 26,
  // which hold "Созда…" and the whole object name. At 40 columns that name is cut too.
  const struct {
    ProgressLineParts parts;
    size_t columns;
    const char16_t* line;
  } cases[] = {
      {{0, {}, {}, {}}, 80, u"[..........]   0%"},
      {{42, 85.34e6, seconds(72), stage},
       120,
       u"[####......]  42%  85.3 Мб/с  Осталась 1 минута 12 секунд  Создание образа раздела: "
       u"Жесткий диск 2, D:"},
      {{100, 0.04e6, seconds(3 * 3600 + 5 * 60 + 9), {}},
       80,
       u"[##########] 100%  0.0 Мб/с  Осталось 3 часа"},
      {{7, 1234.5e6, {}, stage},
       60,
       u"[..........]   7%  1,234.5 Мб/с  Созда…: Жесткий диск 2, D:"},
      {{7, 1234.5e6, {}, stage},
       64,
       u"[..........]   7%  1,234.5 Мб/с  Создание…: Жесткий диск 2, D:"},
      {{7, 1234.5e6, seconds(72), stage},
       81,
       u"[..........]   7%  1,234.5 Мб/с  Осталась 1 минута 12 секунд  Жесткий диск 2, D:"},
      {{7, 1234.5e6, {}, stage}, 40, u"[..........]   7%  1,234.5 Мб/с  Жестк…"},
      {{250, {}, {}, {}}, 10, u"[#######…"},
  };
  for (const auto& [parts, columns, line] : cases) {
    const String formatted = FormatProgressLine(parts, columns);
    EXPECT_EQ(formatted, String(line)) << formatted;
    EXPECT_LT(formatted.length(), static_cast<int32_t>(columns));
  }
}

TEST(ProgressLine, NamesTheStageOfAStepHeader) {
  // The title is followed by the values of the disk and letter rows; the disk's label stays
  // without its colon, while the letter's label and the size row are left out. A header without
  // markup is returned as it is.
  const struct {
    const char16_t* header;
    const char16_t* stage;
  } cases[] = {
      {u"Операция 2 из 2<endl/><tabpoint value=30><bold>Создание образа раздела<endl/></bold>"
       u"<indent value=4>Жесткий диск:\t2<endl/></indent><indent value=4>Буква диска:\tD:<endl/>"
       u"</indent><indent value=4>Размер:\t199 Мб<endl/></indent>",
       u"Создание образа раздела: Жесткий диск 2, D:"},
      {u"Операция 1 из 1<endl/><tabpoint value=30><bold>Проверка архива<endl/></bold>",
       u"Проверка архива"},
      {u"Синхронизация с операционной системой...", u"Синхронизация с операционной системой..."},
      {u"", u""},
  };
  for (const auto& [header, stage] : cases) {
    EXPECT_EQ(StageOfStepHeader(header), String(stage));
  }
}

}  // namespace
}  // namespace Processor
