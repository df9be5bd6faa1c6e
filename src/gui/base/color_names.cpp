#include "gui/base/color_names.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>

namespace {

constexpr UiNamedColor kNamedColors[] = {
#include "gui/base/color_table.inc"
};

struct HexForm {
  int channels;
  int digits;  // of each channel
  int factor;  // these two bring a channel to eight bits
  int divisor;
};
constexpr HexForm kHexForms[] = {{3, 1, 17, 1}, {4, 1, 17, 1},  {3, 2, 1, 1},  {4, 2, 1, 1},
                                 {3, 3, 1, 16}, {3, 4, 1, 257}, {4, 4, 1, 257}};

UiColor colorFromDigits(const UiString& digits) {
  const HexForm* form = std::ranges::find(kHexForms, digits.length(), [](const HexForm& candidate) {
    return candidate.channels * candidate.digits;
  });
  if (form == std::end(kHexForms) || !std::ranges::all_of(digits, u_isxdigit)) return 0;

  std::array<unsigned, 4> levels = {0, 0, 0, kGrOpaque};
  for (int i = 0; i < form->channels; ++i) {
    const uint32_t field = digits.mid(i * form->digits, form->digits).toULong(16).value_or(0);
    levels[i] = field * form->factor / form->divisor;
  }
  return uiRgb(levels[0], levels[1], levels[2], levels[3]);
}

UiColor colorFromName(const UiString& name) {
  const UiNamedColor* found = std::ranges::partition_point(
      kNamedColors,
      [&](const UiNamedColor& entry) { return UiString::compareCase(entry.name, name) < 0; });
  if (found == std::end(kNamedColors) || UiString::compareCase(found->name, name) != 0) return 0;
  return found->color;
}

}  // namespace

std::span<const UiNamedColor> colorNameTable() { return kNamedColors; }

UiColor colorFromText(const UiString& text) {
  UiString packed;
  for (const char16_t unit : text) {
    if (!u_isspace(unit)) packed += unit;
  }
  return packed[0] == u'#' ? colorFromDigits(packed.mid(1)) : colorFromName(packed);
}

UiString textFromColor(UiColor color) {
  const UiNamedColor* named = std::ranges::find(kNamedColors, color, &UiNamedColor::color);
  if (named != std::end(kNamedColors)) return named->name;

  UiString text = UiString().format(u"#%02x%02x%02x", grRed(color), grGreen(color), grBlue(color));
  if (grAlpha(color) != kGrOpaque) text += UiString().format(u"%02x", grAlpha(color));
  return text;
}
