/*
 * Stacks entries in a row or column and manages the grab shared by a chain of open popups.
 * openAt() measures, places and shows the popup, then grabs pointer and keyboard unless another
 * window holds the grab for it. The pointer grab is released while the pointer is over a popup of
 * the chain and taken again when it moves away. Outside presses, cancelling keys and a lost grab
 * lead to ID_UNPOST, which goes up to the grab holder; a popup without a holder dismisses itself.
 */
#include "gui/toolkit/popup.h"

#include <algorithm>

#include "gui/toolkit/app.h"
#include "gui/toolkit/dc.h"
#include "gui/toolkit/space_share.h"

namespace {

// The sizes of a popup's children in one direction.
class Extent {
 public:
  void add(int size) {
    largest_ = std::max(largest_, size);
    sum_ += size;
    ++count_;
  }
  int largest() const { return largest_; }
  // For sizes 10, 30 and 20 the sum is 60, or 3 * 30 = 90 when uniform.
  int sum(bool uniform) const { return uniform ? count_ * largest_ : sum_; }

 private:
  int largest_ = 0;
  int sum_ = 0;
  int count_ = 0;
};

bool covers(const UiWindow& window, UiPoint screen_point) {
  return window.area().contains(window.translateFromRoot(screen_point));
}

}  // namespace

UI_DEFINE_CLASS(UiPopup, UiShell, on<&UiPopup::onEnter>(SEL_ENTER),
                on<&UiPopup::onLeave>(SEL_LEAVE), on<&UiPopup::onMotion>(SEL_MOTION),
                on<&UiPopup::onMap>(SEL_MAP), on<&UiPopup::onFocusNext>(SEL_FOCUS_NEXT),
                on<&UiPopup::onFocusPrev>(SEL_FOCUS_PREV),
                on<&UiPopup::onButtonPress>(SEL_LEFTBUTTONPRESS),
                on<&UiPopup::onButtonPress>(SEL_MIDDLEBUTTONPRESS),
                on<&UiPopup::onButtonPress>(SEL_RIGHTBUTTONPRESS),
                on<&UiPopup::onButtonRelease>(SEL_LEFTBUTTONRELEASE),
                on<&UiPopup::onButtonRelease>(SEL_MIDDLEBUTTONRELEASE),
                on<&UiPopup::onButtonRelease>(SEL_RIGHTBUTTONRELEASE),
                on<&UiPopup::onKeyPress>(SEL_KEYPRESS), on<&UiPopup::onKeyRelease>(SEL_KEYRELEASE),
                on<&UiPopup::onUngrabbed>(SEL_UNGRABBED),
                on<&UiPopup::onCmdClosePopup>(SEL_COMMAND, ID_UNPOST),
                on<&UiPopup::onHandled>(SEL_COMMAND, ID_FIRST_CHOICE, ID_LAST_CHOICE));

UiPopup::UiPopup(UiWindow* owner, uint32_t options, const UiRectangle& bounds)
    : UiShell(owner, options, bounds), colors_(UiBorderColors::stock(*getApp())) {
  setFlag(FLAG_POPUP);
  colors_.border = colors_.shadow;
}

void UiPopup::setColor(UiColorRef& field, const UiColorRef& color) {
  field = color;
  updateArea();
}

void UiPopup::setFrameStyle(uint32_t style) {
  // Read before the options change. Children have to be laid out again only if the border takes a
  // different width; otherwise repainting is enough.
  const int old_border = getBorderWidth();
  if (!replaceOptions(FRAME_STYLE_MASK, style)) return;
  if (getBorderWidth() != old_border) recalc();
  updateArea();
}

void UiPopup::setLayoutDirection(uint32_t direction) {
  if (replaceOptions(POPUP_ROW_LAYOUT, direction)) recalc();
}

int UiPopup::getDefaultWidth() {
  Extent widths;
  for (UiWindow* child : shownChildren()) {
    const bool ignored =
        child->hasOption(LAYOUT_IGNORE_WIDTH) && !child->hasOption(LAYOUT_FIX_WIDTH);
    // An ignored child is still added, as 0, so that it counts as one of the equal cells in a
    // uniform row.
    widths.add(ignored ? 0 : child->wantedWidth());
  }
  // Widths add up in a row, while a column is as wide as its widest child. Children 40 and 60 wide
  // in a column with a border of 2 need 60 + 2 * 2 = 64.
  const int inner =
      getLayoutDirection() ? widths.sum(hasOption(PACK_UNIFORM_WIDTH)) : widths.largest();
  return inner + 2 * getBorderWidth();
}

