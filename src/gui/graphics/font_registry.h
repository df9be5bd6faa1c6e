// The font registry: fonts.xml says which face stands in for which, and what type of font each
// face is; a factory for each type makes the font.
#pragma once

#include <memory>
#include <string>

#include "gui/graphics/font.h"

enum class GrFontType { kCmf = 0, kScalable = 1 };

struct GrFontRequest {
  std::string face;
  std::string file;
  std::string metrics;
  int size = 0;
  int weight = kGrWeightRegular;
  bool fixed_pitch = false;
  bool deep_display = false;
  GrFontType type = GrFontType::kCmf;
};

using GrFontFactory = std::unique_ptr<GrFont> (*)(const GrFontRequest&);

// Without a usable fonts.xml, every font is a CMF font.
void grLoadFonts();
void grUnloadFonts();
// Null takes the type's factory away.
void grRegisterFontType(GrFontType type, GrFontFactory factory);

// One of the fonts of corvcode.cmf, by pitch and weight; face and size play no part.
std::unique_ptr<GrFont> grCreateCmfFont(const GrFontRequest& request);
