// Fonts: what text layout asks of them, the glyphs that contexts draw, and how to get one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "gui/graphics/geometry.h"

inline constexpr int kGrWeightRegular = 400;
inline constexpr int kGrWeightBold = 700;

struct GrGlyphInfo {
  int top = 0;   // rows from the bitmap's top down to the baseline
  int left = 0;  // columns from the pen to the bitmap
  int advance = 0;
  int width = 0;
  int height = 0;
  // Bytes a row, the most significant bit first; 0 for rows that follow each other bit by bit,
  // the least significant first.
  int stride = 0;
  int bits_per_pixel = 1;  // or 8 for a byte of coverage a pixel
  std::span<const uint8_t> bits;

  // For glyphs of one bit a pixel.
  bool test(int x, int y) const {
    if (stride != 0) return bits[y * stride + x / 8] >> (7 - x % 8) & 1;
    const int index = y * width + x;
    return bits[index / 8] >> index % 8 & 1;
  }
};

// Each byte as the code of the same value.
inline std::u16string grWidenCodes(std::string_view text) {
  std::u16string codes;
  for (const unsigned char code : text) codes += code;
  return codes;
}

class GrFont {
 public:
  virtual ~GrFont() = default;

  // A font without glyph data measures a pixel a character and draws nothing.
  virtual bool isValid() const = 0;
  virtual int getHeight() const = 0;
  // From the top of a line to the baseline.
  virtual int getAscent() const = 0;
  virtual int getWeight() const = 0;
  // Each glyph is drawn twice, a pixel apart, and advances one pixel more.
  virtual bool isBold() const = 0;

  // Leaves out the extra pixel of a bold font.
  virtual int getTextWidth8(std::string_view text) const = 0;
  virtual int getTextWidth16(std::u16string_view text) const = 0;

  virtual std::optional<GrGlyphInfo> getGlyphMetrics(char32_t code) const = 0;
  // How far the glyph of `code` moves when it follows `previous`.
  virtual GrPoint getKerning(char32_t /*code*/, char32_t /*previous*/) const { return {}; }
};

// Never null: a face that the font registry cannot serve gets the built-in bitmap font. `size` is
// in tenths of a point; `deep_display` says that the screen has more than 16 colours.
std::unique_ptr<GrFont> grCreateFont(std::string_view face, int size, bool fixed_pitch, int weight,
                                     bool deep_display);