int UiPopup::getDefaultHeight(int width) {
  Extent heights;
  for (UiWindow* child : shownChildren())
    heights.add(child->wantedHeight(width - 2 * getBorderWidth()));
  const int inner =
      getLayoutDirection() ? heights.largest() : heights.sum(hasOption(PACK_UNIFORM_HEIGHT));
  return inner + 2 * getBorderWidth();
}

// Gives one length per shown child, in child order, along the direction of the layout. layout()
// matches them to the children by position alone.
std::vector<int> UiPopup::childLengths(int inner_width) {
  const bool row = getLayoutDirection();
  // Stays empty unless uniform sizes are asked for along the layout direction; across it, each
  // child gets the full cell anyway.
  std::optional<int> uniform;
  if (row && hasOption(PACK_UNIFORM_WIDTH)) uniform = maxChildWidth();
  if (!row && hasOption(PACK_UNIFORM_HEIGHT)) uniform = maxChildHeight(inner_width);

  std::vector<int> lengths;
  for (UiWindow* child : shownChildren()) {
    if (uniform && !child->hasOption(row ? LAYOUT_FIX_WIDTH : LAYOUT_FIX_HEIGHT)) {
      lengths.push_back(*uniform);
    } else {
      lengths.push_back(row ? child->wantedWidth() : child->wantedHeight(inner_width));
    }
  }
  return lengths;
}

void UiPopup::layout() {
  const bool row = getLayoutDirection();
  const auto stretches = [&](const UiWindow* child) {
    return row ? child->hasOption(LAYOUT_FILL_X) && !child->hasOption(LAYOUT_FIX_WIDTH)
               : child->hasOption(LAYOUT_FILL_Y) && !child->hasOption(LAYOUT_FIX_HEIGHT);
  };
  UiRectangle cell = area().shrunk(getBorderWidth());
  // References into `cell`: writing them moves and sizes the rectangle handed to place(), while
  // the other direction keeps the full inner size.
  int& start = row ? cell.x : cell.y;
  int& length = row ? cell.w : cell.h;
  // Must be computed before the loop below overwrites cell.w in a row.
  const std::vector<int> lengths = childLengths(cell.w);

  UiSpaceShare share;
  // What the children of fixed length leave over. With 100 inside and such children of 20 and 30,
  // the stretching ones share 50. The share has to know all of them before the first take(), hence
  // two passes.
  int room = length;
  for (auto wanted = lengths.begin(); UiWindow * child : shownChildren()) {
    if (stretches(child)) {
      share.add(*wanted++);
    } else {
      room -= *wanted++;
    }
  }
  UiWindow* child = getFirst();
  // Hidden children have no entry in `lengths`. Since each entry stands for a shown child, the
  // search for the next one always ends at a child.
  for (const int wanted : lengths) {
    while (!child->shown()) child = child->getNext();
    length = stretches(child) ? share.take(wanted, room) : wanted;
    std::exchange(child, child->getNext())->place(cell);
    start += length;
  }
  UiWindow::layout();
}

void UiPopup::drawBackground(UiDC& dc, const UiRectangle&) {
  dc.fillRectangle(area().shrunk(getBorderWidth()), back_color_);
  drawFrame(dc, area());
}

void UiPopup::drawFrame(UiDC& dc, const UiRectangle& rectangle) const {
  UiBorderColors colors = colors_;
  // Works on a copy, so the popup's own colours stay as set.
  if (getFrameStyle() == (FRAME_RAISED | FRAME_THICK)) std::swap(colors.base, colors.hilite);
  uiDrawBorder(dc, rectangle, options_, colors);
}

void UiPopup::openAt(UiWindow* grab_holder, int x, int y, int width, int height) {
  // Null means that this popup holds the grab itself; dismiss() and the handlers below rely on
  // that.
  grab_holder_ = grab_holder == this ? nullptr : grab_holder;
  forceRefresh();  // The entries take their state before they are measured.
  // The width is settled first because the height is measured for it. A size below 2 asks for the
  // default.
  if (getAutoSize() || width < 2) width = getDefaultWidth();
  if (getAutoSize() || height < 2) height = getDefaultHeight(width);
  place(keepOnScreen({x, y, width, height}));
  forceRefresh();
  show();
  raise();
  // With a holder, neither pointer nor keyboard is grabbed here.
  if (grab_holder_) return;
  grab();
  grabKeyboard();
}

