/*
 * Checks drawing results pixel by pixel, with pictures written as rows of letters. Fill turns
 * letters into image pixels, and Draw goes the other way: it prepares a white sheet, lets a
 * callback paint on it and reads each pixel back as a letter. A test is therefore mostly a drawing
 * call beside the picture it must produce. Cursors are instead compared as captures of the whole
 * screen, and text by measuring with the stock font, so that no glyph widths are written down
 * here.
 */
#include "gui/base/stream.h"
#include "gui/toolkit/border.h"
#include "gui/toolkit/font.h"
#include "gui/toolkit/themed_drawing.h"
#include "gui/toolkit/word_layout.h"
#include "pictures/cursors.h"
#include "probe.h"

namespace {

using Rows = std::vector<std::string>;

// Pictures are written as letters.
const std::map<char, UiColor> kPalette = {{'.', kUiWhite},         {'#', kUiBlack},
                                          {'r', uiRgb(255, 0, 0)}, {'g', uiRgb(0, 255, 0)},
                                          {'b', uiRgb(0, 0, 255)}, {' ', 0}};

class Drawing : public testing::Test {
 protected:
  static void Fill(UiImage& image, const Rows& rows) {
    for (int y = 0; y < image.getHeight(); ++y) {
      for (int x = 0; x < image.getWidth(); ++x) image.setPixel(x, y, kPalette.at(rows[y][x]));
    }
    image.create();
  }

  // The rows must not be empty and must be equally long, as the first one sets the width.
  // IMAGE_KEEP lets the pixels outlast create(), so tests can go on to change or read them.
  std::unique_ptr<UiImage> Image(const Rows& rows, uint32_t options = 0) {
    auto image = std::make_unique<UiImage>(app, rows[0].size(), rows.size(),
                                           options | IMAGE_OWNED | IMAGE_KEEP);
    Fill(*image, rows);
    return image;
  }

  // Blending may be off by a level or two.
  static char Letter(UiColor color) {
    for (const auto& [letter, known] : kPalette) {
      const auto near = [&](auto channel) {
        return std::abs(channel(color) - channel(known)) <= 2;
      };
      // The blank has the same zero red, green and blue as black and sorts before '#' in the map.
      // Without this exception, black pixels would be read back as blanks.
      if (letter != ' ' && near(grRed) && near(grGreen) && near(grBlue)) return letter;
    }
    return '?';
  }

  // What `draw` makes of a white sheet.
  Rows Draw(int width, int height, const std::function<void(UiDC&)>& draw) {
    UiImage sheet(app, width, height);
    UiPaintDevice dc = UiPaintDevice::forDrawable(sheet);
    dc.fillRectangle(sheet.area(), kUiWhite);
    dc.setForeground(kUiBlack);
    draw(dc);
    dc.clearClipRectangle();
    Rows rows(height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) rows[y] += Letter(dc.readPixel(x, y));
    }
    return rows;
  }

  // Transparent pixels let the white sheet through and come back as '.'.
  Rows Shown(const UiImage& image) {
    return Draw(image.getWidth(), image.getHeight(), [&](UiDC& dc) { dc.drawImage(&image, 0, 0); });
  }

  support::TestUi ui;
  UiApp* app = ui.app();
};

TEST_F(Drawing, InvertingShapesTouchEachPixelOnce) {
  EXPECT_EQ(Draw(9, 3,
                 [](UiDC& dc) {
                   dc.setFunction(BLT_XOR);
                   dc.drawRectangle(0, 0, 3, 2);
                   // The two rectangles share pixels 6 and 7 of the middle row. Inverting these
                   // twice would turn them white again and give "#..#.#..#", so the overlap has to
                   // be drawn once.
                   const UiRectangle overlapping[] = {{5, 0, 3, 2}, {6, 1, 3, 2}};
                   dc.fillRectangles(overlapping);
                 }),
            (Rows{"####.###.", "#..#.####", "####..###"}));
}

TEST_F(Drawing, DottedOutlineLeavesTheDeviceSolid) {
  EXPECT_EQ(Draw(7, 3,
                 [](UiDC& dc) {
                   dc.drawFocusRectangle({0, 0, 5, 3});
                   // A solid bar drawn after the dotted outline: gaps in column 6 would mean that
                   // the dot pattern was left set on the device.
                   dc.fillRectangle(6, 0, 1, 3);
                 }),
            (Rows{"#.#.#.#", "......#", "#.#.#.#"}));
}

