// The record in which the graphics layer reports input and changes of windows to the toolkit.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "gui/graphics/geometry.h"

struct GrWindowNode;

// The pointer's types are single bits: the mouse reports several at once.
enum class GrEventType : uint32_t {
  kNone = 0,
  kMotion = 0x01,
  kLeftPress = 0x02,
  kLeftRelease = 0x04,
  kRightPress = 0x08,
  kRightRelease = 0x10,
  kMiddlePress = 0x20,
  kMiddleRelease = 0x40,
  kWheel = 0x80,  // the wheel turned by `wheel` notches
  kKeyPress = 256,
  kKeyRelease,
  kCreate,
  kDestroy,
  kConfigure,  // position, size or shape changed
  kShow,
  kHide,
  kExpose,
  kLayoutSwitch,
};

namespace GrModifier {
enum : uint32_t {
  kShift = 0x1,
  kCapsLock = 0x2,
  kControl = 0x4,
  kAlt = 0x8,
  kAltGr = 0x10,
  kNumLock = 0x20,
  kScrollLock = 0x40,
  kInsert = 0x400,
};
}

namespace GrButton {
enum : uint32_t { kLeft = 0x1, kRight = 0x2, kMiddle = 0x4 };
}

// Fields that mean nothing for the type are zero.
struct GrInputEvent {
  // Marks a character as a byte of the active code page rather than a UTF-16 unit.
  static constexpr uint32_t kCodePageCharacter = 0x80000000;

  GrEventType type = GrEventType::kNone;
  GrWindowNode* window = nullptr;  // none for keys and layout switches
  // kCreate, kConfigure: the window on the screen. kExpose: what to repaint, within the window.
  GrRect rect;
  GrPoint pointer;  // on the screen
  uint32_t key_code = 0;
  int character_count = 0;
  std::array<uint32_t, 2> characters{};
  bool repeat = false;
  uint32_t modifiers = 0;  // GrModifier bits; for a key, as they were before it
  int wheel = 0;           // kWheel: notches away from the user, towards the user when negative
  uint32_t time_ms = 0;
  std::u16string_view layout_name;  // lives as long as the keyboard
};

using GrEventCallback = std::function<void(const GrInputEvent&)>;

// The one receiver of the events that happen inside a call: those of windows, and layout switches.
// grShutdown forgets it.
void grSetEventCallback(GrEventCallback callback);
// Hands `event` to the callback, if there is one.
void grReportEvent(const GrInputEvent& event);
