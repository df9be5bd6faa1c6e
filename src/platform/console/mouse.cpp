#include "platform/console/mouse.h"

#include <algorithm>
#include <cstdint>

namespace platform {

bool Mouse::Reset() {
  handler_ = nullptr;
  buttons_ = 0;
  return traits_.present;
}

void Mouse::SetRange(int width, int height) {
  width_ = std::max(width, 1);
  height_ = std::max(height, 1);
}

void Mouse::SetPosition(int x, int y) {
  x_ = std::clamp(x, 0, width_ - 1);
  y_ = std::clamp(y, 0, height_ - 1);
}

void Mouse::Receive(const Motion& motion) {
  SetPosition(motion.x, motion.y);
  Receive(MouseReport{MouseReport::kMoved, buttons_, x_, y_});
}

void Mouse::Receive(const Transition& transition) {
  const auto [button, down] = transition;
  const auto bit = static_cast<uint16_t>(button);
  if (((buttons_ & bit) != 0) == down) return;
  buttons_ ^= bit;
  const uint16_t what = down ? MouseReport::Pressed(button) : MouseReport::Released(button);
  Receive(MouseReport{what, buttons_, x_, y_});
}

void Mouse::Receive(const Turn& turn) {
  if (turn.notches == 0) return;
  const auto notches = static_cast<int8_t>(std::clamp(turn.notches, -128, 127));
  const auto high = static_cast<uint16_t>(static_cast<uint8_t>(notches) << 8);
  Receive(MouseReport{MouseReport::kWheel, static_cast<uint16_t>(buttons_ | high), x_, y_});
}

void Mouse::Receive(const MouseReport& report) const {
  if (handler_) handler_(report);
}

}  // namespace platform