TEST_F(Drawing, Borders) {
  // Each role has its own colour so the sides can be told apart. In both the raised and the sunken
  // frame, the highlight takes the two corners where it meets the shadow.
  const UiBorderColors colors{.base = kPalette.at('b'),
                              .hilite = kPalette.at('g'),
                              .shadow = kPalette.at('r'),
                              .border = kUiBlack};
  const std::pair<uint32_t, Rows> cases[] = {
      {FRAME_RAISED, {"ggggg", "g...r", "g...r", "g...r", "grrrr"}},
      {FRAME_SUNKEN, {"rrrrg", "r...g", "r...g", "r...g", "ggggg"}},
      {FRAME_GROOVE, {"rrrrg", "rgggg", "rg.rg", "rgrrg", "ggggg"}},
      {FRAME_RIDGE, {"ggggr", "grrgr", "gr.gr", "ggggr", "rrrrr"}},
      {FRAME_NORMAL, {"rrrrg", "r##bg", "r#.bg", "rbbbg", "ggggg"}},
      {FRAME_RAISED | FRAME_THICK, {"gggg#", "gbbr#", "gb.r#", "grrr#", "#####"}},
  };
  for (const auto& [style, rows] : cases) {
    EXPECT_EQ(Draw(5, 5, [&](UiDC& dc) { uiDrawBorder(dc, {0, 0, 5, 5}, style, colors); }), rows);
  }
}

TEST_F(Drawing, ImagesAreTurnedMirroredCroppedAndScaled) {
  const std::pair<std::function<void(UiImage&)>, Rows> cases[] = {
      {[](UiImage& image) { image.rotate(90); }, {"b#", "g.", "r."}},
      {[](UiImage& image) { image.rotate(-90); }, {".r", ".g", "#b"}},
      {[](UiImage& image) { image.rotate(540); }, {"#..", "bgr"}},
      {[](UiImage& image) { image.mirror(true, false); }, {"bgr", "#.."}},
      {[](UiImage& image) { image.crop(1, 1, 2, 1); }, {".#"}},
      {[](UiImage& image) { image.scale(6, 4); }, {"rrggbb", "rrggbb", "....##", "....##"}},
  };
  for (const auto& [change, rows] : cases) {
    const auto image = Image({"rgb", "..#"});
    change(*image);
    EXPECT_EQ(Shown(*image), rows);
  }
  const auto image = Image({"rgb", "..#"});
  image->scale(2, 1);
  // The new pixel averages one and a half columns over two rows: one part red, half a part green
  // and one and a half parts white, three in all. Red is (255 + 382.5) / 3 = 212.5, green (127.5 +
  // 382.5) / 3 = 170 and blue 382.5 / 3 = 127.5, with fractions dropped.
  EXPECT_EQ(image->getPixel(0, 0), uiRgb(212, 170, 127));
}

TEST_F(Drawing, IconsAreMaskedShadedAndEtched) {
  app->setStockColor(STOCK_SELBACK_COLOR, kPalette.at('b'));
  app->setStockColor(STOCK_HILITE_COLOR, kPalette.at('g'));
  app->setStockColor(STOCK_SHADOW_COLOR, kPalette.at('r'));
  // Transparent by alpha, and by a colour.
  for (const auto& [options, clear] : {std::pair(IMAGE_ALPHA, " "), std::pair(0u, "g")}) {
    UiIcon icon(app, {}, kPalette.at('g'), options | IMAGE_OWNED, 3, 1);
    Fill(icon, {std::string("##") + clear});
    // Row by row: the plain icon; the shaded one with every other pixel in the selection colour;
    // the sunken one as a shadow, with its highlight one pixel further right and down. The last
    // call copies one icon pixel, starting at column 1, to the far corner.
    EXPECT_EQ(Draw(4, 5,
                   [&](UiDC& dc) {
                     dc.drawIcon(&icon, 0, 0);
                     dc.drawIconShaded(&icon, 0, 1);
                     dc.drawIconSunken(&icon, 0, 2);
                     dc.drawIcon({3, 4, 1, 1}, &icon, 1, 0);
                   }),
              (Rows{"##..", "b#..", "rr..", ".gg.", "...#"}));
  }
}

TEST_F(Drawing, ThemedFrameKeepsCornersAndStretchesTheRest) {
  const Rows source = {" rrr ", "gbbbg", "gbbbg", "gbbbg", " ### "};
  const auto image = Image(source, IMAGE_ALPHA);
  const auto frame = [&](uint32_t mode) {
    return Draw(8, 6, [&](UiDC& dc) {
      // Black makes a difference visible at the transparent corners: the plain mode fills them
      // with this background, while THEMED_COPYSTRIPS lets the white sheet show through.
      dc.setBackground(kUiBlack);
      uiDrawThemedFrame(dc, {0, 0, 8, 6}, image.get(), image->area(), mode);
    });
  };
  EXPECT_EQ(frame(THEMED_ALL),
            (Rows{"#rrrrrr#", "gbbbbbbg", "gbbbbbbg", "gbbbbbbg", "gbbbbbbg", "########"}));
  EXPECT_EQ(frame(THEMED_ALL | THEMED_COPYSTRIPS),
            (Rows{".rrrrrr.", "gbbbbbbg", "gbbbbbbg", "gbbbbbbg", "gbbbbbbg", ".######."}));
  // Without the top and right sides, two pixels remain untouched along each of those edges, and
  // the centre stays white too.
  EXPECT_EQ(frame(THEMED_LEFT | THEMED_BOTTOM),
            (Rows{"........", "........", "gb......", "gb......", "gbbbbb..", "######.."}));

  ASSERT_TRUE(app->setVideoMode({640, 480, 16}));
  for (const uint32_t mode : {THEMED_ALL, THEMED_ALL | THEMED_COPYSTRIPS}) {
    EXPECT_EQ(frame(mode | THEMED_BUFFERED), frame(mode));
  }
}

