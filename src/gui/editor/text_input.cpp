// The editor's life, caret, selection, mouse, keyboard, exchange and commands.
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "gui/base/report.h"
#include "gui/base/utilities.h"
#include "gui/editor/text.h"
#include "gui/lists/widget_support.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/font.h"

// Ties messages to their handlers. Key handlers seldom touch the text themselves: they send the
// editor its own commands, which come back through onCommand to runCommand and its groups. Edits
// then go through the buffer's replace and end in finish, which places the caret and reports the
// change. For the mouse, a press sets mode_, and motion, auto-scroll and release act on it until
// it is MOUSE_NONE again. Commands are bound as one range, from ID_CURSOR_TOP to before ID_LAST,
// so a new one must lie inside it.
UI_DEFINE_CLASS(
    UiText, UiScrollArea, on<&UiText::onLeftButtonPress>(SEL_LEFTBUTTONPRESS),
    on<&UiText::onLeftButtonRelease>(SEL_LEFTBUTTONRELEASE),
    on<&UiText::onMiddleButtonPress>(SEL_MIDDLEBUTTONPRESS),
    on<&UiText::onMiddleButtonRelease>(SEL_MIDDLEBUTTONRELEASE),
    on<&UiText::onRightButtonPress>(SEL_RIGHTBUTTONPRESS),
    on<&UiText::onRightButtonRelease>(SEL_RIGHTBUTTONRELEASE), on<&UiText::onMotion>(SEL_MOTION),
    on<&UiText::onUngrabbed>(SEL_UNGRABBED), on<&UiText::onAutoScroll>(SEL_TIMEOUT, ID_AUTOSCROLL),
    on<&UiText::onBlink>(SEL_TIMEOUT, ID_BLINK), on<&UiText::onFocusIn>(SEL_FOCUSIN),
    on<&UiText::onFocusOut>(SEL_FOCUSOUT), on<&UiText::onKeyPress>(SEL_KEYPRESS),
    on<&UiText::onKeyRelease>(SEL_KEYRELEASE), on<&UiText::onSelectionLost>(SEL_SELECTION_LOST),
    on<&UiText::onBeginDrag>(SEL_BEGINDRAG), on<&UiText::onDragged>(SEL_DRAGGED),
    on<&UiText::onEndDrag>(SEL_ENDDRAG), on<&UiText::onDndMotion>(SEL_DND_MOTION),
    on<&UiText::onDndLeave>(SEL_DND_LEAVE), on<&UiText::onDndDrop>(SEL_DND_DROP),
    on<&UiText::onDndRequest>(SEL_DND_REQUEST), on<&UiText::onDataRequest>(SEL_SELECTION_REQUEST),
    on<&UiText::onClipboardLost>(SEL_CLIPBOARD_LOST),
    on<&UiText::onDataRequest>(SEL_CLIPBOARD_REQUEST),
    on<&UiText::onQueryTip>(SEL_UPDATE, ID_QUERY_HINT),
    on<&UiText::onQueryHelp>(SEL_UPDATE, ID_QUERY_HELP),
    on<&UiText::onCmdSetStringValue>(SEL_COMMAND, ID_SETSTRINGVALUE),
    on<&UiText::onCmdGetStringValue>(SEL_COMMAND, ID_GETSTRINGVALUE),
    on<&UiText::onCommand>(SEL_COMMAND, UiText::ID_CURSOR_TOP, UiText::ID_LAST - 1),
    on<&UiText::onUpdateCommand>(SEL_UPDATE, UiText::ID_CURSOR_TOP, UiText::ID_LAST - 1));

namespace {

// The index is the offset of a command from its group's first id: 0 brace, 1 bracket, 2
// parenthesis. The ids, this string and kClosing must keep one order. The fourth pair has no
// entry, so the users test for an index below 3.
constexpr std::u16string_view kOpening = u"{[(";
constexpr std::u16string_view kClosing = u"}])";

}  // namespace

// ---- Life.

UiText::UiText(UiComposite* parent, UiObject* target, UiMessageId message, uint32_t options,
               const UiRectangle& bounds)
    : UiScrollArea(parent, options, bounds),
      buffer_(kGrowth),
      gap_end_(kGrowth),
      font_(getApp()->getNormalFont()),
      text_color_(getApp()->getForeColor()),
      sel_back_color_(getApp()->getSelbackColor()),
      sel_text_color_(getApp()->getSelforeColor()) {
  target_ = target;
  message_ = message;
  // Only a read-only editor may make its focus depend on the scroll bars; an editable one has to
  // take the focus even when nothing scrolls.
  if (!hasOption(TEXT_READONLY)) options_ &= ~TEXT_SCROLLBAR_FOCUS;
  setFlag(FLAG_ENABLED | FLAG_MARKED | FLAG_CONSUMES_RETURN);
  setDefaultCursor(getApp()->getDefaultCursor(CURSOR_TEXT));
  setDragCursor(getApp()->getDefaultCursor(CURSOR_TEXT));
}

// Font and colours are not set here; load brings them. create uses font_ at once, so it has to
// come after that.
UiText::UiText() : delimiters_(u"") { setFlag(FLAG_ENABLED | FLAG_MARKED | FLAG_CONSUMES_RETURN); }

UiText::~UiText() = default;

// The order counts: tab and wrap widths are measured in blanks of the font, so the font is created
// first, and recalc comes last because it lays out with those widths.
void UiText::create() {
  UiScrollArea::create();
  font_->create();
  text_type_ = getApp()->registerDragType(u"text/plain");
  delete_type_ = getApp()->registerDragType(u"DELETE");
  if (hasOption(TEXT_FIXEDWRAP)) wrap_width_ = wrap_columns_ * spaceWidth();
  tab_width_ = tab_columns_ * spaceWidth();
  recalc();
}

void UiText::detach() {
  UiScrollArea::detach();
  font_->detach();
}

void UiText::enable() {
  if (isEnabled()) return;
  UiScrollArea::enable();
  setFlag(FLAG_CONSUMES_RETURN);
  updateArea();
}

void UiText::disable() {
  if (!isEnabled()) return;
  UiScrollArea::disable();
  // Return is claimed only while the editor is enabled; enable sets the flag again.
  setFlag(FLAG_CONSUMES_RETURN, false);
  updateArea();
}

// With TEXT_SCROLLBAR_FOCUS the editor takes the focus only while one of its scroll bars is shown.
bool UiText::canFocus() const {
  return !hasOption(TEXT_SCROLLBAR_FOCUS) || horizontal_->shown() || vertical_->shown();
}

void UiText::setFocus() {
  UiScrollArea::setFocus();
  setDefault(DEFAULT_ON);
}

void UiText::killFocus() {
  UiScrollArea::killFocus();
  setDefault(DEFAULT_REPAINT);
}

void UiText::setTextStyle(uint32_t style) {
  // When no style bit changes there is nothing to lay out or paint anew.
  if (!replaceOptions(TEXT_STYLE_MASK, style)) return;
  recalc();
  updateArea();
}

void UiText::setEditable(bool editable) {
  replaceOptions(TEXT_READONLY, editable ? 0 : TEXT_READONLY);
}

// Before create the font is only noted, and create makes it and measures again. Both pixel widths
// hang on the font's blank, so they are renewed before recalc.
void UiText::setFont(UiFont* font) {
  if (!font) uifatal("%s::setFont: NULL font specified.\n", getClassName());
  if (font == font_) return;
  font_ = font;
  if (isCreated()) font_->create();
  tab_width_ = tab_columns_ * spaceWidth();
  if (hasOption(TEXT_FIXEDWRAP)) wrap_width_ = wrap_columns_ * spaceWidth();
  recalc();
  updateArea();
}

// margin is a reference to the field to be changed, so one method can serve each side.
void UiText::setMargin(int& margin, int pixels) {
  if (margin == pixels) return;
  margin = pixels;
  recalc();
  updateArea();
}

