// corvcode.cmf, the bitmap fonts:
//
//   CmfHeader | chunks
//
// A font chunk comes before the font's glyph sets, of which there is one for each high byte of a
// code:
//
//   CmfSetChunk | a 16-bit offset into the glyph data for each code | glyph data
//
// A glyph is a CmfGlyphHead and its bitmap: a byte a pixel, or a bit a pixel with the least
// significant first and no break between rows.
#pragma once

#include <array>

#include "runtime/base/bytes.h"

struct CmfHeader {
  static constexpr std::array<le16, 6> kMagic = {u'C', u'M', u'F', u'1', u'0', 0};
  static constexpr uint16_t kVersion = 0x0101;

  std::array<le16, 6> magic;
  le16 version;
  le16 reserved;
  le32 file_size;
  std::array<le16, 60> notice;
  le32 chunk_count;
  le32 chunks_size;
};
static_assert(sizeof(CmfHeader) == 148);

struct CmfChunk {
  enum class Type : uint8_t { kFont = 1, kSet = 2 };

  le32 size;  // with this head
  Type type;  // others are skipped
};
static_assert(sizeof(CmfChunk) == 5);

struct CmfFontDescriptor {
  le32 size;
  uint8_t height;
  uint8_t pitch;  // 0 for a proportional font
  le16 weight;
  le16 reserved;
  le32 default_code;  // shown for codes without a glyph
  uint8_t ascent;
  uint8_t bits_per_pixel;  // 1 or 8
  std::array<le16, 32> face;
};
static_assert(sizeof(CmfFontDescriptor) == 80);

struct CmfFontChunk {
  // Every file must have this font.
  static constexpr uint8_t kStandardId = 1;

  CmfChunk head;
  uint8_t id;  // not 0
  CmfFontDescriptor descriptor;
  uint8_t reserved;
};
static_assert(sizeof(CmfFontChunk) == 87);

struct CmfSetChunk {
  static constexpr uint16_t kNoGlyph = 0xFFFF;

  CmfChunk head;
  uint8_t font_id;
  uint8_t set_index;  // bits 8 to 15 of its codes
  le32 first_code;
  uint8_t glyph_count;
};
static_assert(sizeof(CmfSetChunk) == 12);

struct CmfGlyphHead {
  int8_t left;
  int8_t top;
  uint8_t advance;  // 0 marks the glyph as absent
  uint8_t height;
  uint8_t width;
};
static_assert(sizeof(CmfGlyphHead) == 5);
