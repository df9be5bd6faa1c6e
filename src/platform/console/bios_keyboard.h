// The BIOS's keyboard service, which sees the keys while no driver has taken the interrupt over.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "platform/console/keys.h"

namespace platform {

class BiosKeyboard {
 public:
  enum ShiftFlag : uint8_t {
    kRightShift = 0x01,
    kLeftShift = 0x02,
    kControl = 0x04,
    kAlt = 0x08,
    kScrollLock = 0x10,
    kNumLock = 0x20,
    kCapsLock = 0x40,
  };

  uint8_t ShiftFlags() const { return flags_; }
  void SetShiftFlags(uint8_t flags) { flags_ = flags; }

  bool KeyPending() const { return !keystrokes_.empty(); }
  // The scan code times 256 plus the character of the US layout; 0 when none is pending.
  uint16_t ReadKey();
  // Called from the interrupt handler after each keystroke, so that a reader need not poll.
  void SetKeystrokeHook(void (*hook)()) { keystroke_hook_ = hook; }

  void Receive(Key key, bool down);

 private:
  std::optional<uint16_t> KeystrokeOf(Key key) const;
  uint8_t FunctionKeyScanCode(Key key) const;
  uint8_t CharacterOf(Key key) const;
  bool Shifted() const { return (flags_ & (kLeftShift | kRightShift)) != 0; }

  uint8_t flags_ = 0;
  std::deque<uint16_t> keystrokes_;
  void (*keystroke_hook_)() = nullptr;
};

}  // namespace platform
