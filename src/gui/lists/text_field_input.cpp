// The field's keys, filters, edits, clipboard and mouse.
#include <unicode/uchar.h>

#include "gui/lists/text_field.h"
#include "gui/lists/widget_support.h"
#include "gui/toolkit/app.h"

namespace {

// Accepts everything on the way to a number, such as an empty text or a lone sign.
class NumberFilter {
 public:
  // Holds a view and no copy, so the text has to outlive the filter; onVerify() makes and uses one
  // within a single expression.
  explicit NumberFilter(const UiString& text) : rest_(text.view()) {}

  // Eats whatever could belong to a number and accepts if nothing is left. Each part is optional,
  // so "-", "." and "1e" pass as reals, while "1.5" fails as an integer because ".5" remains.
  bool accepts(bool real) {
    skipSpace();
    skipSignedDigits();
    if (real) {
      if (take(u".")) skipDigits();
      if (take(u"Ee")) skipSignedDigits();
    }
    skipSpace();
    return rest_.empty();
  }

 private:
  bool take(std::u16string_view one_of) {
    if (rest_.empty() || one_of.find(rest_.front()) == one_of.npos) return false;
    rest_.remove_prefix(1);
    return true;
  }
  void skipSpace() {
    while (take(u" \t\n\v\f\r")) continue;
  }
  // u_isdigit() knows the decimal digits of other scripts as well as the ASCII ones.
  void skipDigits() {
    while (!rest_.empty() && u_isdigit(rest_.front())) rest_.remove_prefix(1);
  }
  void skipSignedDigits() {
    take(u"+-");
    skipDigits();
  }

  std::u16string_view rest_;
};

}  // namespace

// Judges the whole text as it would be after the edit, not just the typed part. A nonzero answer
// refuses it, and insertVerified() then beeps and leaves the field as it was.
UiResult UiTextField::onVerify(const UiMessage& message) {
  const UiString text = uiTextFromData(message.data);
  if (hasOption(TEXTFIELD_LIMIT_LENGTH) && text.length() > columns_) return 1;
  // A max_length_ of zero or less means no limit.
  if (max_length_ > 0 && text.length() > max_length_) return 1;
  if (hasOption(TEXTFIELD_INTEGER_INPUT) && !NumberFilter(text).accepts(/*real=*/false)) return 1;
  if (hasOption(TEXTFIELD_REAL_INPUT) && !NumberFilter(text).accepts(/*real=*/true)) return 1;
  return forward(message) != 0;
}

// Beeps as a side effect, so callers ask once an edit is really wanted, not merely to learn the
// state.
bool UiTextField::mayEdit() {
  if (!isEditable()) getApp()->beep();
  return isEditable();
}

UiResult UiTextField::onKeyPress(const UiMessage& message) {
  setFlag(FLAG_HINT, false);
  if (!isEnabled()) return 0;
  // The forwarded message gets the first chance at the key; a nonzero answer ends the handling
  // here.
  if (forward(message)) return 1;
  setFlag(FLAG_UPDATE, false);
  const UiEvent event = message.event();
  return runKeyBinding(event) || (uiIsTypingKey(event) && typeText(event.text));
}

// Returns true when the key is used up. A plain 'a' yields false through the missing Control, and
// onKeyPress() goes on to type it.
bool UiTextField::runKeyBinding(const UiEvent& event) {
  const auto run = [this](UiMessageId id) {
    command(this, id);
    return true;
  };
  const bool control = event.has(STATE_CONTROL);
  switch (event.mainKey()) {
    case KC_RIGHT:
      return moveByKey(ID_CARET_RIGHT, event);
    case KC_LEFT:
      return moveByKey(ID_CARET_LEFT, event);
    case KC_HOME:
      return moveByKey(ID_CARET_HOME, event);
    case KC_END:
      return moveByKey(ID_CARET_END, event);
    case KC_INSERT:
      // Control is tested before Shift, so with both held Insert copies.
      if (control) return run(ID_COPY_TEXT);
      return run(event.has(STATE_SHIFT) ? ID_PASTE_TEXT : ID_TOGGLE_OVERWRITE);
    case KC_DELETE:
      return run(hasSelection() ? ID_DELETE_SELECTED : ID_DELETE_AFTER);
    case KC_BACKSPACE:
      return run(hasSelection() ? ID_DELETE_SELECTED : ID_DELETE_BEFORE);
    case KC_RETURN:
      // A read-only field beeps and sends no command, but still uses up the key.
      if (mayEdit()) {
        setFlag(FLAG_UPDATE);
        sendCommand();
      }
      return true;
    case 'a':
      return control && run(ID_SELECT_WHOLE);
    case 'x':
      // When editing is refused, mayEdit() has already beeped, and the key counts as used without
      // running the cut.
      return control && (!mayEdit() || run(ID_CUT_TEXT));
    case 'c':
      return control && run(ID_COPY_TEXT);
    case 'v':
      return control && run(ID_PASTE_TEXT);
    default:
      return false;
  }
}

