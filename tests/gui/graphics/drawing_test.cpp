/*
 * Draws into small images and compares them with pictures written as text, then draws one scene on
 * screens of several depths and compares the captures. Most shapes go through a canvas that pairs
 * an image with its context, so a test draws through the context and reads the pixels straight
 * from the image. Inversion serves as a probe in several tests, since a pixel painted twice
 * returns to its old colour.
 */
#include <gmock/gmock.h>

#include <cmath>
#include <numbers>

#include "gui/graphics/font.h"
#include "gui/graphics/image.h"
#include "gui/graphics/image_context.h"
#include "gui/graphics/screen.h"
#include "support/screen/test_screen.h"

namespace {

using testing::ElementsAre;
using Art = std::vector<std::string>;

constexpr GrColor kRed = grRgb(255, 0, 0);
// Arc angles count in 64ths of a degree, so 90 degrees is 5760.
constexpr int kDegree = 64;
// Drawing with this function flips what is already there, whereas an ordinary fill would hide a
// pixel that was painted twice.
constexpr int kInvert = 11;

// A black image, drawn on in white over red.
struct Canvas {
  Canvas(int width, int height) : image(width, height, GrImageDesc::kRgb32) {
    context->setForeground(kGrWhite);
    context->setBackground(kRed);
  }
  GrContextI* operator->() const { return context.get(); }
  bool Marked(int x, int y) const { return image.pixelAt(x, y) != 0; }

  // Renders black as a dot, the red background as 'o' and any other colour as '#', so a wrong
  // shade of white still shows as '#'.
  Art art() const {
    Art rows(image.height());
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        rows[y] += !Marked(x, y) ? '.' : image.pixelAt(x, y) == kRed ? 'o' : '#';
      }
    }
    return rows;
  }

  // Must stay ahead of the context, which is made from it and so has to be built after it and
  // destroyed before it.
  GrImageDesc image;
  std::unique_ptr<GrContextI> context = grContextForImage(image);
};

// Each case gives a colour, its pixel and the colour that the pixel turns back into, which differs
// where precision is lost. In 8 bits the levels lie 51 apart, so 25 rounds down to 0 and 26 up to
// 51. In 15 bits, (255, 8, 16) becomes 31, 1 and 2, which pack into 0x7C22, and 31 comes back as
// 248. The RGBA model scales colour by the fourth component: 255 at 128 is stored as 127 and
// returns as 254, and white with a zero there becomes an entirely zero pixel.
TEST(Colors, ModelsConvertBothWays) {
  const struct {
    const GrColorModel& model;
    GrColor color;
    GrPixel pixel;
    GrColor back;
  } cases[] = {
      {GrColors4, kGrWhite, 15, kGrWhite},
      {GrColors4, grRgb(160, 96, 0), 6, grRgb(170, 85, 0)},
      {GrColors8, kRed, 25, kRed},
      {GrColors8, grRgb(25, 25, 25), 20, kGrBlack},
      {GrColors8, grRgb(26, 26, 26), 63, grRgb(51, 51, 51)},
      {GrColors15, grRgb(255, 8, 16), 0x7C22, grRgb(248, 8, 16)},
      {GrColors16, kGrWhite, 0xFFFF, grRgb(248, 252, 248)},
      {GrColors24, grRgb(0x56, 0x34, 0x12, 9), 0x563412, grRgb(0x56, 0x34, 0x12)},
      {GrColorsRGBA, grRgb(0, 0, 255, 128), grRgb(0, 0, 127, 128), grRgb(0, 0, 254, 128)},
      {GrColorsRGBA, kGrWhite, 0, 0},
  };
  for (const auto& [model, color, pixel, back] : cases) {
    EXPECT_EQ(model.toPixel(color), pixel);
    EXPECT_EQ(model.toColor(pixel), back);
  }
}

