// The record that travels with input messages, its state bits, and the key codes.
#pragma once

#include <cstdint>

#include "gui/base/geometry.h"
#include "gui/base/message.h"
#include "gui/base/string.h"
#include "gui/graphics/event.h"
#include "gui/graphics/key_codes.h"

inline constexpr uint32_t STATE_SHIFT = GrModifier::kShift;
inline constexpr uint32_t STATE_CAPSLOCK = GrModifier::kCapsLock;
inline constexpr uint32_t STATE_CONTROL = GrModifier::kControl;
inline constexpr uint32_t STATE_ALT = GrModifier::kAlt;
inline constexpr uint32_t STATE_LEFTBUTTON = 0x80;
inline constexpr uint32_t STATE_MIDDLEBUTTON = 0x100;
inline constexpr uint32_t STATE_RIGHTBUTTON = 0x200;
inline constexpr uint32_t STATE_ANYBUTTON =
    STATE_LEFTBUTTON | STATE_MIDDLEBUTTON | STATE_RIGHTBUTTON;
// An event of Shift, Control or Alt that directly follows a key press.
inline constexpr uint32_t STATE_MODIFIERKEY = 0x800;
// Selects the third character of a key.
inline constexpr uint32_t STATE_MODESWITCH = 0x2000;

// Keys that type a character have its lower-case code in the US layout.
enum : uint32_t {
  KC_SPACE = ' ',
  KC_BACKTAB = 0xFE20,
  KC_BACKSPACE = GrKey::kBackSpace,
  KC_TAB = GrKey::kTab,
  KC_RETURN = GrKey::kReturn,
  KC_ESCAPE = GrKey::kEscape,
  KC_DELETE = GrKey::kDelete,
  KC_HOME = GrKey::kHome,
  KC_LEFT = GrKey::kLeft,
  KC_UP = GrKey::kUp,
  KC_RIGHT = GrKey::kRight,
  KC_DOWN = GrKey::kDown,
  KC_PAGEUP = GrKey::kPageUp,
  KC_PAGEDOWN = GrKey::kPageDown,
  KC_END = GrKey::kEnd,
  KC_INSERT = GrKey::kInsert,
  KC_MENU = GrKey::kMenu,
  KC_CANCEL = 0xFF69,
  KC_F1 = GrKey::kF1,
  KC_F2,
  KC_F3,
  KC_F4,
  KC_F5,
  KC_F6,
  KC_F7,
  KC_F8,
  KC_F9,
  KC_F10,
  KC_F11,
  KC_F12,
  KC_SHIFT_L = GrKey::kShiftLeft,
  KC_SHIFT_R = GrKey::kShiftRight,
  KC_CONTROL_L = GrKey::kControlLeft,
  KC_CONTROL_R = GrKey::kControlRight,
  KC_ALT_L = GrKey::kAltLeft,
  KC_ALT_R = GrKey::kAltRight,

  KC_KP_SPACE = GrKey::kPadSpace,
  KC_KP_TAB = 0x7F89,
  KC_KP_ENTER = GrKey::kPadEnter,
  KC_KP_HOME = GrKey::kPadHome,
  KC_KP_LEFT = GrKey::kPadLeft,
  KC_KP_UP = GrKey::kPadUp,
  KC_KP_RIGHT = GrKey::kPadRight,
  KC_KP_DOWN = GrKey::kPadDown,
  KC_KP_PAGEUP = GrKey::kPadPageUp,
  KC_KP_PAGEDOWN = GrKey::kPadPageDown,
  KC_KP_END = GrKey::kPadEnd,
  KC_KP_INSERT = GrKey::kPadInsert,
  KC_KP_DELETE = GrKey::kPadDelete,
  KC_KP_MULTIPLY = GrKey::kPadMultiply,
  KC_KP_ADD = GrKey::kPadAdd,
  KC_KP_SUBTRACT = GrKey::kPadSubtract,
  KC_KP_DECIMAL = GrKey::kPadDecimal,
  KC_KP_DIVIDE = GrKey::kPadDivide,
  KC_KP_0 = GrKey::kPad0,
  KC_KP_9 = KC_KP_0 + 9,
  KC_KP_EQUAL = 0x7FBD,
};

// The `code` of button events, and of SEL_ENTER and SEL_LEAVE.
enum : uint32_t { BUTTON_LEFT = 1, BUTTON_MIDDLE, BUTTON_RIGHT };
enum : uint32_t { CROSSING_NORMAL, CROSSING_GRAB, CROSSING_UNGRAB };

// A kind of data in the selection, the clipboard or a drag; see UiApp::registerDragType.
using UiDragType = int32_t;

// The application has one, which each event overwrites in part.
struct UiEvent {
  UiMessageType type = SEL_NONE;
  uint32_t time = 0;  // milliseconds; keys and button presses only
  int windowX = 0;
  int windowY = 0;
  int rootX = 0;
  int rootY = 0;
  uint32_t state = 0;
  uint32_t code = 0;  // the key or the button
  UiString text;      // what the key typed
  int lastX = 0;      // in the window, at the previous motion
  int lastY = 0;
  int pressX = 0;  // in the window, at the last button press
  int pressY = 0;
  uint32_t pressTime = 0;
  uint32_t pressButton = 0;
  int clickCount = 0;
  bool movedFar = false;  // by the drag threshold, since the last press
  UiRectangle rect;       // of a window event
  bool exposed = false;
  UiDragType dragType = 0;  // what a request for data asks for

  UiPoint windowPoint() const { return {windowX, windowY}; }
  UiPoint rootPoint() const { return {rootX, rootY}; }
  void setWindowPoint(UiPoint point) {
    windowX = point.x;
    windowY = point.y;
  }
  void setRootPoint(UiPoint point) {
    rootX = point.x;
    rootY = point.y;
  }
  // Whether any of the state bits is set.
  bool has(uint32_t state_bits) const { return (state & state_bits) != 0; }
  // The key's code, with the keypad's Enter, Space, arrows and the like as their main keys.
  uint32_t mainKey() const;
};
