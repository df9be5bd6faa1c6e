// What the list and the tree list share in answering the pointer and the keyboard: the tooltip and
// type-ahead timers, moving the content with the right button held, the states of a drag of
// items, the keys that page or change a drag, and the passing on of their own notifications. The
// items and their selection stay with each widget. It has no class record of its own: the widgets
// keep the scroll area as their base there.
#pragma once

#include <functional>
#include <optional>

#include "gui/containers/scroll_area.h"
#include "gui/widgets/control.h"

class UiItemView : public UiScrollArea {
 public:
  enum : UiMessageId { ID_TIPTIMER = ID_FIRST_OWN, ID_LOOKUPTIMER, ID_LAST };

  const UiString& getHelpText() const { return help_; }
  void setHelpText(const UiString& text) { help_ = text; }
  bool canFocus() const override { return true; }

  void onTipTimer();
  void onLookupTimer();
  UiResult onUngrabbed(const UiMessage& message);
  UiResult onRightButtonRelease(const UiMessage& message);
  bool onQueryHelp(const UiMessage& message);
  // Notifications that the widget sends itself, passed on to the target with its message id.
  UiResult onOwnNotification(const UiMessage& message);
  UiResult onOwnChange(const UiMessage& message);

 protected:
  using UiScrollArea::UiScrollArea;
  UiItemView() = default;

  // The pointer came in or went out: a tooltip waits for it to rest.
  void crossed(const UiMessage& message);
  // The pointer rests: a tooltip may come.
  void restartTipTimer();
  // The start of a button press, which the target is offered first. An answer ends the handling
  // of the press: 0 when the widget is disabled, 1 when the target took it.
  std::optional<UiResult> beginPress(const UiMessage& message);
  // From a press of the right button on, the content follows the pointer.
  void startGrabScroll(const UiEvent& event);
  // The end of a left-button press. An answer ends the handling of the release; without one the
  // selection is to be settled. With `follows`, the widget selects under the pointer unpressed.
  std::optional<UiResult> endLeftPress(const UiMessage& message, bool follows);
  // Moving the content, dragging items, and the start of a drag. An answer ends the handling of
  // the motion. `hint_was_due` tells whether a tooltip had been waiting.
  std::optional<UiResult> dragMotion(const UiMessage& message, bool& hint_was_due);
  // A step of scrolling while the pointer is held near an edge. With a press, or with `follows`,
  // `follow` gets the pointer, inside the viewport.
  UiResult autoScroll(const UiMessage& message, bool follows,
                      const std::function<void(UiPoint)>& follow);
  // The target is offered the key first; Page Up and Page Down scroll, and the modifier keys
  // change a drag. An answer ends the handling of the key press.
  std::optional<UiResult> beginKeyPress(const UiMessage& message);
  // The target is offered the key first. An answer ends the handling of the key release.
  std::optional<UiResult> beginKeyRelease(const UiMessage& message);
  // A modifier key pressed or released changes a drag; 0 for another key.
  UiResult modifierKeyChange(const UiMessage& message);
  // Adds what a key typed to the text sought, which is forgotten when typing pauses. False for a
  // key that types nothing.
  bool typeAhead(const UiEvent& event);

  UiString lookup_;
  UiString help_;

 private:
  UiPoint grab_;
  UiWindowTimer tip_timer_{*this};
  UiWindowTimer lookup_timer_{*this};
};
