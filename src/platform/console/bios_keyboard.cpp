#include "platform/console/bios_keyboard.h"

#include <string_view>

namespace platform {
namespace {

using namespace std::string_view_literals;

constexpr size_t kBufferLength = 15;

// By make code, up to the space bar.
constexpr std::string_view kPlain =
    "\0\0331234567890-=\b\tqwertyuiop[]\r\0asdfghjkl;'`\0\\zxcvbnm,./\0*\0 "sv;
constexpr std::string_view kShifted =
    "\0\033!@#$%^&*()_+\b\0QWERTYUIOP{}\r\0ASDFGHJKL:\"~\0|ZXCVBNM<>?\0*\0 "sv;
static_assert(kPlain.size() == MakeCodeOf(Key::kSpace) + 1 && kShifted.size() == kPlain.size());
constexpr std::string_view kKeypad = "789-456+1230.";

// The scan codes of the first key of a row, by modifier.
struct FunctionRow {
  uint8_t plain, shift, control, alt;
};
constexpr FunctionRow kFromF1{0x3B, 0x54, 0x5E, 0x68};
constexpr FunctionRow kFromF11{0x85, 0x87, 0x89, 0x8B};
constexpr uint8_t kAltDigitRow = 0x78;

bool Within(Key key, Key first, Key last) { return key >= first && key <= last; }
int Distance(Key from, Key to) { return MakeCodeOf(to) - MakeCodeOf(from); }
uint16_t Keystroke(uint8_t scan_code, uint8_t character) { return scan_code << 8 | character; }

uint8_t FlagOf(Key key) {
  switch (key) {
    case Key::kLeftShift:
      return BiosKeyboard::kLeftShift;
    case Key::kRightShift:
      return BiosKeyboard::kRightShift;
    case Key::kLeftControl:
    case Key::kRightControl:
      return BiosKeyboard::kControl;
    case Key::kLeftAlt:
    case Key::kRightAlt:
      return BiosKeyboard::kAlt;
    case Key::kScrollLock:
      return BiosKeyboard::kScrollLock;
    case Key::kNumLock:
      return BiosKeyboard::kNumLock;
    case Key::kCapsLock:
      return BiosKeyboard::kCapsLock;
    default:
      return 0;
  }
}

}  // namespace

uint16_t BiosKeyboard::ReadKey() {
  if (keystrokes_.empty()) return 0;
  const uint16_t keystroke = keystrokes_.front();
  keystrokes_.pop_front();
  return keystroke;
}

void BiosKeyboard::Receive(Key key, bool down) {
  const uint8_t flag = FlagOf(key);
  if (flag >= kScrollLock) {
    if (down) flags_ ^= flag;
  } else if (flag != 0) {
    flags_ = down ? flags_ | flag : flags_ & ~flag;
  } else if (down && keystrokes_.size() < kBufferLength) {
    if (const auto keystroke = KeystrokeOf(key)) keystrokes_.push_back(*keystroke);
    if (keystroke_hook_ != nullptr) keystroke_hook_();
  }
}

std::optional<uint16_t> BiosKeyboard::KeystrokeOf(Key key) const {
  if (Within(key, Key::kF1, Key::kF10) || Within(key, Key::kF11, Key::kF12)) {
    return Keystroke(FunctionKeyScanCode(key), 0);
  }
  if (Within(key, Key::kHome, Key::kDelete)) return Keystroke(MakeCodeOf(key), kExtendedPrefix);
  if (key == Key::kPadEnter || key == Key::kPadDivide) {
    return Keystroke(kExtendedPrefix, kPlain[MakeCodeOf(key)]);
  }
  if (PrefixOf(key) != 0) return std::nullopt;
  if ((flags_ & kAlt) != 0 && Within(key, Key::k1, Key::kEquals)) {
    return Keystroke(kAltDigitRow + Distance(Key::k1, key), 0);
  }
  return Keystroke(MakeCodeOf(key), CharacterOf(key));
}

uint8_t BiosKeyboard::FunctionKeyScanCode(Key key) const {
  const Key first = key >= Key::kF11 ? Key::kF11 : Key::kF1;
  const FunctionRow& row = first == Key::kF11 ? kFromF11 : kFromF1;
  uint8_t base = Shifted() ? row.shift : row.plain;
  if ((flags_ & kControl) != 0) base = row.control;
  if ((flags_ & kAlt) != 0) base = row.alt;
  return base + Distance(first, key);
}

uint8_t BiosKeyboard::CharacterOf(Key key) const {
  if ((flags_ & kAlt) != 0) return 0;
  if (Within(key, Key::kPad7, Key::kPadPeriod)) {
    const bool is_sign = key == Key::kPadMinus || key == Key::kPadPlus;
    const bool digits = ((flags_ & kNumLock) != 0) != Shifted();
    return is_sign || digits ? kKeypad[Distance(Key::kPad7, key)] : 0;
  }
  const uint8_t code = MakeCodeOf(key);
  if (code >= kPlain.size()) return 0;
  const bool is_letter = kPlain[code] >= 'a' && kPlain[code] <= 'z';
  if (is_letter && (flags_ & kControl) != 0) return kPlain[code] - 'a' + 1;
  const bool capitals = is_letter && (flags_ & kCapsLock) != 0;
  return Shifted() != capitals ? kShifted[code] : kPlain[code];
}

}  // namespace platform
