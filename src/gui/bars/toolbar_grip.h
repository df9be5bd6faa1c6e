// The etched handle by which a tool bar is dragged. Its target gets SEL_BEGINDRAG, and when it
// accepts that, SEL_DRAGGED and SEL_ENDDRAG.
#pragma once

#include "gui/toolkit/window.h"

inline constexpr uint32_t TOOLBARGRIP_SINGLE = 0;
inline constexpr uint32_t TOOLBARGRIP_DOUBLE = 0x8000;
inline constexpr uint32_t TOOLBARGRIP_SEPARATOR = 0x10000;  // sunken, and cannot be dragged

class UiToolbarGrip : public UiWindow {
  UI_CLASS(UiToolbarGrip);

 public:
  explicit UiToolbarGrip(UiComposite* parent, UiObject* target = nullptr, UiMessageId message = 0,
                         uint32_t options = TOOLBARGRIP_SINGLE, const UiRectangle& bounds = {});

  bool isDoubleBar() const { return hasOption(TOOLBARGRIP_DOUBLE); }
  const UiColorRef& getHiliteColor() const { return hilite_color_; }
  const UiColorRef& getShadowColor() const { return shadow_color_; }
  const UiColorRef& getActiveColor() const { return active_color_; }
  void setHiliteColor(const UiColorRef& color) { changeLook(hilite_color_, color); }
  void setShadowColor(const UiColorRef& color) { changeLook(shadow_color_, color); }
  void setActiveColor(const UiColorRef& color) { changeLook(active_color_, color); }

  int getDefaultWidth() override;
  int getDefaultHeight(int) override { return getDefaultWidth(); }
  void drawBackground(UiDC& dc, const UiRectangle& rectangle) override;
  void save(UiStream& stream) const override;
  void load(UiStream& stream) override;

 protected:
  UiToolbarGrip() { setFlag(FLAG_SHOWN); }

 private:
  void onCrossing(const UiMessage& message);
  void onLeftButtonPress();
  void onLeftButtonRelease(const UiMessage& message);
  bool onMotion(const UiMessage& message);

  UiColorRef hilite_color_;
  UiColorRef shadow_color_;
  UiColorRef active_color_ = UiColor{0xFFFF0000};  // blue
};
