// The mouse as its DOS driver presents it: a position within a range, and reports to a handler.
#pragma once

#include <cstdint>
#include <functional>
#include <variant>

#include "platform/console/input_queue.h"

namespace platform {

// The values are the bits of the button state.
enum class MouseButton : uint16_t { kLeft = 0x1, kRight = 0x2, kMiddle = 0x4 };

// The driver's registers. Inside virtual machine 1, `bx` and `cx` are instead a signed movement, or
// with kAbsolute a position from 0 to 65535.
struct MouseReport {
  static constexpr uint16_t kMoved = 0x1;
  // The wheel turned: the high byte of `bx` is then the signed count of notches away from the user,
  // as the wheel extension of the DOS drivers reports it beside the buttons.
  static constexpr uint16_t kWheel = 0x80;
  static constexpr uint16_t kAbsolute = 0x8000;
  static constexpr uint16_t Pressed(MouseButton button) {
    return 2 * static_cast<uint16_t>(button) * static_cast<uint16_t>(button);  // 2, 8 or 32.
  }
  static constexpr uint16_t Released(MouseButton button) { return Pressed(button) << 1; }

  uint16_t ax = 0;  // What has happened.
  uint16_t bx = 0;  // The buttons that are down.
  uint16_t cx = 0;  // The column.
  uint16_t dx = 0;  // The row.
};

struct MouseTraits {
  bool present = true;
  uint16_t virtual_machine_id = 0;
};

class Mouse {
 public:
  using Handler = std::function<void(const MouseReport&)>;

  MouseTraits& traits() { return traits_; }

  // The system's side. Reset removes the handler and tells whether there is a mouse.
  bool Reset();
  void SetRange(int width, int height);
  void SetPosition(int x, int y);
  // The handler runs as an interrupt handler; null removes it.
  void SetHandler(Handler handler) { handler_ = std::move(handler); }
  uint16_t VirtualMachineId() const { return traits_.virtual_machine_id; }

  // The user's side, from any host thread.
  void MoveTo(int x, int y) { input_.Post(Motion{x, y}); }
  void SetButton(MouseButton button, bool down) { input_.Post(Transition{button, down}); }
  // Notches away from the user, or towards the user when negative.
  void TurnWheel(int notches) { input_.Post(Turn{notches}); }
  void SendReport(const MouseReport& report) { input_.Post(report); }

 private:
  struct Motion {
    int x;
    int y;
  };
  struct Transition {
    MouseButton button;
    bool down;
  };
  struct Turn {
    int notches;
  };
  using Input = std::variant<Motion, Transition, Turn, MouseReport>;

  void Receive(const Motion& motion);
  void Receive(const Transition& transition);
  void Receive(const Turn& turn);
  void Receive(const MouseReport& report) const;

  MouseTraits traits_;
  Handler handler_;
  int width_ = 1;
  int height_ = 1;
  uint16_t x_ = 0;
  uint16_t y_ = 0;
  uint16_t buttons_ = 0;
  InputQueue<Input> input_{[this](const Input& input) {
    std::visit([this](const auto& what) { Receive(what); }, input);
  }};
};

}  // namespace platform
