// The field's state, geometry and look. Its input is in text_field_input.cpp.
#include "gui/lists/text_field.h"

#include "gui/base/stream.h"
#include "gui/lists/widget_support.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/dc.h"
#include "gui/toolkit/font.h"
#include "gui/toolkit/theme.h"

namespace {

constexpr char16_t kPasswordMask = u'\u25CF';
// The caret is an I-beam, whose serifs reach this far to either side.
constexpr int kCaretSerif = 2;

// The alpha of the mask is 0, so the exclusive-or flips the colour channels and keeps the colour's
// own alpha.
UiColor inverted(UiColor color) { return color ^ uiWithAlpha(kUiWhite, 0); }

}  // namespace

// clang-format off
UI_DEFINE_CLASS(UiTextField, UiFrame,
    on<&UiTextField::forwardHandled>(SEL_CHANGED),
    on<&UiTextField::onVerify>(SEL_VERIFY),
    on<&UiTextField::onKeyPress>(SEL_KEYPRESS),
    on<&UiTextField::onLeftButtonPress>(SEL_LEFTBUTTONPRESS),
    on<&UiTextField::onLeftButtonRelease>(SEL_LEFTBUTTONRELEASE),
    on<&UiTextField::onMiddleButtonPress>(SEL_MIDDLEBUTTONPRESS),
    on<&UiTextField::onMiddleButtonRelease>(SEL_MIDDLEBUTTONRELEASE),
    on<&UiTextField::onMotion>(SEL_MOTION),
    on<&UiTextField::onUngrabbed>(SEL_UNGRABBED),
    on<&UiTextField::onAutoScroll>(SEL_TIMEOUT, ID_AUTOSCROLL),
    on<&UiTextField::onBlink>(SEL_TIMEOUT, ID_BLINK),
    on<&UiTextField::onSelectionChanged>(SEL_SELECTION_LOST),
    on<&UiTextField::onSelectionChanged>(SEL_SELECTION_GAINED),
    on<&UiTextField::onDataRequest>(SEL_SELECTION_REQUEST),
    on<&UiTextField::onClipboardLost>(SEL_CLIPBOARD_LOST),
    on<&UiTextField::onDataRequest>(SEL_CLIPBOARD_REQUEST),
    on<&UiTextField::onFocusIn>(SEL_FOCUSIN),
    on<&UiTextField::onFocusOut>(SEL_FOCUSOUT),
    on<&UiTextField::onFocusSelf>(SEL_FOCUS_SELF),
    on<&UiTextField::onQueryHint>(SEL_UPDATE, ID_QUERY_HINT),
    on<&UiTextField::onQueryHelp>(SEL_UPDATE, ID_QUERY_HELP),
    on<&UiTextField::onUpdToggle>(SEL_UPDATE, ID_TOGGLE_EDITABLE, ID_TOGGLE_OVERWRITE),
    on<&UiTextField::onCmdToggle>(SEL_COMMAND, ID_TOGGLE_EDITABLE, ID_TOGGLE_OVERWRITE),
    on<&UiTextField::onCmdSetValue>(SEL_COMMAND, ID_SETVALUE, ID_SETSTRINGVALUE),
    on<&UiTextField::onCmdGetValue>(SEL_COMMAND, ID_GETINTVALUE, ID_GETSTRINGVALUE),
    on<&UiTextField::onCmdMoveCaret>(SEL_COMMAND, ID_CARET_HOME, ID_CARET_LEFT),
    on<&UiTextField::onCmdAnchorAtCaret>(SEL_COMMAND, ID_ANCHOR_AT_CARET),
    on<&UiTextField::onCmdExtendToCaret>(SEL_COMMAND, ID_EXTEND_TO_CARET),
    on<&UiTextField::onCmdSelectWhole>(SEL_COMMAND, ID_SELECT_WHOLE),
    on<&UiTextField::onCmdUnselect>(SEL_COMMAND, ID_UNSELECT),
    on<&UiTextField::onCmdCut>(SEL_COMMAND, ID_CUT_TEXT),
    on<&UiTextField::onCmdCopy>(SEL_COMMAND, ID_COPY_TEXT),
    on<&UiTextField::onCmdPaste>(SEL_COMMAND, ID_PASTE_TEXT),
    on<&UiTextField::onCmdDeleteSelected>(SEL_COMMAND, ID_DELETE_SELECTED),
    on<&UiTextField::onCmdOverwrite>(SEL_COMMAND, ID_OVERWRITE_STRING),
    on<&UiTextField::onCmdInsert>(SEL_COMMAND, ID_INSERT_CHARS),
    on<&UiTextField::onCmdDeleteBefore>(SEL_COMMAND, ID_DELETE_BEFORE),
    on<&UiTextField::onCmdDeleteAfter>(SEL_COMMAND, ID_DELETE_AFTER));