// Without Shift the old selection goes first and the anchor follows the caret. With Shift the
// anchor stays, so the selection grows or shrinks between it and the caret's new place.
bool UiTextField::moveByKey(UiMessageId move, const UiEvent& event) {
  const bool extend = event.has(STATE_SHIFT);
  if (!extend) command(this, ID_UNSELECT);
  command(this, move);
  command(this, extend ? ID_EXTEND_TO_CARET : ID_ANCHOR_AT_CARET);
  return true;
}

bool UiTextField::typeText(const UiString& text) {
  // Control characters are left unhandled, so the key press is reported as unused.
  if (!text.empty() && text[0] < u' ') return false;
  if (!mayEdit() || text.empty()) return true;
  // The deletion is an edit of its own, with its own SEL_CHANGED, and leaves the caret where the
  // selection began, which is where the new text goes.
  if (hasSelection()) command(this, ID_DELETE_SELECTED);
  command(this, hasOption(TEXTFIELD_OVERWRITE) ? ID_OVERWRITE_STRING : ID_INSERT_CHARS,
          uiTextToData(text));
  return true;
}

void UiTextField::onCmdMoveCaret(const UiMessage& message) {
  switch (message.id()) {
    case ID_CARET_HOME:
      return placeCaret(0);
    case ID_CARET_END:
      return placeCaret(contents_.length());
    case ID_CARET_RIGHT:
      return placeCaret(cursor_ + 1);
    default:
      return placeCaret(cursor_ - 1);
  }
}

void UiTextField::placeCaret(int position) {
  moveCaret(position);
  // Follows cursor_ and not the argument, so the scrolling goes to where moveCaret() really left
  // the caret.
  scrollToPosition(cursor_);
}

void UiTextField::onCmdSelectWhole() {
  selectWhole();
  scrollToPosition(cursor_);
}

void UiTextField::onCmdInsert(const UiMessage& message) {
  const UiString text = uiTextFromData(message.data);
  insertVerified(0, text, text.length());
}

void UiTextField::onCmdOverwrite(const UiMessage& message) {
  const UiString text = uiTextFromData(message.data);
  insertVerified(text.length(), text, 1);
}

// Builds the new text in a copy, so a refusal needs no undoing. With "abcd", the caret at 1 and
// "X" typed over, replaced is 1 and advance is 1: the text becomes "aXcd" and the caret goes to 2.
void UiTextField::insertVerified(int replaced, const UiString& text, int advance) {
  if (!mayEdit()) return;
  const UiString candidate = UiString(contents_).replace(cursor_, replaced, text);
  if (send(this, SEL_VERIFY, 0, uiTextToData(candidate))) return getApp()->beep();
  finishEdit(candidate, cursor_ + advance);
}

void UiTextField::removeRange(int position, int count) {
  if (!mayEdit()) return;
  // A range reaching outside the text, such as the character before position 0, beeps and changes
  // nothing.
  if (position < 0 || position + count > contents_.length()) return getApp()->beep();
  finishEdit(UiString(contents_).remove(position, count), position);
}

void UiTextField::onCmdDeleteSelected() {
  if (hasSelection()) removeRange(selectionStart(), selectionEnd() - selectionStart());
}

// Common end of insertions and deletions. The text is stored and laid out before the caret is
// placed in it, and SEL_CHANGED goes last, so its receiver finds caret, selection and flags
// already up to date.
void UiTextField::finishEdit(const UiString& text, int caret) {
  contents_ = text;
  layout();
  placeCaret(caret);
  setAnchor(cursor_);
  dropSelection();
  setFlag(FLAG_CHANGED | FLAG_UPDATE);
  send(this, SEL_CHANGED, 0, uiTextToData(text));
}

bool UiTextField::copySelection() {
  if (!hasSelection() || !acquireClipboard({&kUiStringType, 1})) return false;
  // A snapshot: onDataRequest() serves the clipboard from clipped_, so later edits do not alter
  // what others paste.
  clipped_ = selectedText();
  return true;
}

void UiTextField::onCmdCut() {
  // The order matters: no beep when nothing is selected, and no deletion unless the copy
  // succeeded.
  if (hasSelection() && mayEdit() && copySelection()) command(this, ID_DELETE_SELECTED);
}

void UiTextField::onCmdPaste() {
  if (!mayEdit()) return;
  if (hasSelection()) command(this, ID_DELETE_SELECTED);
  if (const auto text = getDNDText(ORIGIN_CLIPBOARD, kUiStringType)) {
    command(this, ID_INSERT_CHARS, uiTextToData(*text));
  }
}