void UiText::setWrapColumns(int columns) {
  columns = std::max(columns, 1);
  if (columns == wrap_columns_) return;
  wrap_columns_ = columns;
  // The pixel width matters only for a fixed wrap; otherwise the number of columns alone is kept.
  if (hasOption(TEXT_FIXEDWRAP)) wrap_width_ = wrap_columns_ * spaceWidth();
  recalc();
  updateArea();
}

void UiText::setTabColumns(int columns) {
  // At least 1, because columnOf, insertTab and shiftText take remainders by it.
  columns = std::max(columns, 1);
  if (columns == tab_columns_) return;
  tab_columns_ = columns;
  tab_width_ = tab_columns_ * spaceWidth();
  recalc();
  updateArea();
}

// ---- The caret and the selection.

void UiText::setCursorPos(int pos, bool notify) {
  pos = validPos(pos);
  // An unchanged position does nothing at all: no notification, and pref_col_ stays. finish has to
  // get round this after an edit that has already moved cursor_.
  if (pos == cursor_) return;
  const bool shown = caret_shown_;
  // The caret is hidden while cursor_ still names its old place, and shown again at the new one
  // only if it was shown before.
  showCaret(false);
  const int row = rowOf(pos);
  cursor_ = pos;
  cursorrow_ = row;
  showCaret(shown);
  // Any move forgets the column kept for going up and down. Callers that want to keep it set it
  // again after this call.
  pref_col_ = -1;
  if (notify && target_) this->notify(SEL_CHANGED, uiToData(cursor_));
}

// Selects from the anchor to pos, widened to whole words or rows by mode, and returns whether the
// range changed. The anchor does not move, so repeated calls can grow, shrink or turn the
// selection round it.
bool UiText::extendSelection(int pos, UiSelectionMode mode, bool notify) {
  if (hasOption(TEXT_NO_SELECT)) return false;
  pos = validPos(pos);
  int start = std::min(anchor_, pos);
  int end = std::max(anchor_, pos);
  // Whichever of anchor and pos comes first gives the start, the other the end. In "ab cd ef" with
  // anchor 4 and pos 1, the words run from 0 to 5, so the anchor's word stays selected when
  // dragging back over it.
  if (mode == SELECT_WORDS) {
    start = anchor_ <= pos ? wordStart(anchor_) : wordStart(pos);
    end = anchor_ <= pos ? wordEnd(pos) : wordEnd(anchor_);
  } else if (mode == SELECT_ROWS) {
    start = anchor_ <= pos ? rowStart(anchor_) : rowStart(pos);
    end = anchor_ <= pos ? nextRow(pos, 1) : nextRow(anchor_, 1);
  }
  if (start == end && hasSelection()) {
    // An empty range ends the selection. The target is told of the old range, which the marks
    // still hold at this point.
    if (notify && target_) {
      UiTextChange old{sel_start_, sel_end_ - sel_start_, 0};
      this->notify(SEL_DESELECTED, &old);
    }
    releaseSelection();
  }
  const bool moved = start != sel_start_ || end != sel_end_;
  // Only the stretches between old and new ends are painted: going from 3 to 8 to 3 to 12 repaints
  // 8 to 12.
  if (start != sel_start_) updateRange(start, sel_start_);
  if (end != sel_end_) updateRange(end, sel_end_);
  sel_start_ = start;
  sel_end_ = end;
  if (start < end) {
    // Ownership is asked for only when the editor does not hold it yet, while SEL_SELECTED goes
    // out on each call with a range that is not empty.
    if (!hasSelection()) acquireSelection({&kUiStringType, 1});
    if (notify && target_) {
      UiTextChange selected{start, end - start, 0};
      this->notify(SEL_SELECTED, &selected);
    }
  }
  return moved;
}

// Notification and repainting both need the old range, so they come before the marks fall together
// on the anchor. Returns false when there was no selection.
bool UiText::killSelection(bool notify) {
  if (!hasSelection()) return false;
  if (notify && target_) {
    UiTextChange old{sel_start_, sel_end_ - sel_start_, 0};
    this->notify(SEL_DESELECTED, &old);
  }
  releaseSelection();
  updateRange(sel_start_, sel_end_);
  sel_start_ = sel_end_ = anchor_;
  return true;
}

void UiText::setSelection(int pos, int length, bool notify) {
  setAnchorPos(pos);
  setCursorPos(pos + length);
  // Uses cursor_, not pos + length, since setCursorPos has already brought it into the text.
  extendSelection(cursor_, SELECT_CHARS, notify);
}

void UiText::selectAll(bool notify) {
  setAnchorPos(0);
  setCursorPos(length_);
  extendSelection(length_, SELECT_CHARS, notify);
}

bool UiText::isPosSelected(int pos) const {
  // Both ends count, so a caret just behind the last selected character is on the selection: for 3
  // to 8, position 8 gives true. An empty range passes too, so callers that need text also compare
  // sel_start_ with sel_end_.
  return hasSelection() && sel_start_ <= pos && pos <= sel_end_;
}

// Rows count from 0, and one outside the text goes to the nearest. The cursor lands in the kept
// column, or at the row's end when the row is shorter.
void UiText::setCursorRow(int row, bool notify) {
  const int current = getCursorRow();
  if (row == current) return;
  row = std::clamp(row, 0, getNumRows() - 1);
  const int column = pref_col_ >= 0 ? pref_col_ : getCursorColumn();
  const int start =
      row > current ? nextRow(cursor_, row - current) : prevRow(cursor_, current - row);
  setCursorPos(std::min(rowEnd(start), start + column), notify);
  // setCursorPos has just cleared it. From column 10 over a row of 4 the caret stands at 4, but
  // the next longer row brings it back to 10.
  pref_col_ = column;
}

void UiText::setCursorColumn(int column, bool notify) {
  if (column == getCursorColumn()) return;
  const int start = rowStart(cursor_);
  // A negative column gives the row's start, one too large the row's end.
  setCursorPos(std::clamp(start + column, start, rowEnd(cursor_)), notify);
}

// ---- Focus and the caret's blinking.

UiResult UiText::onFocusIn(const UiMessage& message) {
  UiScrollArea::onFocusIn(message);
  blinker_.startIfIdle(getApp()->getBlinkSpeed(), ID_BLINK);
  showCaret(true);
  return 1;
}

UiResult UiText::onFocusOut(const UiMessage& message) {
  UiScrollArea::onFocusOut(message);
  // The timer stops before the caret is hidden, so that no later blink shows it again without the
  // focus.
  blinker_.stop();
  showCaret(false);
  setFlag(FLAG_UPDATE);
  return 1;
}

void UiText::onBlink() {
  blinker_.fired();
  showCaret(!caret_shown_);
  // Each blink starts the timer for the next one; without this the caret would change once and
  // stay.
  blinker_.start(getApp()->getBlinkSpeed(), ID_BLINK);
}

void UiText::flashMatching() {
  // match_time_ 0 turns the flash off. The bracket looked at is the one before the caret, so at 0
  // there is none.
  if (match_time_ == 0 || cursor_ == 0) return;
  // Searches only the rows in view: a match elsewhere could not be seen, and a long text is not
  // read through at each key.
  const int top = getTopLine();
  const int bottom = std::min(nextRow(top, height_ / fontHeight() + 1), length_);
  const int match = findMatching(cursor_ - 1, top, bottom, getChar(cursor_ - 1), 1);
  if (match < 0) return;
  // The caret stands after the match for a moment, painted on the screen at once whatever the
  // blinking: the sleep gives way to other threads, but no event is dispatched meanwhile.
  const int saved = cursor_;
  // Both cursor moves below clear pref_col_, so it is kept here and put back. They also pass no
  // notify, so the target does not hear of the detour.
  const int saved_column = pref_col_;
  const bool shown = caret_shown_;
  setCursorPos(match + 1);
  showCaret(hasFocus());
  getApp()->pumpEvents();
  uisleep(match_time_);
  setCursorPos(saved);
  showCaret(shown);
  pref_col_ = saved_column;
  getApp()->pumpEvents();
}

