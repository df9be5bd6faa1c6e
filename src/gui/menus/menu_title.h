// The name of a menu in a menu bar. It holds the keyboard grab while its menu is open or it has
// been selected with the keys.
//
// ID_POST with data only asks whether it can open. ID_UNPOST without data closes an open menu but
// leaves the title selected, and only then answers 1.
#pragma once

#include "gui/menus/menu_opener.h"

class UiMenuTitle : public UiMenuOpener {
  UI_CLASS(UiMenuTitle);

 public:
  static constexpr int kMargin = 6;  // left and right
  static constexpr int kGapAfterIcon = 5;

  UiMenuTitle(UiComposite* parent, const UiString& text, UiIcon* icon = nullptr,
              UiPopup* pane = nullptr, uint32_t options = 0);

  int getDefaultWidth() override;
  int getDefaultHeight(int width) override;
  void placeContents(int width) override;
  void paint(UiDC& dc, const UiRectangle& rectangle) override;

 protected:
  UiMenuTitle() = default;

 private:
  void select(bool with_keyboard);
  void deselect();
  void openForKeyboard();
  bool offerToTargetAndMenu(const UiMessage& message);
  bool offerToShell(const UiMessage& message, bool as_alt);

  void onEnter(const UiMessage& message);
  void onLeave(const UiMessage& message);
  bool onLeftPress(const UiMessage& message);
  bool onLeftRelease(const UiMessage& message);
  bool onKeyPress(const UiMessage& message);
  bool onKeyRelease(const UiMessage& message);
  bool onHilite(const UiMessage& message);
  bool onUnhilite();
  UiResult onFocusNext();
  void onCmdPost(const UiMessage& message);
  bool onCmdUnpost(const UiMessage& message);
};
