// Colours as text: the names of the public rgb.txt database, and "#" with hexadecimal digits.
#pragma once

#include <span>

#include "gui/base/color.h"
#include "gui/base/string.h"

struct UiNamedColor {
  const char16_t* name;
  UiColor color;
};

// Sorted by name without regard to case. All are opaque but "None", the colour 0.
std::span<const UiNamedColor> colorNameTable();

// A name, or #rgb, #rgba, #rrggbb, #rrggbbaa, #rrrgggbbb, #rrrrggggbbbb or #rrrrggggbbbbaaaa. Case
// and white space do not matter. Anything else gives 0.
UiColor colorFromText(const UiString& text);
// The first name that the colour has, or #rrggbb, or #rrggbbaa unless it is opaque.
UiString textFromColor(UiColor color);
