/*
 * Lays the shown children out in a row with bars between them and lets the user drag a bar. The
 * geometry is worked out in row coordinates, with x running along the panes, and toRow and fromRow
 * map a vertical or reversed splitter to them. A press records the pane before the bar, motion
 * moves split_, and placePanes gives that pane its new length. With tracking this happens at every
 * move; without it an inverted band stands in for the bar until the release.
 */
#include "gui/containers/splitter.h"

#include <climits>

#include "gui/base/stream.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/dc.h"
#include "gui/toolkit/window_settings.h"

namespace {

constexpr char16_t kVerticalSetting[] = u"Vertical";

}  // namespace

UI_DEFINE_CLASS(UiSplitter, UiComposite, on<&UiSplitter::onLeftButtonPress>(SEL_LEFTBUTTONPRESS),
                on<&UiSplitter::onLeftButtonRelease>(SEL_LEFTBUTTONRELEASE),
                on<&UiSplitter::onMotion>(SEL_MOTION), on<&UiSplitter::onFocusMove>(SEL_FOCUS_UP),
                on<&UiSplitter::onFocusMove>(SEL_FOCUS_DOWN),
                on<&UiSplitter::onFocusMove>(SEL_FOCUS_LEFT),
                on<&UiSplitter::onFocusMove>(SEL_FOCUS_RIGHT),
                on<&UiSplitter::onFocusMove>(SEL_FOCUS_PREV),
                on<&UiSplitter::onFocusMove>(SEL_FOCUS_NEXT));

UiSplitter::UiSplitter(UiComposite* parent, UiObject* target, UiMessageId message, uint32_t options,
                       const UiRectangle& bounds)
    : UiComposite(parent, options, bounds), initial_options_(options) {
  setFlag(FLAG_SHOWN);
  target_ = target;
  message_ = message;
  chooseCursor();
}

void UiSplitter::chooseCursor() {
  UiCursor* cursor =
      getApp()->getDefaultCursor(axis().vertical ? CURSOR_ROW_SPLITTER : CURSOR_COLUMN_SPLITTER);
  setDefaultCursor(cursor);
  setDragCursor(cursor);
}

// A pane without a size gets its default one in the next layout.
void UiSplitter::setSplitterStyle(uint32_t style) {
  // The exclusive or leaves the style bits that differ, so setting the present style again resizes
  // nothing.
  const uint32_t changed = (options_ ^ style) & SPLITTER_STYLE_MASK;
  replaceOptions(SPLITTER_STYLE_MASK, style);
  if (changed & SPLITTER_VERTICAL) {
    for (UiWindow* pane : shownChildren()) pane->resize(0, 0);
    chooseCursor();
  }
  // Reversing changes which end pane fills the rest of the row, so those two lose their size while
  // the panes between keep theirs.
  if ((changed & SPLITTER_REVERSED) && getFirst()) {
    getFirst()->resize(0, 0);
    getLast()->resize(0, 0);
  }
  if (changed & (SPLITTER_VERTICAL | SPLITTER_REVERSED)) recalc();
}

int UiSplitter::measure(bool along_axis, int (*size)(UiWindow&)) {
  int total = 0;
  int gap = 0;
  for (UiWindow* pane : shownChildren()) {
    // The gap is 0 for the first pane and the bar's size from then on: panes of 50, 70 and 30 with
    // bars of 4 make 158 along the axis. Across it the largest, 70, counts.
    total = along_axis ? total + std::exchange(gap, bar_size_) + size(*pane)
                       : std::max(total, size(*pane));
  }
  return total;
}

int UiSplitter::getDefaultWidth() {
  return measure(!axis().vertical, [](UiWindow& pane) { return pane.getDefaultWidth(); });
}

int UiSplitter::getDefaultHeight(int) {
  return measure(axis().vertical, [](UiWindow& pane) { return pane.getDefaultHeight(INT_MAX); });
}

UiRectangle UiSplitter::toRow(const UiRectangle& box) const {
  UiRectangle row = axis().turn(box);
  if (reversed()) row.x = length() - row.right();
  return row;
}

