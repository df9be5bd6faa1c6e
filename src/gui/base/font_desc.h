// What a font should look like, and the text form of that: "[face] size weight slant ...".
#pragma once

#include <cstdint>
#include <optional>

#include "gui/base/string.h"

inline constexpr uint32_t FONTWEIGHT_NORMAL = 400;
inline constexpr uint32_t FONTWEIGHT_BOLD = 700;
inline constexpr uint32_t FONTWEIGHT_HEAVY = 900;
inline constexpr uint32_t FONTSLANT_REGULAR = 1;
inline constexpr uint32_t FONTSLANT_ITALIC = 2;

inline constexpr uint32_t FONTHINT_FIXED_PITCH = 0x1;
inline constexpr uint32_t FONTHINT_VARIABLE_PITCH = 0x2;
inline constexpr uint32_t FONTHINT_SANS_SERIF = 0x40;
// A stock font that is set from such a description takes its default instead.
inline constexpr uint32_t FONTHINT_DERIVED = 0x2000;

// Zero means "don't care" throughout.
struct UiFontDesc {
  static constexpr int kLongestFace = 48;
  static constexpr int kUnitsPerPoint = 10;

  UiString face;
  int32_t size = 0;  // tenths of a point
  uint32_t weight = 0;
  uint32_t slant = 0;
  uint32_t encoding = 0;
  uint32_t set_width = 0;
  uint32_t hints = 0;

  friend bool operator==(const UiFontDesc&, const UiFontDesc&) = default;
};

UiString uiUnparseFontDesc(const UiFontDesc& description);
// Nothing when the text names no face. Only a face with blanks needs its brackets.
std::optional<UiFontDesc> uiParseFontDesc(const UiString& text);
