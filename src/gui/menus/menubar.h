// A tool bar of menu titles. Alt alone or F10 selects the first, and the arrow keys move on.
//
// While a title is selected and the pointer is outside the bar and its menus, the bar holds the
// pointer grab, so that a click anywhere closes them.
#pragma once

#include "gui/bars/toolbar.h"

class UiMenubar : public UiToolbar {
  UI_CLASS(UiMenubar);

 public:
  using UiToolbar::UiToolbar;

  void create() override;
  void destroy() override;
  // With the open menus.
  bool contains(int x, int y) const override;

 protected:
  UiMenubar() = default;

 private:
  // The title that is selected or open; null when there is none.
  UiWindow* current() const {
    return isAlive(current_) && current_->isActive() ? current_ : nullptr;
  }
  bool canOpen(UiWindow& title);
  // With `select`, it is highlighted, or opened if the current one was open.
  bool makeCurrent(UiWindow& title, bool select);
  bool pointerIsInside(const UiEvent& event) const;

  void onEnter(const UiMessage& message);
  void onLeave(const UiMessage& message);
  bool onMotion(const UiMessage& message);
  UiResult onButtonPress(const UiMessage& message);
  void onButtonRelease(const UiMessage& message);
  bool onStep(const UiMessage& message);
  bool onHotKeyRelease(const UiMessage& message);
  bool onCmdPost(const UiMessage& message);
  void onCmdUnpost(const UiMessage& message);

  UiWindow* current_ = nullptr;
};