void UiTextField::onClipboardLost(const UiMessage& message) {
  forward(message);
  clipped_.makeEmpty();
}

bool UiTextField::onDataRequest(const UiMessage& message) {
  if (forward(message)) return true;
  if (message.event().dragType != kUiStringType) return false;
  // The selection is answered with the text selected right now, the clipboard with what was copied
  // earlier.
  if (message.type() == SEL_SELECTION_REQUEST) {
    setDNDText(ORIGIN_SELECTION, kUiStringType, disguised(selectedText()));
  } else {
    setDNDText(ORIGIN_CLIPBOARD, kUiStringType, disguised(clipped_));
  }
  return true;
}

UiResult UiTextField::onLeftButtonPress(const UiMessage& message) {
  if (onButtonPress(message)) return 1;
  if (!isEnabled() || hasOption(TEXTFIELD_NO_CLICK_SELECT)) return 0;
  const UiEvent& event = message.event();
  // Returns before FLAG_PRESSED is set, so moving the mouse after a double click does not start a
  // drag.
  if (event.clickCount > 1) {
    onCmdSelectWhole();
    return 1;
  }
  placeCaret(positionAtX(event.windowX));
  // Shift keeps the old anchor and stretches the selection to the caret; a plain click starts
  // afresh from here.
  if (event.has(STATE_SHIFT)) {
    updateSelection(cursor_);
  } else {
    dropSelection();
    setAnchor(cursor_);
  }
  setFlag(FLAG_UPDATE, false);
  setFlag(FLAG_PRESSED);
  return 1;
}

UiResult UiTextField::onLeftButtonRelease(const UiMessage& message) {
  // Read first, because handlers run by onButtonRelease() could change it.
  const bool enabled = isEnabled();
  setFlag(FLAG_PRESSED, false);
  onButtonRelease(message);
  return enabled;
}

void UiTextField::onUngrabbed(const UiMessage& message) {
  // Ends the drag, which also makes a pending onAutoScroll() stop.
  setFlag(FLAG_PRESSED, false);
  forward(message);
}

void UiTextField::dragCaretTo(int x) {
  const int position = positionAtX(x);
  if (position == cursor_) return;
  // The caret is hidden while cursor_ still holds its old place. Scrolling is left to
  // onAutoScroll(), so placeCaret() is not used here.
  showCaret(false);
  cursor_ = position;
  updateSelection(position);
}

bool UiTextField::onMotion(const UiMessage& message) {
  if (!hasFlag(FLAG_PRESSED)) return false;
  const int x = message.event().windowX;
  if (x < contentArea().x || x > contentArea().right()) {
    // Outside the text area the timer takes over, so the text keeps scrolling while the pointer
    // rests.
    scroll_timer_.startIfIdle(getApp()->getScrollSpeed(), ID_AUTOSCROLL);
  } else {
    dragCaretTo(x);
  }
  return true;
}

// Each step scrolls by the pointer's distance from the edge.
bool UiTextField::onAutoScroll() {
  // Marks the timer as run out, so that startIfIdle() below can set it going again.
  scroll_timer_.fired();
  const std::optional<PointerState> pointer = getCursorPosition();
  if (!hasFlag(FLAG_PRESSED) || !pointer) return false;
  const UiRectangle box = contentArea();
  const int edge = std::max(std::min(pointer->point.x, box.right()), box.x);
  if (edge == pointer->point.x) return true;

  // With the right edge at 100 and the pointer at 112, edge is 100 and the text moves 12 to the
  // left.
  const int wanted = shift_ + edge - pointer->point.x;
  changeLook(shift_, allowedShift(wanted));
  // If allowedShift() cut the step short, the end of the text is reached and the timer is not
  // started again.
  if (shift_ == wanted) scroll_timer_.startIfIdle(getApp()->getScrollSpeed(), ID_AUTOSCROLL);
  dragCaretTo(edge);
  return true;
}

bool UiTextField::onMiddleButtonPress(const UiMessage& message) {
  if (onButtonPress(message)) return true;
  if (!isEnabled()) return false;
  // Places the caret where the release will paste. dropSelection() is not called, since the text
  // to paste may be this field's own selection.
  placeCaret(positionAtX(message.event().windowX));
  setAnchor(cursor_);
  updateArea(interior());
  setFlag(FLAG_UPDATE, false);
  return true;
}

bool UiTextField::onMiddleButtonRelease(const UiMessage& message) {
  if (onButtonRelease(message)) return true;
  if (!isEnabled() || !mayEdit()) return false;
  const auto text = getDNDText(ORIGIN_SELECTION, kUiStringType);
  if (text) command(this, ID_INSERT_CHARS, uiTextToData(*text));
  return text.has_value();
}
