#include <gmock/gmock.h>

#include <random>

#include "gui/richtext/text_layout.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/dc.h"
#include "gui/toolkit/font.h"
#include "gui/toolkit/image.h"
#include "gui/widgets/button.h"
#include "support/ui/test_ui.h"
#include "support/ui/window_tree.h"

namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 160;

class Paint : public testing::Test {
 protected:
  CvTextLayout& Parse(std::u16string_view markup, int width = kWidth) {
    layout = Processor::MakeRef<CvTextLayout>(ui.shell(), 0);
    layout->setTextColor(UiColorRef(kUiBlack));
    layout->setBackColor(UiColorRef(kUiWhite));
    layout->parseMarkup(markup);
    layout->create();
    layout->layout(width, 0, true);
    layout->setViewport({0, 0, kWidth, kHeight});
    return *layout;
  }
  // Every pixel of the picture.
  std::vector<UiColor> Pixels(UiDC& dc) {
    std::vector<UiColor> pixels;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) pixels.push_back(dc.readPixel(x, y) | 0xFF000000);
    }
    return pixels;
  }
  std::vector<UiColor> PaintAtOnce(bool opaque) {
    UiPaintDevice dc = UiPaintDevice::forDrawable(image);
    dc.setForeground(uiRgb(1, 2, 3));
    dc.fillRectangle(0, 0, kWidth, kHeight);
    layout->paint(dc, {0, 0, kWidth, kHeight}, opaque, 0);
    return Pixels(dc);
  }
  std::vector<UiColor> PaintInTiles(bool opaque, std::mt19937& random) {
    UiPaintDevice dc = UiPaintDevice::forDrawable(image);
    dc.setForeground(uiRgb(1, 2, 3));
    dc.fillRectangle(0, 0, kWidth, kHeight);
    for (int y = 0; y < kHeight;) {
      const int h = 1 + random() % 23;
      for (int x = 0; x < kWidth;) {
        const int w = 1 + random() % 31;
        const UiRectangle tile{x, y, std::min(w, kWidth - x), std::min(h, kHeight - y)};
        {
          const UiClipScope clip(dc, UiRegion(tile));
          layout->paint(dc, tile, opaque, 0);
        }
        x += w;
      }
      y += h;
    }
    return Pixels(dc);
  }
  int CountColor(UiDC& dc, UiColor color, const UiRectangle& area) {
    int count = 0;
    for (int y = area.y; y < area.bottom(); ++y) {
      for (int x = area.x; x < area.right(); ++x)
        count += (dc.readPixel(x, y) | 0xFF000000) == color;
    }
    return count;
  }

  support::TestUi ui;
  Processor::AutoRef<CvTextLayout> layout;
  UiImage image{ui.app(), {}, IMAGE_OWNED, kWidth, kHeight};
};

TEST_F(Paint, TilesGiveWhatPaintingAtOnceGives) {
  std::mt19937 random(3);
  auto water = std::make_unique<UiImage>(ui.app(), std::span<const uint8_t>{}, IMAGE_OWNED, 40, 30);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) water->setPixel(x, y, uiRgb(x * 6, y * 8, 90));
  }
  water->create();
  for (const bool with_water : {false, true}) {
    Parse(
        u"<b>Жирный</b> <shadow>тень</shadow> <u>линия</u> и длинный текст, который переносится. "
        u"<a href=x>ссылка</a><table cellspacing=1 bgcolor=#3040A0><tr>"
        u"<td bgcolor=#FFE0E0 colspan=2>a</td><td rowspan=2 bgcolor=#E0FFE0>b</td></tr>"
        u"<tr><td>c</td><td bgcolor=#202020 bgcolor-gradient-2=#F0F0F0 gradient=vertical>d</td>"
        u"</tr></table><hr type=gradient height=3/><hr type=sunken/><vpad height=2/>конец");
    layout->selectAll();
    layout->setWaterImage(with_water ? water.get() : nullptr);
    layout->setViewport({0, 0, kWidth, kHeight});
    for (const bool opaque : {true, false}) {
      const std::vector<UiColor> whole = PaintAtOnce(opaque);
      const std::vector<UiColor> tiled = PaintInTiles(opaque, random);
      int differ = 0;
      for (size_t i = 0; i < whole.size(); ++i) {
        if (whole[i] != tiled[i] && differ++ < 3) {
          ADD_FAILURE() << "at " << i % kWidth << "," << i / kWidth << " " << std::hex << whole[i]
                        << " " << tiled[i] << " water " << with_water << " opaque " << opaque;
        }
      }
      EXPECT_EQ(differ, 0);
    }
  }
}

