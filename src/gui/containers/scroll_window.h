// A scroll area whose content is an ordinary window: the first child that is added to it.
#pragma once

#include "gui/containers/scroll_area.h"

class UiScrollWindow : public UiScrollArea {
  UI_CLASS(UiScrollWindow);

 public:
  explicit UiScrollWindow(UiComposite* parent, uint32_t options = 0, const UiRectangle& bounds = {})
      : UiScrollArea(parent, options, bounds) {}

  UiWindow* contentWindow() const { return corner_ ? corner_->getNext() : nullptr; }

  int getDefaultWidth() override;
  int getDefaultHeight(int width) override;
  // Content that is too wide is narrowed, down to its minimum, before it has to be scrolled.
  int getContentWidth() override;
  int getContentHeight() override { return getDefaultHeight(getContentWidth()); }
  void layout() override;

 protected:
  UiScrollWindow() = default;
  void moveContents(int x, int y) override;

 private:
  bool onKeyPress(const UiMessage& message);
  bool onKeyRelease(const UiMessage& message);
  UiResult onFocusSelf(const UiMessage& message);
};
