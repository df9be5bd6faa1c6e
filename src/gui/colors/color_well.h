// A small framed swatch of one colour. Its upper left half shows the colour over white, its lower
// right half over black, so that a translucent colour looks different in the two. A click tells the
// target and takes the selection; a double click opens the colour dialog, which the well and its
// target follow live. Every report carries the colour itself as the data.
#pragma once

#include "gui/widgets/frame.h"

inline constexpr uint32_t COLORWELL_OPAQUEONLY = 0x8000;   // every colour stored is made opaque
inline constexpr uint32_t COLORWELL_SOURCEONLY = 0x10000;  // a double click opens no dialog

class UiColorWell : public UiFrame {
  UI_CLASS(UiColorWell);

 public:
  enum : UiMessageId { ID_COLORDIALOG = ID_FIRST_OWN, ID_LAST };

  explicit UiColorWell(UiComposite* parent, UiColor color = kUiBlack, UiObject* target = nullptr,
                       UiMessageId message = 0, uint32_t options = FRAME_NORMAL,
                       const UiRectangle& bounds = {}, const UiPadding& padding = {});

  UiColor getRGBA() const { return rgba_; }
  void setRGBA(UiColor color);
  bool isOpaqueOnly() const { return hasOption(COLORWELL_OPAQUEONLY); }
  void setOpaqueOnly(bool opaque);
  void setTipText(const UiString& text) { tip_ = text; }
  void setHelpText(const UiString& text) { help_ = text; }
  // The colour laid over white and over black.
  UiColor overWhite() const { return well_[0]; }
  UiColor overBlack() const { return well_[1]; }

  void create() override;
  void detach() override;
  int getDefaultWidth() override { return padding_.horizontal() + kSwatchSize; }
  int getDefaultHeight(int /*width*/) override { return padding_.vertical() + kSwatchSize; }
  bool canFocus() const override { return true; }
  void drawBackground(UiDC& dc, const UiRectangle& rectangle) override;
  void save(UiStream& stream) const override;
  void load(UiStream& stream) override;

  UiResult onMotion() { return 0; }
  UiResult onFocusChange(const UiMessage& message);
  UiResult onLeftButtonPress(const UiMessage& message);
  UiResult onLeftButtonRelease(const UiMessage& message);
  UiResult onMiddleButtonPress(const UiMessage& message);
  UiResult onMiddleButtonRelease(const UiMessage& message);
  UiResult onKeyPress(const UiMessage& message);
  UiResult onKeyRelease(const UiMessage& message);
  UiResult onUngrabbed(const UiMessage& message);
  UiResult onChanged(const UiMessage& message);
  UiResult onCommand();
  UiResult onClicked();
  UiResult onDoubleClicked();
  UiResult onTripleClicked();
  UiResult onSelectionChange(const UiMessage& message);
  bool onQueryTip(const UiMessage& message);
  bool onQueryHelp(const UiMessage& message);
  void onCmdSetValue(const UiMessage& message) { setRGBA(static_cast<UiColor>(message.integer())); }
  void onCmdSetIntValue(const UiMessage& message) { setRGBA(message.as<uint32_t>()); }
  void onCmdGetIntValue(const UiMessage& message) { message.as<uint32_t>() = rgba_; }
  UiResult onDialogChanged(const UiMessage& message);
  UiResult onDialogCommand(const UiMessage& message);

 protected:
  UiColorWell();

 private:
  static constexpr int kSwatchSize = 19;

  void computeWell();
  // Sends the target the type with the well's message and the event; whether it took it.
  bool offer(const UiMessage& message) { return target_ && notify(message.type(), message.data); }
  UiResult tellTarget(UiMessageType type) { return notify(type, uiToData(rgba_)); }
  void tellSelf(UiMessageType type, UiColor color) {
    handle(this, uiSelector(type), uiToData(color));
  }

  UiColor well_[2] = {kUiBlack, kUiBlack};
  UiColor rgba_ = kUiBlack;
  UiString tip_;
  UiString help_;
};