TEST(Shapes, LinesIncludeBothEndsAndPolygonsLeaveOutTheirFarEdges) {
  Canvas canvas(17, 5);
  canvas->drawLine(3, 1, 0, 0);
  canvas->drawLine(5, 0, 4, 4);
  // A line whose ends coincide still paints its one pixel.
  canvas->drawLine(1, 3, 1, 3);
  // The square spans 7 to 11 but fills columns 7 to 10 and rows 0 to 3, so polygons that share an
  // edge do not paint it twice.
  canvas->fillPolygon(std::vector<GrPoint>{{7, 0}, {11, 0}, {11, 4}, {7, 4}});
  canvas->fillPolygon(std::vector<GrPoint>{{12, 4}, {16, 4}, {12, 0}});
  EXPECT_EQ(canvas.art(), (Art{"##...#.####......",  //
                               "..##.#.####.#....",  //
                               ".....#.####.##...",  //
                               ".#..#..####.###..",  //
                               "....#............"}));
}

TEST(Shapes, ClipOriginPatternAndFunctionCombine) {
  Canvas canvas(10, 3);
  canvas->setOrigin(1, 1);
  // Clip coordinates count from the origin just set, so y = -1 is the top row of the image. The
  // box reported below has also been cut to the image: 10 columns less the origin's 1 leaves 9.
  canvas->setClipRegion(GrRegion(GrRect{0, -1, 20, 20}));
  canvas->subtractClipRect({3, -1, 4, 2});
  EXPECT_EQ(canvas->getClipBox(), (GrRect{0, -1, 9, 2}));
  GrPattern stripes;
  stripes.fill(0x03);
  // The pattern's own offset counts in image pixels, not from the origin: with an offset of 1, the
  // two set bits land on columns 1 and 2 and again on 9. The last argument decides the gaps, which
  // are painted in the background colour here and left untouched when it is true.
  canvas->setPattern(stripes, 1, 0, false);
  canvas->drawLine(-5, -1, 20, -1);
  canvas->setPattern(stripes, 1, 0, true);
  canvas->fillRect({-5, 0, 20, 2});
  canvas->setFunction(kInvert);
  canvas->setPattern(kGrSolidPattern, 0, 0, false);
  // Two inverted passes over the same line cancel out, provided that both choose the same pixels
  // and the clipped column is skipped alike. Of the inverted drawing, just the point at (5, 1),
  // column 6 of the bottom row, remains.
  for (int i = 0; i < 2; ++i) canvas->drawLine(0, 1, 8, 0);
  canvas->drawPoint(5, 1);
  EXPECT_EQ(canvas.art(), (Art{".##o.oooo#", ".##......#", ".##...#..#"}));
}

TEST(Shapes, ArcsSurroundTheirSectors) {
  Canvas canvas(11, 11);
  // A full circle looks the same from any start, hence the arbitrary 123. A box of size 10 gives
  // an outline 11 pixels across, from 0 to 10 inclusive.
  canvas->drawArc(0, 0, 10, 10, 123, kGrFullCircle);
  canvas->setForeground(kRed);
  // Angles grow anticlockwise from three o'clock, so a negative extent from 90 degrees sweeps
  // clockwise through the upper right quarter. The outline drawn earlier must survive the fill.
  canvas->fillArc(0, 0, 10, 10, 90 * kDegree, -90 * kDegree);
  EXPECT_EQ(canvas.art(), (Art{"...#####...",  //
                               "..#..ooo#..",  //
                               ".#...oooo#.",  //
                               "#....ooooo#",  //
                               "#....ooooo#",  //
                               "#....ooooo#",  //
                               "#.........#",  //
                               "#.........#",  //
                               ".#.......#.",  //
                               "..#.....#..",  //
                               "...#####..."}));
}

