/*
 * Measures and lays out a wrapping bar, and moves it between its docks by command or by drag. The
 * geometry is worked out as if the bar were a row: UiAxis::turn swaps the directions for a column,
 * and the same turn brings the result back. Measuring and layout both start from items(), so they
 * agree on the children's sizes. A drag keeps its state in destination_ and shows it as an
 * inverted outline, which has to be drawn in pairs; the bar itself stays put until onEndDrag calls
 * dock or undock.
 */
#include "gui/bars/toolbar.h"

#include "gui/bars/toolbar_grip.h"
#include "gui/base/stream.h"
#include "gui/toolkit/dc.h"

namespace {

// The distance has to be less than this: a point 29 away from an edge is in reach, one 30 away is
// not.
constexpr int kDockingReach = 30;
constexpr UiPoint kUndockOffset{8, 8};

bool isMainContent(const UiWindow& window) {
  // The whole mask is compared, as a test for non-zero would also accept a window that fills in
  // one direction.
  return (window.getLayoutHints() & LAYOUT_FILL) == LAYOUT_FILL;
}

bool isFarSide(uint32_t side) { return side == LAYOUT_SIDE_BOTTOM || side == LAYOUT_SIDE_RIGHT; }

UiRectangle onScreen(const UiWindow& window) {
  return window.area().moved(window.translateToRoot({}));
}

// What is left of `area` beside a child that is packed at one of its sides.
UiRectangle beside(const UiRectangle& area, const UiWindow& child) {
  // For example, an area from y 0 to 600 with a top child that ends at 40 leaves 40 to 600.
  GrRect rest = area.box();
  const GrRect taken = onScreen(child).box();
  const uint32_t side = child.getLayoutHints() & LAYOUT_SIDE_MASK;
  if (side == LAYOUT_SIDE_TOP) rest.top = taken.bottom;
  if (side == LAYOUT_SIDE_BOTTOM) rest.bottom = taken.top;
  if (side == LAYOUT_SIDE_LEFT) rest.left = taken.right;
  if (side == LAYOUT_SIDE_RIGHT) rest.right = taken.left;
  return UiRectangle::fromBox(rest);
}

}  // namespace

// The dock commands are mapped as a range, so their four ids must stay adjacent.
UI_DEFINE_CLASS(UiToolbar, UiPacker, on<&UiToolbar::onCmdUndock>(SEL_COMMAND, ID_UNDOCK),
                on<&UiToolbar::onUpdUndock>(SEL_UPDATE, ID_UNDOCK),
                on<&UiToolbar::onCmdDock>(SEL_COMMAND, ID_DOCK_TOP, ID_DOCK_RIGHT),
                on<&UiToolbar::onUpdDock>(SEL_UPDATE, ID_DOCK_TOP, ID_DOCK_RIGHT),
                on<&UiToolbar::onBeginDrag>(SEL_BEGINDRAG, ID_TOOLBARGRIP),
                on<&UiToolbar::onDragged>(SEL_DRAGGED, ID_TOOLBARGRIP),
                on<&UiToolbar::onEndDrag>(SEL_ENDDRAG, ID_TOOLBARGRIP));

UiToolbar::UiToolbar(UiComposite* parent, uint32_t options, const UiRectangle& bounds,
                     const UiPadding& padding, int horizontal_spacing, int vertical_spacing)
    : UiPacker(parent, options, bounds, padding, horizontal_spacing, vertical_spacing) {}

UiToolbar::UiToolbar(UiComposite* parent, UiComposite* floating_shell, uint32_t options,
                     const UiRectangle& bounds, const UiPadding& padding, int horizontal_spacing,
                     int vertical_spacing)
    : UiToolbar(parent, options, bounds, padding, horizontal_spacing, vertical_spacing) {
  dry_dock_ = parent;
  wet_dock_ = floating_shell;
}

