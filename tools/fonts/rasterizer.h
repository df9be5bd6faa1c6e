// Renders the glyphs of an outline font as hinted black-and-white bitmaps.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct FT_FaceRec_;
struct FT_LibraryRec_;

struct Glyph {
  int left = 0;
  int top = 0;
  int advance = 0;
  int width = 0;
  int height = 0;
  std::vector<bool> pixels;  // Row by row.
};

class Rasterizer {
 public:
  // Throws when the font cannot be read.
  Rasterizer(const std::string& path, int pixel_size);

  // Nothing when the font lacks the character.
  std::optional<Glyph> Render(char32_t code);

 private:
  std::shared_ptr<FT_LibraryRec_> library_;  // Owns the face.
  FT_FaceRec_* face_ = nullptr;
};
