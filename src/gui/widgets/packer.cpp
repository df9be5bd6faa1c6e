/*
 * Gives a container its size, its frame and its focus moves, and leaves the packing arithmetic to
 * the side packing helpers. Widths and heights are found by one measuring method per axis, with
 * the query telling default from minimum, and the insets are added around what the children need.
 * A change to style or options ends in recalc and updateArea, so that both the layout and the
 * picture follow.
 */
#include "gui/widgets/packer.h"

#include "gui/base/stream.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/dc.h"
#include "gui/toolkit/theme.h"
#include "gui/widgets/side_packing.h"

UI_DEFINE_CLASS(UiPacker, UiComposite, on<&UiPacker::onFocusUp>(SEL_FOCUS_UP),
                on<&UiPacker::onFocusDown>(SEL_FOCUS_DOWN),
                on<&UiPacker::onFocusLeft>(SEL_FOCUS_LEFT),
                on<&UiPacker::onFocusRight>(SEL_FOCUS_RIGHT));

UiPacker::UiPacker(UiComposite* parent, uint32_t options, const UiRectangle& bounds,
                   const UiPadding& padding, int h_spacing, int v_spacing)
    : UiBordered(parent, options, bounds, padding), h_spacing_(h_spacing), v_spacing_(v_spacing) {
  const UiTheme* theme = getApp()->getTheme();
  const std::optional<UiColor> themed = theme ? theme->getColor(THEME_COLOR_FRAME) : std::nullopt;
  // The theme's frame colour wins; without a theme, or without such a colour in it, the border
  // takes the shadow colour.
  colors_.border = themed ? UiColorRef(*themed) : colors_.shadow;
}

void UiPacker::setFrameStyle(uint32_t style) {
  replaceOptions(FRAME_STYLE_MASK, style);
  // The border's width follows from the style bits, so it is renewed before recalc asks for a new
  // layout.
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
  // An enabled packer leaves its children alone, so one that was disabled on its own stays so.
  // After a disable of the packer, though, this enables them all.
  if (hasFlag(FLAG_ENABLED)) return;
  UiComposite::enable();
  for (UiWindow* child : children()) child->enable();
}

void UiPacker::disable() {
  if (!hasFlag(FLAG_ENABLED)) return;
  UiComposite::disable();
  for (UiWindow* child : children()) child->disable();
}

int UiPacker::packedWidth(const ChildMeasure& width_of) const {
  return uiPackedWidth(*this, h_spacing_, width_of) + insets().horizontal();
}

int UiPacker::measureWidth(UiSizeQuery query) {
  const UiChildWidths widths(*this, query);
  return packedWidth([&](UiWindow& child) { return widths.counted(child); });
}

int UiPacker::measureHeight(int width, UiSizeQuery query) {
  // Heights may depend on width, so the insets come off first and the children are measured at the
  // inner width.
  const int inner = width - insets().horizontal();
  const UiChildHeights heights(*this, inner, query);
  const auto height_of = [&](UiWindow& child) { return heights.of(child, inner); };
  return uiPackedHeight(*this, v_spacing_, height_of) + insets().vertical();
}

void UiPacker::packChildren(UiRectangle cavity) {
  uiPackSides(*this, cavity, h_spacing_, v_spacing_);
  setFlag(FLAG_DIRTY, false);
}

void UiPacker::drawBackground(UiDC& dc, const UiRectangle& rectangle) {
  // A windowless packer paints no ground of its own, only the frame, which is drawn round the
  // whole area whatever part was asked for.
  if (!isWindowless()) dc.fillRectangle(rectangle, back_color_);
  drawFrame(dc, area());
}

UiResult UiPacker::onFocusUp(const UiMessage& message) {
  return uiMoveFocus(*this, message, kUiAxisY, -1);
}

UiResult UiPacker::onFocusDown(const UiMessage& message) {
  return uiMoveFocus(*this, message, kUiAxisY, 1);
}

UiResult UiPacker::onFocusLeft(const UiMessage& message) {
  return uiMoveFocus(*this, message, kUiAxisX, -1);
}

UiResult UiPacker::onFocusRight(const UiMessage& message) {
  return uiMoveFocus(*this, message, kUiAxisX, 1);
}

void UiPacker::save(UiStream& stream) const {
  UiComposite::save(stream);
  colors_.save(stream);
  stream.save(padding_, h_spacing_, v_spacing_, border_);
}

void UiPacker::load(UiStream& stream) {
  UiComposite::load(stream);
  colors_.load(stream);
  // Must read in the order save writes, base class first. The border's width comes from the stream
  // and is not worked out from the options again.
  stream.load(padding_, h_spacing_, v_spacing_, border_);
}
