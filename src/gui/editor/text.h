// The multi-line text editor: UTF-16 text in a gap buffer, shown as rows in a scroll area, with one
// selection, a blinking caret, the primary selection and the clipboard. Keys become commands that
// the editor sends itself, so that menus and tool bars can send the same ones.
//
// Positions count UTF-16 code units from the start of the text; a line feed ends a line. With
// notification the target gets SEL_REPLACED before a change (data: UiTextChange) and SEL_CHANGED
// after it (the caret position), SEL_SELECTED and SEL_DESELECTED with a UiTextChange of {start,
// length}, and SEL_CHANGED when the caret moves.
#pragma once

#include <vector>

#include "gui/containers/scroll_area.h"
#include "gui/widgets/char_bit_set.h"
#include "gui/widgets/control.h"

class UiFont;

inline constexpr uint32_t TEXT_READONLY = 0x100000;
inline constexpr uint32_t TEXT_WORDWRAP = 0x200000;
inline constexpr uint32_t TEXT_OVERSTRIKE = 0x400000;
inline constexpr uint32_t TEXT_FIXEDWRAP = 0x800000;  // at wrap columns, not the window's width
inline constexpr uint32_t TEXT_NO_TABS = 0x1000000;   // tab and indentation write spaces
inline constexpr uint32_t TEXT_AUTOINDENT = 0x2000000;
inline constexpr uint32_t TEXT_SHOWCONTROL = 0x4000000;  // else tabs and controls take no room
// Focus and caret only while a scroll bar is shown; needs TEXT_READONLY.
inline constexpr uint32_t TEXT_SCROLLBAR_FOCUS = 0x8000000;
inline constexpr uint32_t TEXT_NO_SELECT = 0x10000000;
inline constexpr uint32_t TEXT_STYLE_MASK = 0x7F00000;

// For findText.
inline constexpr uint32_t TEXT_SEARCH_IGNORE_CASE = 0x4;  // and accents

struct UiTextChange {
  int32_t position;
  int32_t deleted;  // or the length of a selection
  int32_t inserted;
};

class UiText : public UiScrollArea {
  UI_CLASS(UiText);

 public:
  enum : UiMessageId {
    ID_CURSOR_TOP = ID_FIRST_OWN,
    ID_CURSOR_BOTTOM,
    ID_CURSOR_HOME,
    ID_CURSOR_END,
    ID_CURSOR_RIGHT,
    ID_CURSOR_LEFT,
    ID_CURSOR_UP,
    ID_CURSOR_DOWN,
    ID_CURSOR_WORD_LEFT,
    ID_CURSOR_WORD_RIGHT,
    ID_CURSOR_PAGEDOWN,
    ID_CURSOR_PAGEUP,
    ID_SCROLL_CURSOR_TOP,
    ID_SCROLL_CURSOR_BOTTOM,
    ID_SCROLL_CURSOR_CENTER,
    ID_CURSOR_LINE_START,
    ID_CURSOR_LINE_END,
    ID_SCROLL_UP,
    ID_SCROLL_DOWN,
    ID_MARK,
    ID_EXTEND,
    ID_OVERSTRIKE_STRING,  // these two carry a zero-terminated text
    ID_INSERT_STRING,
    ID_INSERT_NEWLINE,
    ID_INSERT_TAB,
    ID_CUT_SEL,
    ID_COPY_SEL,
    ID_PASTE_SEL,
    ID_DELETE_SEL,
    ID_SELECT_CHAR,
    ID_SELECT_WORD,
    ID_SELECT_LINE,
    ID_SELECT_ALL,
    ID_SELECT_MATCHING,
    ID_SELECT_BRACE,
    ID_SELECT_BRACKET,
    ID_SELECT_PAREN,
    ID_SELECT_PAIR4,
    ID_DESELECT_ALL,
    ID_BACKSPACE,
    ID_BACKSPACE_WORD,
    ID_BACKSPACE_BOL,
    ID_DELETE,
    ID_DELETE_WORD,
    ID_DELETE_EOL,
    ID_DELETE_LINE,
    ID_TOGGLE_EDITABLE,
    ID_TOGGLE_OVERSTRIKE,
    ID_CURSOR_ROW,
    ID_CURSOR_COLUMN,
    ID_WRAP_COLUMNS,
    ID_TAB_COLUMNS,
    ID_TEXT_COLOR,
    ID_BACK_COLOR,
    ID_SELTEXT_COLOR,
    ID_SELBACK_COLOR,
    ID_CURSOR_COLOR,
    ID_INSERT_TABS,
    ID_AUTO_INDENT,
    ID_CLEAN_INDENT,
    ID_SHIFT_LEFT,
    ID_SHIFT_RIGHT,
    ID_SHIFT_TABLEFT,
    ID_SHIFT_TABRIGHT,
    ID_UPPER_CASE,
    ID_LOWER_CASE,
    ID_GOTO_MATCHING,
    ID_GOTO_SELECTED,
    ID_SEARCH_FORW_SEL = ID_GOTO_SELECTED + 2,
    ID_SEARCH_BACK_SEL,
    ID_GOTO_LEFT_BRACE = ID_SEARCH_BACK_SEL + 3,
    ID_GOTO_LEFT_BRACKET,
    ID_GOTO_LEFT_PAREN,
    ID_GOTO_LEFT_PAIR4,
    ID_GOTO_RIGHT_BRACE,
    ID_GOTO_RIGHT_BRACKET,
    ID_GOTO_RIGHT_PAREN,
    ID_GOTO_RIGHT_PAIR4,
    ID_LAST,
  };
  enum UiSelectionMode { SELECT_CHARS, SELECT_WORDS, SELECT_ROWS };