// clang-format on

UiTextField::UiTextField(UiComposite* parent, int columns, UiObject* target, UiMessageId message,
                         uint32_t options, const UiRectangle& bounds, const UiPadding& padding)
    : UiFrame(parent, options & ~FRAME_THICK, bounds, padding),
      font_(getApp()->getNormalFont()),
      text_color_(getApp()->getForeColor()),
      sel_back_color_(getApp()->getSelbackColor()),
      sel_text_color_(getApp()->getSelforeColor()),
      columns_(std::max(columns, 0)) {
  target_ = target;
  message_ = message;
  back_color_ = getApp()->getBackColor();
  if (!hasOption(TEXTFIELD_NO_FOCUS | TEXTFIELD_NO_CLICK_SELECT)) {
    setDefaultCursor(getApp()->getDefaultCursor(CURSOR_TEXT));
    setDragCursor(getDefaultCursor());
  }
}

void UiTextField::create() {
  UiFrame::create();
  font_->create();
}

// Setting the text that is already there changes nothing, not even FLAG_CHANGED, so an edit still
// waiting to be confirmed stays pending. Any other text clears the flag, and leaving the field
// then sends no SEL_COMMAND for the earlier edit.
void UiTextField::setText(const UiString& text) {
  if (text == contents_) return;
  setFlag(FLAG_CHANGED, false);
  contents_ = text;
  // Both ends must lie within the new text. With anchor 3 and caret 5, a new text of two
  // characters puts both at 2; nothing is left between them, so the selection is given up.
  anchor_ = clamped(anchor_);
  cursor_ = clamped(cursor_);
  if (anchor_ == cursor_) dropSelection();
  // layout() first brings shift_ within what the new text allows, and scrolling to the caret then
  // starts from that. Before creation both calls return without effect.
  layout();
  scrollToPosition(cursor_);
}

// With TEXTFIELD_COMMAND_ON_ENTER the edit is only marked as settled: the text stays, but no
// message goes out.
void UiTextField::commitPendingChange() {
  if (hasOption(TEXTFIELD_COMMAND_ON_ENTER)) {
    setFlag(FLAG_CHANGED, false);
  } else {
    sendCommand();
  }
}

// The target gets a copy, which stays valid if it changes the field's text.
void UiTextField::sendCommand() {
  if (!hasFlag(FLAG_CHANGED)) return;
  // Cleared before the target is told, so that a handler which moves the focus away, and so comes
  // back here through killFocus(), does not get the same command twice.
  setFlag(FLAG_CHANGED, false);
  const UiString text = contents_;
  notify(SEL_COMMAND, uiTextToData(text));
}

void UiTextField::setColumns(int columns) {
  // A negative count is taken as 0, which leaves the default width with no room for text beyond
  // the frame's own.
  columns = std::max(columns, 0);
  if (columns != columns_) shift_ = 0;
  changeLayout(columns_, columns);
}

void UiTextField::restyle(uint32_t mask, uint32_t bits) {
  if (!replaceOptions(mask, bits)) return;
  // A shift from the old style may have the wrong sign for the new one: allowedShift() gives
  // values of 0 or more for right-justified text, and of 0 or less otherwise.
  shift_ = 0;
  recalc();
  updateArea();
}

// An editable field always shows the I-beam. A read-only one shows the arrow, unless it was made
// not to select with clicks: that is how a static combo box's field turns editable, and it then
// shows the I-beam in its place.
void UiTextField::setEditable(bool editable) {
  replaceOptions(TEXTFIELD_READ_ONLY, editable ? 0 : TEXTFIELD_READ_ONLY);
  const bool beam = editable || hasOption(TEXTFIELD_NO_CLICK_SELECT);
  setDefaultCursor(getApp()->getDefaultCursor(beam ? CURSOR_TEXT : CURSOR_ARROW));
  setDragCursor(getDefaultCursor());
}