// Two passes: the first finds the largest default size for the uniform options, the second sizes
// the children. A fixed size is applied last and so wins over a uniform one; a grip keeps its
// default size whatever the options say. The result is turned, so size.x runs along the bar and
// size.y across it.
std::vector<UiToolbar::Item> UiToolbar::items(UiAxis along, int width) const {
  UiPoint largest;
  for (UiWindow* child : shownChildren()) {
    largest = {std::max(largest.x, child->getDefaultWidth()),
               std::max(largest.y, child->getDefaultHeight(width))};
  }
  std::vector<Item> items;
  for (UiWindow* child : shownChildren()) {
    UiPoint size{child->getDefaultWidth(), child->getDefaultHeight(width)};
    if (!dynamic_cast<UiToolbarGrip*>(child)) {
      if (hasOption(PACK_UNIFORM_WIDTH)) size.x = largest.x;
      if (hasOption(PACK_UNIFORM_HEIGHT)) size.y = largest.y;
      if (child->hasOption(LAYOUT_FIX_WIDTH)) size.x = child->getWidth();
      if (child->hasOption(LAYOUT_FIX_HEIGHT)) size.y = child->getHeight();
    }
    items.push_back({child, along.turn(size)});
  }
  return items;
}

int UiToolbar::thickest(const std::vector<Item>& items) {
  int thickness = 0;
  for (const Item& item : items) thickness = std::max(thickness, item.size.y);
  return thickness;
}

// The size without wrapping: a row's children end to end, or the thickness of a single column.
// Children of 20, 30 and 10 with a spacing of 2 make 64, plus the insets.
int UiToolbar::getDefaultWidth() {
  const std::vector<Item> row = items(axis(), 0);
  int width = 0;
  for (const Item& item : row) width += item.size.x + (&item == &row.front() ? 0 : getHSpacing());
  return (axis().vertical ? thickest(row) : width) + insets().horizontal();
}

// The thickness of the bar when it is `length` long. Without room, a row does not wrap at all and
// a column wraps at every child.
int UiToolbar::wrappedThickness(UiAxis along, int length) {
  const UiPoint margins = along.turn(UiPoint{insets().horizontal(), insets().vertical()});
  const int room = length - margins.x;
  const std::vector<Item> row = items(along, along.vertical ? 0 : room);
  const bool wraps = room > 0 || along.vertical;
  int lines = 0;
  int used = 0;
  // With a room of 100, no spacing and three children of 40, the third finds 80 used, 120 is too
  // much, and a second line starts. A child longer than the room still gets a line. `used`
  // includes the gap after the last child, so the test counts it before the next one. An empty bar
  // has no lines and comes to its margins alone.
  for (const Item& item : row) {
    if (lines == 0 || (wraps && used + item.size.x > room)) {
      ++lines;
      used = 0;
    }
    used += item.size.x + spacing(along);
  }
  return lines * thickest(row) + margins.y;
}

int UiToolbar::getDefaultHeight(int width) { return wrappedThickness({.vertical = false}, width); }

int UiToolbar::getWidthForHeight(int height) {
  return wrappedThickness({.vertical = true}, height);
}

// Children with the far hint fill lines of their own, from the opposite corner.
void UiToolbar::layout() {
  // From here to place() the coordinates are those of a row.
  const UiRectangle room = axis().turn(contentArea());
  const std::vector<Item> row = items(axis(), contentArea().w);
  const int thickness = thickest(row);
  UiPoint near_pen, far_pen;
  for (const Item& item : row) {
    const bool far = item.window->hasOption(axis().farHint());
    UiPoint& pen = far ? far_pen : near_pen;
    // The first child of a line stays there even when it is too long; without the test for 0 it
    // would leave an empty line before it.
    if (pen.x != 0 && pen.x + item.size.x > room.w) pen = {0, pen.y + thickness};

    // Far cells are measured back from the right and the bottom: in a room that ends at 100, a far
    // child of 20 starts at 80, and the next one of 20 at 60 if there is no spacing.
    const UiRectangle cell{far ? room.right() - pen.x - item.size.x : room.x + pen.x,
                           far ? room.bottom() - pen.y - thickness : room.y + pen.y, item.size.x,
                           thickness};
    // A grip, and a child that asks to fill across the bar (a separator line, say), take the
    // line's full thickness; any other child keeps its own and is centred.
    const bool across = dynamic_cast<UiToolbarGrip*>(item.window) ||
                        item.window->hasOption(UiAxis{!axis().vertical}.fillHint());
    // A child of 20 in a line of 24 is moved down by 2.
    const int height = across ? thickness : item.size.y;
    item.window->place(
        axis().turn(UiRectangle{cell.x, cell.y + (thickness - height) / 2, cell.w, height}));
    pen.x += item.size.x + spacing(axis());
  }
  setFlag(FLAG_DIRTY, false);
}

