// Hot keys: their codes, how labels and menus spell them, and the table that delivers them.
#pragma once

#include <cstdint>
#include <map>

#include "gui/base/event.h"
#include "gui/base/object.h"

// A key in the low half; Shift, Control and Alt in the high one. 0 is no key.
using UiHotKey = uint32_t;

constexpr UiHotKey uiHotKey(uint32_t key, uint32_t state = 0) {
  return (key & 0xFFFF) | (state & (STATE_SHIFT | STATE_CONTROL | STATE_ALT)) << 16;
}

// The character that a key stands for, or 0.
char16_t uikeytochar(uint32_t code, uint32_t state);
// Reads "Ctrl+Shift+S", "Alt-F4" and the like, up to a tab or a line feed.
UiHotKey uiparsehotkeytext(const UiString& text);

// A label marks its hot key with "&" before its first tab; "&&" is an ampersand.
// Alt with the key that types the marked letter or digit.
UiHotKey uihotkeyfromlabel(const UiString& text);
// The index of the mark, or -1.
int uihotkeyposition(const UiString& text);
// The index of the marked character in the text as it is shown, or -1.
int uihotkeyoffset(const UiString& text);

// Does not own its targets.
class UiAccelTable : public UiObject {
  UI_CLASS(UiAccelTable);

 public:
  // Replaces what the key did before. A selector of 0 sends nothing.
  void addAccelerator(UiHotKey key, UiObject* target, UiSelector message_down,
                      UiSelector message_up = 0);
  void removeAccelerator(UiHotKey key) { accelerators_.erase(key); }

 private:
  struct Accelerator {
    UiObject* target;
    UiSelector message_down;
    UiSelector message_up;
  };

  // Handled when a message was sent, whatever the target answered.
  bool handleKey(const UiMessage& message);

  std::map<UiHotKey, Accelerator> accelerators_;
};
