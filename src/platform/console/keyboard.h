// The keyboard behind its controller: bytes of scan-code set 1, one interrupt for each.
#pragma once

#include <cstdint>
#include <functional>
#include <variant>

#include "platform/console/bios_keyboard.h"
#include "platform/console/input_queue.h"
#include "platform/console/keys.h"

namespace platform {

class Keyboard {
 public:
  static constexpr uint8_t kInputBufferFull = 0x02;  // In the status: do not write yet.
  static constexpr uint8_t kSetLeds = 0xED;          // Data, followed by the lights to be lit.
  static constexpr uint8_t kAcknowledge = 0xFA;      // The answer to each byte of data.

  // The system's side. The handler runs as an interrupt handler and reads one byte; null gives the
  // keys back to the BIOS.
  void SetHandler(std::function<void()> handler) { handler_ = std::move(handler); }
  // Runs as the interrupt handler does, for a character typed without a key (below). Without it,
  // or without the handler above, such characters are lost: the BIOS has no place for them.
  void SetCharacterHandler(std::function<void(char32_t)> handler) {
    character_handler_ = std::move(handler);
  }
  uint8_t ReadData() const { return data_; }
  uint8_t Status() const { return busy_ ? kInputBufferFull : 0; }
  void WriteData(uint8_t byte);
  BiosKeyboard& bios() { return bios_; }

  // The user's side, from any host thread. A key that repeats goes down again without coming up.
  void SetKey(Key key, bool down) { input_.Post(Transition{key, down}); }
  void SendByte(uint8_t byte) { input_.Post(byte); }
  // A character that the host typed with no key of this keyboard (a tool that types text, or an
  // input method). It reaches the system in its turn among the keys.
  void TypeCharacter(char32_t character) { input_.Post(character); }

  // For tests: the lights, and a controller that takes nothing.
  uint8_t leds() const { return leds_; }
  void SetBusy(bool busy) { busy_ = busy; }

 private:
  struct Transition {
    Key key;
    bool down;
  };
  using Input = std::variant<Transition, uint8_t, char32_t>;

  void Receive(const Transition& transition);
  void Receive(uint8_t byte);
  void Receive(char32_t character);

  std::function<void()> handler_;
  std::function<void(char32_t)> character_handler_;
  BiosKeyboard bios_;
  uint8_t data_ = 0;
  uint8_t leds_ = 0;
  bool expects_leds_ = false;
  bool busy_ = false;
  InputQueue<Input> input_{[this](const Input& input) {
    std::visit([this](const auto& what) { Receive(what); }, input);
  }};
};

}  // namespace platform