// Drawn by inversion, so that a pixel painted twice shows as a hole.
TEST(Shapes, SectorsFillWhatLiesBetweenTheirAngles) {
  constexpr int kRadius = 30;
  // Ten starts, from -70 to 353, combine with extents on both sides of 180 degrees, so sectors
  // cross zero and cover both less and more than half the circle.
  for (int start = -70; start < 360; start += 47) {
    for (const int extent : {20, 75, 130, 250, 340}) {
      Canvas canvas(2 * kRadius + 1, 2 * kRadius + 1);
      canvas->setFunction(kInvert);
      canvas->fillArc(0, 0, 2 * kRadius, 2 * kRadius, start * kDegree, extent * kDegree);
      for (int angle = 0; angle < 360; angle += 3) {
        // Skips samples within 9 degrees of either edge, where rounding to whole pixels could put
        // a point on the wrong side. At distance 12, half a pixel is already more than 2 degrees.
        if (angle < 9 || angle > 351 || std::abs(angle - extent) < 9) continue;
        const double radians = (start + angle) * std::numbers::pi / 180;
        for (const int distance : {12, 20, 27}) {
          // The sine is subtracted because y grows downwards while angles turn anticlockwise.
          ASSERT_EQ(canvas.Marked(std::lround(kRadius + distance * std::cos(radians)),
                                  std::lround(kRadius - distance * std::sin(radians))),
                    angle < extent)
              << start << " + " << angle << " of " << extent;
        }
      }
    }
  }
}

// Has a slash of bits for 'a' and a dot of half coverage for 'c'.
struct TinyFont : GrFont {
  // Bits are taken from the lowest up and rows follow without padding, so 0b0110 reads as 0, 1 and
  // then 1, 0.
  static constexpr uint8_t kSlash[] = {0b0110};
  static constexpr uint8_t kHalf[] = {128};

  bool isValid() const override { return true; }
  int getHeight() const override { return 3; }
  int getAscent() const override { return 2; }
  int getWeight() const override { return kGrWeightRegular; }
  bool isBold() const override { return bold; }
  // Both widths are zero on purpose-built data, yet the opaque text below still fills its
  // background, so the fill has to come from the glyphs' advances.
  int getTextWidth8(std::string_view) const override { return 0; }
  int getTextWidth16(std::u16string_view) const override { return 0; }
  // Any other code has no glyph, and drawing must pass over it without advancing: "ab" fills just
  // the three columns of its 'a'.
  std::optional<GrGlyphInfo> getGlyphMetrics(char32_t code) const override {
    if (code == 'a') return GrGlyphInfo{2, 1, 3, 2, 2, 0, 1, kSlash};
    if (code == 'c') return GrGlyphInfo{1, 0, 1, 1, 1, 1, 8, kHalf};
    return std::nullopt;
  }

  bool bold = false;
};

TEST(Text, FillsItsLineOnlyWhenOpaqueAndDoublesBoldGlyphs) {
  Canvas canvas(16, 3);
  TinyFont font;
  canvas->drawText8(0, 2, "ab", font, false);
  canvas->drawText16(4, 2, u"a", font, true);
  font.bold = true;
  // Bold repeats each pixel one column to the right and widens the advance from 3 to 4, so two
  // glyphs fill columns 7 to 14.
  canvas->drawText16(7, 2, u"aa", font, false);
  EXPECT_EQ(canvas.art(), (Art{"oo#...#oo##oo##.",  //
                               "o#o..#.o##oo##o.",  //
                               "ooo....oooooooo."}));
  font.bold = false;
  canvas->drawText16(15, 2, u"c", font, true);
  // Coverage of 128 mixes white into black as 255 * 128 / 256, which rounds down to 127.
  EXPECT_EQ(canvas->readPoint(15, 1), grRgb(127, 127, 127));
}