// ---- The mouse.

void UiText::selectAtPointer() {
  const std::optional<PointerState> pointer = getCursorPosition();
  if (!pointer) return;
  const int delta = getApp()->getDragDelta();
  // Called by the auto-scroll, with the same threshold as onMotion: a pointer still within the
  // drag distance of the press selects nothing.
  if (std::abs(pointer->point.x - press_.x) <= delta &&
      std::abs(pointer->point.y - press_.y) <= delta) {
    return;
  }
  const int pos = getPosAt(pointer->point.x, pointer->point.y);
  // The subtraction turns a mouse mode into a selection mode, so the three MOUSE_SELECT values
  // must stand in the order of SELECT_CHARS, SELECT_WORDS and SELECT_ROWS, and mode_ must be one
  // of them.
  extendSelection(pos, static_cast<UiSelectionMode>(mode_ - MOUSE_SELECT_CHARS), true);
  setCursorPos(pos, true);
}

UiResult UiText::onLeftButtonPress(const UiMessage& message) {
  setFlag(FLAG_HINT, false);
  send(this, SEL_FOCUS_SELF, 0, message.data);
  if (!isEnabled()) return 0;
  grab();
  // A target that handles the press ends it here, before mode_ is set. The grab stays until the
  // release handler gives it back.
  if (notify(SEL_LEFTBUTTONPRESS, message.data)) return 1;
  setFlag(FLAG_UPDATE, false);
  const UiEvent& event = message.event();
  // Kept as the point from which later motion is measured against the drag distance.
  press_ = {event.windowX, event.windowY};
  if (event.clickCount == 1) {
    const int pos = getPosAt(event.windowX, event.windowY);
    setCursorPos(pos, true);
    makePositionVisible(pos);
    // With Shift the old anchor stays and the selection runs from there to the click. A plain
    // click drops the selection and sets a new anchor, from which a drag then extends.
    if (event.has(STATE_SHIFT)) {
      extendSelection(pos, SELECT_CHARS, true);
    } else {
      killSelection(true);
      setAnchorPos(pos);
      flashMatching();
    }
    mode_ = MOUSE_SELECT_CHARS;
  } else {
    // Further clicks reuse the cursor that the first one placed: two select the word there, more
    // the row. Dragging then goes on by whole words or rows.
    const bool words = event.clickCount == 2;
    setAnchorPos(cursor_);
    extendSelection(cursor_, words ? SELECT_WORDS : SELECT_ROWS, true);
    mode_ = words ? MOUSE_SELECT_WORDS : MOUSE_SELECT_ROWS;
  }
  return 1;
}

UiResult UiText::onLeftButtonRelease(const UiMessage& message) {
  if (!isEnabled()) return 0;
  if (grabbed()) ungrab();
  setFlag(FLAG_UPDATE);
  mode_ = MOUSE_NONE;
  stopAutoScroll();
  notify(SEL_LEFTBUTTONRELEASE, message.data);
  return 1;
}

UiResult UiText::onMiddleButtonPress(const UiMessage& message) {
  setFlag(FLAG_HINT, false);
  send(this, SEL_FOCUS_SELF, 0, message.data);
  if (!isEnabled()) return 0;
  grab();
  if (notify(SEL_MIDDLEBUTTONPRESS, message.data)) return 1;
  const UiEvent& event = message.event();
  press_ = {event.windowX, event.windowY};
  const int pos = getPosAt(event.windowX, event.windowY);
  setCursorPos(pos, true);
  makePositionVisible(pos);
  // A press on selected text may become a drag of it, elsewhere a paste. Which it is shows later:
  // onMotion starts the drag once the pointer has gone far enough, and the release does the paste.
  if (isPosSelected(pos) && sel_start_ < sel_end_) {
    // A release in this mode does nothing further, so a middle click on the selection neither
    // drags nor pastes.
    mode_ = MOUSE_DRAG_PENDING;
  } else if (!isEditable()) {
    getApp()->beep();
  } else {
    mode_ = MOUSE_PASTE_PENDING;
  }
  setFlag(FLAG_UPDATE, false);
  return 1;
}

UiResult UiText::onMiddleButtonRelease(const UiMessage& message) {
  if (!isEnabled()) return 0;
  if (grabbed()) ungrab();
  setFlag(FLAG_UPDATE);
  stopAutoScroll();
  if (!notify(SEL_MIDDLEBUTTONRELEASE, message.data)) {
    if (mode_ == MOUSE_DRAGGING) {
      handle(this, uiSelector(SEL_ENDDRAG), message.data);
    } else if (mode_ == MOUSE_PASTE_PENDING) {
      // The paste takes the current selection, not the clipboard, and goes in at the cursor, which
      // onMotion has moved along with the pointer.
      if (const auto text = getDNDText(ORIGIN_SELECTION, kUiStringType)) {
        command(this, ID_INSERT_STRING, uiTextToData(*text));
      }
    }
  }
  // Reset only now, since the branches above read mode_ to tell a drag from a paste.
  mode_ = MOUSE_NONE;
  return 1;
}

UiResult UiText::onRightButtonPress(const UiMessage& message) {
  setFlag(FLAG_HINT, false);
  send(this, SEL_FOCUS_SELF, 0, message.data);
  if (!isEnabled()) return 0;
  grab();
  if (notify(SEL_RIGHTBUTTONPRESS, message.data)) return 1;
  const UiEvent& event = message.event();
  mode_ = MOUSE_PAN;
  // The distance from the scroll position to the pointer, which onMotion takes off again. Pressed
  // at x 50 with pos_x_ -20 it is 70; moving to 60 sets -10, so the text follows the pointer.
  grab_ = {event.windowX - pos_x_, event.windowY - pos_y_};
  setFlag(FLAG_UPDATE, false);
  return 1;
}

UiResult UiText::onRightButtonRelease(const UiMessage& message) {
  if (!isEnabled()) return 0;
  if (grabbed()) ungrab();
  setFlag(FLAG_UPDATE);
  mode_ = MOUSE_NONE;
  notify(SEL_RIGHTBUTTONRELEASE, message.data);
  return 1;
}

UiResult UiText::onMotion(const UiMessage& message) {
  const UiEvent& event = message.event();
  switch (mode_) {
    case MOUSE_SELECT_CHARS:
    case MOUSE_SELECT_WORDS:
    case MOUSE_SELECT_ROWS:
    case MOUSE_PASTE_PENDING: {
      // While the auto-scroll runs, its timer extends the selection through onAutoScroll, so
      // motion leaves it alone.
      if (startAutoScroll(event.windowX, event.windowY, false)) return 1;
      const int delta = getApp()->getDragDelta();
      if (std::abs(event.windowX - press_.x) <= delta &&
          std::abs(event.windowY - press_.y) <= delta) {
        return 1;
      }
      const int pos = getPosAt(event.windowX, event.windowY);
      // A pending paste moves only the caret, to show where the text will go; the selection must
      // stay, as it may be what is pasted.
      if (mode_ != MOUSE_PASTE_PENDING) {
        extendSelection(pos, static_cast<UiSelectionMode>(mode_ - MOUSE_SELECT_CHARS), true);
      }
      setCursorPos(pos, true);
      return 1;
    }
    case MOUSE_PAN:
      setPosition(event.windowX - grab_.x, event.windowY - grab_.y);
      return 1;
    case MOUSE_DRAGGING:
      handle(this, uiSelector(SEL_DRAGGED), message.data);
      return 1;
    case MOUSE_DRAG_PENDING:
      if (std::max(std::abs(event.windowX - press_.x), std::abs(event.windowY - press_.y)) >
          getApp()->getDragDelta()) {
        // Cleared first, so that a drag that is refused leaves no mode behind and further motion
        // does not try again.
        mode_ = MOUSE_NONE;
        if (handle(this, uiSelector(SEL_BEGINDRAG), message.data)) mode_ = MOUSE_DRAGGING;
      }
      return 1;
    default:
      return 0;
  }
}

