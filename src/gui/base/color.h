// Colours, references to shared colours, and the arithmetic on them.
#pragma once

#include <cstdint>

#include "gui/graphics/color.h"

// Red in the low byte, then green, blue and alpha; an alpha of 255 is opaque.
using UiColor = GrColor;

constexpr UiColor uiRgb(unsigned red, unsigned green, unsigned blue, unsigned alpha = kGrOpaque) {
  return grRgb(red, green, blue, alpha);
}
constexpr UiColor uiWithAlpha(UiColor color, unsigned alpha) {
  return uiRgb(grRed(color), grGreen(color), grBlue(color), alpha);
}
inline constexpr UiColor kUiBlack = uiRgb(0, 0, 0);
inline constexpr UiColor kUiWhite = uiRgb(255, 255, 255);

// The light and the dark edge that go with a face colour.
UiColor uihilitecolor(UiColor color);
UiColor uishadowcolor(UiColor color);

struct UiRgb {
  float red = 0;
  float green = 0;
  float blue = 0;
};
// The hue in degrees, the saturation from 0 to 1, the value in the unit of the channels.
struct UiHsv {
  float hue = 0;
  float saturation = 0;
  float value = 0;
};
// A grey has the hue 0.
UiHsv uirgbtohsv(const UiRgb& color);
UiRgb uihsvtorgb(const UiHsv& color);

// A colour of its own, or one that follows a shared cell such as a stock colour's.
class UiColorRef {
 public:
  // Opaque black.
  UiColorRef() = default;
  UiColorRef(UiColor color) : own_(color), cell_(nullptr) {}
  // The cell must outlive the reference and its copies.
  static UiColorRef sharing(const UiColor& cell) {
    UiColorRef reference;
    reference.cell_ = &cell;
    return reference;
  }

  UiColor value() const { return cell_ ? *cell_ : own_; }
  operator UiColor() const { return value(); }
  // Stops following the cell.
  void setReference(UiColor color) { *this = color; }

  bool isShared() const { return cell_ != nullptr; }
  // Two colours of their own are never the same.
  bool sameCellAs(const UiColorRef& other) const { return cell_ && cell_ == other.cell_; }

 private:
  UiColor own_ = 0;
  const UiColor* cell_ = &kUiBlack;
};
