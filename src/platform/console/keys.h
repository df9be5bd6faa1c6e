// The keys of a PC keyboard, named after the US layout.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr uint8_t kExtendedPrefix = 0xE0;
inline constexpr uint8_t kPausePrefix = 0xE1;
inline constexpr uint8_t kBreakBit = 0x80;

// The low byte is the key's make code in scan-code set 1, the high byte its prefix.
enum class Key : uint16_t {
  // clang-format off
  kEscape = 0x01, k1, k2, k3, k4, k5, k6, k7, k8, k9, k0, kMinus, kEquals, kBackspace,
  kTab, kQ, kW, kE, kR, kT, kY, kU, kI, kO, kP, kLeftBracket, kRightBracket, kEnter,
  kLeftControl, kA, kS, kD, kF, kG, kH, kJ, kK, kL, kSemicolon, kApostrophe, kGrave,
  kLeftShift, kBackslash, kZ, kX, kC, kV, kB, kN, kM, kComma, kPeriod, kSlash, kRightShift,
  kPadMultiply, kLeftAlt, kSpace, kCapsLock,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kNumLock, kScrollLock,
  kPad7, kPad8, kPad9, kPadMinus, kPad4, kPad5, kPad6, kPadPlus, kPad1, kPad2, kPad3,
  kPad0, kPadPeriod,
  kF11 = 0x57, kF12,
  kPadEnter = 0xE01C, kRightControl,
  kPadDivide = 0xE035,
  kPrintScreen = 0xE037, kRightAlt,
  kHome = 0xE047, kUp, kPageUp,
  kLeft = 0xE04B,
  kRight = 0xE04D,
  kEnd = 0xE04F, kDown, kPageDown, kInsert, kDelete,
  kLeftSystem = 0xE05B, kRightSystem, kMenu,
  kPause = 0xE145,
  // clang-format on
};

constexpr uint8_t MakeCodeOf(Key key) { return static_cast<uint16_t>(key) & 0xFF; }
constexpr uint8_t PrefixOf(Key key) { return static_cast<uint16_t>(key) >> 8; }

}  // namespace platform
