// A push button with a narrow drop-down part at its right edge. A click on the main part sends the
// target SEL_COMMAND with data 1 when the button is let go, wherever the pointer is then; a press
// on the drop-down part opens the popup as a menu button does.
#pragma once

#include "gui/menus/menu_button.h"

class CvComboButton : public UiMenuButton {
  UI_CLASS(CvComboButton);

 public:
  enum State : uint8_t { kIdle = 0, kHeld = 1, kOpen = 3 };
  // The drop-down part is as wide as the right padding, of which this much is the part's own.
  static constexpr int kDropWidth = 15;

  CvComboButton(UiComposite* parent, const UiString& text, UiIcon* icon, UiPopup* popup,
                UiObject* target, UiMessageId message);
  CvComboButton();
  ~CvComboButton() override;

  State getState() const { return state_; }
  // Adds the drop-down part's width on the right and a pixel elsewhere; the caller recalculates.
  void setPaddings(int left, int right, int top, int bottom);
  // Where the split line is painted.
  int splitX() const { return width_ - padding_.right + 2; }
  bool onDropPart(int x) const { return x >= width_ - padding_.right; }

  void create() override;
  void destroy() override;
  // The label's, which counts the text as well as the icon.
  int getDefaultWidth() override { return UiLabel::getDefaultWidth(); }
  int getDefaultHeight(int width) override { return UiLabel::getDefaultHeight(width); }
  void drawBackground(UiDC& dc, const UiRectangle& rectangle) override;
  void paint(UiDC& dc, const UiRectangle& rectangle) override;

  UiResult onEnter(const UiMessage& message);
  UiResult onLeave(const UiMessage& message);
  UiResult onLeftButtonPress(const UiMessage& message);
  UiResult onLeftButtonRelease(const UiMessage& message);
  UiResult onCmdUnpost(const UiMessage& message);
  UiResult onCmdPassOn(const UiMessage& message);

 private:
  void setState(State state) { changeLook(state_, state); }
  UiRectangle dropPart() const { return {splitX(), 0, padding_.right - 2, height_}; }
  void drawIconFor(UiDC& dc, bool clear_opaque);
  void drawText(UiDC& dc, const UiRectangle& rectangle, bool themed);
  void drawArrowAndFocus(UiDC& dc);
  void releaseFaces();

  State state_ = kIdle;
  bool counted_ = false;  // among the buttons that share the faces
};