UiResult UiText::onAutoScroll(const UiMessage& message) {
  // The base class scrolls first; the selection is then extended to what has come under the
  // resting pointer.
  UiScrollArea::onAutoScroll(message);
  // Keeps selectAtPointer to the three selecting modes, whose values must be neighbours for this
  // test.
  if (mode_ < MOUSE_SELECT_CHARS || mode_ > MOUSE_SELECT_ROWS) return 0;
  selectAtPointer();
  return 1;
}

UiResult UiText::onUngrabbed(const UiMessage& message) {
  forward(message);
  setFlag(FLAG_UPDATE);
  // Losing the grab breaks the gesture off: a pending paste or drag is forgotten without being
  // carried out.
  mode_ = MOUSE_NONE;
  stopAutoScroll();
  return 1;
}

// ---- The keyboard.

UiResult UiText::onKeyPress(const UiMessage& message) {
  setFlag(FLAG_HINT, false);
  if (!isEnabled()) return 0;
  if (notify(SEL_KEYPRESS, message.data)) return 1;
  const UiEvent& event = message.event();
  const bool shift = event.has(STATE_SHIFT);
  const bool control = event.has(STATE_CONTROL);
  const auto deselect = [&] {
    if (!shift) command(this, ID_DESELECT_ALL);
  };
  // Typing replaces the selection only when the caret is on it; a selection elsewhere is dropped
  // and its text stays.
  const auto clear = [&] {
    command(this, isPosSelected(cursor_) ? ID_DELETE_SEL : ID_DESELECT_ALL);
  };
  // Without Shift the old selection goes first, and ID_MARK sets the anchor at the new place. With
  // Shift the anchor stays and ID_EXTEND selects from it, so the cursor has to move before either.
  const auto move = [&](UiMessageId id) {
    deselect();
    command(this, id);
    command(this, shift ? ID_EXTEND : ID_MARK);
    return 1;
  };
  // A key that would change a read-only text beeps and still counts as handled.
  const auto edit = [&](auto&& action) {
    if (!isEditable()) {
      getApp()->beep();
    } else {
      action();
    }
    return 1;
  };
  switch (event.code) {
    case KC_HOME:
    case KC_KP_HOME:
      return move(control ? ID_CURSOR_TOP : ID_CURSOR_HOME);
    case KC_END:
    case KC_KP_END:
      return move(control ? ID_CURSOR_BOTTOM : ID_CURSOR_END);
    case KC_LEFT:
    case KC_KP_LEFT:
      return move(control ? ID_CURSOR_WORD_LEFT : ID_CURSOR_LEFT);
    case KC_RIGHT:
    case KC_KP_RIGHT:
      return move(control ? ID_CURSOR_WORD_RIGHT : ID_CURSOR_RIGHT);
    case KC_UP:
    case KC_KP_UP:
      // With Control the view scrolls by a row and the cursor stays where it is.
      if (control) return command(this, ID_SCROLL_UP), 1;
      return move(ID_CURSOR_UP);
    case KC_DOWN:
    case KC_KP_DOWN:
      if (control) return command(this, ID_SCROLL_DOWN), 1;
      return move(ID_CURSOR_DOWN);
    case KC_PAGEUP:
    case KC_KP_PAGEUP:
      return move(ID_CURSOR_PAGEUP);
    case KC_PAGEDOWN:
    case KC_KP_PAGEDOWN:
      return move(ID_CURSOR_PAGEDOWN);
    case KC_INSERT:
    case KC_KP_INSERT:
      if (control) return command(this, ID_COPY_SEL), 1;
      if (shift) return edit([&] { command(this, ID_PASTE_SEL); });
      return command(this, ID_TOGGLE_OVERSTRIKE), 1;
    case KC_DELETE:
    case KC_KP_DELETE:
      return edit([&] {
        if (isPosSelected(cursor_) && sel_start_ < sel_end_) return command(this, ID_DELETE_SEL);
        command(this, ID_DESELECT_ALL);
        // Only without selected text at the caret does the key delete beside it, and Control is
        // tested before Shift when both are held.
        command(this, control ? ID_DELETE_WORD : shift ? ID_DELETE_EOL : ID_DELETE);
        return UiResult{1};
      });
    case KC_BACKSPACE:
      return edit([&] {
        if (isPosSelected(cursor_) && sel_start_ < sel_end_) return command(this, ID_DELETE_SEL);
        command(this, ID_DESELECT_ALL);
        command(this, control ? ID_BACKSPACE_WORD : shift ? ID_BACKSPACE_BOL : ID_BACKSPACE);
        return UiResult{1};
      });
    case KC_RETURN:
    case KC_KP_ENTER:
      return edit([&] {
        clear();
        command(this, ID_INSERT_NEWLINE);
      });
    case KC_TAB:
      return edit([&] {
        clear();
        if (control) {
          // Sends a real tab whatever TEXT_NO_TABS says; the plain key goes through insertTab,
          // which may put in blanks.
          command(this, ID_INSERT_STRING, const_cast<char16_t*>(u"\t"));
        } else {
          command(this, ID_INSERT_TAB);
        }
      });
    case KC_SHIFT_L:
    case KC_SHIFT_R:
    case KC_CONTROL_L:
    case KC_CONTROL_R:
      // The drop action follows the modifiers.
      if (mode_ == MOUSE_DRAGGING) handle(this, uiSelector(SEL_DRAGGED), message.data);
      return 1;
    default:
      break;
  }
  // Control together with Alt is left out, since some keyboards report AltGr that way and its
  // characters have to be typed.
  if (control && !event.has(STATE_ALT)) {
    switch (event.code) {
      case u'a':
        return command(this, ID_SELECT_ALL), 1;
      case u'c':
        return command(this, ID_COPY_SEL), 1;
      case u'x':
        return edit([&] { command(this, ID_CUT_SEL); });
      case u'v':
        return edit([&] { command(this, ID_PASTE_SEL); });
      default:
        break;
    }
  }
  // Control characters are no typing; 0 leaves the key to others.
  if (!uiIsTypingKey(event) || (!event.text.empty() && event.text[0] < u' ')) return 0;
  if (!isEditable()) {
    getApp()->beep();
    return 1;
  }
  if (event.text.empty()) return 1;
  clear();
  // clear has removed or dropped the selection before this, so the text goes in at the cursor.
  command(this, hasOption(TEXT_OVERSTRIKE) ? ID_OVERSTRIKE_STRING : ID_INSERT_STRING,
          uiTextToData(event.text));
  return 1;
}

UiResult UiText::onKeyRelease(const UiMessage& message) {
  if (!isEnabled()) return 0;
  if (notify(SEL_KEYRELEASE, message.data)) return 1;
  const uint32_t code = message.event().code;
  const bool modifier =
      code == KC_SHIFT_L || code == KC_SHIFT_R || code == KC_CONTROL_L || code == KC_CONTROL_R;
  if (!modifier) return 0;
  // Letting go of a modifier during a drag changes its action just as pressing it does, so the
  // drag is worked out again without waiting for motion.
  if (mode_ == MOUSE_DRAGGING) handle(this, uiSelector(SEL_DRAGGED), message.data);
  return 1;
}

// ---- Drag and drop of text.

UiResult UiText::onBeginDrag(const UiMessage& message) {
  if (forward(message)) return 1;
  beginDrag({&text_type_, 1});
  // Until a target under the pointer accepts, the cursor shows refusal; onDragged changes it after
  // that.
  setDragCursor(getApp()->getDefaultCursor(CURSOR_DRAG_REFUSED));
  return 1;
}

