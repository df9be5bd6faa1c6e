// The keyboard of last resort, which reads whole keystrokes from the BIOS.
#pragma once

#include "gui/graphics/keyboard.h"
#include "platform/console/bios_keyboard.h"

// Each keystroke gives a press and, with the next read, a release.
class GrDosKeyboard final : public GrKeyboard {
 public:
  explicit GrDosKeyboard(platform::BiosKeyboard& bios);
  GrDosKeyboard(const GrDosKeyboard&) = delete;
  GrDosKeyboard& operator=(const GrDosKeyboard&) = delete;
  ~GrDosKeyboard() override;

  bool keyPending() const override;
  GrInputEvent readKey() override;
  uint32_t getModifiers() const override;
  uint32_t keyForChar(char32_t character) const override { return character; }

 private:
  platform::BiosKeyboard& bios_;
  uint16_t unreleased_ = 0;
};
