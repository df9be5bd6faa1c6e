// An entry that opens a submenu to its right: when the pointer rests on it, on a click, or with
// Return or Right.
#pragma once

#include "gui/menus/menu_opener.h"
#include "gui/widgets/control.h"

class UiMenuCascade : public UiMenuOpener {
  UI_CLASS(UiMenuCascade);

 public:
  enum : UiMessageId { ID_OPEN_TIMER = ID_FIRST_OWN };

  UiMenuCascade(UiComposite* parent, const UiString& text, UiIcon* icon = nullptr,
                UiPopup* pane = nullptr, uint32_t options = 0);

  void detach() override;
  void destroy() override;
  int getIconSpaceWidth() override;
  void drawBackground(UiDC& dc, const UiRectangle& rectangle) override;

 protected:
  UiMenuCascade() = default;

 private:
  void openForKeyboard();

  void onEnter(const UiMessage& message);
  void onLeave(const UiMessage& message);
  void onTimeout();
  void onHilite(const UiMessage& message);
  void onUnhilite();
  bool onButtonPress();
  bool onButtonRelease(const UiMessage& message);
  bool onKeyPress(const UiMessage& message);
  bool onKeyRelease(const UiMessage& message);
  void onCmdPost(const UiMessage& message);
  void onCmdUnpost();

  UiWindowTimer timer_{*this};
};