// A move into the editor itself, with Shift, or without Control from an editable editor.
UiResult UiText::onDragged(const UiMessage& message) {
  if (forward(message)) return 1;
  const UiEvent& event = message.event();
  UiDragAction action = DRAG_COPY;
  // A read-only editor can only give a copy, as a move would have to delete its text. Shift is
  // tested last, so it wins over Control.
  if (isEditable()) {
    if (isDropTarget()) action = DRAG_MOVE;
    if (event.has(STATE_CONTROL)) action = DRAG_COPY;
    if (event.has(STATE_SHIFT)) action = DRAG_MOVE;
  }
  handleDrag(event.rootX, event.rootY, action);
  const UiDragAction accepted = didAccept();
  setDragCursor(getApp()->getDefaultCursor(accepted == DRAG_MOVE     ? CURSOR_DRAG_MOVE
                                           : accepted == DRAG_REJECT ? CURSOR_DRAG_REFUSED
                                                                     : CURSOR_DRAG_COPY));
  return 1;
}

UiResult UiText::onEndDrag(const UiMessage& message) {
  if (forward(message)) return 1;
  // The drop is carried out only if the last target accepted.
  endDrag(didAccept() != DRAG_REJECT);
  setDragCursor(getApp()->getDefaultCursor(CURSOR_TEXT));
  return 1;
}

UiResult UiText::onDndMotion(const UiMessage& message) {
  const UiEvent& event = message.event();
  if (startAutoScroll(event.windowX, event.windowY, true)) return 1;
  if (forward(message)) return 1;
  if (!offeredDNDType(ORIGIN_DRAG, text_type_)) return 0;
  const UiDragAction action = inquireDNDAction();
  // The message counts as handled, but without acceptDrop nothing can be dropped.
  if (!isEditable() || (action != DRAG_COPY && action != DRAG_MOVE)) return 1;
  const int pos = getPosAt(event.windowX, event.windowY);
  setCursorPos(pos, true);
  makePositionVisible(pos);
  // The caret follows the pointer over the selection as well, but a drop there is not accepted.
  // The selection's two ends count as part of it.
  if (!isPosSelected(pos)) acceptDrop(DRAG_ACCEPT);
  return 1;
}

UiResult UiText::onDndLeave(const UiMessage& message) {
  forward(message);
  stopAutoScroll();
  return 1;
}

UiResult UiText::onDndDrop(const UiMessage& message) {
  stopAutoScroll();
  if (forward(message)) return 1;
  if (!isEditable()) return 0;
  // Fetched before the source is asked to delete, since afterwards the selected text would be
  // gone.
  const std::optional<UiString> text = getDNDText(ORIGIN_DRAG, text_type_);
  if (!text) return 1;
  // A move first has the source delete what it gave.
  if (inquireDNDAction() == DRAG_MOVE) getDNDData(ORIGIN_DRAG, delete_type_);
  // When the editor drops on itself, the deletion has already carried cursor_ along. In "abcdef",
  // moving 0 to 2 to position 5 leaves "cdef" with the cursor at 3 and ends as "cdeabf".
  command(this, ID_INSERT_STRING, uiTextToData(*text));
  return 1;
}

UiResult UiText::onDndRequest(const UiMessage& message) {
  if (forward(message)) return 1;
  const UiDragType type = message.event().dragType;
  if (type == text_type_) {
    UiString selected;
    extractText(selected, sel_start_, sel_end_ - sel_start_);
    setDNDText(ORIGIN_DRAG, text_type_, selected);
    return 1;
  }
  // The second half of a move: the receiver asks for this type once it has the text, and the
  // selection is removed here.
  if (type == delete_type_) {
    if (isEditable()) command(this, ID_DELETE_SEL);
    return 1;
  }
  return 0;
}

// ---- Exchange.

UiResult UiText::onSelectionLost(const UiMessage& message) {
  const bool owned = sel_start_ < sel_end_;
  forward(message);
  // The marks are not touched here; their range is painted again because the editor no longer owns
  // the selection.
  if (owned) updateRange(sel_start_, sel_end_);
  return 1;
}

UiResult UiText::onClipboardLost(const UiMessage& message) {
  forward(message);
  // The copy only serves requests for the clipboard, so it goes when another owner takes over.
  clipped_.makeEmpty();
  return 1;
}

bool UiText::onDataRequest(const UiMessage& message) {
  if (forward(message)) return true;
  if (message.event().dragType != kUiStringType) return false;
  // The selection is read from the text as it is now. The clipboard gives the copy made when
  // cutting or copying, so later edits do not change what is pasted.
  if (message.type() == SEL_SELECTION_REQUEST) {
    UiString selected;
    extractText(selected, sel_start_, sel_end_ - sel_start_);
    setDNDText(ORIGIN_SELECTION, kUiStringType, selected);
  } else {
    setDNDText(ORIGIN_CLIPBOARD, kUiStringType, clipped_);
  }
  return true;
}

bool UiText::onQueryTip(const UiMessage& message) {
  return uiAnswerTextQuery(*this, message, tip_);
}

bool UiText::onQueryHelp(const UiMessage& message) {
  return uiAnswerTextQuery(*this, message, help_);
}

void UiText::onCmdSetStringValue(const UiMessage& message) {
  if (!message.data) uifatal("%s::onCmdSetStringValue: NULL pointer.\n", getClassName());
  setText(message.as<UiString>());
}

void UiText::onCmdGetStringValue(const UiMessage& message) {
  if (!message.data) uifatal("%s::onCmdGetStringValue: NULL pointer.\n", getClassName());
  message.as<UiString>() = getText();
}

// ---- Commands.

bool UiText::mayEdit() { return isEditable(); }

// The common end of the editing commands: places and reports the cursor, brings it into view and
// marks the text as modified. flash is given where text was typed, which may have ended in a
// bracket.
void UiText::finish(bool flash) {
  const int pos = cursor_;
  cursor_ = -1;  // so that the caret is placed and reported anew
  setCursorPos(pos, true);
  makePositionVisible(cursor_);
  if (flash) flashMatching();
  setFlag(FLAG_CHANGED);
  modified_ = true;
  handle(this, uiSelector(SEL_CHANGED), buffer_.data());
}

// Counts from the start of the line, not of the row, so a wrapped line keeps its tab stops. With 8
// columns, "a\tb" puts the b at column 8.
int UiText::columnOf(int line_start, int pos) const {
  int column = 0;
  for (int i = line_start; i < pos; ++i) {
    column = getChar(i) == u'\t' ? column + tab_columns_ - column % tab_columns_ : column + 1;
  }
  return column;
}

void UiText::overstrike(const UiString& text) {
  const int start = lineStart(cursor_);
  // The column at which the new text will end. Old characters are replaced up to there, so what
  // follows keeps its column where it can.
  int target = columnOf(start, cursor_);
  for (int i = 0; i < text.length(); ++i) {
    target = text[i] == u'\t' ? target + tab_columns_ - target % tab_columns_ : target + 1;
  }
  int column = columnOf(start, cursor_);
  int end = cursor_;
  // Up to the column that the new text reaches; a tab that reaches beyond it stays.
  while (end < length_ && getChar(end) != u'\n' && column < target) {
    const char16_t unit = getChar(end);
    column = unit == u'\t' ? column + tab_columns_ - column % tab_columns_ : column + 1;
    // With 8 columns, "xy" typed at the start of "a\tb" ends at column 2. The a goes, the tab
    // would reach 8 and stays, and the b is still at column 8. A newline ends the loop too, so the
    // line grows instead of running into the next.
    if (column > target && unit == u'\t') break;
    ++end;
  }
  replaceText(cursor_, end - cursor_, text, true);
  finish(true);
}

void UiText::insertNewline() {
  std::u16string text = u"\n";
  if (hasOption(TEXT_AUTOINDENT)) {
    // Copies the blanks that begin the line, but only those before the cursor: a break inside the
    // indent repeats just the part to its left.
    for (int pos = lineStart(cursor_); pos < cursor_ && u_isspace(getChar(pos)); ++pos) {
      text += getChar(pos);
    }
  }
  insertText(cursor_, text, true);
  finish();
}

