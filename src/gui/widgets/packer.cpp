#include "gui/widgets/packer.h"

#include <algorithm>

#include "gui/base/stream.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/dc.h"
#include "gui/toolkit/theme.h"
#include "gui/widgets/layout_axis.h"

namespace {

uint32_t sideOf(const UiWindow& child) { return child.getOptions() & LAYOUT_SIDE_MASK; }

bool packsSideways(const UiWindow& child) {
  return sideOf(child) == LAYOUT_SIDE_LEFT || sideOf(child) == LAYOUT_SIDE_RIGHT;
}

// Takes the child's place off one end of `room`. A fixed or centred child takes nothing.
UiSpan pack(const UiWindow& child, const UiLayoutAxis& axis, int size, int spacing, UiSpan& room) {
  if (child.hasOption(axis.center_hint)) return axis.align(child, size, room);
  const bool at_end = sideOf(child) == LAYOUT_SIDE_RIGHT || sideOf(child) == LAYOUT_SIDE_BOTTOM;
  const UiSpan place{at_end ? room.end() - size : room.start, size};
  if (!at_end) room.start += size + spacing;
  room.size -= size + spacing;
  return place;
}

}  // namespace

UI_DEFINE_CLASS(UiPacker, UiComposite, on<&UiPacker::onFocusUp>(SEL_FOCUS_UP),
                on<&UiPacker::onFocusDown>(SEL_FOCUS_DOWN),
                on<&UiPacker::onFocusLeft>(SEL_FOCUS_LEFT),
                on<&UiPacker::onFocusRight>(SEL_FOCUS_RIGHT));

UiPacker::UiPacker(UiComposite* parent, uint32_t options, const UiRectangle& bounds,
                   const UiPadding& padding, int h_spacing, int v_spacing)
    : UiBordered(parent, options, bounds, padding), h_spacing_(h_spacing), v_spacing_(v_spacing) {
  const UiTheme* theme = getApp()->getTheme();
  const std::optional<UiColor> themed = theme ? theme->getColor(THEME_COLOR_FRAME) : std::nullopt;
  colors_.border = themed ? UiColorRef(*themed) : colors_.shadow;
}

void UiPacker::setFrameStyle(uint32_t style) {
  replaceOptions(FRAME_STYLE_MASK, style);
  border_ = uiBorderWidth(options_);
  recalc();
  updateArea();
}

void UiPacker::changeLayoutOptions(uint32_t mask, uint32_t bits) {
  if (!replaceOptions(mask, bits)) return;
  recalc();
  updateArea();
}

void UiPacker::enable() {
  if (hasFlag(FLAG_ENABLED)) return;
  UiComposite::enable();
  for (UiWindow* child : children()) child->enable();
}

void UiPacker::disable() {
  if (!hasFlag(FLAG_ENABLED)) return;
  UiComposite::disable();
  for (UiWindow* child : children()) child->disable();
}

// From the innermost child outwards: each one either adds to the room or spans it.
int UiPacker::packedExtent(const UiLayoutAxis& axis, bool sideways, int spacing,
                           const ChildMeasure& size_of) const {
  int packed = 0;
  int fixed = 0;
  for (UiWindow* child = getLast(); child; child = child->getPrev()) {
    if (!child->shown()) continue;
    const int size = size_of(*child);
    if (axis.isFixed(*child)) {
      fixed = std::max(fixed, axis.positionOf(*child) + size);
    } else if (packsSideways(*child) == sideways) {
      packed += size + (child->getNext() ? spacing : 0);
    } else {
      packed = std::max(packed, size);
    }
  }
  return std::max(packed, fixed);
}

int UiPacker::packedWidth(const ChildMeasure& width_of) const {
  return packedExtent(kUiAxisX, /*sideways=*/true, h_spacing_, width_of) + insets().horizontal();
}

int UiPacker::measureWidth(UiSizeQuery query) {
  const UiChildWidths widths(*this, query);
  return packedWidth([&](UiWindow& child) { return widths.counted(child); });
}

int UiPacker::measureHeight(int width, UiSizeQuery query) {
  const int inner = width - insets().horizontal();
  const UiChildHeights heights(*this, inner, query);
  const auto height_of = [&](UiWindow& child) { return heights.of(child, inner); };
  return packedExtent(kUiAxisY, /*sideways=*/false, v_spacing_, height_of) + insets().vertical();
}

void UiPacker::packChildren(UiRectangle cavity) {
  const UiChildWidths widths(*this);
  const UiChildHeights heights(*this, cavity.w);
  UiSpan columns = uiColumns(cavity);
  UiSpan rows = uiRows(cavity);
  for (UiWindow* child : shownChildren()) {
    const bool fills_x = child->hasOption(LAYOUT_FILL_X) && !widths.imposed(*child);
    const bool fills_y = child->hasOption(LAYOUT_FILL_Y) && !heights.imposed(*child);
    const int width = fills_x ? columns.size : widths.of(*child);
    const int height = fills_y ? rows.size : heights.of(*child, width);
    if (packsSideways(*child)) {
      child->place(uiRectangleOf(pack(*child, kUiAxisX, width, h_spacing_, columns),
                                 kUiAxisY.align(*child, height, rows)));
    } else {
      child->place(uiRectangleOf(kUiAxisX.align(*child, width, columns),
                                 pack(*child, kUiAxisY, height, v_spacing_, rows)));
    }
  }
  setFlag(FLAG_DIRTY, false);
}

void UiPacker::drawBackground(UiDC& dc, const UiRectangle& rectangle) {
  if (!isWindowless()) dc.fillRectangle(rectangle, back_color_);
  drawFrame(dc, area());
}

bool UiPacker::moveFocus(const UiMessage& message, const UiLayoutAxis& axis, int direction) {
  if (!getFocus()) return direction > 0 ? onFocusNext(message) : onFocusPrev(message);

  const auto distance = [&](const UiWindow* child) { return direction * axis.positionOf(*child); };
  for (const UiWindow* from = getFocus();;) {
    UiWindow* nearest = nullptr;
    for (UiWindow* child : shownChildren()) {
      if (distance(child) <= distance(from)) continue;
      if (!nearest || distance(child) < distance(nearest)) nearest = child;
    }
    if (!nearest) return false;
    if (offerFocus(*nearest, message)) return true;
    from = nearest;
  }
}

UiResult UiPacker::onFocusUp(const UiMessage& message) { return moveFocus(message, kUiAxisY, -1); }

UiResult UiPacker::onFocusDown(const UiMessage& message) { return moveFocus(message, kUiAxisY, 1); }

UiResult UiPacker::onFocusLeft(const UiMessage& message) {
  return moveFocus(message, kUiAxisX, -1);
}

UiResult UiPacker::onFocusRight(const UiMessage& message) {
  return moveFocus(message, kUiAxisX, 1);
}

void UiPacker::save(UiStream& stream) const {
  UiComposite::save(stream);
  colors_.save(stream);
  stream.save(padding_, h_spacing_, v_spacing_, border_);
}

void UiPacker::load(UiStream& stream) {
  UiComposite::load(stream);
  colors_.load(stream);
  stream.load(padding_, h_spacing_, v_spacing_, border_);
}