  explicit UiText(UiComposite* parent, UiObject* target = nullptr, UiMessageId message = 0,
                  uint32_t options = 0, const UiRectangle& bounds = {});
  ~UiText() override;

  // ---- The text.
  int getLength() const { return length_; }
  char16_t getChar(int pos) const { return buffer_[pos < gap_start_ ? pos : pos + gapSize()]; }
  void setChar(int pos, char16_t unit) { buffer_[pos < gap_start_ ? pos : pos + gapSize()] = unit; }
  int validPos(int pos) const { return std::clamp(pos, 0, length_); }
  UiString getText() const;
  // Appends; with n = 0 empties the string.
  void extractText(UiString& text, int pos, int n) const;
  // Without notification; the caret goes to the end.
  void setText(const UiString& text);
  // The number of units inserted, which a length limit may cut.
  int replaceText(int pos, int m, const UiString& text, bool notify = false);
  int insertText(int pos, const UiString& text, bool notify = false) {
    return replaceText(pos, 0, text, notify);
  }
  int appendText(const UiString& text, bool notify = false) {
    return replaceText(length_, 0, text, notify);
  }
  int removeText(int pos, int n, bool notify = false) { return replaceText(pos, n, {}, notify); }
  bool isModified() const { return modified_; }
  // Inserted text stops at this length.
  bool limit_length = false;
  int max_length = 0;

  // ---- Lines, words and brackets.
  int countLines(int start, int end) const;
  int lineStart(int pos) const;
  int lineEnd(int pos) const;
  int nextLine(int pos, int n = 1) const;
  int prevLine(int pos, int n = 1) const;
  int wordStart(int pos) const;
  int wordEnd(int pos) const;
  int wordLeft(int pos) const;
  int wordRight(int pos) const;
  int matchForward(int pos, int end, char16_t open, char16_t close, int level) const;
  int matchBackward(int pos, int beg, char16_t open, char16_t close, int level) const;
  int findMatching(int pos, int beg, int end, char16_t ch, int level) const;
  // The first match at or after `start`, or -1.
  int findText(const UiString& text, int start, uint32_t flags = 0) const;
  // Re-indents the lines of [start, end) by `amount` columns; the new length of the range.
  int shiftText(int start, int end, int amount, bool notify = false);

