#include "gui/browser/icon_item_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "../dialogs/dialog_ui.h"
#include "gui/toolkit/dc.h"
#include "gui/toolkit/font.h"

namespace {

struct TextFixture : ::testing::Test {
  TextFixture() { ui.Show(); }
  int Width(std::u16string_view text) const {
    return font->getTextWidth(text.data(), static_cast<int>(text.size()));
  }
  // How many leading characters of `text` fit in `room`, counted one by one.
  int Fit(std::u16string_view text, int room) const {
    size_t n = 0;
    while (n < text.size() && Width(text.substr(0, n + 1)) <= room) ++n;
    return static_cast<int>(n);
  }
  dialogs_test::DialogUi ui;
  const UiFont* font = ui.app()->getNormalFont();
};

struct Laid {
  std::vector<std::u16string> lines;
  bool cut = false;
  int widest = 0;
  bool operator==(const Laid&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Laid& laid) {
  for (const auto& line : laid.lines) out << "[" << UiString(line).toUtf8() << "]";
  return out << (laid.cut ? " cut " : " ") << laid.widest;
}

Laid LayOut(CvIconItemTextSimple& renderer, const UiFont* font, std::u16string_view text, int width,
            int lines, bool single_line) {
  renderer.setText(UiString(text));
  Laid laid;
  laid.widest = renderer.layout(font, width, lines, single_line);
  for (const auto& line : renderer.lines()) {
    laid.lines.emplace_back(text.substr(line.start, line.end - line.start));
    EXPECT_EQ(line.width, font->getTextWidth(text.data() + line.start, line.end - line.start));
  }
  laid.cut = renderer.cut();
  EXPECT_TRUE(renderer.state() & CvIconItemTextSimple::kLaidOut);
  return laid;
}

TEST_F(TextFixture, LinesFollowTheBreakRulesAndTheLastOneIsCut) {
  using Texts = std::vector<std::u16string>;
  const int dots = Width(u"...");
  const int narrow = Width(u"Длин");
  const int two = Width(u"Новая") + 2;
  const std::u16string word = u"ДлинноеСлово";
  const int fit = Fit(word, narrow - dots);
  const std::u16string head = word.substr(0, fit);
  const std::u16string long_text = u"один два три четыре";
  const int one = Fit(long_text, Width(u"один дв") - dots);
  struct Case {
    const char16_t* text;
    int width;
    int lines;
    bool single_line;
    Laid expected;
    bool all = false;  // compare every line, not only the first `lines`
  };
  const Case cases[] = {
      // A line feed ends a line and is not part of it.
      {u"Первая\nвторая", 1000, 3, false, {Texts{u"Первая", u"вторая"}, false, Width(u"Первая")}},
      // A word wider than the line: the widest prefix that leaves room for "...".
      {word.c_str(), narrow, 1, false, {Texts{head}, true, Width(head) + dots}},
      {word.c_str(), narrow, 3, true, {Texts{head}, true, Width(head) + dots}},
      // Two lines that fit, and with one word more the second is cut.
      {u"Новая папка", two, 2, false, {Texts{u"Новая", u"папка"}, false, Width(u"Новая")}},
      {u"Новая папка копия",
       two,
       2,
       false,
       {Texts{u"Новая", std::u16string(u"папка копия").substr(0, Fit(u"папка копия", two - dots))},
        true,
        std::max(Width(u"Новая"),
                 Width(std::u16string(u"папка копия").substr(0, Fit(u"папка копия", two - dots))) +
                     dots)}},
      // What follows the second line is only a line feed, and still the line is cut.
      {u"ab\ncd\n",
       1000,
       2,
       false,
       {Texts{u"ab", std::u16string(u"cd\n").substr(0, Fit(u"cd\n", 1000 - dots))}, true,
        std::max(Width(u"ab"),
                 Width(std::u16string(u"cd\n").substr(0, Fit(u"cd\n", 1000 - dots))) + dots)}},
      // After the cut line the rest goes on as plain lines, cut at the width.
      {long_text.c_str(),
       Width(u"один дв"),
       1,
       false,
       {Texts{long_text.substr(0, one),
              long_text.substr(one, Fit(long_text.substr(one), Width(u"один дв"))),
              long_text.substr(one + Fit(long_text.substr(one), Width(u"один дв")))},
        true, 0},
       true},
      // A line may end after a hyphen as after a blank.
      {u"Архив-копия 2026",
       Width(u"Архив-ко"),
       3,
       false,
       {Texts{u"Архив-", u"копия", u"2026"}, false,
        std::max({Width(u"Архив-"), Width(u"копия"), Width(u"2026")})}},
      // A single line that fits is not cut.
      {u"a b", 1000, 1, true, {Texts{u"a b"}, false, Width(u"a b")}},
      {u"", 100, 2, false, {Texts{}, false, 0}},
  };
  for (const Case& c : cases) {
    CvIconItemTextSimple renderer;
    Laid laid = LayOut(renderer, font, c.text, c.width, c.lines, c.single_line);
    // Lines after the cut one are laid out too, but the widest of them is beside the point.
    if (!c.all && laid.lines.size() > static_cast<size_t>(c.lines)) {
      laid.lines.resize(c.lines);
    }
    if (c.all) laid.widest = 0;
    EXPECT_EQ(laid, c.expected) << UiString(c.text).toUtf8() << " " << c.width;
    EXPECT_EQ(renderer.height(font), renderer.lineCount() * font->getFontHeight());
  }
  // Without room for one character the layout still ends.
  CvIconItemTextSimple renderer;
  EXPECT_EQ(LayOut(renderer, font, u"abc", 0, 0, false).lines, Texts{u""});
  EXPECT_EQ(LayOut(renderer, font, u"abc", 0, 1, true), (Laid{Texts{u""}, true, 0}));
}

TEST_F(TextFixture, ProgressLaysOutTwentyPixelsNarrowerAndDrawsABlackBox) {
  const std::u16string text = u"Копирование файлов";
  CvIconItemTextSimple simple;
  CvIconItemProgress progress;
  Laid narrower = LayOut(simple, font, text, 80, 2, false);
  EXPECT_EQ(LayOut(progress, font, text, 100, 2, false), narrower);
  EXPECT_EQ(progress.width(font), Width(text) + 20);

  UiWindow* shell = ui.shell();
  UiPaintDevice dc = UiPaintDevice::forWindow(*shell);
  dc.fillRectangle({0, 0, 200, 60}, UiColor(0xFFFFFFFF));
  dc.setForeground(UiColor(0xFF0000FF));
  progress.draw(dc, font, {10, 10, 100, 20}, false, false, false, 2);
  EXPECT_EQ(ui.ColorAt(*shell, {10, 10}), UiColor(0xFF000000));
  EXPECT_EQ(ui.ColorAt(*shell, {109, 29}), UiColor(0xFF000000));
  EXPECT_EQ(ui.ColorAt(*shell, {110, 30}), UiColor(0xFFFFFFFF));
}

TEST_F(TextFixture, DrawsTwoLinesWithDotsCentredOrNot) {
  UiWindow* shell = ui.shell();
  const UiColor white(0xFFFFFFFF), red(0xFFFF0000), black(0xFF000000);
  const int h = font->getFontHeight();
  const int room = Width(u"Новая") + 2;
  // Where the drawn (black) pixels of a band of rows begin and end.
  auto inked = [&](const platform::Picture& picture, UiRectangle band) {
    const auto [left, top] = shell->translateToRoot({band.x, band.y});
    int first = -1, last = -1;
    for (int x = 0; x < band.w; ++x) {
      for (int y = 0; y < band.h; ++y) {
        if ((picture.At(left + x, top + y) & 0xFFFFFF) == 0) {
          if (first < 0) first = band.x + x;
          last = band.x + x;
        }
      }
    }
    return std::pair{first, last};
  };
  for (int mode : {0, 1, 3}) {
    CvIconItemTextSimple renderer;
    renderer.setText(u"Новая папка копия");
    renderer.layout(font, room, 2, false);
    // The rest goes on in further lines, which are not drawn.
    ASSERT_GT(renderer.lineCount(), 2);
    UiPaintDevice dc = UiPaintDevice::forWindow(*shell);
    dc.fillRectangle({0, 0, 400, 300}, red);
    dc.setForeground(black);
    dc.setBackground(white);
    const UiRectangle rect{20, 20, room + 60, 3 * h};
    renderer.draw(dc, font, rect, false, false, false, mode);
    ui.Screenshot("icon_item_text_mode" + std::to_string(mode));
    // Not opaque: the whole rectangle ends up in the background colour but for the text.
    EXPECT_EQ(ui.ColorAt(*shell, {rect.x + rect.w - 1, rect.y + rect.h - 1}), white);
    EXPECT_EQ(ui.ColorAt(*shell, {rect.x - 1, rect.y}), red);
    const platform::Picture picture = ui.Capture();
    auto [first_from, first_to] = inked(picture, {rect.x, rect.y, rect.w, h});
    auto [second_from, second_to] = inked(picture, {rect.x, rect.y + h, rect.w, h});
    const auto& lines = renderer.lines();
    const int dots = Width(u"...");
    // In mode 3 the first line is centred; the cut second one keeps to the left.
    const int first_x = rect.x + (mode == 3 ? (rect.w - lines[0].width) / 2 : 0);
    EXPECT_GE(first_from, first_x);
    EXPECT_LT(first_from, first_x + 3);
    EXPECT_LT(second_from, rect.x + 3);
    // The boxes under the lines are in the background colour too.
    EXPECT_EQ(ui.ColorAt(*shell, {first_x, rect.y}), white);
    EXPECT_EQ(ui.ColorAt(*shell, {rect.x, rect.y + h}), white);
    // "..." after the first line too in mode 1, only after the second otherwise.
    EXPECT_EQ(first_to > first_x + lines[0].width, mode == 1) << mode;
    EXPECT_GT(second_to, rect.x + lines[1].width);
    EXPECT_LE(second_to, rect.x + lines[1].width + dots);
    // Nothing of a third line.
    EXPECT_EQ(inked(picture, {rect.x, rect.y + 2 * h, rect.w, h}).first, -1);
  }
}

TEST_F(TextFixture, OpaqueTextLeavesTheRestOfTheRectangleAndUnderlines) {
  UiWindow* shell = ui.shell();
  const UiColor white(0xFFFFFFFF), red(0xFFFF0000), black(0xFF000000);
  CvIconItemTextSimple renderer;
  renderer.setText(u"Диск");
  renderer.layout(font, 300, 2, false);
  UiPaintDevice dc = UiPaintDevice::forWindow(*shell);
  dc.fillRectangle({0, 0, 400, 300}, red);
  dc.setForeground(black);
  dc.setBackground(white);
  const UiRectangle rect{20, 20, 300, 40};
  renderer.draw(dc, font, rect, true, true, true, 0);
  ui.Screenshot("icon_item_text_opaque");
  const int w = Width(u"Диск");
  const int baseline = rect.y + font->getFontAscent();
  EXPECT_EQ(ui.ColorAt(*shell, {rect.x + w + 5, rect.y + 2}), red);
  EXPECT_EQ(ui.ColorAt(*shell, {rect.x + w / 2, baseline + 1}), black);
  EXPECT_EQ(ui.ColorAt(*shell, {rect.x + w - 1, rect.y}), white);
}

}  // namespace