TEST(Images, BlendFollowsItsOptions) {
  GrImageDesc half_green(1, 1, GrImageDesc::kAlpha);
  grLoadImagePixels(half_green, Bytes{0, 255, 0, 128}, 4);
  // A null image blends the foreground colour itself. The constant alpha of 128 gives blue 127
  // from white plus 201 * 127 / 256 = 99 from the canvas, 226 in all. Even alpha 0 over the
  // destination turns 201 into 200 by the same rounding. Without over_destination the background
  // red takes the place of the canvas pixels.
  const struct {
    const GrImageDesc* image;
    GrBlendOptions options;
    GrColor expected;
  } cases[] = {
      {nullptr, {.over_destination = false, .constant_alpha = 0}, kRed},
      {nullptr, {.over_destination = true, .constant_alpha = 0}, grRgb(0, 0, 200)},
      {nullptr, {.over_destination = true, .constant_alpha = 255}, kGrWhite},
      {nullptr, {.over_destination = true, .constant_alpha = 128}, grRgb(127, 127, 226)},
      {&half_green, {.over_destination = true}, grRgb(0, 127, 99)},
      {&half_green, {.over_destination = false}, grRgb(126, 127, 0)},
  };
  for (const auto& [image, options, expected] : cases) {
    Canvas canvas(1, 1);
    grLoadImagePixels(canvas.image, Bytes{0, 0, 201}, 3);
    canvas->blendImage({0, 0, 1, 1}, image, 0, 0, options);
    // The mask drops the fourth component, which the cases do not specify.
    EXPECT_EQ(canvas->readPoint(0, 0) & kGrWhite, expected);
  }
}

TEST(Images, NothingIsTakenFromOutsideTheSource) {
  Canvas source(2, 2);
  source->fillRect({0, 0, 2, 2});
  GrBitmap mask(2, 2);
  // The lowest bit is the leftmost pixel, so this mask is a diagonal from top left to bottom
  // right.
  mask.setBits(Bytes{0b01, 0b10});
  Canvas canvas(15, 3);
  // Position (-9, -9) pairs with source (-9, -10), which puts the source's first pixel at (0, 1).
  // Everything else in the huge rectangle has no source and must stay black.
  canvas->drawImage({-9, -9, 99, 99}, source.image, -9, -10);
  canvas->blendImage({3, 0, 9, 9}, &source.image, 1, 1, {});
  canvas->drawMaskedImage({5, 0, 9, 9}, source.image, mask, 0, 0);
  // This mask has one row for a source of two and no bit set, and nothing may be painted with it.
  canvas->drawMaskedImage({0, 0, 9, 9}, source.image, GrBitmap(2, 1), 0, 0);
  // Clear bits come out in the background colour here, whereas the stencil on the next line leaves
  // them alone.
  canvas->drawBitmap(8, 2, mask);
  canvas->stencilBitmap(11, 0, mask);
  canvas->copyFromContext({14, 0, 15, 3}, *source.context, 0, 0);
  EXPECT_EQ(canvas.art(), (Art{"...#.#.....#..#", "##....#.....#.#", "##......#o....."}));
  canvas->readImage({0, 0, 99, 99}, source.image, 0, 0);
  EXPECT_EQ(source.art(), (Art{"..", "##"}));
}

TEST(Images, CopyAreaMovesOverlappingPixelsInEveryDirection) {
  constexpr int kWidth = 24;
  constexpr int kHeight = 20;
  GrRegion source(GrRect{4, 4, 16, 14});
  // The hole makes the region several rectangles, so copying them in the wrong order could
  // overwrite pixels that are still to be read.
  source.subtractRect({8, 7, 10, 9});
  const GrRect clip{2, 3, 21, 17};
  for (const GrPoint by :
       {GrPoint{3, 0}, {-3, 0}, {0, 4}, {0, -4}, {2, 5}, {-5, 2}, {5, -2}, {-2, -5}, {15, 0}}) {
    Canvas canvas(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
      // Gives each pixel a value of its own, for example 1 + 5 + 100 * 4 = 406 at (5, 4), so a
      // wrong pixel also tells where it came from.
      for (int x = 0; x < kWidth; ++x) grStorePixel(canvas.image.run(x, y, 1), 1 + x + 100 * y);
    }
    canvas->setOrigin(1, -1);
    // Shifts the rectangles against the origin, so the loops below can reason in plain image
    // coordinates.
    canvas->setClipRegion(GrRegion(clip.moved({-1, 1})));
    canvas->copyArea(source.moved({-1, 1}), by);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const GrPoint from = GrPoint{x, y} - by;
        // A pixel moves when its source lies in the region and both ends lie within the clip;
        // otherwise it must keep its value.
        const bool moved =
            clip.contains(x, y) && clip.contains(from.x, from.y) && source.contains(from.x, from.y);
        const GrPoint expected = moved ? from : GrPoint{x, y};
        ASSERT_EQ(canvas.image.pixelAt(x, y), 1 + expected.x + 100 * expected.y)
            << by.x << "," << by.y << " at " << x << "," << y;
      }
    }
  }
}

