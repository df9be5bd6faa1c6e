// Small behaviours that controls of different families share.
#pragma once

#include "gui/toolkit/schedule.h"
#include "gui/toolkit/window.h"

class UiFont;

// Enables or disables a window as UiWindow does, and repaints it if that changed anything.
void uiSetEnabled(UiWindow& window, bool enabled);

// The window's update. When no target answers, it hides or disables the window if that has the
// option which asks for it.
void uiUpdateOrWithdraw(UiWindow& window, const UiMessage& message, uint32_t hide_option,
                        uint32_t disable_option);

// Answers ID_QUERY_HINT or ID_QUERY_HELP with `text`, while FLAG_HINT or FLAG_HELP allows it.
bool uiAnswerTextQuery(UiWindow& window, const UiMessage& query, const UiString& text);

// The data of ID_SETSTRINGVALUE or ID_GETSTRINGVALUE. Null is fatal.
UiString& uiStringArgument(const UiObject& receiver, const UiMessage& message);
// For setFont. Null is fatal.
UiFont* uiRequireFont(const UiObject& receiver, UiFont* font);

// The one timer of a window, which goes when the window does. Its handler calls fired() first.
class UiWindowTimer {
 public:
  explicit UiWindowTimer(UiWindow& window) : window_(window) {}

  // Replaces the one that is pending.
  void start(int milliseconds, UiMessageId id);
  // Keeps the one that is pending.
  void startIfIdle(int milliseconds, UiMessageId id) {
    if (!timer_) start(milliseconds, id);
  }
  void stop();
  void fired() { timer_ = {}; }

 private:
  UiWindow& window_;
  UiTimer timer_;
};