TEST_F(Paint, ShadowIsTwoThirdsOfTheBackground) {
  Parse(u"<shadow>Ш</shadow>");
  UiPaintDevice dc = UiPaintDevice::forDrawable(image);
  layout->paint(dc, {0, 0, kWidth, kHeight}, false, 0);
  EXPECT_GT(CountColor(dc, uiRgb(170, 170, 170), {0, 0, 40, 30}), 0);
  EXPECT_GT(CountColor(dc, kUiBlack, {0, 0, 40, 30}), 0);
}

TEST_F(Paint, AVerticalGradientClippedToItsLowerHalfStartsHalfway) {
  Parse(
      u"<table cellspacing=0px><tr><td height=60 width=100 bgcolor=#000000 "
      u"bgcolor-gradient-2=#C8C8C8 gradient=vertical></td></tr></table>");
  const TextBlock& cell = *layout->root().children.at(0)->children.at(0)->children.at(0);
  ASSERT_EQ(cell.rect.h, 60);
  UiPaintDevice dc = UiPaintDevice::forDrawable(image);
  const UiRectangle lower{cell.rect.x, cell.rect.y + 30, cell.rect.w, 30};
  {
    const UiClipScope clip(dc, UiRegion(lower));
    layout->paint(dc, lower, true, 0);
  }
  EXPECT_EQ(dc.readPixel(lower.x + 5, lower.y) | 0xFF000000, uiRgb(100, 100, 100));
  EXPECT_EQ(dc.readPixel(lower.x + 5, lower.bottom() - 1) | 0xFF000000, uiRgb(4, 4, 4));
}