// While the user works in the field, its target must not overwrite the text.
void UiTextField::setFocus() {
  UiFrame::setFocus();
  setFlag(FLAG_UPDATE, false);
}

void UiTextField::killFocus() {
  UiFrame::killFocus();
  setFlag(FLAG_UPDATE);
  // Comes last, so the field has already given up the focus and takes updates again when the
  // target handles the command.
  commitPendingChange();
}

void UiTextField::moveCaret(int position) {
  position = clamped(position);
  if (position == cursor_) return;
  // The old caret has to be hidden before cursor_ changes, because showCaret() repaints the box
  // that caretBox() works out from cursor_. Afterwards the stale caret would be left on the
  // screen. The anchor does not move with the caret.
  showCaret(false);
  cursor_ = position;
  showCaret(isEditable() && hasFocus());
}

void UiTextField::updateSelection(int position) {
  // An anchor at the caret means that nothing is selected. The release then goes to whichever
  // window owns the selection, which need not be this field.
  if (anchor_ == clamped(position)) {
    if (UiWindow* owner = getApp()->getSelectionWindow()) owner->releaseSelection();
  } else if (!hasSelection()) {
    acquireSelection({&kUiStringType, 1});
  }
  // Repaints even when the field already owned the selection, as its extent may have changed.
  updateArea(interior());
}

// Both ends are clamped separately: in a text of 5, position 3 with count 10 gives anchor 3 and
// caret 5. A negative count puts the caret before the anchor, and a count of 0 ends the selection.
void UiTextField::selectRange(int position, int count) {
  setAnchor(position);
  moveCaret(position + count);
  updateSelection(cursor_);
}

bool UiTextField::dropSelection() { return releaseSelection(); }

// Both ends count as selected: with anchor 2 and caret 5, position 5 answers true although the
// last selected character starts at 4.
bool UiTextField::positionSelected(int position) const {
  return hasSelection() && selectionStart() <= position && position <= selectionEnd();
}

UiString UiTextField::selectedText() const {
  return contents_.mid(selectionStart(), selectionEnd() - selectionStart());
}

// The mask has the length of the text, so positions mean the same in both.
UiString UiTextField::disguised(const UiString& text) const {
  return hasOption(TEXTFIELD_PASSWORD) ? UiString::fromRepeated(kPasswordMask, text.length())
                                       : text;
}

int UiTextField::getDefaultWidth() {
  // Reckons with the wider of two broad letters: at 12 pixels for the wider one, 10 columns add
  // 120 to the frame's width.
  const int widest = std::max(font_->getTextWidth(u"W"), font_->getTextWidth(u"M"));
  return UiFrame::getDefaultWidth() + columns_ * widest;
}

int UiTextField::getDefaultHeight(int width) {
  return UiFrame::getDefaultHeight(width) + font_->getFontHeight();
}

// The position goes to the font as a character count, so callers pass one that lies within the
// text.
int UiTextField::widthUpTo(int position) const {
  if (hasOption(TEXTFIELD_PASSWORD)) return position * font_->getTextWidth(&kPasswordMask, 1);
  return font_->getTextWidth(contents_.text(), position);
}

int UiTextField::xOfPosition(int position) const {
  const UiRectangle box = contentArea();
  // Right-justified text is placed by its end. A text of 150 pixels in a box from 10 to 110 starts
  // at -40, which shows its end; a shift of 50 moves the start to 10 and shows its beginning.
  const int start = hasOption(JUSTIFY_RIGHT) ? box.right() - widthUpTo(contents_.length()) : box.x;
  return start + shift_ + widthUpTo(clamped(position));
}

int UiTextField::positionAtX(int x) const {
  const UiString shown = disguised(contents_);
  int left = xOfPosition(0);
  for (int position = 0; position < shown.length(); ++position) {
    const int width = font_->getTextWidth(shown.text() + position, 1);
    // The middle of a character decides which side is meant: for one 8 wide at 20, x 23 gives the
    // position before it and 24 the one after. Left of the text the answer is 0, right of it the
    // length.
    if (x < left + width / 2) return position;
    left += width;
  }
  return shown.length();
}

bool UiTextField::positionVisible(int position) const {
  const int x = xOfPosition(position);
  // xOfPosition() clamps, so without the first test a position beyond the text would be answered
  // for the nearest end.
  return position == clamped(position) && contentArea().x <= x && x <= contentArea().right();
}