void UiText::insertTab() {
  if (hasOption(TEXT_NO_TABS)) {
    // Blanks up to the next tab stop: at column 5 with 8 columns, three of them.
    const int column = columnOf(lineStart(cursor_), cursor_);
    insertText(cursor_, std::u16string(tab_columns_ - column % tab_columns_, u' '), true);
  } else {
    insertText(cursor_, u"\t", true);
  }
  finish();
}

void UiText::shiftLines(int amount) {
  if (!isEditable()) return;
  // Works on whole lines: those that the selection touches, or else the cursor's own.
  int start = lineStart(cursor_);
  int end = nextLine(cursor_, 1);
  if (hasSelection() && sel_start_ < sel_end_) {
    start = lineStart(sel_start_);
    end = sel_end_;
    // An end just behind a newline already closes a line, so the line after it is not drawn in.
    if (end > 0 && getChar(end - 1) != u'\n') end = nextLine(end, 1);
  }
  const int n = shiftText(start, end, amount, true);
  // Selects the new lines, so that the command can be given again for the same ones. The
  // replacement has carried the old marks to its end, so start and n are used here.
  setAnchorPos(start);
  extendSelection(start + n, SELECT_CHARS, true);
  setCursorPos(start, true);
  setFlag(FLAG_CHANGED);
  modified_ = true;
  handle(this, uiSelector(SEL_CHANGED), buffer_.data());
}

void UiText::changeCase(bool upper) {
  if (!isEditable() || !hasSelection() || sel_start_ >= sel_end_) return;
  UiString selected;
  extractText(selected, sel_start_, sel_end_ - sel_start_);
  icu::UnicodeString text(selected.text(), selected.length());
  upper ? text.toUpper() : text.toLower();
  // Kept because sel_start_ lies in the replaced range and is carried to the end of the new text.
  const int start = sel_start_;
  const UiString changed(std::u16string_view(text.getBuffer(), text.length()));
  replaceText(start, sel_end_ - start, changed, true);
  setCursorPos(cursor_, true);
  makePositionVisible(cursor_);
  // Uses the new length, as a change of case can alter it: one German sharp s becomes two letters
  // in upper case.
  setSelection(start, changed.length(), true);
  modified_ = true;
  setFlag(FLAG_CHANGED);
  handle(this, uiSelector(SEL_CHANGED), buffer_.data());
}

void UiText::selectPair(int pair) {
  const char16_t open = pair < 3 ? kOpening[pair] : 0;
  const char16_t close = pair < 3 ? kClosing[pair] : 0;
  // Each further level looks for the next pair outwards from the cursor, which does not move. In
  // "((a))" with the cursor at 2, the first call selects 1 to 4; the next finds that selected and
  // takes 0 to 5. It ends with a beep when no pair is left.
  for (int level = 1;; ++level) {
    const int b = matchBackward(cursor_ - 1, 0, open, close, level);
    const int e = matchForward(cursor_, length_, open, close, level);
    if (b < 0 || b >= e || open == 0) {
      getApp()->beep();
      return;
    }
    if (isPosSelected(b) && isPosSelected(e + 1) && sel_start_ <= b && e + 1 <= sel_end_) {
      continue;
    }
    setAnchorPos(b);
    extendSelection(e + 1, SELECT_CHARS, true);
    return;
  }
}

void UiText::gotoLeft(int pair) {
  if (cursor_ < 2 || pair >= 3) return getApp()->beep();
  // An opening bracket right before the cursor is where the last call stopped, so it is passed
  // over and repeated calls go outwards. In "((a" the cursor goes from 2 to 1.
  const int from = getChar(cursor_ - 1) == kOpening[pair] ? cursor_ - 2 : cursor_ - 1;
  const int found = matchBackward(from, 0, kOpening[pair], kClosing[pair], 1);
  if (found < 0) return getApp()->beep();
  setCursorPos(found + 1);
  makePositionVisible(cursor_);
}

void UiText::gotoRight(int pair) {
  if (cursor_ >= length_ || pair >= 3) return getApp()->beep();
  // The same to the right: the cursor stops before the closing bracket, so one standing there is
  // passed over.
  const int from = getChar(cursor_) == kClosing[pair] ? cursor_ + 1 : cursor_;
  const int found = matchForward(from, length_, kOpening[pair], kClosing[pair], 1);
  if (found < 0) return getApp()->beep();
  setCursorPos(found);
  makePositionVisible(cursor_);
}

// Forwards, the first match from the caret or the selection's end on; backwards, the last one
// that starts at the caret or before the selection.
void UiText::searchSelection(bool backward) {
  const auto text = getDNDText(ORIGIN_SELECTION, kUiStringType);
  if (!text || text->empty()) return getApp()->beep();
  int start = cursor_;
  // Steps off the present selection, so that it is not found again. Backwards from a selection at
  // 0 this gives -1, which no match can meet, and the command beeps.
  if (isPosSelected(cursor_)) start = backward ? sel_start_ - 1 : sel_end_;
  int found = -1;
  if (!backward) {
    found = findText(*text, std::max(start, 0));
  } else {
    // findText only searches forwards, so going back means walking through the matches from the
    // start and keeping the last one not beyond start. The next search begins one further on, so
    // overlapping matches are seen too.
    for (int at = findText(*text, 0); at >= 0 && at <= start; at = findText(*text, at + 1)) {
      found = at;
    }
  }
  if (found < 0 || (isPosSelected(found) && found < sel_end_)) return getApp()->beep();
  setAnchorPos(found);
  setCursorPos(found, true);
  extendSelection(found, SELECT_CHARS, true);
  makePositionVisible(found);
}

int UiText::askInt(UiObject* sender, int preset) {
  // A sender that does not answer leaves the preset, and so does a missing one.
  int32_t value = preset;
  if (sender) command(sender, ID_GETINTVALUE, &value);
  return value;
}

UiResult UiText::onCommand(const UiMessage& message) { return runCommand(message.id(), message); }

void UiText::moveCursorTo(int pos) {
  setCursorPos(pos, true);
  makePositionVisible(cursor_);
  // Only the moves that go through here flash the bracket; the page and line commands call
  // setCursorPos themselves.
  flashMatching();
}

// Up and down keep the column that the cursor had before the first of them.
void UiText::moveCursorToColumnFrom(int row_start) {
  const int column = pref_col_ >= 0 ? pref_col_ : getCursorColumn();
  moveCursorTo(std::min(rowEnd(row_start), row_start + column));
  // The move has cleared it, so it is set again for the next step up or down.
  pref_col_ = column;
}

void UiText::removeIfEditable(int from, int to) {
  if (!isEditable()) return;
  removeText(from, to - from, true);
  finish();
}

// Each command belongs to one group, so the order of the tries is only the order of reading.
UiResult UiText::runCommand(UiMessageId id, const UiMessage& message) {
  // The first group that knows the id ends the chain. An id that no group knows does nothing and
  // still counts as handled.
  cursorCommand(id, message) || scrollCommand(id) || selectionCommand(id) ||
      insertCommand(id, message) || clipboardCommand(id) || deleteCommand(id) ||
      settingCommand(id, message) || reshapeCommand(id) || findCommand(id);
  return 1;
}

