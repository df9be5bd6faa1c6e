// The ribbed square that resizes its top-level window. An outline follows the pointer, and the
// window takes its size at the release.
#pragma once

#include "gui/toolkit/window.h"

class UiDragCorner : public UiWindow {
  UI_CLASS(UiDragCorner);

 public:
  static constexpr int kSize = 17;

  explicit UiDragCorner(UiComposite* parent);

  const UiColorRef& getHiliteColor() const { return hilite_color_; }
  void setHiliteColor(UiColor color) { changeLook(hilite_color_, color); }
  const UiColorRef& getShadowColor() const { return shadow_color_; }
  void setShadowColor(UiColor color) { changeLook(shadow_color_, color); }
  // Whether it is in a top-level window that is not maximized.
  bool canResize();

  int getDefaultWidth() override { return kSize; }
  int getDefaultHeight(int /*width*/) override { return kSize; }
  void layout() override;
  void drawBackground(UiDC& dc, const UiRectangle& rectangle) override;
  void paint(UiDC& dc, const UiRectangle& rectangle) override;

  void save(UiStream& stream) const override;
  void load(UiStream& stream) override;

 private:
  UiDragCorner() { setFlag(FLAG_SHOWN); }

  // Draws the outline, or takes it away again.
  void invertOutline();
  void follow(const UiEvent& event);
  void onLeftButtonPress(const UiMessage& message);
  bool onMotion(const UiMessage& message);
  void onLeftButtonRelease(const UiMessage& message);
  void onUngrabbed(const UiMessage& message);

  UiColorRef hilite_color_;
  UiColorRef shadow_color_;
  // During a drag.
  UiRectangle outline_;  // on the screen
  UiPoint hold_;         // from the pointer to the outline's bottom right corner
  UiPoint smallest_;
};