  // ---- Rows.
  int wrap(int pos, int width = 0) const;
  int rowStart(int pos) const;
  int rowEnd(int pos) const;
  int nextRow(int pos, int n = 1) const;
  int prevRow(int pos, int n = 1) const;
  int countRows(int start, int end) const;
  int getNumRows() const;
  int getXOfPos(int pos) const;
  int getYOfPos(int pos) const;
  int getPosAt(int x, int y) const;
  bool isPosVisible(int pos) const;
  void makePositionVisible(int pos);
  void setTopLine(int pos);
  void setBottomLine(int pos);
  void setCenterLine(int pos);
  int getTopLine() const;
  // The start of the last row in view.
  int getBottomLine() const;
  // Marks for repaint what lies between two positions, in either order: a part of a row, or the
  // rows from the first to the last.
  void updateRange(int a, int b);

  // ---- The caret and the selection.
  int getCursorPos() const { return cursor_; }
  int getCursorRow() const;
  int getCursorColumn() const { return cursor_ - rowStart(cursor_); }
  virtual void setCursorPos(int pos, bool notify = false);
  void setAnchorPos(int pos) { anchor_ = validPos(pos); }
  int getAnchorPos() const { return anchor_; }
  int getSelStartPos() const { return sel_start_; }
  int getSelEndPos() const { return sel_end_; }
  virtual bool extendSelection(int pos, UiSelectionMode mode = SELECT_CHARS, bool notify = false);
  virtual bool killSelection(bool notify = false);
  void setSelection(int pos, int length, bool notify = false);
  void selectAll(bool notify = false);
  bool isPosSelected(int pos) const;
  void setCursorRow(int row, bool notify = false);
  void setCursorColumn(int column, bool notify = false);

  // ---- Look.
  uint32_t getTextStyle() const { return options_ & TEXT_STYLE_MASK; }
  void setTextStyle(uint32_t style);
  bool isEditable() const { return !hasOption(TEXT_READONLY); }
  void setEditable(bool editable);
  UiFont* getFont() const { return font_; }
  void setFont(UiFont* font);
  void setMarginTop(int pixels) { setMargin(margin_.top, pixels); }
  void setMarginBottom(int pixels) { setMargin(margin_.bottom, pixels); }
  void setMarginLeft(int pixels) { setMargin(margin_.left, pixels); }
  void setMarginRight(int pixels) { setMargin(margin_.right, pixels); }
  const UiPadding& getMargins() const { return margin_; }
  void setWrapColumns(int columns);
  int getWrapColumns() const { return wrap_columns_; }
  void setTabColumns(int columns);
  int getTabColumns() const { return tab_columns_; }
  void setVisibleColumns(int columns) { visible_columns_ = columns; }
  void setTextColor(const UiColorRef& color) { changeColor(text_color_, color); }
  void setSelBackColor(const UiColorRef& color) { changeColor(sel_back_color_, color); }
  void setSelTextColor(const UiColorRef& color) { changeColor(sel_text_color_, color); }
  void setCursorColor(const UiColorRef& color) { changeColor(cursor_color_, color); }
  void setHelpText(const UiString& text) { help_ = text; }
  void setTipText(const UiString& text) { tip_ = text; }
  const UiString& getHelpText() const { return help_; }
  const UiString& getTipText() const { return tip_; }
  // Microseconds for which the caret shows the matching bracket; 0 off.
  void setHiliteMatchTime(int microseconds) { match_time_ = microseconds; }

  // ---- Window.
  void create() override;
  void detach() override;
  void layout() override;
  void recalc() override;
  void moveContents(int x, int y) override;
  int getDefaultWidth() override;
  int getDefaultHeight(int width) override;
  bool canFocus() const override;
  void setFocus() override;
  void killFocus() override;
  void enable() override;
  void disable() override;
  int getContentWidth() override;
  int getContentHeight() override;
  void drawBackground(UiDC& dc, const UiRectangle& rectangle) override;
  void save(UiStream& stream) const override;
  void load(UiStream& stream) override;

  // Whether a tab or control character takes room.
  virtual bool isCharVisible(char16_t unit) const;