// The banner of a help page: its table has the gradient, its cells no colour of their own.
TEST_F(Paint, CellsWithoutAColourOfTheirOwnShowTheirTablesGradientAsOneBand) {
  Parse(
      u"<table width=100% cellspacing=0px cellpadding=8px bgcolor-gradient-1=#3A74E8 "
      u"bgcolor-gradient-2=#1D49A1 gradient=horizontal><tr><td>Заголовок</td>"
      u"<td align=right>логотип</td></tr></table>");
  const TextBlock& table = *layout->root().children.at(0);
  ASSERT_GT(table.rect.w, 100);
  UiPaintDevice dc = UiPaintDevice::forDrawable(image);
  layout->paint(dc, {0, 0, kWidth, kHeight}, true, 0);
  // Each channel from the second colour at the left edge to the first at the right, truncated.
  const auto model = [&](int x) {
    const auto channel = [&](int from, int to) { return from + (to - from) * x / table.rect.w; };
    return uiRgb(channel(0x1D, 0x3A), channel(0x49, 0x74), channel(0xA1, 0xE8));
  };
  int wrong = 0;
  for (const int y : {table.rect.y + 1, table.rect.bottom() - 2}) {
    for (int x = 0; x < table.rect.w; ++x) {
      const UiColor seen = dc.readPixel(table.rect.x + x, y) | 0xFF000000;
      if (seen != model(x) && wrong++ < 3) {
        ADD_FAILURE() << "at " << x << "," << y << " " << std::hex << seen << " not " << model(x);
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(Paint, AFlatLinkIsUnderlinedOnlyUnderThePointer) {
  Parse(u"<a style=flat href=x>ссылка</a>");
  const auto underline = [&] {
    UiPaintDevice dc = UiPaintDevice::forDrawable(image);
    layout->paint(dc, {0, 0, kWidth, kHeight}, false, 0);
    const TextLine& line = layout->lines().at(0);
    const int baseline = line.bottom - line.height + line.ascent;
    return CountColor(dc, kUiBlack, {0, baseline + 1, 40, 1});
  };
  EXPECT_EQ(underline(), 0);
  EXPECT_TRUE(layout->setHoverPoint(3, 5));
  EXPECT_GE(underline(), 30);
  layout->setHoverPoint(-1, -1);
  EXPECT_EQ(underline(), 0);
}

TEST_F(Paint, TheSelectionIsInverted) {
  Parse(u"Выделение");
  UiPaintDevice dc = UiPaintDevice::forDrawable(image);
  layout->paint(dc, {0, 0, kWidth, kHeight}, false, 0);
  const TextLine& line = layout->lines().at(0);
  const int white = CountColor(dc, kUiWhite, {0, 0, 20, line.height});
  layout->selectAll();
  layout->paint(dc, {0, 0, kWidth, kHeight}, false, 0);
  EXPECT_EQ(CountColor(dc, kUiBlack, {0, 0, 20, line.height}), white);
  EXPECT_EQ(dc.readPixel(100, 2) | 0xFF000000, kUiWhite);  // past the text nothing is inverted
}

}  // namespace

namespace {

TEST_F(Paint, ACellSpanningRowsCoversTheSpacingBetweenThem) {
  Parse(
      u"<table cellspacing=4px bgcolor=#000000><tr><td width=30>a</td>"
      u"<td rowspan=2 width=30 bgcolor=#00FF00>b</td></tr><tr><td>c</td></tr></table>");
  const TextBlock& table = *layout->root().children.at(0);
  const TextBlock& first = *table.children.at(0);
  const TextBlock& spanning = *first.children.at(1);
  UiPaintDevice dc = UiPaintDevice::forDrawable(image);
  layout->paint(dc, {0, 0, kWidth, kHeight}, false, 0);
  const int gap = first.rect.bottom() + 2;  // between the rows
  EXPECT_EQ(dc.readPixel(spanning.rect.x + 5, gap) | 0xFF000000, uiRgb(0, 255, 0));
  EXPECT_EQ(dc.readPixel(first.children.at(0)->rect.x + 5, gap) | 0xFF000000, kUiBlack);
}

}  // namespace

namespace {

// The cells' colour stays inside the table: the text that follows stands on the page's white,
// and so do the clear pixels of the watermark behind it, as under the help's tables.
TEST_F(Paint, ACellsBackgroundEndsWithTheTable) {
  Parse(
      u"<waterimage file='bottom_right_background.png'/>"
      u"<p><table width=100% cellspacing=1px cellpadding=3px bgcolor=#A0A0A0>"
      u"<tr><td bgcolor=#E0E0E0>Кнопка</td><td bgcolor=#E0E0E0>Назначение</td></tr>"
      u"<tr><td bgcolor=#E0E0E0><b>Далее</b></td><td bgcolor=#E0E0E0>открывает "
      u"следующую</td></tr></table></p>"
      u"Последняя страница каждого мастера показывает список операций, которые будут "
      u"выполнены. Проверьте его внимательно: после нажатия кнопки операции выполняются.");
  const TextBlock& table = *layout->root().children.at(0);
  ASSERT_LT(table.rect.bottom() + 20, kHeight);
  UiPaintDevice dc = UiPaintDevice::forDrawable(image);
  layout->paint(dc, {0, 0, kWidth, kHeight}, false, 0);
  const UiRectangle below{0, table.rect.bottom(), kWidth, kHeight - table.rect.bottom()};
  EXPECT_EQ(CountColor(dc, uiRgb(0xE0, 0xE0, 0xE0), below), 0);
  EXPECT_EQ(CountColor(dc, uiRgb(0xA0, 0xA0, 0xA0), below), 0);
}

}  // namespace

namespace {

// A picture of its own alpha plane over a water image: its clear corners show the water image at
// every paint, never the block's colour.
TEST_F(Paint, APictureWithAlphaBlendsOverWhatLiesUnderItAtEveryPaint) {
  auto water = std::make_unique<UiImage>(ui.app(), std::span<const uint8_t>{}, IMAGE_OWNED, 40, 30);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) water->setPixel(x, y, uiRgb(200, 0, 0));
  }
  water->create();
  Parse(u"<img src='icon_help_16.png'/>");
  layout->setViewport({0, 0, 40, 30});
  layout->setWaterImage(water.get());
  layout->setViewport({0, 0, 40, 30});
  const std::vector<UiColor> first = PaintAtOnce(true);
  const std::vector<UiColor> second = PaintAtOnce(true);
  EXPECT_EQ(first[0], uiRgb(200, 0, 0) | 0xFF000000);
  EXPECT_EQ(first, second);
}

// A block's picture blends with what lies under it: over the caller's background or the watermark
// with what is there, elsewhere with the block's colour. The watermark covers the top left corner
// only; the picture's corners are clear, placed once at the top left or framing the whole block.
TEST_F(Paint, ABlocksPictureBlendsOverTheWatermarkAndOverTheBlocksColourElsewhere) {
  constexpr UiColor kRed = uiRgb(200, 0, 0) | 0xFF000000;
  constexpr UiColor kCaller = uiRgb(1, 2, 3) | 0xFF000000;
  auto water = std::make_unique<UiImage>(ui.app(), std::span<const uint8_t>{}, IMAGE_OWNED, 10, 10);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) water->setPixel(x, y, kRed);
  }
  water->create();
  const struct {
    std::u16string_view markup;
    int clear_beside;  // a clear pixel of the top row right of the watermark
  } cases[] = {
      {u"<bgimage src='icon_help_16.png' align=left valign=top>x", 15},
      {u"<bgimage src='icon_help_16.png' align=border>x", kWidth - 1},
  };
  for (const auto& [markup, clear_beside] : cases) {
    SCOPED_TRACE(std::string(clear_beside == 15 ? "placed once" : "framed"));
    Parse(markup);
    layout->setWaterImage(water.get());
    layout->setViewport({0, 0, 10, 10});
    const std::vector<UiColor> own = PaintAtOnce(false);
    EXPECT_EQ(own[0], kRed);
    EXPECT_EQ(own[clear_beside], kUiWhite | 0xFF000000);
    const std::vector<UiColor> over_caller = PaintAtOnce(true);
    EXPECT_EQ(over_caller[0], kRed);
    EXPECT_EQ(over_caller[clear_beside], kCaller);
  }
}