TEST(Images, DitheringKeepsTheMeanColour) {
  support::TestScreen screen;
  screen.Start(640, 480, 8);
  // In 8 bits the levels nearest to 70 are 51 and 102. Dithering mixes them so that the mean stays
  // close to 70, while without it each pixel becomes 51.
  for (const auto& [flags, expected] : {std::pair(0, 70), {GrImageDesc::kNoDither, 51}}) {
    GrImageDesc image(32, 32, flags);
    Bytes rgb(32 * 32 * 3, 70);
    grLoadImagePixels(image, rgb, 3);
    grReadImagePixels(image, rgb, 3);
    EXPECT_NEAR(std::accumulate(rgb.begin(), rgb.end(), 0.0) / rgb.size(), expected, 2);
  }
}

// Only colours that every depth has, so that the picture must be the same in all of them.
void DrawScene(GrContext& context) {
  context.setForeground(kGrWhite);
  context.setBackground(kGrBlack);
  context.fillRect({3, 5, 150, 90});
  context.subtractClipRect({41, 0, 46, 200});
  context.setPattern({1, 2, 4, 8, 16, 32, 64, 128}, 0, 0, false);
  context.fillArc(100, 40, 120, 90, 20 * kDegree, 290 * kDegree);
  context.setPattern(kGrSolidPattern, 0, 0, false);
  context.drawText16(9, 120, u"Архив «Disk C»", *grCreateFont("helvetica", 140, false, 700, true),
                     false);
  context.setFunction(kInvert);
  context.fillPolygon(std::vector<GrPoint>{{20, 10}, {301, 60}, {90, 190}});
  // Both ends lie off the screen, so clipping must not change the line's slope.
  context.drawLine(-20, 250, 400, -3);
  GrImageDesc copy(50, 40);
  context.readImage({61, 70, 111, 110}, copy, 0, 0);
  // The target reaches past the right and bottom edges of the 320 by 200 screen.
  context.drawImage({285, 170, 335, 210}, copy, 0, 0);
}

TEST(Surfaces, EveryDepthShowsTheSameScene) {
  std::optional<platform::Picture> reference;
  for (const auto& [depth, true_color_bits] :
       {std::pair(24, 32), {24, 24}, {16, 32}, {15, 32}, {8, 32}, {4, 32}}) {
    support::TestScreen screen;
    // Padding makes each row longer in memory than its visible pixels, which catches code that
    // takes the pitch from the width.
    screen.console().video().traits() = {.true_color_bits = true_color_bits, .pitch_padding = 12};
    screen.Start(320, 200, depth);
    DrawScene(*grCreateWindowContext(GrRegion(grScreenRect()), {}));
    screen.Screenshot("scene" + std::to_string(depth));
    // The first depth supplies the picture that the later ones must match.
    if (!reference) reference = screen.Capture();
    EXPECT_TRUE(screen.Capture() == reference) << depth;

    const auto context = grCreateWindowContext(GrRegion(grScreenRect()), {});
    context->setForeground(grRgb(255, 255, 85));
    context->drawPoint(0, 0);
    // Blue 85 is rounded differently from depth to depth but stays below 128, so of that component
    // the mask keeps just the top bit.
    EXPECT_EQ(screen.ColorAt(0, 0) & 0x80FFFF, grRgb(255, 255, 0)) << depth;
  }
  // Pins the reference itself, since blank screens would also agree with each other: white inside
  // the rectangle, black to its left, and black where the polygon inverted the white.
  EXPECT_THAT((std::array{reference->At(4, 6), reference->At(2, 6), reference->At(60, 50)}),
              ElementsAre(0xFFFFFF, 0, 0));
}

}  // namespace
