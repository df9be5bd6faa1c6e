#include "gui/widgets/separator.h"

#include "gui/toolkit/dc.h"

UI_DEFINE_CLASS(UiHorizontalSeparator, UiFrame);
UI_DEFINE_CLASS(UiVerticalSeparator, UiFrame);

UiSeparator::UiSeparator(UiComposite* parent, uint32_t options, const UiRectangle& bounds,
                         const UiPadding& padding)
    : UiFrame(parent, options, bounds, padding) {
  if (hasOption(SEPARATOR_LINE)) colors_.border = colors_.shadow;
}

void UiSeparator::drawBackground(UiDC& dc, const UiRectangle& rectangle) {
  if (!isWindowless()) dc.fillRectangle(rectangle, back_color_);
  drawFrame(dc, area());
  if (hasOption(SEPARATOR_GROOVE | SEPARATOR_RIDGE)) {
    const bool groove = hasOption(SEPARATOR_GROOVE);
    dc.fillRectangle(stroke(0), groove ? colors_.shadow : colors_.hilite);
    dc.fillRectangle(stroke(1), groove ? colors_.hilite : colors_.shadow);
  } else if (hasOption(SEPARATOR_LINE)) {
    dc.fillRectangle(stroke(0), colors_.border);
  }
}

UiRectangle UiHorizontalSeparator::stroke(int index) const {
  const UiRectangle room = contentArea();
  return {room.x, room.y + (room.h - thickness()) / 2 + index, room.w, 1};
}

UiRectangle UiVerticalSeparator::stroke(int index) const {
  const UiRectangle room = contentArea();
  return {room.x + (room.w - thickness()) / 2 + index, room.y, 1, room.h};
}