void UiTextField::scrollToPosition(int position) {
  const UiRectangle box = contentArea();
  if (!hasFlag(FLAG_CREATED) || box.w <= 0) return;
  const int x = xOfPosition(position);
  // Moves the text by no more than is needed: a position at 130 in a box from 10 to 110 lowers the
  // shift by 20, and one already inside leaves it alone.
  changeLook(shift_, shift_ + std::clamp(x, box.x, box.right()) - x);
}

int UiTextField::allowedShift(int shift) const {
  const int room = contentArea().w;
  // Text of 150 pixels in a room of 100 has an excess of 50, so left-justified text may shift from
  // -50 to 0. Text that fits, or a box without width, allows only 0.
  const int excess = room > 0 ? std::max(widthUpTo(contents_.length()) - room, 0) : 0;
  return hasOption(JUSTIFY_RIGHT) ? std::clamp(shift, 0, excess) : std::clamp(shift, -excess, 0);
}

void UiTextField::layout() {
  if (!hasFlag(FLAG_CREATED)) return;
  shift_ = allowedShift(shift_);
  updateArea();
  UiFrame::layout();
}

void UiTextField::drawBackground(UiDC& dc, const UiRectangle&) {
  // The theme is asked only for sunken frames; where it declines, and for other frames, the plain
  // frame is drawn.
  if (!hasOption(FRAME_SUNKEN) || !getApp()->getTheme()->drawTextFieldFrame(dc, area(), *this)) {
    drawFrame(dc, area());
  }
  const UiColor back = isEnabled() ? back_color_ : colors_.base;
  const UiClipScope clip(dc, interior());
  dc.fillRectangle(interior(), back);
  drawText(dc, back);
  if (hasFlag(FLAG_CARET)) drawCaret(dc);
}

void UiTextField::drawText(UiDC& dc, UiColor back) const {
  const UiRectangle box = contentArea();
  const int spare = box.h - font_->getFontHeight();
  int top = box.y + spare / 2;
  // Setting neither or both of the vertical options centres the text. In a box 20 high with a font
  // height of 14, the text starts 3 rows down, against 0 for top and 6 for bottom.
  if (hasOption(JUSTIFY_TOP) != hasOption(JUSTIFY_BOTTOM)) {
    top = hasOption(JUSTIFY_TOP) ? box.y : box.y + spare;
  }
  const auto draw = [&](UiColor color, UiColor behind) {
    dc.setForeground(color);
    dc.setBackground(behind);
    dc.drawText(xOfPosition(0), top + font_->getFontAscent(), disguised(contents_));
  };
  dc.setTextFont(font_);
  draw(text_color_, back);
  if (!hasSelection()) return;

  const bool password = hasOption(TEXTFIELD_PASSWORD);
  UiColor fill = colors_.base;
  UiColor color = password ? text_color_ : sel_back_color_;
  if (hasFocus()) {
    fill = password ? inverted(back) : sel_back_color_.value();
    color = password ? kUiWhite : sel_text_color_.value();
  }
  const int left = xOfPosition(selectionStart());
  const UiRectangle selection{left, box.y, xOfPosition(selectionEnd()) - left, box.h};
  // The whole text is drawn a second time, cut to the selection, so that the characters stay
  // exactly where the first pass put them.
  const UiClipScope clip(dc, selection);
  dc.fillRectangle(selection, fill);
  draw(color, fill);
}

UiRectangle UiTextField::caretBox() const {
  const UiRectangle box = contentArea();
  // The box covers everything drawCaret() paints, serifs included, since showCaret() repaints just
  // this area. For a position at x 50 the stem is at 49 and the box runs from 47 to 51.
  return UiRectangle{xOfPosition(cursor_) - 1, box.y, 1, box.h}.grown(kCaretSerif, 0);
}

void UiTextField::drawCaret(UiDC& dc) const {
  const UiRectangle caret = caretBox();
  dc.fillRectangle(caret.shrunk(kCaretSerif, 0), text_color_);
  dc.fillRectangle(caret.x, caret.y, caret.w, 1);
  dc.fillRectangle(caret.x, caret.bottom() - 1, caret.w, 1);
}

// Draws nothing itself: it sets the flag that drawBackground() reads and asks for a repaint.
void UiTextField::showCaret(bool shown) {
  if (shown == hasFlag(FLAG_CARET)) return;
  setFlag(FLAG_CARET, shown);
  updateArea(caretBox());
}

