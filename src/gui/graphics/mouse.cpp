#include "gui/graphics/mouse.h"

#include <algorithm>
#include <bit>

#include "gui/graphics/event_queue.h"
#include "gui/graphics/pointer_sprite.h"
#include "gui/graphics/ring.h"
#include "gui/graphics/screen.h"
#include "platform/console/console.h"
#include "runtime/scheduler/scheduler.h"

using platform::MouseButton;
using platform::MouseReport;

namespace {

// Keeps the mouse's handler from running.
using PointerSection = ThreadScheduler::CriticalSection;

// The bits of a report that are also the types of the buttons' and the wheel's events.
constexpr uint32_t kTransitionBits = 0xFE;
static_assert(MouseReport::kWheel == static_cast<uint32_t>(GrEventType::kWheel));
// In this virtual machine the mouse driver reports movements, not positions.
constexpr uint16_t kRelativeVmId = 1;

struct Transitions {
  uint32_t mask;
  GrPoint position;
  uint32_t time_ms;
  int wheel;  // with GrEventType::kWheel in the mask
};

enum class MouseStatus { kOff, kStartPending, kRunning };

struct MouseState {
  MouseStatus status = MouseStatus::kOff;
  GrPointerState pointer;
  GrPoint last_reported;
  GrRing<Transitions, 128> ring;
} state;

platform::Mouse& device() { return platform::Console::Attached()->mouse(); }

void grPostPointerEvent(uint32_t mask, uint32_t buttons, GrPoint position, int wheel = 0) {
  if (mask & MouseReport::kMoved) {
    state.pointer.position = position;
    grMovePointerSprite();
  }
  if (mask & kTransitionBits) {
    state.pointer.buttons = buttons;
    if (!state.ring.push({mask & kTransitionBits, position, grGetTickMs(), wheel})) return;
  }
  grSignalInput();
}

// The wheel's notches ride in the high byte of the buttons, which are the low one.
void handleDirectReport(const MouseReport& report) {
  const bool turned = report.ax & MouseReport::kWheel;
  const int wheel = turned ? static_cast<int8_t>(report.bx >> 8) : 0;
  grPostPointerEvent(report.ax, report.bx & 0xFF, {report.cx, report.dx}, wheel);
}

void handleRelativeReport(const MouseReport& report) {
  const GrRect& screen = grScreenRect();
  if (screen.empty()) return;
  auto [position, buttons] = state.pointer;
  if (report.ax & MouseReport::kAbsolute) {
    position = {report.bx * screen.width() >> 16, report.cx * screen.height() >> 16};
  } else {
    position = {std::clamp(position.x + static_cast<int16_t>(report.bx), 0, screen.right - 1),
                std::clamp(position.y + static_cast<int16_t>(report.cx), 0, screen.bottom - 1)};
  }
  for (const auto button : {MouseButton::kLeft, MouseButton::kRight, MouseButton::kMiddle}) {
    if (report.ax & MouseReport::Pressed(button)) buttons |= static_cast<uint32_t>(button);
    if (report.ax & MouseReport::Released(button)) buttons &= ~static_cast<uint32_t>(button);
  }
  // A movement of its own leaves no room for the wheel here.
  grPostPointerEvent(report.ax & ~MouseReport::kWheel, buttons, position);
}

void sendRangeAndPosition() {
  device().SetRange(grScreenRect().width(), grScreenRect().height());
  device().SetPosition(state.pointer.position.x, state.pointer.position.y);
}

GrPoint screenCentre() { return {grScreenRect().width() / 2, grScreenRect().height() / 2}; }

void grMouseInstallHandler() {
  state.status = device().Reset() ? MouseStatus::kRunning : MouseStatus::kOff;
  if (state.status != MouseStatus::kRunning) return;
  if (device().VirtualMachineId() == kRelativeVmId) {
    device().SetHandler(handleRelativeReport);
  } else {
    sendRangeAndPosition();
    device().SetHandler(handleDirectReport);
  }
  grEnablePointerSprite(true);
}

}  // namespace

void grMouseInit() {
  state = {.status = MouseStatus::kStartPending,
           .pointer = {.position = screenCentre()},
           .last_reported = screenCentre()};
}

void grMouseSetRange() {
  const PointerSection section;
  state.pointer.position = screenCentre();
  sendRangeAndPosition();
}

void grMouseStop() {
  if (std::exchange(state.status, MouseStatus::kOff) != MouseStatus::kRunning) return;
  device().SetHandler(nullptr);
  grEnablePointerSprite(false);
}

GrPointerState grQueryPointer() { return state.pointer; }

bool grPointerPending() {
  if (state.status == MouseStatus::kStartPending) grMouseInstallHandler();
  InterruptPoint();
  return state.status == MouseStatus::kRunning &&
         (!state.ring.empty() || state.pointer.position != state.last_reported);
}

bool grGetPointerEvent(GrInputEvent& event) {
  const PointerSection section;
  if (state.status != MouseStatus::kRunning) return false;
  const GrPoint position =
      state.ring.empty() ? state.pointer.position : state.ring.front().position;
  if (position != state.last_reported) {
    state.last_reported = position;
    event = {.type = GrEventType::kMotion, .pointer = position, .time_ms = grGetTickMs()};
    return true;
  }
  if (state.ring.empty()) return false;

  Transitions& oldest = state.ring.front();
  const uint32_t lowest = 1u << std::countr_zero(oldest.mask);
  event = {.type = GrEventType{lowest}, .pointer = position, .time_ms = oldest.time_ms};
  if (event.type == GrEventType::kWheel) event.wheel = oldest.wheel;
  oldest.mask &= ~lowest;
  if (oldest.mask == 0) state.ring.pop();
  return true;
}
