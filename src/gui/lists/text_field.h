// The entry field for one line of text.
//
// Its target gets SEL_VERIFY before text is inserted (non-zero rejects it), SEL_CHANGED after every
// edit, and SEL_COMMAND when an edited text is confirmed with Return or by leaving the field. The
// data of all three is the zero-terminated text. Positions count UTF-16 code units.
#pragma once

#include "gui/widgets/control.h"
#include "gui/widgets/frame.h"

inline constexpr uint32_t TEXTFIELD_PASSWORD = 0x00800000;
inline constexpr uint32_t TEXTFIELD_INTEGER_INPUT = 0x01000000;
inline constexpr uint32_t TEXTFIELD_REAL_INPUT = 0x02000000;
inline constexpr uint32_t TEXTFIELD_READ_ONLY = 0x04000000;
inline constexpr uint32_t TEXTFIELD_COMMAND_ON_ENTER = 0x08000000;  // not when the focus leaves
inline constexpr uint32_t TEXTFIELD_LIMIT_LENGTH = 0x10000000;      // to the number of columns
inline constexpr uint32_t TEXTFIELD_OVERWRITE = 0x20000000;
inline constexpr uint32_t TEXTFIELD_STYLE_MASK = 0x3F800000;
// These two are fixed at construction.
inline constexpr uint32_t TEXTFIELD_NO_FOCUS = 0x40000000;
inline constexpr uint32_t TEXTFIELD_NO_CLICK_SELECT = 0x80000000;

class UiTextField : public UiFrame {
  UI_CLASS(UiTextField);

 public:
  enum : UiMessageId {
    ID_CARET_HOME = ID_FIRST_OWN,
    ID_CARET_END,
    ID_CARET_RIGHT,
    ID_CARET_LEFT,
    ID_ANCHOR_AT_CARET,
    ID_EXTEND_TO_CARET,
    ID_SELECT_WHOLE,
    ID_UNSELECT,
    ID_CUT_TEXT,
    ID_COPY_TEXT,
    ID_PASTE_TEXT,
    ID_DELETE_SELECTED,
    ID_OVERWRITE_STRING,  // these two carry a zero-terminated text
    ID_INSERT_CHARS,
    ID_DELETE_BEFORE,
    ID_DELETE_AFTER,
    ID_TOGGLE_EDITABLE,
    ID_TOGGLE_OVERWRITE,
    ID_LAST,
  };
  static constexpr UiPadding kDefaultPadding = UiPadding::all(2);

  // The border is never thick.
  UiTextField(UiComposite* parent, int columns, UiObject* target = nullptr, UiMessageId message = 0,
              uint32_t options = FRAME_SUNKEN, const UiRectangle& bounds = {},
              const UiPadding& padding = kDefaultPadding);

  const UiString& getText() const { return contents_; }
  // Neither filtered nor reported.
  void setText(const UiString& text);
  // Sends the SEL_COMMAND that leaving the field would send.
  void commitPendingChange();
  // The most characters that typing and pasting may leave in the field; 0 for no limit.
  void setMaxLength(int length) { max_length_ = length; }

  UiFont* getFont() const { return font_; }
  void setFont(UiFont* font) { changeLayout(font_, uiRequireFont(*this, font)); }
  const UiColorRef& getTextColor() const { return text_color_; }
  const UiColorRef& getSelBackColor() const { return sel_back_color_; }
  const UiColorRef& getSelTextColor() const { return sel_text_color_; }
  void setTextColor(const UiColorRef& color) { changeColor(text_color_, color); }
  void setSelBackColor(const UiColorRef& color) { changeColor(sel_back_color_, color); }
  void setSelTextColor(const UiColorRef& color) { changeColor(sel_text_color_, color); }
  const UiString& getHelpText() const { return help_; }
  const UiString& getTipText() const { return tip_; }
  void setHelpText(const UiString& text) { help_ = text; }
  void setTipText(const UiString& text) { tip_ = text; }

  int getColumns() const { return columns_; }
  void setColumns(int columns);
  uint32_t getFieldStyle() const { return options_ & TEXTFIELD_STYLE_MASK; }
  void setFieldStyle(uint32_t style) { restyle(TEXTFIELD_STYLE_MASK, style); }
  // Horizontally only JUSTIFY_RIGHT counts; otherwise the text is at the left.
  uint32_t getJustify() const { return options_ & JUSTIFY_MASK; }
  void setJustify(uint32_t mode) { restyle(JUSTIFY_MASK, mode); }
  bool isEditable() const { return !hasOption(TEXTFIELD_READ_ONLY); }
  void setEditable(bool editable);