// Moves the cursor by characters, words, rows, pages and lines, or to a row or column that the
// sender gives.
bool UiText::cursorCommand(UiMessageId id, const UiMessage& message) {
  switch (id) {
    case ID_CURSOR_TOP:
      moveCursorTo(0);
      break;
    case ID_CURSOR_BOTTOM:
      moveCursorTo(length_);
      break;
    case ID_CURSOR_HOME:
      moveCursorTo(rowStart(cursor_));
      break;
    case ID_CURSOR_END:
      moveCursorTo(rowEnd(cursor_));
      break;
    case ID_CURSOR_RIGHT:
      moveCursorTo(cursor_ < length_ ? cursor_ + 1 : cursor_);
      break;
    case ID_CURSOR_LEFT:
      moveCursorTo(cursor_ > 0 ? cursor_ - 1 : cursor_);
      break;
    case ID_CURSOR_UP:
      moveCursorToColumnFrom(prevRow(cursor_, 1));
      break;
    case ID_CURSOR_DOWN:
      moveCursorToColumnFrom(nextRow(cursor_, 1));
      break;
    case ID_CURSOR_WORD_LEFT:
      moveCursorTo(wordLeft(cursor_));
      break;
    case ID_CURSOR_WORD_RIGHT:
      moveCursorTo(wordRight(cursor_));
      break;
    case ID_CURSOR_PAGEDOWN:
    case ID_CURSOR_PAGEUP: {
      // At least one row, so that the command still moves in a view lower than a line of text.
      const int n = std::max(viewport_height_ / fontHeight(), 1);
      const bool down = id == ID_CURSOR_PAGEDOWN;
      const int column = pref_col_ >= 0 ? pref_col_ : getCursorColumn();
      const int row = down ? nextRow(cursor_, n) : prevRow(cursor_, n);
      // View and cursor move by the same number of rows, so the cursor keeps its place in the
      // window as far as the text allows.
      setTopLine(down ? nextRow(getTopLine(), n) : prevRow(getTopLine(), n));
      setCursorPos(std::min(rowEnd(row), row + column), true);
      makePositionVisible(cursor_);
      pref_col_ = column;
      break;
    }
    case ID_CURSOR_LINE_START:
      setCursorPos(lineStart(cursor_), true);
      makePositionVisible(cursor_);
      break;
    case ID_CURSOR_LINE_END:
      setCursorPos(lineEnd(cursor_), true);
      makePositionVisible(cursor_);
      break;
    case ID_CURSOR_ROW:
      // Rows count from 1 for the sender and from 0 inside; columns count from 0 for both.
      setCursorRow(askInt(message.sender, getCursorRow() + 1) - 1, true);
      makePositionVisible(cursor_);
      break;
    case ID_CURSOR_COLUMN:
      setCursorColumn(askInt(message.sender, getCursorColumn()), true);
      makePositionVisible(cursor_);
      break;
    default:
      return false;
  }
  return true;
}

// Scrolls the view, leaving the cursor where it is.
bool UiText::scrollCommand(UiMessageId id) {
  switch (id) {
    case ID_SCROLL_CURSOR_TOP:
      setTopLine(cursor_);
      break;
    case ID_SCROLL_CURSOR_BOTTOM:
      setBottomLine(cursor_);
      break;
    case ID_SCROLL_CURSOR_CENTER:
      setCenterLine(cursor_);
      break;
    case ID_SCROLL_UP:
      setTopLine(prevRow(getTopLine(), 1));
      break;
    case ID_SCROLL_DOWN:
      setTopLine(nextRow(getTopLine(), 1));
      break;
    default:
      return false;
  }
  return true;
}

// Sets, extends and drops the selection.
bool UiText::selectionCommand(UiMessageId id) {
  switch (id) {
    case ID_MARK:
      setAnchorPos(cursor_);
      break;
    case ID_EXTEND:
      extendSelection(cursor_, SELECT_CHARS, true);
      break;
    case ID_SELECT_CHAR:
      setAnchorPos(cursor_);
      // At the end of the text extendSelection brings cursor_ + 1 back to length_, and nothing is
      // selected.
      extendSelection(cursor_ + 1, SELECT_CHARS, true);
      break;
    case ID_SELECT_WORD:
      setAnchorPos(cursor_);
      extendSelection(cursor_, SELECT_WORDS, true);
      break;
    case ID_SELECT_LINE:
      setAnchorPos(cursor_);
      extendSelection(cursor_, SELECT_ROWS, true);
      break;
    case ID_SELECT_ALL:
      setAnchorPos(0);
      // Unlike selectAll, this leaves the cursor where it is.
      extendSelection(length_, SELECT_CHARS, true);
      break;
    case ID_SELECT_MATCHING: {
      // Looks at the bracket before the cursor, so at 0 there is nothing to match.
      const int match =
          cursor_ > 0 ? findMatching(cursor_ - 1, 0, length_, getChar(cursor_ - 1), 1) : -1;
      if (match < 0) {
        // The match lies after an opening bracket and before a closing one; both brackets are
        // selected either way. In "(ab)", the cursor at 1 and at 4 both give 0 to 4.
        getApp()->beep();
      } else if (match > cursor_ - 1) {
        setAnchorPos(cursor_ - 1);
        extendSelection(match + 1, SELECT_CHARS, true);
      } else {
        setAnchorPos(match);
        extendSelection(cursor_, SELECT_CHARS, true);
      }
      break;
    }
    case ID_SELECT_BRACE:
    case ID_SELECT_BRACKET:
    case ID_SELECT_PAREN:
    case ID_SELECT_PAIR4:
      // The ids from ID_SELECT_BRACE on must follow one another in the order of kOpening.
      selectPair(id - ID_SELECT_BRACE);
      break;
    case ID_DESELECT_ALL:
      killSelection(true);
      break;
    default:
      return false;
  }
  return true;
}

// Types text, a new line or a tab, where the text may be edited.
bool UiText::insertCommand(UiMessageId id, const UiMessage& message) {
  switch (id) {
    case ID_OVERSTRIKE_STRING:
      if (isEditable()) overstrike(uiTextFromData(message.data));
      break;
    case ID_INSERT_STRING:
      if (isEditable()) {
        insertText(cursor_, uiTextFromData(message.data), true);
        finish(true);
      }
      break;
    case ID_INSERT_NEWLINE:
      if (isEditable()) insertNewline();
      break;
    case ID_INSERT_TAB:
      if (isEditable()) insertTab();
      break;
    default:
      return false;
  }
  return true;
}

// Cuts, copies, pastes and deletes the selection.
bool UiText::clipboardCommand(UiMessageId id) {
  switch (id) {
    case ID_CUT_SEL:
    case ID_COPY_SEL:
      if (!hasSelection()) break;
      if (id == ID_CUT_SEL && !isEditable()) {
        getApp()->beep();
        break;
      }
      // The text is deleted only once the clipboard is owned and the copy is made, so a cut that
      // cannot get the clipboard loses nothing.
      if (acquireClipboard({&kUiStringType, 1})) {
        // extractText appends, so the previous copy has to be emptied first.
        clipped_ = UiString();
        extractText(clipped_, sel_start_, sel_end_ - sel_start_);
        if (id == ID_CUT_SEL) command(this, ID_DELETE_SEL);
      }
      break;
    case ID_PASTE_SEL:
      if (!isEditable()) {
        getApp()->beep();
        break;
      }
      if (hasSelection()) command(this, ID_DELETE_SEL);
      if (const auto text = getDNDText(ORIGIN_CLIPBOARD, kUiStringType)) {
        command(this, ID_INSERT_STRING, uiTextToData(*text));
      }
      break;
    case ID_DELETE_SEL:
      if (hasSelection()) {
        const int start = sel_start_;
        const int n = sel_end_ - sel_start_;
        // Removing the text carries both selection marks to start; killSelection then gives the
        // selection up.
        removeText(start, n, true);
        killSelection(true);
        finish();
      }
      break;
    default:
      return false;
  }
  return true;
}