// A block's picture shows behind the blocks inside it, blended under their text as under its own;
// an opaque block hides it.
TEST_F(Paint, ABlocksPictureShowsThroughTheBlocksInsideIt) {
  Parse(u"<bgimage src='icon_help_16.png' align=left valign=top>x");
  const UiColor alone = PaintAtOnce(false)[8 * kWidth + 8];
  ASSERT_NE(alone, kUiWhite | 0xFF000000);
  for (const bool opaque_cell : {false, true}) {
    Parse(std::u16string(u"<table cellspacing=0px cellpadding=0px bgimage='icon_help_16.png' "
                         u"bgimage-align=left bgimage-valign=top><tr><td width=60 height=40") +
          (opaque_cell ? u" transparent=false" : u"") + u">x</td></tr></table>");
    const TextBlock& table = *layout->root().children.at(0);
    const TextBlock& cell = *table.children.at(0)->children.at(0);
    ASSERT_TRUE(cell.rect.contains({8, 8}));
    ASSERT_EQ(table.picture->placed.x, 0);
    ASSERT_EQ(table.picture->placed.y, 0);
    for (const bool opaque : {false, true}) {
      EXPECT_EQ(PaintAtOnce(opaque)[8 * kWidth + 8], opaque_cell ? kUiWhite | 0xFF000000 : alone)
          << "opaque cell " << opaque_cell << " opaque paint " << opaque;
    }
  }
}

