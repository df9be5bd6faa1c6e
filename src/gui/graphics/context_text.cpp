// The operations of a context that draw 1-bit bitmaps and text.
#include <climits>
#include <string>

#include "gui/graphics/blend.h"
#include "gui/graphics/context.h"
#include "gui/graphics/font.h"
#include "gui/graphics/image.h"
#include "gui/graphics/painter.h"

namespace {

enum class BitMode {
  kDirect,   // set bits in the foreground, clear bits in the background
  kStencil,  // set bits with the brush
};

// `bits` has its corner at `corner` and answers test(x, y).
template <typename Bits>
void blitBits(const GrPainter& painter, const Bits& bits, GrPoint corner, BitMode mode) {
  const GrBrush& brush = painter.brush();
  painter.forEachPixel([&](int x, int y) {
    // The corner is that of the whole bitmap, even where the painter covers less of it, so
    // clipping doesn't shift the pattern.
    const bool set = bits.test(x - corner.x, y - corner.y);
    if (mode == BitMode::kDirect) {
      painter.surface().write(x, y, set ? brush.foreground : brush.background);
    } else if (set) {
      painter.brushPixel(x, y);
    }
  });
}

// A 1-bit glyph is blitted as a bitmap, while deeper glyphs serve as the alpha plane of a blend
// without pixels. In both cases transparent decides whether the destination shows through.
void drawGlyph(const GrPainter& painter, const GrGlyphInfo& glyph, const GrRect& box,
               bool transparent) {
  if (glyph.bits_per_pixel == 1) {
    blitBits(painter, glyph, box.topLeft(), transparent ? BitMode::kStencil : BitMode::kDirect);
  } else {
    grBlend(painter, {.alpha = glyph.bits, .place = box}, {.over_destination = transparent});
  }
}

void fillBackground(const GrPainter& painter) {
  painter.forEachRun([&](int x, int y, int count) {
    painter.surface().fill(x, y, count, painter.brush().background);
  });
}

}  // namespace

void GrContext::drawBitmap(int x, int y, const GrBitmap& bitmap) {
  const GrPoint corner = origin_ + GrPoint{x, y};
  blitBits(paint(bitmap.rect().moved(corner)), bitmap, corner, BitMode::kDirect);
}

void GrContext::stencilBitmap(int x, int y, const GrBitmap& bitmap) {
  const GrPoint corner = origin_ + GrPoint{x, y};
  blitBits(paint(bitmap.rect().moved(corner)), bitmap, corner, BitMode::kStencil);
}

void GrContext::drawText8(int x, int y, std::string_view text, const GrFont& font,
                          bool transparent) {
  drawText16(x, y, grWidenCodes(text), font, transparent);
}

// Opaque text writes each pixel once, glyph boxes first and the gaps last, so it never flickers.
void GrContext::drawText16(int x, int y, std::u16string_view text, const GrFont& font,
                           bool transparent) {
  if (!font.isValid()) return;
  std::optional<GrScreenDraw> whole_text;
  // Held around the separate paint calls of all glyphs and of the gaps, until the method returns.
  if (onScreen()) whole_text.emplace(GrRegion());

  GrPoint pen = origin_ + GrPoint{x, y};
  // The pen runs along the baseline. With pen.y = 20, an ascent of 12 and a height of 15, the line
  // covers rows 8 to 22.
  const int line_top = pen.y - font.getAscent();
  GrRegion gaps;
  // The width is not known yet, so the gaps start out open to the right; the part beyond the last
  // pen position is cut off after the loop.
  if (!transparent) gaps.setRect({pen.x, line_top, INT_MAX, line_top + font.getHeight()});

  std::optional<char16_t> previous;
  for (const char16_t code : text) {
    const auto glyph = font.getGlyphMetrics(code);
    // A code without a glyph neither moves the pen nor becomes the previous character for kerning.
    if (!glyph) continue;
    // The glyph's top counts upwards from the baseline, while rows count downwards, hence the
    // minus sign.
    GrRect box = GrRect::fromSize(glyph->left, -glyph->top, glyph->width, glyph->height).moved(pen);
    if (previous) box = box.moved(font.getKerning(code, *previous));
    previous = code;
    // Comes before the test for an empty box, so that a blank glyph still moves the pen. Bold text
    // needs one more column for its second strike.
    pen.x += glyph->advance + (font.isBold() ? 1 : 0);
    if (box.empty()) continue;

    drawGlyph(paint(box), *glyph, box, transparent);
    if (font.isBold()) {
      // The second strike is transparent so that its clear bits don't erase the first. The extra
      // column on the right thus needs its background beforehand.
      if (!transparent)
        fillBackground(paint(GrRect{box.right, box.top, box.right + 1, box.bottom}));
      const GrRect shifted = box.moved({1, 0});
      drawGlyph(paint(shifted), *glyph, shifted, /*transparent=*/true);
      box.right = shifted.right;
    }
    gaps.subtractRect(box);
  }
  gaps.subtractRect({pen.x, line_top, INT_MAX, line_top + font.getHeight()});
  // For transparent text the region was never set, so there is nothing to fill.
  fillBackground(paint(std::move(gaps)));
}
