#include "gui/widgets/line_frames.h"

#include <algorithm>
#include <vector>

#include "gui/toolkit/space_share.h"
#include "gui/widgets/layout_axis.h"

namespace {

// A shown child, and its place along the line and across it.
struct Slot {
  UiWindow* child;
  UiSpan along;
  UiSpan across;
};

// When the rigid children need more than there is, the others have either nothing or less.
enum class Shortage { kLeavesNothing, kIsShared };

// Turns the sizes that the slots ask for into their places along the line.
void distribute(std::vector<Slot>& slots, const UiLayoutAxis& axis, UiSpan room, int spacing,
                Shortage shortage) {
  const auto stretches = [&](const UiWindow& child) {
    return axis.fills(child) || axis.alignment(child) == UiAlignment::kCenter;
  };
  UiSpaceShare shares;
  int spare = room.size;
  int count = 0;
  for (const Slot& slot : slots) {
    if (axis.isFixed(*slot.child)) continue;
    ++count;
    if (stretches(*slot.child)) {
      shares.add(slot.along.size);
    } else {
      spare -= slot.along.size;
    }
  }
  if (shortage == Shortage::kLeavesNothing) spare = std::max(spare, 0);
  spare -= std::max(count - 1, 0) * spacing;

  for (auto& [child, along, across] : slots) {
    if (axis.isFixed(*child)) {
      along.start = axis.positionOf(*child);
      continue;
    }
    const int taken = stretches(*child) ? shares.take(along.size, spare) : along.size;
    if (axis.fills(*child)) along.size = taken;
    const bool at_end = axis.alignment(*child) == UiAlignment::kEnd;
    along.start = UiSpan{at_end ? room.end() - taken : room.start, taken}.centered(along.size);
    if (!at_end) room.start += taken + spacing;
    room.size -= taken + spacing;
  }
}

// A rigid child that asks for the whole row (a text that would not wrap) would leave nothing to
// the children that stretch, however little they need. It gives way, as far as it can narrow at
// `height`, until they have their minimum widths.
void narrowRigid(std::vector<Slot>& slots, const UiChildWidths& widths, int room, int spacing,
                 int height) {
  int needed = 0;
  int count = 0;
  bool stretching = false;
  for (const Slot& slot : slots) {
    const UiWindow& child = *slot.child;
    if (kUiAxisX.isFixed(child)) continue;
    ++count;
    if (kUiAxisX.fills(child) || kUiAxisX.alignment(child) == UiAlignment::kCenter) {
      stretching = true;
      needed += widths.imposed(child) ? slot.along.size
                                      : std::min(slot.child->getMinimumWidth(), slot.along.size);
    } else {
      needed += slot.along.size;
    }
  }
  int excess = needed + std::max(count - 1, 0) * spacing - room;
  if (!stretching) return;
  for (Slot& slot : slots) {
    if (excess <= 0) return;
    UiWindow& child = *slot.child;
    if (kUiAxisX.isFixed(child) || kUiAxisX.fills(child) ||
        kUiAxisX.alignment(child) == UiAlignment::kCenter || widths.imposed(child)) {
      continue;
    }
    const int give = std::min(excess, slot.along.size - child.getWidthForHeight(height));
    if (give <= 0) continue;
    slot.along.size -= give;
    excess -= give;
  }
}

std::vector<Slot> distributeRow(UiHorizontalFrame& frame, UiSpan room) {
  const UiChildWidths widths(frame);
  std::vector<Slot> slots;
  for (UiWindow* child : frame.shownChildren()) {
    slots.push_back({child, {.size = widths.of(*child, room.size)}, {}});
  }
  narrowRigid(slots, widths, room.size, frame.getHSpacing(), frame.contentArea().h);
  distribute(slots, kUiAxisX, room, frame.getHSpacing(), Shortage::kLeavesNothing);
  return slots;
}

// A centred child that does not fit keeps its beginning in sight.
UiSpan alignAcross(const UiWindow& child, const UiLayoutAxis& axis, int size, UiSpan room) {
  if (axis.alignment(child) == UiAlignment::kCenter && size >= room.size) return {room.start, size};
  return axis.align(child, size, room);
}

int reachOf(const UiWindow& child, const UiLayoutAxis& axis, int size) {
  return size + (axis.isFixed(child) ? axis.positionOf(child) : 0);
}

template <typename Measure>
int lineLength(const UiPacker& frame, const UiLayoutAxis& axis, int spacing, Measure size_of) {
  int sum = 0;
  int count = 0;
  int largest = 0;
  for (UiWindow* child : frame.shownChildren()) {
    const int size = size_of(*child);
    largest = std::max(largest, reachOf(*child, axis, size));
    if (axis.isFixed(*child)) continue;
    sum += size;
    ++count;
  }
  return std::max(sum + std::max(count - 1, 0) * spacing, largest);
}

}  // namespace