// Undoes toRow, so the mirroring comes before the turn here and after it there. At length 300, a
// reversed row box from 0 to 100 lands at 200 to 300.
UiRectangle UiSplitter::fromRow(UiRectangle box) const {
  if (reversed()) box.x = length() - box.right();
  return axis().turn(box);
}

int UiSplitter::pointerInRow(const UiEvent& event) const {
  // A box one pixel wide is converted because mirroring works from the right edge: at length 300,
  // pixel 0 becomes 299.
  return toRow({event.windowX, event.windowY, 1, 1}).x;
}

std::vector<UiWindow*> UiSplitter::panesInRow() const {
  std::vector<UiWindow*> panes;
  for (UiWindow* pane : shownChildren()) panes.push_back(pane);
  // A reversed row starts with the last child at the far end. The children keep their order on
  // screen, but the first one now comes last in the row and fills what is left.
  if (reversed()) std::ranges::reverse(panes);
  return panes;
}

int UiSplitter::defaultLength(UiWindow& pane) const {
  return axis().vertical ? pane.getDefaultHeight(width_) : pane.getDefaultWidth();
}

void UiSplitter::placePanes() {
  const std::vector<UiWindow*> panes = panesInRow();
  // A pane that the user has closed up still has its breadth, unlike a new one. It stays closed
  // during a drag and, in two of the four styles, for good.
  const bool reopens_panes = !dragged_ && reversed() == axis().vertical;
  UiRectangle place{0, 0, 0, axis().turn(area()).h};
  for (UiWindow* pane : panes) {
    const UiRectangle present = axis().turn(pane->bounds());
    const bool unsized = present.w <= 1 && (reopens_panes || present.h <= 1);
    // The last pane in the row takes the rest whatever its own size. With length 300, bars of 4
    // and panes of 100 and 80, the third starts at 188 and gets 112.
    if (pane == panes.back()) {
      place.w = std::max(length() - place.x, 0);
    } else if (pane == dragged_) {
      // The dragged pane ends where the bar now begins. Panes after it keep their lengths and
      // shift, and the last one makes up the difference.
      place.w = split_ - place.x;
    } else {
      place.w = unsized ? defaultLength(*pane) : present.w;
    }
    pane->place(fromRow(place));
    place.x = place.right() + bar_size_;
  }
}

void UiSplitter::layout() {
  // Without tracking, a drag changes nothing until it ends.
  UiWindow* const dragged = tracking() ? dragged_ : std::exchange(dragged_, nullptr);
  placePanes();
  // Put back so that the drag can go on after this layout.
  dragged_ = dragged;
  setFlag(FLAG_DIRTY, false);
}

// Inverting the same place twice restores it, so one call draws the band and the next erases it.
// split_ must not change between the two. Children are not clipped, because the band crosses the
// panes.
void UiSplitter::invertBand() {
  UiPaintDevice dc = UiPaintDevice::forWindow(*this);
  dc.setClipChildren(false);
  dc.setFunction(BLT_INVERT);
  dc.fillRectangle(fromRow({split_, 0, bar_size_, axis().turn(area()).h}));
}

bool UiSplitter::onLeftButtonPress(const UiMessage& message) {
  if (!isEnabled()) return false;
  grab();
  // The target may take the press, and then no drag begins.
  if (forward(message)) return true;
  const int pointer = pointerInRow(message.event());
  for (UiWindow* pane : shownChildren()) {
    const int bar = toRow(pane->bounds()).right();
    if (pointer < bar || pointer >= bar + bar_size_) continue;
    dragged_ = pane;
    split_ = bar;
    // Remembers where the bar was gripped, so that it does not jump to the pointer. Pressed at 102
    // on a bar at 100, it moves to 148 when the pointer reaches 150.
    offset_ = pointer - bar;
    if (!tracking()) invertBand();
    setFlag(FLAG_PRESSED);
    setFlag(FLAG_UPDATE, false);
    break;
  }
  return true;
}