// Painted with nothing behind it, a block of a plain colour draws its text on the text's own
// background box: a link's colour fills the line's whole height under it, from the end of the run
// before it, and every other pixel of the block takes the block's colour. Over a background (every
// paint of the view) the same link shows no colour of its own.
TEST_F(Paint, WithNothingBehindItTheTextStandsOnItsOwnBackground) {
  constexpr UiColor kOrange = uiRgb(255, 192, 0) | 0xFF000000;
  constexpr UiColor kCaller = uiRgb(1, 2, 3) | 0xFF000000;
  Parse(u"<img src='icon_help_16.png'/>  <a href=x bgcolor=#FFC000>ШШ</a> Ш");
  ASSERT_EQ(layout->lines().size(), 1u);
  const TextLine& line = layout->lines()[0];
  const int top = line.bottom - line.height;
  const std::vector<TextRun>& runs = layout->runs();
  ASSERT_GE(line.last_run - line.first_run, 2);
  const TextRun* link = nullptr;
  const TextRun* before = nullptr;
  for (int r = line.first_run; r <= line.last_run; ++r) {
    if (layout->text().compare(runs[r].start, 2, u"ШШ") == 0) {
      link = &runs[r];
      break;
    }
    before = &runs[r];
  }
  ASSERT_NE(link, nullptr);
  ASSERT_NE(before, nullptr);
  const UiRectangle content{0, 0, kWidth, layout->getContentHeight()};
  UiPaintDevice dc = UiPaintDevice::forDrawable(image);
  dc.setForeground(kCaller);
  dc.fillRectangle(0, 0, kWidth, kHeight);
  {
    UiRegion region(content);
    const UiClipScope clip(dc, region);
    layout->paintBlock(layout->root(), region, dc, 0);
  }
  EXPECT_EQ(CountColor(dc, kCaller, content), 0);
  // The font is lower than the picture, so the link's box does not reach the line's top or bottom.
  EXPECT_EQ(dc.readPixel(link->x, top) | 0xFF000000, kOrange);
  EXPECT_EQ(dc.readPixel(link->x, line.bottom - 1) | 0xFF000000, kOrange);
  const int before_end = before->x + std::max(before->width, 0);
  if (before_end < link->x) {
    EXPECT_EQ(dc.readPixel(before_end, top) | 0xFF000000, kOrange) << "the gap before the link";
  }
  EXPECT_EQ(dc.readPixel(kWidth - 1, top) | 0xFF000000, kUiWhite | 0xFF000000);
  EXPECT_GT(CountColor(dc, kOrange, content), link->width * line.height / 2);

  PaintAtOnce(true);
  PaintAtOnce(false);
  UiPaintDevice again = UiPaintDevice::forDrawable(image);
  EXPECT_EQ(CountColor(again, kOrange, content), 0);

  // A picture in the link stands on the link's colour too: its clear corner shows it.
  Parse(u"<a href=x bgcolor=#FFC000><img src='icon_help_16.png'/></a>");
  UiPaintDevice picture = UiPaintDevice::forDrawable(image);
  UiRegion region(UiRectangle{0, 0, kWidth, layout->getContentHeight()});
  {
    const UiClipScope clip(picture, region);
    layout->paintBlock(layout->root(), region, picture, 0);
  }
  EXPECT_EQ(picture.readPixel(0, 0) | 0xFF000000, kOrange);
}

// A control embedded in the text paints itself when the text is painted into an image.
TEST_F(Paint, AnEmbeddedControlPaintsItselfIntoAnImage) {
  ui.Show();
  Parse(u"<control standard=button title=Жми></control>");
  ui.RunToIdle();
  layout->layout(kWidth, 0, true);
  const std::vector<UiButton*> buttons = support::AllWindows<UiButton>(ui.shell());
  ASSERT_EQ(buttons.size(), 1u);
  const UiColor face = buttons[0]->getBackColor() | 0xFF000000;
  ASSERT_NE(face, kUiWhite | 0xFF000000);
  const std::vector<UiColor> pixels = PaintAtOnce(true);
  EXPECT_GT(std::ranges::count(pixels, face), buttons[0]->getWidth() * buttons[0]->getHeight() / 2);
}

}  // namespace
