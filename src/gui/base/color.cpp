#include "gui/base/color.h"

#include <algorithm>

namespace {

constexpr float kSectorDegrees = 60;
constexpr float kFullCircle = 360;

template <typename Change>
UiColor mapChannels(UiColor color, Change change) {
  return uiRgb(change(grRed(color)), change(grGreen(color)), change(grBlue(color)));
}

}  // namespace

UiColor uihilitecolor(UiColor color) {
  static constexpr int kDarkest = 31;  // so that black, too, gets a lighter edge
  return mapChannels(
      color, [](int level) { return std::min(255, std::max(level, kDarkest) * 133 / 100); });
}

UiColor uishadowcolor(UiColor color) {
  return mapChannels(color, [](int level) { return level * 66 / 100; });
}

UiHsv uirgbtohsv(const UiRgb& color) {
  const auto [red, green, blue] = color;
  const float value = std::max({red, green, blue});
  const float delta = value - std::min({red, green, blue});
  if (value == 0 || delta == 0) return {0, 0, value};

  float sector = 4 + (red - green) / delta;
  if (red == value) {
    sector = (green - blue) / delta;
  } else if (green == value) {
    sector = 2 + (blue - red) / delta;
  }
  const float hue = sector * kSectorDegrees;
  return {hue < 0 ? hue + kFullCircle : hue, delta / value, value};
}

UiRgb uihsvtorgb(const UiHsv& color) {
  const auto [hue, saturation, value] = color;
  const float position = hue == kFullCircle ? 0 : hue / kSectorDegrees;
  const int sector = static_cast<int>(position);
  const float fraction = position - sector;
  const float low = value * (1 - saturation);
  const float falling = value * (1 - saturation * fraction);
  const float rising = value * (1 - saturation * (1 - fraction));
  switch (sector) {
    case 0:
      return {value, rising, low};
    case 1:
      return {falling, value, low};
    case 2:
      return {low, value, rising};
    case 3:
      return {low, falling, value};
    case 4:
      return {rising, low, value};
    default:
      return {value, low, falling};
  }
}
