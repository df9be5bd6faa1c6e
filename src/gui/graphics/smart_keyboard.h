// Turns key transitions into events through the layouts: modifiers, locks, dead keys, and the
// switch of layouts with Control+Shift.
#pragma once

#include <bitset>

#include "gui/graphics/keyboard.h"

// In the order of the keyboard's lights.
namespace GrLock {
enum : uint8_t { kScroll = 0x1, kNum = 0x2, kCaps = 0x4 };
}

struct GrKeyTransition {
  uint8_t key_number = 0;
  bool pressed = false;
};

class GrSmartKeyboard : public GrKeyboard {
 public:
  // Takes over the state of the lock keys and loads keyboard.kbd; false when that is unusable.
  bool start();

  uint32_t getModifiers() const override { return modifiers_; }
  uint32_t keyForChar(char32_t character) const override;

 protected:
  GrInputEvent processScanCode(GrKeyTransition key);
  // A character that the host typed with no key: it comes as it is, whatever the current layout,
  // as the key that types it in one of the layouts, or as an unknown key when none does.
  GrInputEvent processCharacter(char32_t character, bool pressed);

  // GrLock bits.
  virtual uint8_t readLockState() const = 0;
  virtual void setLeds(uint8_t locks) = 0;

 private:
  void syncLocks();
  bool loadLayouts(std::string_view resource);
  void applyDeadKeys(char16_t character, GrInputEvent& event);
  void updateModifiers(uint32_t key_code, bool pressed);
  void setModifier(uint32_t bits, bool on);
  void trackSwitchKey(uint32_t modifier, bool pressed);
  void toggleLock(uint32_t modifier, bool pressed);
  void switchLayout();

  std::bitset<kGrKeyCount> down_;
  uint32_t modifiers_ = 0;
  uint32_t held_locks_ = 0;   // a lock key that repeats does not toggle again
  uint32_t switch_keys_ = 0;  // Shift and Control, if pressed since the last other key
  char16_t pending_dead_key_ = 0;
};