UI_DEFINE_CLASS(UiHorizontalFrame, UiPacker, on<&UiPacker::onFocusRight>(SEL_FOCUS_NEXT),
                on<&UiPacker::onFocusLeft>(SEL_FOCUS_PREV));

int UiHorizontalFrame::measureWidth(UiSizeQuery query) {
  const UiChildWidths widths(*this, query);
  const auto width_of = [&](UiWindow& child) { return widths.counted(child); };
  return lineLength(*this, kUiAxisX, h_spacing_, width_of) + insets().horizontal();
}

int UiHorizontalFrame::measureHeight(int width, UiSizeQuery query) {
  const int inner = width - insets().horizontal();
  const UiChildHeights heights(*this, inner, query);
  int tallest = 0;
  for (const Slot& slot : distributeRow(*this, {insets().left, inner})) {
    UiWindow& child = *slot.child;
    const int height = heights.of(child, inner > 0 ? slot.along.size : child.getWidth());
    tallest = std::max(tallest, reachOf(child, kUiAxisY, height));
  }
  return tallest == 0 ? 0 : tallest + insets().vertical();
}

void UiHorizontalFrame::layout() {
  const UiRectangle room = contentArea();
  const UiChildHeights heights(*this, room.w);
  for (const Slot& slot : distributeRow(*this, uiColumns(room))) {
    UiWindow& child = *slot.child;
    const int height = child.hasOption(LAYOUT_FILL_Y) ? heights.uniform().value_or(room.h)
                                                      : heights.of(child, slot.along.size, room.h);
    child.place(uiRectangleOf(slot.along, alignAcross(child, kUiAxisY, height, uiRows(room))));
  }
  setFlag(FLAG_DIRTY, false);
}

UI_DEFINE_CLASS(UiVerticalFrame, UiPacker, on<&UiPacker::onFocusDown>(SEL_FOCUS_NEXT),
                on<&UiPacker::onFocusUp>(SEL_FOCUS_PREV));

int UiVerticalFrame::measureWidth(UiSizeQuery query) {
  const UiChildWidths widths(*this, query);
  int widest = 0;
  for (UiWindow* child : shownChildren()) {
    widest = std::max(widest, reachOf(*child, kUiAxisX, widths.counted(*child)));
  }
  return widest + insets().horizontal();
}

int UiVerticalFrame::measureHeight(int width, UiSizeQuery query) {
  if (width <= 1) return 0;
  const int inner = width - insets().horizontal();
  const UiChildHeights heights(*this, inner, query);
  const auto height_of = [&](UiWindow& child) { return heights.of(child, inner); };
  return lineLength(*this, kUiAxisY, v_spacing_, height_of) + insets().vertical();
}

void UiVerticalFrame::layout() {
  const UiRectangle room = contentArea();
  const UiChildWidths widths(*this);
  const UiChildHeights heights(*this, room.w);
  std::vector<Slot> slots;
  for (UiWindow* child : shownChildren()) {
    const bool fills = child->hasOption(LAYOUT_FILL_X) && !widths.imposed(*child);
    const int width = fills ? room.w : widths.of(*child, room.w);
    slots.push_back({child,
                     {.size = heights.of(*child, width, room.h)},
                     alignAcross(*child, kUiAxisX, width, uiColumns(room))});
  }
  distribute(slots, kUiAxisY, uiRows(room), v_spacing_, Shortage::kIsShared);
  for (const Slot& slot : slots) slot.child->place(uiRectangleOf(slot.across, slot.along));
  setFlag(FLAG_DIRTY, false);
}