// Deletes characters, words and parts of rows around the cursor.
bool UiText::deleteCommand(UiMessageId id) {
  switch (id) {
    case ID_BACKSPACE:
      if (cursor_ == 0) {
        getApp()->beep();
      } else {
        removeIfEditable(cursor_ - 1, cursor_);
      }
      break;
    case ID_BACKSPACE_WORD:
      removeIfEditable(wordLeft(cursor_), cursor_);
      break;
    case ID_BACKSPACE_BOL:
      // The start of the row, not of the line: in a wrapped line only the part on this row goes.
      removeIfEditable(rowStart(cursor_), cursor_);
      break;
    case ID_DELETE:
      if (cursor_ == length_) {
        getApp()->beep();
      } else {
        removeIfEditable(cursor_, cursor_ + 1);
      }
      break;
    case ID_DELETE_WORD:
      removeIfEditable(cursor_, wordRight(cursor_));
      break;
    case ID_DELETE_EOL:
      removeIfEditable(cursor_, rowEnd(cursor_));
      break;
    case ID_DELETE_LINE: {
      const int start = rowStart(cursor_);
      // Takes the cursor's row up to the start of the next one.
      removeIfEditable(start, nextRow(cursor_, 1));
      break;
    }
    default:
      return false;
  }
  return true;
}

// Changes the options, the columns and the colours.
bool UiText::settingCommand(UiMessageId id, const UiMessage& message) {
  switch (id) {
    case ID_TOGGLE_EDITABLE:
      // The option is switched directly, without recalc, unlike the column settings below.
      options_ ^= TEXT_READONLY;
      break;
    case ID_TOGGLE_OVERSTRIKE:
      options_ ^= TEXT_OVERSTRIKE;
      break;
    case ID_WRAP_COLUMNS:
      setWrapColumns(askInt(message.sender, wrap_columns_));
      break;
    case ID_TAB_COLUMNS:
      setTabColumns(askInt(message.sender, tab_columns_));
      break;
    case ID_TEXT_COLOR:
      setTextColor(static_cast<UiColor>(message.integer()));
      break;
    case ID_BACK_COLOR:
      setBackColor(static_cast<UiColor>(message.integer()));
      break;
    case ID_SELTEXT_COLOR:
      setSelTextColor(static_cast<UiColor>(message.integer()));
      break;
    case ID_SELBACK_COLOR:
      setSelBackColor(static_cast<UiColor>(message.integer()));
      break;
    case ID_CURSOR_COLOR:
      setCursorColor(static_cast<UiColor>(message.integer()));
      break;
    case ID_INSERT_TABS:
      // The option says the opposite of the command, so inserting tabs is on while the bit is
      // clear; onUpdateCommand turns it round as well.
      options_ ^= TEXT_NO_TABS;
      break;
    case ID_AUTO_INDENT:
      options_ ^= TEXT_AUTOINDENT;
      break;
    default:
      return false;
  }
  return true;
}

// Shifts the indent of the selected lines and changes their case.
bool UiText::reshapeCommand(UiMessageId id) {
  switch (id) {
    case ID_CLEAN_INDENT:
    case ID_SHIFT_LEFT:
    case ID_SHIFT_RIGHT:
    case ID_SHIFT_TABLEFT:
    case ID_SHIFT_TABRIGHT: {
      // Taken by the distance from ID_CLEAN_INDENT, so the ids must keep this order. An amount of
      // 0 keeps the depth and only writes the indent anew, in tabs or blanks as TEXT_NO_TABS says.
      const int amounts[] = {0, -1, 1, -tab_columns_, tab_columns_};
      shiftLines(amounts[id - ID_CLEAN_INDENT]);
      break;
    }
    case ID_UPPER_CASE:
    case ID_LOWER_CASE:
      changeCase(id == ID_UPPER_CASE);
      break;
    default:
      return false;
  }
  return true;
}

// Goes to the matching bracket, to the row that the selection names, to the next copy of the
// selection, or to an enclosing pair.
bool UiText::findCommand(UiMessageId id) {
  switch (id) {
    case ID_GOTO_MATCHING: {
      const int match =
          cursor_ > 0 ? findMatching(cursor_ - 1, 0, length_, getChar(cursor_ - 1), 1) : -1;
      if (match < 0) {
        getApp()->beep();
      } else {
        // Stops behind the match, so the bracket found is again the one before the cursor and the
        // same command leads back.
        setCursorPos(match + 1);
        makePositionVisible(cursor_);
      }
      break;
    }
    case ID_GOTO_SELECTED: {
      const auto text = getDNDText(ORIGIN_SELECTION, kUiStringType);
      // The selected text is read as a row number counted from 1; text that gives no number beeps.
      // setCursorRow brings one that is too large to the last row.
      const std::optional<int32_t> row = text ? text->toLong() : std::nullopt;
      if (!row) {
        getApp()->beep();
      } else {
        setCursorRow(*row - 1, true);
        makePositionVisible(cursor_);
      }
      break;
    }
    case ID_SEARCH_FORW_SEL:
    case ID_SEARCH_BACK_SEL:
      searchSelection(id == ID_SEARCH_BACK_SEL);
      break;
    case ID_GOTO_LEFT_BRACE:
    case ID_GOTO_LEFT_BRACKET:
    case ID_GOTO_LEFT_PAREN:
    case ID_GOTO_LEFT_PAIR4:
      // As with selecting, the ids of the four pairs must follow one another in the order of
      // kOpening.
      gotoLeft(id - ID_GOTO_LEFT_BRACE);
      break;
    case ID_GOTO_RIGHT_BRACE:
    case ID_GOTO_RIGHT_BRACKET:
    case ID_GOTO_RIGHT_PAREN:
    case ID_GOTO_RIGHT_PAIR4:
      gotoRight(id - ID_GOTO_RIGHT_BRACE);
      break;

    default:
      return false;
  }
  return true;
}

UiResult UiText::onUpdateCommand(const UiMessage& message) {
  UiObject* asker = message.sender;
  // Answers go back as commands to the widget that asked, which shows the state: enabled or not,
  // checked or not, a number or a colour.
  const auto enable = [&](bool on) { command(asker, on ? ID_ENABLE : ID_DISABLE); };
  const auto check = [&](bool on) { command(asker, on ? ID_CHECK : ID_UNCHECK); };
  // The address is that of a parameter, so the asker must read the number during the call.
  const auto value = [&](int32_t number) { command(asker, ID_SETINTVALUE, &number); };
  const auto color = [&](const UiColorRef& c) { command(asker, ID_SETVALUE, uiToData(c.value())); };
  switch (message.id()) {
    case ID_CUT_SEL:
    case ID_COPY_SEL:
    case ID_DELETE_SEL:
    case ID_UPPER_CASE:
    case ID_LOWER_CASE:
      // Tells only whether there is a selection; whether the text may be edited is tested when the
      // command runs.
      enable(hasSelection());
      return 1;
    case ID_PASTE_SEL:
      command(asker, ID_ENABLE);
      command(asker, ID_SHOW);
      return 1;
    case ID_TOGGLE_EDITABLE:
    case ID_TOGGLE_OVERSTRIKE:
      command(asker, ID_SHOW);
      command(asker, ID_ENABLE);
      check(message.id() == ID_TOGGLE_EDITABLE ? isEditable() : hasOption(TEXT_OVERSTRIKE));
      return 1;
    case ID_CURSOR_ROW:
      // Counted from 1, to match what ID_CURSOR_ROW takes back.
      value(getCursorRow() + 1);
      return 1;
    case ID_CURSOR_COLUMN:
      value(getCursorColumn());
      return 1;
    case ID_WRAP_COLUMNS:
      value(wrap_columns_);
      return 1;
    case ID_TAB_COLUMNS:
      value(tab_columns_);
      return 1;
    case ID_TEXT_COLOR:
      color(text_color_);
      return 1;
    case ID_BACK_COLOR:
      color(back_color_);
      return 1;
    case ID_SELTEXT_COLOR:
      color(sel_text_color_);
      return 1;
    case ID_SELBACK_COLOR:
      color(sel_back_color_);
      return 1;
    case ID_CURSOR_COLOR:
      color(cursor_color_);
      return 1;
    case ID_INSERT_TABS:
      check(!hasOption(TEXT_NO_TABS));
      return 1;
    case ID_AUTO_INDENT:
      check(hasOption(TEXT_AUTOINDENT));
      return 1;
    default:
      return 0;
  }
}
