// Check and radio buttons: labels whose icon is a mark. When the user has changed the mark, the
// target gets SEL_COMMAND with the new value as its data.
#pragma once

#include "gui/toolkit/theme.h"
#include "gui/widgets/label.h"

// These act when no target answers the button's update.
inline constexpr uint32_t CHECKBUTTON_AUTOGRAY = 0x800000;
inline constexpr uint32_t CHECKBUTTON_AUTOHIDE = 0x1000000;
inline constexpr uint32_t RADIOBUTTON_AUTOGRAY = CHECKBUTTON_AUTOGRAY;
inline constexpr uint32_t RADIOBUTTON_AUTOHIDE = CHECKBUTTON_AUTOHIDE;

// Only the program sets the last one.
enum UiCheck : uint8_t { CHECK_OFF, CHECK_ON, CHECK_MAYBE };

class UiMarkButton : public UiLabel {
  UI_CLASS(UiMarkButton);

 public:
  static constexpr uint32_t kUsualOptions = ICON_BEFORE_TEXT | JUSTIFY_LEFT;

  UiMarkButton(UiComposite* parent, const UiString& text, UiObject* target = nullptr,
               UiMessageId message = 0, uint32_t options = kUsualOptions,
               const UiRectangle& bounds = {}, const UiPadding& padding = {});

  UiCheck getCheck() const { return check_; }
  // Tells neither the target nor the other radio buttons.
  void setCheck(UiCheck check) { changeLook(check_, check); }
  void setCheck(bool checked) { setCheck(checked ? CHECK_ON : CHECK_OFF); }

  bool canFocus() const override { return true; }
  void disable() override;
  int getIconWidth() override { return markSize(); }
  int getIconSpaceWidth() override { return markSize(); }
  int getIconSpaceHeight() override { return markSize(); }
  void drawBackground(UiDC& dc, const UiRectangle& rectangle) override;
  void paint(UiDC& dc, const UiRectangle& rectangle) override;

  void save(UiStream& stream) const override;
  void load(UiStream& stream) override;

 protected:
  static constexpr uint32_t kStyleMask = CHECKBUTTON_AUTOGRAY | CHECKBUTTON_AUTOHIDE;

  UiMarkButton() = default;

  virtual UiMarkKind kind() const = 0;
  // What a press makes of a value.
  virtual UiCheck pressedValue(UiCheck before) const = 0;
  virtual bool isActivationKey(const UiEvent& event) const { return event.mainKey() == KC_SPACE; }
  virtual void reportChange() { notify(SEL_COMMAND, uiToData(check_)); }
  // The plain mark, with its top left corner at `at`.
  virtual void drawMark(UiDC& dc, UiPoint at) = 0;
  void setStyle(uint32_t style);

  UiColorRef face_color_;

 private:
  int markSize() const;
  void repaintMark();
  void beginPress();
  // Whether the press has changed the value.
  bool endPress();
  void cancelPress();
  void release(const UiMessage& message);
  bool takesKeys(const UiEvent& event) const;

  void onUpdate(const UiMessage& message);
  void onFocusChange(const UiMessage& message);
  void onCrossing(const UiMessage& message);
  void onUngrabbed(const UiMessage& message);
  bool onLeftButtonPress(const UiMessage& message);
  bool onLeftButtonRelease(const UiMessage& message);
  bool onKeyPress(const UiMessage& message);
  bool onKeyRelease(const UiMessage& message);
  void onHotKeyPress(const UiMessage& message);
  void onHotKeyRelease();
  void onCmdCheck() { setCheck(CHECK_ON); }
  void onCmdUncheck() { setCheck(CHECK_OFF); }
  void onCmdIndeterminate() { setCheck(CHECK_MAYBE); }
  void onCmdSetValue(const UiMessage& message);
  void onCmdSetIntValue(const UiMessage& message);
  void onCmdGetIntValue(const UiMessage& message) { message.as<int32_t>() = check_; }

  UiCheck check_ = CHECK_OFF;
  UiCheck before_press_ = CHECK_OFF;
};

class UiCheckButton : public UiMarkButton {
  UI_CLASS(UiCheckButton);

 public:
  using UiMarkButton::UiMarkButton;

  void setCheckButtonStyle(uint32_t style) { setStyle(style); }
  void setBoxColor(const UiColorRef& color) { changeColor(face_color_, color); }

 protected:
  UiCheckButton() = default;

 private:
  UiMarkKind kind() const override { return MARK_CHECK; }
  UiCheck pressedValue(UiCheck before) const override {
    return before == CHECK_OFF ? CHECK_ON : CHECK_OFF;
  }
  void drawMark(UiDC& dc, UiPoint at) override;
};

// The user can only check it. Its parent then gets SEL_RADIO_CHECKED, which a group box answers by
// unchecking the others.
class UiRadioButton : public UiMarkButton {
  UI_CLASS(UiRadioButton);

 public:
  using UiMarkButton::UiMarkButton;

  void setRadioButtonStyle(uint32_t style) { setStyle(style); }
  void setRadioColor(const UiColorRef& color) { changeColor(face_color_, color); }

 protected:
  UiRadioButton() = default;

 private:
  UiMarkKind kind() const override { return MARK_RADIO; }
  UiCheck pressedValue(UiCheck /*before*/) const override { return CHECK_ON; }
  bool isActivationKey(const UiEvent& event) const override {
    return UiMarkButton::isActivationKey(event) || event.code == KC_RETURN;
  }
  void reportChange() override;
  void drawMark(UiDC& dc, UiPoint at) override;
  bool onRadioUncheck();
};
