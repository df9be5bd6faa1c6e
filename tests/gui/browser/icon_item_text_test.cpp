#include "gui/browser/icon_item_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../dialogs/dialog_ui.h"
#include "gui/toolkit/font.h"

namespace {

struct TextFixture : ::testing::Test {
  TextFixture() { ui.Show(); }
  int Width(std::u16string_view text) const {
    return font->getTextWidth(text.data(), static_cast<int>(text.size()));
  }
  // The lines of a break as texts, "..." added where the line is cut.
  std::vector<std::u16string> Lines(const char16_t* text, int width, int lines, bool ellipsis) {
    CvIconItemTextSimple renderer;
    renderer.setText(text);
    renderer.breakFor(font, width, lines, ellipsis);
    std::vector<std::u16string> shown;
    for (const auto& line : renderer.lines()) {
      std::u16string part(renderer.text().view().substr(line.start, line.length));
      if (line.ellipsis) part += u"...";
      shown.push_back(part);
    }
    return shown;
  }
  dialogs_test::DialogUi ui;
  const UiFont* font = ui.app()->getNormalFont();
};

TEST_F(TextFixture, FitCharsTakesTheLongestPrefixWithinTheWidth) {
  const std::u16string text = u"Документы и настройки";
  for (bool ellipsis : {false, true}) {
    for (int width : {0, 1, Width(u"Д"), Width(u"Доку"), Width(u"Доку") - 1, 1000}) {
      int room = width - (ellipsis ? Width(u"...") : 0);
      int expected = 0;
      while (expected < static_cast<int>(text.size()) &&
             Width(std::u16string_view(text).substr(0, expected + 1)) <= room) {
        ++expected;
      }
      int fitted = -1;
      EXPECT_EQ(CvIconItemText::fitChars(font, text.data(), static_cast<int>(text.size()), width,
                                         ellipsis, &fitted),
                expected)
          << width << " " << ellipsis;
      EXPECT_EQ(fitted, Width(std::u16string_view(text).substr(0, expected)));
    }
  }
}

TEST_F(TextFixture, BreaksAtSpacesInsideLongWordsAndCutsTheLastLine) {
  using Texts = std::vector<std::u16string>;
  int word = Width(u"Новая папка");
  EXPECT_EQ(Lines(u"Новая папка", 1000, 2, false), Texts{u"Новая папка"});
  EXPECT_EQ(Lines(u"Новая папка", word - 1, 2, false), (Texts{u"Новая", u"папка"}));
  EXPECT_EQ(Lines(u"Новая папка", word - 1, 0, false), (Texts{u"Новая", u"папка"}));
  EXPECT_EQ(Lines(u"Первая\nвторая", 1000, 0, false), (Texts{u"Первая", u"вторая"}));
  // A word wider than the line is broken inside.
  EXPECT_EQ(Lines(u"ДлинноеИмя", Width(u"Длин"), 0, false), (Texts{u"Длин", u"ноеИ", u"мя"}));
  // One line left: it is cut, with "..." when asked.
  EXPECT_EQ(Lines(u"Новая папка", Width(u"Новая п"), 1, false), Texts{u"Новая п"});
  EXPECT_EQ(Lines(u"Новая папка", Width(u"Новая п"), 1, true), Texts{u"Нова..."});
  EXPECT_EQ(Lines(u"a b c d", Width(u"a b"), 2, true).size(), 2u);
  // Even a zero width ends, one character a line.
  EXPECT_EQ(Lines(u"abc", 0, 0, false), (Texts{u"a", u"b", u"c"}));
  EXPECT_TRUE(Lines(u"", 100, 0, false).empty());
}

TEST_F(TextFixture, HeightsAndWidthsFollowTheBreak) {
  CvIconItemTextSimple renderer;
  renderer.setText(u"Новая папка");
  int h = font->getFontHeight();
  EXPECT_EQ(renderer.heightFor(1000, font), h);
  EXPECT_EQ(renderer.heightFor(Width(u"Новая"), font), 2 * h);
  EXPECT_EQ(renderer.singleLineWidth(font), Width(u"Новая папка"));
  EXPECT_EQ(renderer.breakFor(font, Width(u"Новая папка") - 1, 2, false), Width(u"Новая"));
  EXPECT_EQ(renderer.lineCount(), 2);
  EXPECT_EQ(renderer.fullTextHeight(), 2 * h);
  EXPECT_FALSE(renderer.isFormatted());
}

TEST_F(TextFixture, LinesEndWhereTheLineBreakRulesAllow) {
  // After a hyphen as after a space; a word that fits nowhere is cut.
  EXPECT_EQ(Lines(u"Архив-копия 2026", Width(u"Архив-ко"), 3, false),
            (std::vector<std::u16string>{u"Архив-", u"копия", u"2026"}));
  EXPECT_EQ(Lines(u"Резервная", Width(u"Резер"), 3, false),
            (std::vector<std::u16string>{u"Резер", u"вная"}));
}

TEST(IconItemProgress, ReadsAPercentageAndNothingElse) {
  for (auto [text, percent] : std::vector<std::pair<const char16_t*, int>>{{u"0", 0},
                                                                           {u"42", 42},
                                                                           {u"100", 100},
                                                                           {u"250", 100},
                                                                           {u"99999999999", 100},
                                                                           {u"-5", 0},
                                                                           {u"x", 0},
                                                                           {u"", 0}}) {
    CvIconItemProgress progress;
    progress.setText(text);
    EXPECT_EQ(progress.percent(), percent) << UiString(text).toUtf8();
    EXPECT_EQ(progress.text(), UiString(text));
  }
}

}  // namespace