  // The text between the anchor and the caret is selected while the field owns the selection.
  int getCursor() const { return cursor_; }
  int getAnchor() const { return anchor_; }
  void moveCaret(int position);
  void setAnchor(int position) { anchor_ = clamped(position); }
  // Takes the selection, or gives it up when the anchor is at `position`.
  void updateSelection(int position);
  void selectRange(int position, int count);
  void selectWhole() { selectRange(0, contents_.length()); }
  // Whether there was one.
  bool dropSelection();
  bool positionSelected(int position) const;

  int positionAtX(int x) const;
  int xOfPosition(int position) const;
  bool positionVisible(int position) const;
  void scrollToPosition(int position);

  void create() override;
  void layout() override;
  int getDefaultWidth() override;
  int getDefaultHeight(int width) override;
  bool canFocus() const override { return !hasOption(TEXTFIELD_NO_FOCUS); }
  void setFocus() override;
  void killFocus() override;
  void enable() override { uiSetEnabled(*this, true); }
  void disable() override { uiSetEnabled(*this, false); }
  void drawBackground(UiDC& dc, const UiRectangle& rectangle) override;
  void save(UiStream& stream) const override;
  void load(UiStream& stream) override;

  UiResult onKeyPress(const UiMessage& message);
  UiResult onLeftButtonPress(const UiMessage& message);
  UiResult onLeftButtonRelease(const UiMessage& message);
  UiResult onFocusIn(const UiMessage& message);
  UiResult onFocusOut(const UiMessage& message);
  UiResult onFocusSelf(const UiMessage& message);
  UiResult onVerify(const UiMessage& message);

 protected:
  UiTextField() = default;

 private:
  int clamped(int position) const { return std::clamp(position, 0, contents_.length()); }
  int selectionStart() const { return std::min(anchor_, cursor_); }
  int selectionEnd() const { return std::max(anchor_, cursor_); }
  UiString selectedText() const;
  // The text as others may see it: in a password field, a mask of the same length.
  UiString disguised(const UiString& text) const;
  void restyle(uint32_t mask, uint32_t bits);
  void sendCommand();

  int widthUpTo(int position) const;
  // The nearest shift that leaves no gap beside a text that is wider than the field.
  int allowedShift(int shift) const;
  UiRectangle caretBox() const;
  void showCaret(bool shown);
  void drawText(UiDC& dc, UiColor back) const;
  void drawCaret(UiDC& dc) const;

  // Beeps when the field is read-only.
  bool mayEdit();
  bool runKeyBinding(const UiEvent& event);
  bool moveByKey(UiMessageId move, const UiEvent& event);
  bool typeText(const UiString& text);
  void insertVerified(int replaced, const UiString& text, int advance);
  void removeRange(int position, int count);
  void finishEdit(const UiString& text, int caret);
  bool copySelection();
  void placeCaret(int position);
  void dragCaretTo(int x);

  bool onBlink();
  void onSelectionChanged(const UiMessage& message);
  void onClipboardLost(const UiMessage& message);
  bool onDataRequest(const UiMessage& message);
  bool onMiddleButtonPress(const UiMessage& message);
  bool onMiddleButtonRelease(const UiMessage& message);
  bool onMotion(const UiMessage& message);
  bool onAutoScroll();
  void onUngrabbed(const UiMessage& message);
  bool onQueryHint(const UiMessage& message) { return uiAnswerTextQuery(*this, message, tip_); }
  bool onQueryHelp(const UiMessage& message) { return uiAnswerTextQuery(*this, message, help_); }
  void onUpdToggle(const UiMessage& message);
  void onCmdToggle(const UiMessage& message);
  void onCmdSetValue(const UiMessage& message);
  void onCmdGetValue(const UiMessage& message);
  void onCmdMoveCaret(const UiMessage& message);
  void onCmdAnchorAtCaret() { setAnchor(cursor_); }
  void onCmdExtendToCaret() { updateSelection(cursor_); }
  void onCmdSelectWhole();
  void onCmdUnselect() { dropSelection(); }
  void onCmdCut();
  void onCmdCopy() { copySelection(); }
  void onCmdPaste();
  void onCmdDeleteSelected();
  void onCmdOverwrite(const UiMessage& message);
  void onCmdInsert(const UiMessage& message);
  void onCmdDeleteBefore() { removeRange(cursor_ - 1, 1); }
  void onCmdDeleteAfter() { removeRange(cursor_, 1); }

  UiString contents_;
  UiFont* font_ = nullptr;
  UiColorRef text_color_;
  UiColorRef sel_back_color_;
  UiColorRef sel_text_color_;
  int cursor_ = 0;
  int anchor_ = 0;
  int columns_ = 0;
  int max_length_ = 0;
  int shift_ = 0;     // of the text from where its justification puts it, in pixels
  UiString clipped_;  // what the field has on the clipboard
  UiString help_;
  UiString tip_;
  UiWindowTimer blink_timer_{*this};
  UiWindowTimer scroll_timer_{*this};
};
