/*
 * Checks the edge cases of fonts, stock resources, text layout, images and drawing, mostly through
 * values read back from the objects. Apart from the font description test, which needs no
 * application, the tests share a fixture that starts a fresh one for each. Drawing goes to
 * off-screen sheets. The last test saves one resource of several kinds and feeds damaged copies of
 * the bytes back to the loader.
 */
#include <random>

#include "gui/base/stream.h"
#include "gui/toolkit/cursor.h"
#include "gui/toolkit/dc.h"
#include "gui/toolkit/font.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/themed_drawing.h"
#include "gui/toolkit/word_layout.h"
#include "pictures/cursors.h"
#include "support/ui/test_ui.h"

namespace {

TEST(FontDescText, FieldsBracketsAndMissingFace) {
  // Brackets hold a face with blanks together, and brackets inside them are part of the name.
  // Fields left out keep their defaults, an eighth number is ignored, and an empty text gives no
  // description at all.
  const std::pair<UiString, std::optional<UiFontDesc>> cases[] = {
      {u"[Courier New] 90 700 2 0 50 1", UiFontDesc{u"Courier New", 90, 700, 2, 0, 50, 1}},
      {u"Arial", UiFontDesc{u"Arial"}},
      {u"[A[B]C] 80", UiFontDesc{u"A[B]C", 80}},
      {u"sans 100 400 1 0 50 0 77", UiFontDesc{u"sans", 100, 400, 1, 0, 50, 0}},
      {u"", std::nullopt},
  };
  for (const auto& [text, description] : cases) {
    EXPECT_EQ(uiParseFontDesc(text), description) << text;
  }
  const UiFontDesc unsigned_words{u"sans", -5, 4'294'967'293u, 0, 0, 0, 0x80000001};
  EXPECT_EQ(uiParseFontDesc(uiUnparseFontDesc(unsigned_words)), unsigned_words);
  // A negative number in an unsigned field wraps: -3 becomes 2^32 - 3 = 4294967293.
  EXPECT_EQ(uiParseFontDesc(u"sans 1 -3")->weight, 4'294'967'293u);
  const UiString long_face = UiString::fromRepeated(u'ш', 60);
  EXPECT_EQ(uiParseFontDesc(long_face)->face, long_face.left(UiFontDesc::kLongestFace));
}

class Resources : public testing::Test {
 protected:
  // Opaque: a sheet without an alpha plane reads back without alpha.
  static UiColor Rgb(const UiDC& dc, int x, int y) {
    return uiWithAlpha(dc.readPixel(x, y), kGrOpaque);
  }

  support::TestUi ui;
  UiApp* app = ui.app();
};

TEST_F(Resources, StockFontsFollowTheirModelsUntilSetThemselves) {
  const auto look = [&](int index) {
    const UiFontDesc& font = app->getStockFont(index)->getFontDesc();
    return std::tuple(font.face, font.size, font.weight, font.slant);
  };
  EXPECT_EQ(look(STOCK_BOLD_FONT), std::tuple(u"helvetica", 140, 700u, 1u));
  EXPECT_EQ(look(STOCK_MENU_BOLD_FONT), std::tuple(u"helvetica", 140, 700u, 1u));
  EXPECT_EQ(look(STOCK_ITALIC_FONT), std::tuple(u"helvetica", 140, 400u, 2u));

  app->setStockFontDesc(STOCK_NORMAL_FONTS, {u"serif", 120, 600, 1});
  // Bold is derived from the normal font by adding to its weight, so 600 gives 900 just as 400
  // gave 700 above. The menu's bold font follows along.
  EXPECT_EQ(look(STOCK_BOLD_FONT), std::tuple(u"serif", 120, 900u, 1u));
  EXPECT_EQ(look(STOCK_MENU_FONT), std::tuple(u"serif", 120, 600u, 1u));
  EXPECT_EQ(look(STOCK_MENU_BOLD_FONT), std::tuple(u"serif", 120, 900u, 1u));

  // Setting the bold font directly cuts its tie to the normal one. The next change of the normal
  // fonts therefore reaches italic but leaves bold at mono.
  app->setStockFontDesc(STOCK_BOLD_FONT, {u"mono", 100, 800, 1});
  EXPECT_FALSE(app->isStockFontDefault(STOCK_BOLD_FONT));
  app->setStockFontDesc(STOCK_NORMAL_FONTS, {u"sans", 90, 400, 1});
  EXPECT_EQ(look(STOCK_BOLD_FONT), std::tuple(u"mono", 100, 800u, 1u));
  EXPECT_EQ(look(STOCK_ITALIC_FONT), std::tuple(u"sans", 90, 400u, 2u));
}

TEST_F(Resources, StockNamesAreSharedAcrossKindsAndOnlyChangesAreAnnounced) {
  const UiStockKey base{UiResourceKind::kColor, STOCK_BASE_COLOR};
  EXPECT_EQ(app->findStockColor("basecolor", true), base);
  EXPECT_EQ(app->findStockFont("basecolor"), base);
  EXPECT_EQ(app->findStockColor("linkcolor"), std::nullopt);
  // With the second argument true, an unknown name is added behind the last built-in colour
  // instead of being refused. A known name, as above, just returns its existing key.
  EXPECT_EQ(app->findStockColor("linkcolor", true),
            (UiStockKey{UiResourceKind::kColor, STOCK_GRAYED_TEXT_COLOR + 1}));

  ui.Show();
  // The queue must be empty beforehand, or a leftover event would pass for an announcement.
  ASSERT_FALSE(app->peekEvent());
  app->setStockColor(STOCK_BASE_COLOR, app->getBaseColor().value());
  EXPECT_FALSE(app->peekEvent());
  app->setStockColor(STOCK_BASE_COLOR, uiRgb(1, 2, 3));
  EXPECT_TRUE(app->peekEvent());
}

TEST_F(Resources, WordLayoutKeepsParagraphsAndDropsTrailingBlanks) {
  const UiFont& font = *app->getNormalFont();
  UiWordLayout layout(app, &font);
  layout.setText(u"");
  layout.layout(100);
  EXPECT_TRUE(layout.lines().empty());
  EXPECT_EQ(layout.getNaturalHeight(), font.getFontHeight());

  layout.setText(u"Раздел\nдиск   \n");
  layout.layout(1000);
  ASSERT_EQ(layout.lines().size(), 3u);
  EXPECT_EQ(layout.getNaturalHeight(), 3 * font.getFontHeight());
  // Trailing blanks don't count towards the width of a line, but the natural width checked below
  // does include them.
  EXPECT_EQ(layout.lines()[1].width, font.getTextWidth(u"диск"));
  EXPECT_EQ(layout.lines()[2].start, layout.lines()[2].end);
  EXPECT_EQ(layout.getNaturalWidth(),
            std::max(font.getTextWidth(u"Раздел"), font.getTextWidth(u"диск   ")));

  layout.setText(u"Неразрывное");
  layout.layout(5);
  const int narrow = layout.getHeightForWidth(1000);
  EXPECT_EQ(narrow, font.getFontHeight());
  ASSERT_EQ(layout.lines().size(), 1u);
  // One spare pixel halves to 0 in whole numbers, so the centred line stays at the left edge.
  layout.justify(layout.lines()[0].width + 1, UiWordLayout::Alignment::kCenter);
  EXPECT_EQ(layout.lines()[0].x, 0);
}

TEST_F(Resources, ImageStatesCornersAndChannels) {
  UiIcon icon(app, {}, kUiBlack, IMAGE_OWNED | IMAGE_THREE_STATES, 2, 50);
  // 50 rows divide into three states of 16, and the remaining two rows are dropped.
  EXPECT_EQ(icon.getStateHeight(), 16);
  const UiColor a = uiRgb(1, 2, 3), b = uiRgb(4, 5, 6), c = uiRgb(7, 8, 9), d = uiRgb(9, 9, 9);
  // Corners run left to right, then top to bottom. The colour found most often wins; when all four
  // differ, or two pairs tie, the first corner decides.
  for (const auto& corners : {std::array{a, b, a, c}, std::array{a, b, c, d},
                              std::array{a, b, b, a}, std::array{b, a, a, b}}) {
    UiIcon square(app, {}, kUiBlack, IMAGE_OWNED, 2, 2);
    for (int i = 0; i < 4; ++i) square.setPixel(i % 2, i / 2, corners[i]);
    EXPECT_EQ(square.guessTransparentColor(), corners[0]);
  }

  UiImage image(app, 2, 1, IMAGE_OWNED);
  image.setPixel(1, 0, uiRgb(10, 20, 30));
  image.setOptions(IMAGE_ALPHA);
  EXPECT_EQ(image.getChannels(), 4);
  EXPECT_EQ(image.getPixel(1, 0), uiRgb(10, 20, 30, 255));
  image.create();
  // Without IMAGE_KEEP, create() gives up the pixel copy. Scaling must cope with that and must not
  // leave a copy behind.
  EXPECT_TRUE(image.pixels().empty());
  image.scale(4, 3);
  EXPECT_EQ(image.area(), (UiRectangle{0, 0, 4, 3}));
  EXPECT_TRUE(image.pixels().empty());
}

TEST_F(Resources, StackedIconDrawsOneBandForEachState) {
  const UiColor bands[] = {uiRgb(255, 0, 0), uiRgb(0, 255, 0), uiRgb(0, 0, 255)};
  UiIcon icon(app, {}, kUiBlack, IMAGE_OWNED | IMAGE_THREE_STATES, 1, 3);
  for (int y = 0; y < 3; ++y) icon.setPixel(0, y, bands[y]);
  icon.create();
  UiImage sheet(app, 3, 1);
  UiPaintDevice dc = UiPaintDevice::forDrawable(sheet);
  dc.fillRectangle(sheet.area(), kUiWhite);
  dc.setForeground(uiRgb(1, 2, 3));
  // Each call picks its own band, the first, second or third, in place of computing a shaded or
  // etched look from one picture. The foreground must come through all three unchanged.
  dc.drawIcon(&icon, 0, 0);
  dc.drawIconShaded(&icon, 1, 0);
  dc.drawIconSunken(&icon, 2, 0);
  for (int x = 0; x < 3; ++x) EXPECT_EQ(Rgb(dc, x, 0), bands[x]) << x;
  EXPECT_EQ(dc.getForeground(), uiRgb(1, 2, 3));
}

TEST_F(Resources, OutlinesAndThemedDrawingOfNothing) {
  UiImage sheet(app, 1000, 3);
  UiPaintDevice dc = UiPaintDevice::forDrawable(sheet);
  dc.fillRectangle(sheet.area(), kUiWhite);
  dc.setFunction(BLT_XOR);
  // An outline of zero size still draws four sides around the point, which gives the ring of four
  // pixels below. The single point passed to drawLines makes no line, so pixel 0, 0 stays white.
  dc.drawRectangle(10, 1, 0, 0);
  const UiPoint single[] = {{0, 0}};
  dc.drawLines(single);
  // The centre is drawn four times, so it is inverted back.
  std::vector<std::string> rows(3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 12; ++x) rows[y] += Rgb(dc, x, y) == kUiWhite ? '.' : '#';
  }
  EXPECT_THAT(rows, testing::ElementsAre("..........#.", ".........#.#", "..........#."));

  // Back to plain copying, since a fill under BLT_XOR would combine with the pixels already there.
  dc.setFunction(BLT_COPY);
  dc.fillRectangle(sheet.area(), kUiWhite);
  UiImage frame(app, 4, 4, IMAGE_OWNED | IMAGE_KEEP);
  frame.create();
  // One column is too narrow for the two sides of the frame, so nothing is drawn.
  uiDrawThemedFrame(dc, {0, 0, 1, 3}, &frame, frame.area(), THEMED_ALL);
  EXPECT_EQ(Rgb(dc, 0, 1), kUiWhite);

  dc.setForeground(kUiWhite);
  dc.setBackground(kUiBlack);
  uiFillGradient(dc, {0, 0, 1000, 1});
  std::set<UiColor> bands;
  for (int x = 0; x < 1000; ++x) bands.insert(dc.readPixel(x, 0));
  EXPECT_EQ(bands.size(), 255u);
  EXPECT_EQ(Rgb(dc, 0, 0), kUiWhite);
}

TEST_F(Resources, DamagedSavedResourcesAreRefusedAndHarmless) {
  const auto saved = [&](const UiObject& object) {
    UiMemoryStream stream(app);
    stream.open(STREAM_SAVE);
    stream.saveObject(&object);
    return stream.takeBuffer();
  };
  const uint8_t bits[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const std::vector<std::vector<uint8_t>> seeds = {
      saved(UiPNGIcon(app, pictures::cursors::kHand, kUiBlack, IMAGE_KEEP)),
      saved(UiImage(app, 3, 2, IMAGE_OWNED | IMAGE_ALPHA)), saved(UiFont(app, u"sans", 9, 700)),
      saved(UiCursor(app, bits, bits, 8, 8, {1, 1})), saved(UiVisual(app))};

  const auto load = [&](std::span<const uint8_t> bytes) {
    UiMemoryStream stream(app);
    stream.openForLoading(bytes);
    std::unique_ptr<UiObject> object(stream.loadObject());
    if (!stream.close()) return false;
    // Whatever loads must also come to life.
    if (auto* image = dynamic_cast<UiImage*>(object.get())) {
      // Damaged bytes can claim a huge size. The product is taken in 64 bits so that it can't
      // overflow, and only images below 100,000 pixels are created, which keeps the rounds short.
      if (int64_t{1} * image->getWidth() * image->getHeight() < 100'000) image->create();
    }
    return true;
  };
  // The application is the first thing a resource refers to, right after its class name.
  std::vector<uint8_t> orphan = seeds[1];
  const size_t application = 8 + orphan[0];
  // Pins down where the reference lies before it is cleared. If the saved layout changes, the test
  // stops here and does not go on to damage some other field.
  ASSERT_EQ(orphan.at(application + 3), 0x80);
  orphan[application + 3] = 0;
  EXPECT_FALSE(load(orphan));

  // The fixed seed repeats the same damage on each run, so a failure can be reproduced.
  std::mt19937 random(7);
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> bytes = seeds[random() % seeds.size()];
    // Counting down to 0 inclusive makes one to four changes. About a third cut the data at a
    // random place, possibly to nothing, which ends the loop early; the others flip a single bit.
    for (int change = random() % 4; change >= 0 && !bytes.empty(); --change) {
      const size_t at = random() % bytes.size();
      if (random() % 3 == 0) {
        bytes.resize(at);
      } else {
        bytes[at] ^= 1 << random() % 8;
      }
    }
    // The result is ignored because a harmless flip may load and a bad one may be refused. What
    // matters is that each call returns.
    load(bytes);
  }
}

}  // namespace