// Not with its owner, which would come up over the menus that opened this one.
void UiPopup::raise() {
  if (UiWindow* shell = getOwnerShell()) shell->setShellState(true);
  UiComposite::raise();
}

void UiPopup::dismiss() {
  // Clears the holder for the next opening, and ungrabs only if this popup had no holder.
  if (!std::exchange(grab_holder_, nullptr)) ungrab();
  hide();
  if (UiWindow* shell = getOwnerShell()) shell->setShellState(false);
}

// The holder passes the command down to its entries, which close their cascades with dismiss().
UiResult UiPopup::onCmdClosePopup(const UiMessage& message) {
  // With a holder, the popup does not hide itself here but sends the command up, with its data.
  if (grab_holder_) {
    command(grab_holder_, ID_UNPOST, message.data);
  } else {
    dismiss();
    if (grabbedKeyboard()) ungrabKeyboard();
  }
  // Entries hear of it in both cases, so that cascades opened from here close as well.
  for (UiWindow* child : children()) command(child, ID_UNPOST);
  return 1;
}

void UiPopup::releaseChainGrab() {
  // The grab may belong to another window of the chain, so it is the holder that is asked to let
  // go.
  if (getGrabHolder()->grabbed()) getGrabHolder()->ungrab();
}

UiResult UiPopup::onEnter(const UiMessage& message) {
  UiShell::onEnter(message);
  // Other kinds of crossing leave the grab as it is.
  if (message.event().code == CROSSING_NORMAL) releaseChainGrab();
  return 1;
}

UiResult UiPopup::onLeave(const UiMessage& message) {
  UiShell::onLeave(message);
  // A hidden popup or one whose holder already has the grab needs nothing more.
  if (message.event().code != CROSSING_NORMAL || !shown() || getGrabHolder()->grabbed()) return 1;
  if (grab_holder_) {
    // The holder decides with its own handler whether the pointer has left it too.
    grab_holder_->handle(message);
  } else if (!covers(*this, message.event().rootPoint())) {
    grab();
  }
  return 1;
}

UiResult UiPopup::onMotion(const UiMessage& message) {
  const UiPoint point = message.event().rootPoint();
  UiWindow* holder = getGrabHolder();
  if (covers(*this, point)) {
    releaseChainGrab();
  } else if (shown() && !covers(*holder, point) && !holder->grabbed()) {
    holder->grab();
  }
  return 1;
}

UiResult UiPopup::onMap(const UiMessage& message) {
  forward(message);
  // The popup may have opened right under the pointer, so its present position is looked up here.
  const std::optional<PointerState> pointer = getCursorPosition();
  if (pointer && area().contains(pointer->point)) releaseChainGrab();
  return 1;
}

UiResult uiPassClickOn(UiApp& app, const UiMessage& press, UiMessageType type) {
  UiEvent& event = press.event();
  UiWindow* window = app.getWindowAt(event.rootX, event.rootY);
  // A press over no window, or over one that does not accept input now, is used up without effect.
  if (!window || !app.acceptsInputAfterPopups(window)) return 1;

  if (UiWindow* shell = window->getShell(); shell && !shell->hasFocus()) shell->setFocus();
  // The event still has the popup's coordinates; the root point is common to both windows.
  event.setWindowPoint(window->translateFromRoot(event.rootPoint()));
  UiEvent crossing = event;
  crossing.code = CROSSING_NORMAL;
  // The target gets an enter before the press, as if the pointer had just arrived. The copy leaves
  // the press event's own code untouched.
  app.send(window, SEL_ENTER, 0, &crossing);
  app.core().pointer_window = window;  // so that it is told when the pointer leaves
  // SEL_NONE passes the press on under its own type.
  return app.send(window, type != SEL_NONE ? type : press.type(), 0, &event);
}