  UiResult onLeftButtonPress(const UiMessage& message);
  UiResult onLeftButtonRelease(const UiMessage& message);
  UiResult onMiddleButtonPress(const UiMessage& message);
  UiResult onMiddleButtonRelease(const UiMessage& message);
  UiResult onRightButtonPress(const UiMessage& message);
  UiResult onRightButtonRelease(const UiMessage& message);
  UiResult onMotion(const UiMessage& message);
  UiResult onUngrabbed(const UiMessage& message);
  UiResult onAutoScroll(const UiMessage& message);
  void onBlink();
  UiResult onFocusIn(const UiMessage& message);
  UiResult onFocusOut(const UiMessage& message);
  UiResult onKeyPress(const UiMessage& message);
  UiResult onKeyRelease(const UiMessage& message);
  UiResult onBeginDrag(const UiMessage& message);
  UiResult onDragged(const UiMessage& message);
  UiResult onEndDrag(const UiMessage& message);
  UiResult onDndMotion(const UiMessage& message);
  UiResult onDndLeave(const UiMessage& message);
  UiResult onDndDrop(const UiMessage& message);
  UiResult onDndRequest(const UiMessage& message);
  UiResult onSelectionLost(const UiMessage& message);
  UiResult onClipboardLost(const UiMessage& message);
  bool onDataRequest(const UiMessage& message);
  bool onQueryTip(const UiMessage& message);
  bool onQueryHelp(const UiMessage& message);
  void onCmdSetStringValue(const UiMessage& message);
  void onCmdGetStringValue(const UiMessage& message);
  UiResult onCommand(const UiMessage& message);
  UiResult onUpdateCommand(const UiMessage& message);

 protected:
  UiText();

  // The core of replaceText: the number of units inserted.
  virtual int replace(int pos, int m, const char16_t* text, int n);
  virtual void drawTextRow(UiDC& dc, int row, int left, int right) const;
  virtual void drawTextSegment(UiDC& dc, int x, int y, int w, int h, int pos, int n,
                               uint32_t style) const;

 private:
  static constexpr int kGrowth = 80;
  enum MouseMode {
    MOUSE_NONE,
    MOUSE_SELECT_CHARS,
    MOUSE_SELECT_WORDS,
    MOUSE_SELECT_ROWS,
    MOUSE_PAN,
    MOUSE_DRAGGING,
    MOUSE_PASTE_PENDING,
    MOUSE_DRAG_PENDING,
  };