bool UiSplitter::onMotion(const UiMessage& message) {
  // The pane may have ceased to be a child since the press, so this is checked before its bounds
  // are used.
  if (!hasFlag(FLAG_PRESSED) || indexOfChild(dragged_) < 0) return false;
  const uint32_t keeps_default = axis().fillHint() | axis().fixedSizeHint();
  int lowest = toRow(dragged_->bounds()).x;
  // A pane with both the fill and the fixed size hint cannot be dragged below its default length.
  if ((dragged_->getLayoutHints() & keeps_default) == keeps_default) {
    lowest += defaultLength(*dragged_);
  }
  // The upper limit is applied last and wins a conflict: with length 100, a bar of 4 and a lowest
  // of 98, the split is 96.
  const int split =
      std::min(std::max(pointerInRow(message.event()) - offset_, lowest), length() - bar_size_);
  if (split == split_) return true;

  // Erases the band at the old split_, which therefore has to happen before the new one is stored.
  if (!tracking()) invertBand();
  split_ = split;
  setFlag(FLAG_CHANGED);
  if (tracking()) {
    placePanes();
    notify(SEL_CHANGED);
  } else {
    invertBand();
  }
  return true;
}

bool UiSplitter::onLeftButtonRelease(const UiMessage& message) {
  if (!isEnabled()) return false;
  // Both flags are read before they are cleared below.
  const bool changed = hasFlag(FLAG_CHANGED);
  const bool has_band = hasFlag(FLAG_PRESSED) && !tracking();
  if (has_band) invertBand();
  ungrab();
  setFlag(FLAG_UPDATE);
  setFlag(FLAG_PRESSED | FLAG_CHANGED, false);

  const bool taken = forward(message);
  // placePanes needs dragged_ to apply split_, so the pane is forgotten only afterwards. If the
  // target takes the release, an untracked drag leaves the panes as they were.
  if (!taken && has_band) placePanes();
  dragged_ = nullptr;
  if (taken || !changed) return true;
  // Motion sent no SEL_CHANGED without tracking, so one goes out here ahead of the command.
  if (has_band) notify(SEL_CHANGED);
  notify(SEL_COMMAND);
  return true;
}

UiResult UiSplitter::onFocusMove(const UiMessage& message) {
  const UiMessageType back = axis().vertical ? SEL_FOCUS_UP : SEL_FOCUS_LEFT;
  const UiMessageType forth = axis().vertical ? SEL_FOCUS_DOWN : SEL_FOCUS_RIGHT;
  if (message.type() == back || message.type() == SEL_FOCUS_PREV) return onFocusPrev(message);
  if (message.type() == forth || message.type() == SEL_FOCUS_NEXT) return onFocusNext(message);
  // Arrow keys across the axis are left unhandled.
  return 0;
}

void UiSplitter::saveSettings() {
  UiWindowSettings settings(*this);
  if (!settings.valid()) return;
  UiComposite::saveSettings();
  settings.writeUnlessDefault(kVerticalSetting, axis().vertical,
                              (initial_options_ & SPLITTER_VERTICAL) != 0);
}

bool UiSplitter::loadSettings() {
  const UiWindowSettings settings(*this);
  if (!settings.valid() || !UiComposite::loadSettings()) return false;
  // Only a turn is stored, so nothing stored means the way it was built.
  const bool vertical =
      settings.readInt(kVerticalSetting, (initial_options_ & SPLITTER_VERTICAL) != 0) != 0;
  replaceOptions(SPLITTER_VERTICAL, vertical ? SPLITTER_VERTICAL : SPLITTER_HORIZONTAL);
  chooseCursor();
  return true;
}

void UiSplitter::save(UiStream& stream) const {
  UiComposite::save(stream);
  stream.save(bar_size_);
}

void UiSplitter::load(UiStream& stream) {
  // Reads in the order in which save writes: the base class first, then the bar's size.
  UiComposite::load(stream);
  stream.load(bar_size_);
}
