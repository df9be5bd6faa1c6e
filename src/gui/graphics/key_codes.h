// The codes that key events carry. A code belongs to the physical key, whatever the layout: keys
// with a character have that of the US layout, in lower case, and the others the codes below. They
// are X keysyms, except that the keypad's lack the top bit and Delete has a code of its own.
#pragma once

#include <cstdint>

namespace GrKey {
enum : uint16_t {
  kBackSpace = 0xFF08,
  kTab = 0xFF09,
  kReturn = 0xFF0D,
  kPause = 0xFF13,
  kScrollLock = 0xFF14,
  kSysReq = 0xFF15,
  kEscape = 0xFF1B,
  kDelete = 0xFF1C,
  kHome = 0xFF50,
  kLeft,
  kUp,
  kRight,
  kDown,
  kPageUp,
  kPageDown,
  kEnd,
  kSelect = 0xFF60,
  kPrint = 0xFF61,
  kInsert = 0xFF63,
  kMenu = 0xFF67,
  kNumLock = 0xFF7F,
  kF1 = 0xFFBE,  // F2 to F10 follow
  kF11 = 0xFFC8,
  kF12,
  kShiftLeft = 0xFFE1,
  kShiftRight,
  kControlLeft,
  kControlRight,
  kCapsLock,
  kAltLeft = 0xFFE9,
  kAltRight,
  kUnknown = 0xFFFF,

  kPadSpace = 0x7F80,  // the middle key without Num Lock
  kPadEnter = 0x7F8D,
  kPadHome = 0x7F95,
  kPadLeft,
  kPadUp,
  kPadRight,
  kPadDown,
  kPadPageUp,
  kPadPageDown,
  kPadEnd,
  kPadInsert = 0x7F9E,
  kPadDelete,
  kPadMultiply = 0x7FAA,
  kPadAdd,
  kPadSubtract = 0x7FAD,
  kPadDecimal,
  kPadDivide,
  kPad0,  // 1 to 9 follow
};
}