TEST_F(Drawing, GradientAndTilesCoverTheirRectangle) {
  // A '?' is a mixed shade that matches no letter. The fifth pixel lies outside the rectangle of
  // width 4 and keeps the white of the sheet.
  EXPECT_EQ(Draw(5, 1, [](UiDC& dc) { uiFillGradient(dc, {0, 0, 4, 1}); }), Rows{"#???."});
  const auto image = Image({"rg", "b#"});
  EXPECT_EQ(Draw(6, 2,
                 [&](UiDC& dc) {
                   uiTileImage(dc, {0, 0, 5, 2}, image.get(), image->area());
                 }),
            (Rows{"rgrgr.", "b#b#b."}));
  EXPECT_EQ(Draw(3, 2,
                 [&](UiDC& dc) {
                   uiTileImage(dc, {0, 0, 3, 2}, image.get(), {1, 0, 1, 2});
                 }),
            (Rows{"ggg", "###"}));
}

TEST_F(Drawing, PngImageSurvivesAStreamAndBadDataIsHarmless) {
  UiPNGIcon icon(app, pictures::cursors::kHand, kUiBlack, IMAGE_KEEP);
  UiMemoryStream stream(app);
  stream.open(STREAM_SAVE);
  stream.save(&icon);
  const std::vector<uint8_t> bytes = stream.takeBuffer();
  stream.close();
  stream.openForLoading(bytes);
  const std::unique_ptr<UiPNGIcon> loaded(dynamic_cast<UiPNGIcon*>(stream.loadObject()));
  ASSERT_TRUE(stream.close() && loaded);
  EXPECT_EQ(loaded->area(), (UiRectangle{0, 0, 26, 30}));
  EXPECT_TRUE(std::ranges::equal(loaded->pixels(), icon.pixels()));

  // The data stops after 50 bytes. Creating and drawing the image must still work, and it shows as
  // a single white pixel.
  UiPNGImage cut(app, pictures::cursors::kHand.first(50), IMAGE_ALPHA);
  cut.create();
  EXPECT_EQ(Shown(cut), Rows{"."});
}

TEST_F(Drawing, EveryStockCursorShowsAtEveryDepth) {
  ui.Show();
  for (const int depth : {24, 4}) {
    ASSERT_TRUE(app->setVideoMode({640, 480, depth}));
    // Puts the pointer over the window so that the captures contain the cursor; the set then
    // counts the distinct looks.
    ui.MoveTo(*ui.shell());
    std::set<std::vector<uint32_t>> looks;
    for (int which = 0; which < CURSOR_COUNT; ++which) {
      app->showCursor(app->getDefaultCursor(static_cast<UiStockCursor>(which)));
      looks.insert(ui.Capture().pixels);
    }
    // With 16 colours, three pairs share their fallback.
    EXPECT_EQ(looks.size(), CURSOR_COUNT - (depth == 4 ? 3u : 0u));
  }
}

TEST_F(Drawing, TextIsWrappedAndFitted) {
  const UiFont& font = *app->getNormalFont();
  const UiString text = u"Создать архив диска\nСразу\n";
  UiWordLayout layout(app, &font);
  layout.setText(text);
  // Wide enough for only part of the third word, so the break comes before it. The blank at the
  // break belongs to the first line but not to its width, and the final newline yields an empty
  // fourth line.
  layout.layout(font.getTextWidth(u"Создать архив дис"));
  std::vector<UiString> lines;
  for (const auto& line : layout.lines())
    lines.push_back(text.mid(line.start, line.end - line.start));
  EXPECT_THAT(lines, testing::ElementsAre(u"Создать архив ", u"диска", u"Сразу", u""));
  EXPECT_EQ(layout.getWidestLine(), font.getTextWidth(u"Создать архив"));
  EXPECT_EQ(layout.getHeightForWidth(layout.getNaturalWidth()), 3 * font.getFontHeight());

  EXPECT_EQ(uiFitText(u"Hello wide world", font, font.getTextWidth(u"Hello w...") + 1).text,
            u"Hello w...");
  // Even when nothing fits, the first letter and the dots remain.
  EXPECT_EQ(uiFitText(u"Hello", font, 1).text, u"H...");
  EXPECT_FALSE(uiFitText(u"Hello", font, font.getTextWidth(u"Hello")).truncated);
}

}  // namespace