// Answers "not handled", so that blinking sets off no update pass.
bool UiTextField::onBlink() {
  blink_timer_.fired();
  showCaret(!hasFlag(FLAG_CARET));
  // The timer is started anew for each flip and goes on until onFocusOut() stops it.
  blink_timer_.startIfIdle(getApp()->getBlinkSpeed(), ID_BLINK);
  return false;
}

UiResult UiTextField::onFocusIn(const UiMessage& message) {
  UiFrame::onFocusIn(message);
  // A read-only field gets neither a caret nor a timer.
  if (isEditable()) {
    blink_timer_.startIfIdle(getApp()->getBlinkSpeed(), ID_BLINK);
    showCaret(true);
  }
  // drawText() picks the selection's colours by focus, so a selection has to be repainted on
  // gaining the focus and on losing it.
  if (hasSelection()) updateArea(interior());
  return 1;
}

UiResult UiTextField::onFocusOut(const UiMessage& message) {
  UiFrame::onFocusOut(message);
  // The timer stops first, as a later blink would bring the caret back in a field without the
  // focus.
  blink_timer_.stop();
  showCaret(false);
  if (hasSelection()) updateArea(interior());
  return 1;
}

// Arriving by key selects the text, ready to be typed over.
UiResult UiTextField::onFocusSelf(const UiMessage& message) {
  if (!UiFrame::onFocusSelf(message)) return 0;
  // The message may carry no event, in which case the cause counts as none and nothing gets
  // selected.
  const UiMessageType cause = message.data ? message.event().type : SEL_NONE;
  const bool took_focus = getParent()->getFocus() == this;
  if (took_focus && (cause == SEL_KEYPRESS || cause == SEL_KEYRELEASE)) {
    command(this, ID_SELECT_WHOLE);
  }
  return 1;
}

void UiTextField::onSelectionChanged(const UiMessage& message) {
  forward(message);
  updateArea();
}

void UiTextField::onUpdToggle(const UiMessage& message) {
  const bool on =
      message.id() == ID_TOGGLE_EDITABLE ? isEditable() : hasOption(TEXTFIELD_OVERWRITE);
  // The sender shows the state as a check mark and is enabled in either state, so that the option
  // can be switched back.
  command(message.sender, on ? ID_CHECK : ID_UNCHECK);
  command(message.sender, ID_SHOW);
  command(message.sender, ID_ENABLE);
}

void UiTextField::onCmdToggle(const UiMessage& message) {
  // The first option says read-only while the command speaks of editable, but flipping the bit
  // serves both.
  options_ ^= message.id() == ID_TOGGLE_EDITABLE ? TEXTFIELD_READ_ONLY : TEXTFIELD_OVERWRITE;
}

void UiTextField::onCmdSetValue(const UiMessage& message) {
  constexpr int kRealPrecision = 6;
  // The ID decides how the data is read, so a sender must pass the type that goes with it. Each
  // case ends in setText(), so the new text is not verified and the target is not told.
  switch (message.id()) {
    case ID_SETVALUE:
      return setText(uiTextFromData(message.data));
    case ID_SETINTVALUE:
      // Without digit groups, which the integer filter would not let the user edit.
      return setText(UiString().format(u"%d", message.as<int32_t>()));
    case ID_SETREALVALUE:
      return setText(UiString::fromDouble(message.as<double>(), kRealPrecision,
                                          UiString::RealFormat::kExponent));
    default:
      return setText(message.as<UiString>());
  }
}

void UiTextField::onCmdGetValue(const UiMessage& message) {
  if (message.id() == ID_GETINTVALUE) {
    message.as<int32_t>() = contents_.toInt();
  } else if (message.id() == ID_GETREALVALUE) {
    message.as<double>() = contents_.toDouble();
  } else {
    message.as<UiString>() = contents_;
  }
}

void UiTextField::save(UiStream& stream) const {
  UiFrame::save(stream);
  // load() must read these in the same order. Caret, anchor and shift are not stored.
  stream.save(contents_, font_, text_color_, sel_back_color_, sel_text_color_, columns_, help_,
              tip_);
}

void UiTextField::load(UiStream& stream) {
  UiFrame::load(stream);
  stream.load(contents_, font_, text_color_, sel_back_color_, sel_text_color_, columns_, help_,
              tip_);
}
