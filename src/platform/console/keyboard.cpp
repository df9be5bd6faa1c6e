#include "platform/console/keyboard.h"

namespace platform {

void Keyboard::WriteData(uint8_t byte) {
  if (expects_leds_) leds_ = byte;
  expects_leds_ = !expects_leds_ && byte == kSetLeds;
  SendByte(kAcknowledge);
}

void Keyboard::Receive(const Transition& transition) {
  const auto [key, down] = transition;
  if (!handler_) return bios_.Receive(key, down);
  const uint8_t direction = down ? 0 : kBreakBit;
  if (PrefixOf(key) != 0) Receive(PrefixOf(key));
  if (key == Key::kPause) Receive(uint8_t(MakeCodeOf(Key::kLeftControl) | direction));
  Receive(uint8_t(MakeCodeOf(key) | direction));
}

void Keyboard::Receive(uint8_t byte) {
  data_ = byte;
  if (handler_) handler_();
}

void Keyboard::Receive(char32_t character) {
  if (handler_ && character_handler_) character_handler_(character);
}

}  // namespace platform