  int gapSize() const { return gap_end_ - gap_start_; }
  void moveGap(int pos);
  void sizeGap(int n);
  void squeezeGap() const;
  // The whole text, contiguous; valid until the next change.
  std::u16string_view contiguous() const;
  void setMargin(int& margin, int pixels);
  void changeColor(UiColorRef& field, const UiColorRef& color) {
    if (field.value() != color.value()) updateArea();
    field = color;
  }
  int cellWidth(char16_t unit, int indent) const;
  int runWidth(int start, int end) const;
  int fontHeight() const;
  int spaceWidth() const;
  int wrapWidth() const;
  // The editor keeps the starts of the rows in view only, and counts the rest. The next layout
  // after a change of width or look measures every row once, keeping the row of keeppos_ on top.
  void relayout();
  // The start of the row after the one that starts at `start`, or -1 after the last row.
  int followingRow(int start) const;
  // The rows that start in [start, end), `start` being a row start, and the widest of them.
  int measureRows(int start, int end, int* widest) const;
  // The start of row `row`, counted from the top row.
  int startOfRow(int row) const;
  // Refills visrows_ from entry `from` on, each entry following the one before.
  void fillVisibleRows(int from = 0) const;
  // The last entry of visrows_ that starts a row of the text.
  int lastVisibleRow() const;
  // Lets the line-break iterator keep the text for a run of rows.
  struct BreakHold {
    explicit BreakHold(const UiText& text);
    BreakHold(const BreakHold&) = delete;
    BreakHold& operator=(const BreakHold&) = delete;
    ~BreakHold();
    const UiText& text;
    bool outer;
  };
  struct RowChange {
    bool tracked = false;
    int start = 0;     // of the rows measured again: the row before the edit's, or its line
    int end = 0;       // after the line feed that ends the edit's line; past the end without one
    int old_rows = 0;  // that started in [start, end) before the edit
    int top = 0;       // the start of the row on top of the view, before the edit
    int pos = 0;       // of the edit
    int cursor = 0;    // before the edit
  };
  RowChange beginRowChange(int pos, int m) const;
  // Follows an edit that changed the text's length by `delta`, and repaints what it changed.
  void endRowChange(const RowChange& change, int delta);
  int rowOf(int pos) const;
  // The rows that start after `start`, itself a row start, and at or before `pos`.
  int rowsAfter(int start, int pos) const;
  // The starts of the rows in view and of the row after them, the end past the text.
  std::vector<int32_t> visibleRowStarts() const;
  UiRectangle textArea() const;
  UiRectangle caretBox() const;
  void showCaret(bool shown);
  // The common end of the editing commands.
  void finish(bool flash = false);
  void flashMatching();
  bool mayEdit();
  int columnOf(int line_start, int pos) const;
  void overstrike(const UiString& text);
  void insertNewline();
  void insertTab();
  void shiftLines(int amount);
  void changeCase(bool upper);
  void selectPair(int pair);
  void gotoLeft(int pair);
  void gotoRight(int pair);
  void searchSelection(bool backward);
  int askInt(UiObject* sender, int preset);
  void selectAtPointer();
  UiResult runCommand(UiMessageId id, const UiMessage& message);
  // The groups of commands that runCommand tries; each says whether the command was its own.
  bool cursorCommand(UiMessageId id, const UiMessage& message);
  bool scrollCommand(UiMessageId id);
  bool selectionCommand(UiMessageId id);
  bool insertCommand(UiMessageId id, const UiMessage& message);
  bool clipboardCommand(UiMessageId id);
  bool deleteCommand(UiMessageId id);
  bool settingCommand(UiMessageId id, const UiMessage& message);
  bool reshapeCommand(UiMessageId id);
  bool findCommand(UiMessageId id);
  void moveCursorTo(int pos);
  void moveCursorToColumnFrom(int row_start);
  void removeIfEditable(int from, int to);

  // Moving the gap changes no text, so queries may do it.
  mutable std::vector<char16_t> buffer_;
  int length_ = 0;
  mutable int gap_start_ = 0;
  mutable int gap_end_ = 0;
  // The rows in view: visrows_[0 ... nvisrows_] start them and the row after them, with the
  // text's length past its end. toppos_ starts the top row, whose number is toprow_.
  mutable std::vector<int> visrows_{0, 0};
  mutable int nvisrows_ = 1;
  mutable int nrows_ = 1;
  mutable int toppos_ = 0;
  mutable int toprow_ = 0;
  mutable int keeppos_ = 0;
  mutable int cursorrow_ = 0;  // -1 while it is to be counted anew
  mutable bool remeasure_ = true;
  mutable bool lines_hold_text_ = false;  // the line iterator holds the text as it is now
  int text_width_ = 0;
  int text_height_ = 0;
  int sel_start_ = 0;
  int sel_end_ = 0;
  int anchor_ = 0;
  int cursor_ = 0;
  int pref_col_ = -1;
  UiPadding margin_{3, 3, 2, 2};
  int wrap_width_ = 80;
  int wrap_columns_ = 80;
  int tab_width_ = 8;
  int tab_columns_ = 8;
  UiFont* font_ = nullptr;
  UiColorRef text_color_;
  UiColorRef sel_back_color_;
  UiColorRef sel_text_color_;
  UiColorRef cursor_color_{uiRgb(0, 0, 192)};
  UiWindowTimer blinker_{*this};
  bool caret_shown_ = false;
  UiString clipped_;
  UiCharBitSet delimiters_{u"!\"#$%&'()*+,-./:;<=>?@[\\]^`{|}~"};
  int visible_rows_ = 0;
  int visible_columns_ = 0;
  UiString help_;
  UiString tip_;
  int match_time_ = 0;
  bool modified_ = false;
  MouseMode mode_ = MOUSE_NONE;
  UiPoint grab_;
  UiPoint press_;
  // The types of dragged text and of the request that the source delete it, once registered.
  UiDragType text_type_ = 0;
  UiDragType delete_type_ = 0;
};