// The click that closes the chain also acts on what lies under the pointer: a left click as
// such, any other as a right click, which asks for the context there.
UiResult UiPopup::onButtonPress(const UiMessage& message) {
  UiApp& app = *getApp();
  // The chain closes before the window under the pointer is looked up, so the click can reach what
  // the popups covered.
  command(this, ID_UNPOST, uiToData(true));
  // A press on the popup itself is used up by the closing.
  if (app.getWindowAt(message.event().rootX, message.event().rootY) == this) return 1;
  const bool left = message.event().has(STATE_LEFTBUTTON);
  return uiPassClickOn(app, message, left ? SEL_LEFTBUTTONPRESS : SEL_RIGHTBUTTONPRESS);
}

UiResult UiPopup::onButtonRelease(const UiMessage& message) {
  // Only a release after a real drag closes the popup, so a plain click can leave it open.
  if (message.event().movedFar) command(this, ID_UNPOST);
  return 1;
}

UiResult UiPopup::onUngrabbed(const UiMessage& message) {
  forward(message);
  // Without the grab, the popup can no longer count on seeing presses outside it.
  return command(this, ID_UNPOST);
}

// In a menu, a plain letter works as the entry's Alt key.
UiResult UiPopup::offerAccelerator(const UiMessage& message, bool as_alt) {
  if (!getAccelTable()) return 0;
  // Control combinations go to the table unchanged. Otherwise the Alt bit is written into the
  // event itself and stays there after the call.
  if (as_alt && !message.event().has(STATE_CONTROL)) message.event().state |= STATE_ALT;
  return getAccelTable()->handle(this, message.selector, message.data);
}

UiResult UiPopup::onKeyPress(const UiMessage& message) {
  UiEvent& event = message.event();
  if (event.code == KC_CANCEL || event.code == KC_ALT_L || event.code == KC_ALT_R) {
    command(this, ID_UNPOST, uiToData(true));
    event.state &= ~STATE_MODIFIERKEY;
    event.type = SEL_NONE;  // Nor will the release count as Alt alone.
    return 1;
  }
  // The highlighted entry comes first, then the arrow keys, and the accelerators get what is left.
  if (UiWindow* entry = findActiveChild(); entry && entry->handle(message)) return 1;
  // The data travels through moveHilite() to the entry that loses the highlight.
  if (event.mainKey() == KC_DOWN) return send(this, SEL_FOCUS_NEXT, 0, uiToData(true));
  if (event.mainKey() == KC_UP) return send(this, SEL_FOCUS_PREV, 0, uiToData(true));
  // Only characters above the space count as plain: "f" is looked up as Alt+f, while space, Return
  // and Escape keep their state.
  return offerAccelerator(message, !event.text.empty() && event.text[0] > u' ');
}

UiResult UiPopup::onKeyRelease(const UiMessage& message) {
  if (UiWindow* entry = findActiveChild(); entry && entry->handle(message)) return 1;
  const uint32_t key = message.event().mainKey();
  // Escape closes on release; onKeyPress() has no case of its own for it.
  if (key == KC_ESCAPE || key == KC_CANCEL) return command(this, ID_UNPOST);
  // Releases of the arrow keys are used up here, as their presses have already moved the
  // highlight.
  return key == KC_UP || key == KC_DOWN ? 1 : offerAccelerator(message, /*as_alt=*/true);
}

// SEL_ITEM_HILITE with data only asks whether the entry can take the highlight.
UiResult UiPopup::moveHilite(const UiMessage& message, bool forwards) {
  const auto step = [&](UiWindow* entry) { return forwards ? entry->getNext() : entry->getPrev(); };
  const auto find_from = [&](UiWindow* entry) {
    while (entry && !send(entry, SEL_ITEM_HILITE, 0, uiToData(true))) entry = step(entry);
    return entry;
  };
  UiWindow* current = findActiveChild();
  // Searches from the neighbour of the current entry to the end, then once more from the opposite
  // end. With A, B and C, where B refuses and C is highlighted, going forwards wraps round to A.
  UiWindow* found = current ? find_from(step(current)) : nullptr;
  if (!found) found = find_from(forwards ? getFirst() : getLast());
  // The result 0 says that no entry can take the highlight, and the current one keeps its state.
  if (!found) return 0;
  send(current, SEL_ITEM_UNHILITE, 0, message.data);
  send(found, SEL_ITEM_HILITE);
  return 1;
}

UiResult UiPopup::onFocusNext(const UiMessage& message) { return moveHilite(message, true); }

UiResult UiPopup::onFocusPrev(const UiMessage& message) { return moveHilite(message, false); }
