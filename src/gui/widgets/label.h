// A text, an icon or both in a frame; the base of buttons and captions.
//
// The constructor's text is "&Caption\tTooltip\tHelp for the status line", where "&" marks the hot
// key. A label's hot key moves the focus to the next control. The text wraps, unless the label's
// style asks for one line. The icon and the font stay the caller's.
#pragma once

#include <climits>
#include <memory>

#include "gui/toolkit/word_layout.h"
#include "gui/widgets/frame.h"

class UiFont;
class UiIcon;

// With none of these, the icon and the text overlap.
inline constexpr uint32_t ICON_AFTER_TEXT = 0x80000;
inline constexpr uint32_t ICON_BEFORE_TEXT = 0x100000;
inline constexpr uint32_t ICON_ABOVE_TEXT = 0x200000;
inline constexpr uint32_t ICON_BELOW_TEXT = 0x400000;
inline constexpr uint32_t ICON_POSITION_MASK = 0x780000;

// For setLabelStyle; these are no options. A text with a line feed wraps in any style.
inline constexpr uint32_t LABEL_SINGLE_LINE = 0x1;
inline constexpr uint32_t LABEL_ELLIPSIS = 0x2;  // one line, which ends in "..." when it is cut
inline constexpr uint32_t LABEL_PATH_ELLIPSIS = 0x4;  // one line loses the middle of a path first

class UiLabel : public UiFrame {
  UI_CLASS(UiLabel);

 public:
  static constexpr int kIconGap = 4;  // between the text and an icon beside it

  UiLabel(UiComposite* parent, const UiString& text, UiIcon* icon = nullptr, uint32_t options = 0,
          const UiRectangle& bounds = {}, const UiPadding& padding = {});

  // Without the mark of the hot key.
  const UiString& getText() const { return label_; }
  // Takes only the part before the first tab.
  void setText(const UiString& text);
  const UiString& getTipText() const { return tip_; }
  void setTipText(const UiString& text);
  const UiString& getHelpText() const { return help_; }
  void setHelpText(const UiString& text);
  UiHotKey getHotKey() const { return hotkey_; }

  UiIcon* getIcon() const { return icon_; }
  void setIcon(UiIcon* icon);
  UiFont* getFont() const { return font_; }
  void setFont(UiFont* font);
  const UiColorRef& getTextColor() const { return text_color_; }
  void setTextColor(const UiColorRef& color) { changeColor(text_color_, color); }

  uint32_t getJustify() const { return options_ & JUSTIFY_MASK; }
  void setJustify(uint32_t mode);
  uint32_t getIconPosition() const { return options_ & ICON_POSITION_MASK; }
  void setIconPosition(uint32_t mode);
  uint32_t getLabelStyle() const { return label_style_; }
  virtual void setLabelStyle(uint32_t style);

  void create() override;
  void detach() override;
  void destroy() override;
  void enable() override;
  void disable() override;

  // ---- Measuring and placing.

  int getDefaultWidth() override;
  int getMinimumWidth() override;
  int getDefaultHeight(int width) override;
  int getMinimumHeight(int width) override { return UiLabel::getDefaultHeight(width); }
  virtual int getMaxWidth() { return INT_MAX; }
  virtual int getMaxHeight() { return INT_MAX; }
  virtual int getIconWidth();
  // The room that is kept for the icon.
  virtual int getIconSpaceWidth();
  virtual int getIconSpaceHeight();
  // If the label were that wide; a negative width is the present one.
  virtual int getTextAvailableWidth(int width);
  // Cuts or wraps the text, and sets the size of its box.
  virtual void measureText(int width);
  // Measures the text, and places both boxes.
  virtual void placeContents(int width);

  void resize(int width, int height) override;
  void position(int x, int y, int width, int height) override;
  void recalc() override;
  void layout() override;

  // These two first place the contents, if anything has changed.
  const UiRectangle& getTextBox();
  const UiRectangle& getIconBox();
  // What one line shows of the text, with its ellipses.
  UiString getShownText();

  // ---- Drawing.

  void drawBackground(UiDC& dc, const UiRectangle& rectangle) override;
  // In the device's foreground colour, moved by `shift`. Unless `transparent`, it covers its whole
  // box with the background colour.
  void drawLabelText(UiDC& dc, const UiRectangle& clip, bool transparent = true,
                     UiPoint shift = {});
  // Transparently in the text colour, or grayed when the label is disabled. `etch` moves the light
  // copy under the grayed text.
  void drawCaption(UiDC& dc, const UiRectangle& clip, UiPoint etch = {});
  // Sunken when the label is disabled.
  void drawLabelIcon(UiDC& dc, bool shaded = false);

  void save(UiStream& stream) const override;
  void load(UiStream& stream) override;

  // Gives the focus to the next control.
  void onHotKeyPress(const UiMessage& message);
  void onCmdSetStringValue(const UiMessage& message);
  void onCmdGetStringValue(const UiMessage& message);
  UiResult onQueryHint(const UiMessage& message);
  UiResult onQueryHelp(const UiMessage& message);
  UiResult onStockChanged(const UiMessage& message);
  UiResult onDisplayChanged(const UiMessage& message);

 protected:
  UiLabel() = default;

  bool wraps() const;
  void setUnderlined(bool underlined) { changeLook(underlined_, underlined); }

  UiString label_;
  UiIcon* icon_ = nullptr;
  UiFont* font_ = nullptr;
  UiColorRef text_color_ = UiColor{0};
  UiRectangle text_box_;
  UiRectangle icon_box_;

 private:
  bool iconIsBeside() const { return hasOption(ICON_BEFORE_TEXT | ICON_AFTER_TEXT); }
  int widthAround(int text_width);
  UiWordLayout& wordLayout();
  void cutLine(int room);
  void ensurePlaced();
  void drawLine(UiDC& dc, UiPoint origin, const UiString& line, int hot_offset, bool transparent);

  UiHotKey hotkey_ = 0;
  int32_t hotoff_ = -1;  // the character to underline
  UiString tip_;
  UiString help_;
  uint32_t label_style_ = 0;
  bool underlined_ = false;  // all of the text

  std::unique_ptr<UiWordLayout> word_layout_;  // made when needed
  UiString shown_line_;                        // instead, when the text does not wrap
  int intact_length_ = 0;                      // how far the shown line agrees with the text
};