void UiToolbar::setDockingSide(uint32_t side) {
  if (side == getDockingSide()) return;
  // The old axis must be read before setLayoutHints, since axis() is derived from the options.
  // Far, center and fill hints are translated to the new direction, so a bar that filled its top
  // side fills the left side's length after the move; fixed sizes stay with width and height as
  // they are.
  const UiAxis from = axis(), to = axisOf(side);
  uint32_t hints = side | (options_ & (LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT));
  if (hasOption(from.farHint())) hints |= to.farHint();
  if (hasOption(from.centerHint())) hints |= to.centerHint();
  if (hasOption(from.fillHint())) hints |= to.fillHint();
  setLayoutHints(hints);
}

void UiToolbar::linkBeforeContent() {
  // The bar skips itself, as it may have the fill hints of main content too. Without any such
  // sibling, content ends up null.
  UiWindow* content = getParent()->getFirst();
  while (content && (content == this || !isMainContent(*content))) content = content->getNext();
  linkBefore(content);
}

void UiToolbar::dock(uint32_t side, std::optional<UiWindow*> after) {
  setDockingSide(side);
  // A bar that is not docked has the wet dock as its parent, so wet_dock_ can be used inside
  // without a test.
  if (dry_dock_ && !isDocked()) {
    reparent(dry_dock_);
    wet_dock_->hide();
  }
  if (!after) {
    linkBeforeContent();
  } else if (*after != this) {
    linkAfter(*after);
  }
}

void UiToolbar::undock() {
  if (!wet_dock_ || !isDocked()) return;
  // The screen position must be taken before reparent, while the bar still has its place in the
  // dock.
  const UiPoint place = translateToRoot(kUndockOffset);
  reparent(wet_dock_);
  const int width = wet_dock_->getDefaultWidth();
  // The shell is sized and placed before it is shown, its height being the one for the chosen
  // width.
  wet_dock_->position(place.x, place.y, width, wet_dock_->getDefaultHeight(width));
  wet_dock_->show();
}

void UiToolbar::setDryDock(UiComposite* dock) {
  // The parent is compared with the old dry dock, so the member changes last. A bar that floats
  // stays where it is and uses the new dock the next time it docks.
  if (dock && dock->isCreated() && getParent() == dry_dock_) {
    reparent(dock);
    linkBeforeContent();
  }
  dry_dock_ = dock;
}

void UiToolbar::setWetDock(UiComposite* dock) {
  // isDocked() still tests against the old shell here, so the assignment has to follow.
  if (dock && dock->isCreated() && !isDocked()) reparent(dock);
  wet_dock_ = dock;
}

void UiToolbar::onUpdUndock(const UiMessage& message) {
  // The check mark stands for floating, and the command is disabled without a shell, when undock()
  // would do nothing.
  command(message.sender, isDocked() ? ID_UNCHECK : ID_CHECK);
  command(message.sender, wet_dock_ ? ID_ENABLE : ID_DISABLE);
}

void UiToolbar::onUpdDock(const UiMessage& message) {
  // The id's offset is the side hint itself, as in onCmdDock. A floating bar checks none of the
  // four.
  const bool there = isDocked() && getDockingSide() == message.id() - ID_DOCK_TOP;
  command(message.sender, there ? ID_CHECK : ID_UNCHECK);
}

// Empty when `position` is out of that side's reach.
UiRectangle UiToolbar::outlineAtSide(uint32_t side, const UiRectangle& free_area,
                                     UiPoint position) {
  // Turning the area and the point makes the distance to any side a difference in y. The reach
  // extends to both sides of the edge, but along it the point must lie within the area.
  const UiAxis along = axisOf(side);
  const UiRectangle area = along.turn(free_area);
  const UiPoint point = along.turn(position);
  const int edge = isFarSide(side) ? area.bottom() : area.y;
  if (std::abs(point.y - edge) >= kDockingReach || point.x < area.x || point.x >= area.right()) {
    return {};
  }

  UiRectangle outline = along.turn(bounds());
  // The fill hint is looked up on the present axis, because the bar has not turned yet;
  // setDockingSide would carry it over to the new one.
  if (hasOption(axis().fillHint())) {
    outline.w = area.w;
  } else if (!hasOption(along.fixedSizeHint())) {
    outline.w = along.vertical ? getDefaultHeight(1) : getDefaultWidth();
  }
  if (!hasOption(UiAxis{!along.vertical}.fixedSizeHint())) {
    outline.h = wrappedThickness(along, outline.w);
  }
  outline.x = area.x;
  // At a far side the outline lies inward from the edge: an edge at 600 and a thickness of 30 give
  // 570.
  outline.y = isFarSide(side) ? edge - outline.h : edge;
  return along.turn(outline);
}

