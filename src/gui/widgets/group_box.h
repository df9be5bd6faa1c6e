// A packer with a caption in the top edge of its border. Of its own radio buttons, checking one
// unchecks the others.
#pragma once

#include "gui/widgets/packer.h"

class UiFont;

// Left is the absence of the other two bits, so it can't be tested with a bitwise and; compare
// getGroupBoxStyle() with it instead.
inline constexpr uint32_t GROUPBOX_CAPTION_LEFT = 0;
inline constexpr uint32_t GROUPBOX_CAPTION_CENTER = 0x20000;
inline constexpr uint32_t GROUPBOX_CAPTION_RIGHT = 0x40000;
// Covers 0x20000 and 0x40000, the same values as JUSTIFY_TOP and JUSTIFY_BOTTOM of the frames, so
// the two sets can't share one options word.
inline constexpr uint32_t GROUPBOX_STYLE_MASK = 0x60000;

class UiGroupBox : public UiPacker {
  UI_CLASS(UiGroupBox);

 public:
  UiGroupBox(UiComposite* parent, const UiString& text, uint32_t options = FRAME_LINE,
             const UiRectangle& bounds = {}, const UiPadding& padding = {}, int h_spacing = 0,
             int v_spacing = 0);

  const UiString& getText() const { return label_; }
  void setText(const UiString& text) { changeLayout(label_, text); }
  UiFont* getFont() const { return font_; }
  void setFont(UiFont* font);
  const UiColorRef& getTextColor() const { return text_color_; }
  void setTextColor(const UiColorRef& color) { changeColor(text_color_, color); }
  uint32_t getGroupBoxStyle() const { return options_ & GROUPBOX_STYLE_MASK; }
  void setGroupBoxStyle(uint32_t style) { changeLayoutOptions(GROUPBOX_STYLE_MASK, style); }

  void create() override;
  void detach() override;
  void enable() override;
  void disable() override;
  void layout() override;
  void drawBackground(UiDC& dc, const UiRectangle& rectangle) override;

  void save(UiStream& stream) const override;
  void load(UiStream& stream) override;

 protected:
  // Leaves font_ null, and create() uses it without a test, so load() or setFont() has to come
  // first.
  UiGroupBox() = default;

  int measureWidth(UiSizeQuery query) override;
  // The minimum is the default height.
  int measureHeight(int width, UiSizeQuery query) override;

 private:
  // 0 without a caption.
  int captionHeight() const;
  // `border_top` is the y at which drawBackground() has just drawn the border, so that the gap
  // falls on it.
  void drawCaption(UiDC& dc, int border_top);
  void onRadioChecked(const UiMessage& message);

  UiString label_;
  // A raw pointer: the box passes create() and detach() on to the font, but does not free it.
  UiFont* font_ = nullptr;
  UiColorRef text_color_ = UiColor{0};
};
