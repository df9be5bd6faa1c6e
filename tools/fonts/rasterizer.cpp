#include "rasterizer.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <stdexcept>

Rasterizer::Rasterizer(const std::string& path, int pixel_size) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) throw std::runtime_error("cannot start FreeType");
  library_.reset(library, FT_Done_FreeType);
  if (FT_New_Face(library, path.c_str(), 0, &face_) != 0 ||
      FT_Set_Pixel_Sizes(face_, 0, pixel_size) != 0) {
    throw std::runtime_error("cannot read the font " + path);
  }
}

std::optional<Glyph> Rasterizer::Render(char32_t code) {
  constexpr int kUnitsPerPixel = 64;
  const FT_UInt index = FT_Get_Char_Index(face_, code);
  if (index == 0) return std::nullopt;
  if (FT_Load_Glyph(face_, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) {
    throw std::runtime_error("cannot render character " + std::to_string(code));
  }
  const FT_GlyphSlotRec& slot = *face_->glyph;
  Glyph glyph{.left = slot.bitmap_left,
              .top = slot.bitmap_top,
              .advance = static_cast<int>((slot.advance.x + kUnitsPerPixel / 2) / kUnitsPerPixel),
              .width = static_cast<int>(slot.bitmap.width),
              .height = static_cast<int>(slot.bitmap.rows)};
  for (int y = 0; y < glyph.height; ++y) {
    const unsigned char* row = slot.bitmap.buffer + y * slot.bitmap.pitch;
    for (int x = 0; x < glyph.width; ++x) glyph.pixels.push_back(row[x / 8] & 0x80 >> x % 8);
  }
  return glyph;
}