UiToolbar::Destination UiToolbar::destinationOf(UiPoint position) {
  // Unless a side is in reach, the bar floats at `position`. If either dock is missing it cannot
  // float, so the default is to dock again at its present side, behind its present neighbour.
  const bool can_float = dry_dock_ && wet_dock_;
  const UiWindow* dock = can_float ? dry_dock_ : getParent();
  Destination destination{area().moved(position), !can_float, getDockingSide(), getPrev()};

  UiRectangle free_area = onScreen(*dock);
  UiWindow* after = nullptr;
  const auto try_sides = [&] {
    for (const uint32_t side :
         {LAYOUT_SIDE_LEFT, LAYOUT_SIDE_RIGHT, LAYOUT_SIDE_TOP, LAYOUT_SIDE_BOTTOM}) {
      // A later hit overwrites an earlier one, so near a corner top and bottom win over left and
      // right, and a hit further inside the dock wins over one at its outer edge.
      const UiRectangle outline = outlineAtSide(side, free_area, position);
      if (!outline.empty()) destination = {outline, true, side, after};
    }
  };
  // The first try is against the whole dock with a null `after`, which puts the bar before its
  // siblings.
  try_sides();
  for (UiWindow* child : dock->shownChildren()) {
    const uint32_t hints = child->getLayoutHints();
    const bool placed_by_hand =
        (hints & LAYOUT_FIX_X) == LAYOUT_FIX_X || (hints & LAYOUT_FIX_Y) == LAYOUT_FIX_Y;
    // The bar's own space counts as free, and children placed by hand take none from the packed
    // area.
    if (child == this || placed_by_hand) continue;
    if (isMainContent(*child)) break;
    // Both variables must be updated before try_sides, which reads them by reference: the outline
    // then lies against this child and the bar would be linked behind it.
    free_area = beside(free_area, *child);
    after = child;
    try_sides();
  }
  return destination;
}

// Where the bar's corner is when the grip stays under the pointer.
UiPoint UiToolbar::draggedPosition(const UiMessage& message) const {
  const UiEvent& event = message.event();
  const auto* grip = dynamic_cast<UiWindow*>(message.sender);
  // With the pointer at x 300, pressed at 4 within a grip that starts at 2 in the bar, the bar's
  // corner is at 294.
  return event.rootPoint() - UiPoint{event.pressX, event.pressY} -
         (grip ? grip->bounds().origin() : UiPoint{});
}

void UiToolbar::invertOutline() {
  UiPaintDevice dc = UiPaintDevice::forWindow(*getTopmostAncestor());
  // Drawing has to cross the child windows, or the outline would be cut where they lie.
  dc.setClipChildren(false);
  // XOR makes a second drawing of the same outline restore the pixels, so destination_ must not
  // change between the two.
  dc.setFunction(BLT_XOR);
  dc.drawOutline(destination_.outline);
}

void UiToolbar::onBeginDrag() {
  // Starts from the present place, so the first onDragged has an outline to erase, and a release
  // without movement docks a docked bar where it was.
  destination_ = {onScreen(*this), isDocked(), getDockingSide(), getPrev()};
  invertOutline();
}

void UiToolbar::onDragged(const UiMessage& message) {
  const Destination next = destinationOf(draggedPosition(message));
  const bool moved = next.outline != destination_.outline;
  if (moved) invertOutline();
  // Stored even when the outline has not moved, since the side or the sibling may differ under an
  // equal outline.
  destination_ = next;
  if (moved) invertOutline();
}

void UiToolbar::onEndDrag(const UiMessage& message) {
  // The outline is erased before any window moves beneath it.
  invertOutline();
  if (destination_.docks) return dock(destination_.side, destination_.after);
  const UiPoint position = draggedPosition(message);
  undock();
  // x_ and y_ are the bar's place inside the shell; taking them off puts the bar's corner, not the
  // shell's, at the dragged position. If the bar was floating already, undock() did nothing and
  // this is the whole move.
  if (wet_dock_) wet_dock_->move(position.x - x_, position.y - y_);
}

void UiToolbar::save(UiStream& stream) const {
  UiPacker::save(stream);
  stream.save(dry_dock_, wet_dock_);
}

void UiToolbar::load(UiStream& stream) {
  UiPacker::load(stream);
  // Read in the order in which save writes them, after the base class's part.
  stream.load(dry_dock_, wet_dock_);
}
