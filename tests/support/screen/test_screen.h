// A screen, mouse and keyboard for one test, and the user who sits at them.
//
//   support::TestScreen screen;
//   screen.Start();                       // unless the code under test calls grInit itself
//   screen.AfterInput([&] { ... });       // let it handle what is pending
//   screen.Click(40, 12);
//   screen.Type(u"Архив 1");
//   screen.Press({Key::kLeftAlt, Key::kF4});
//   screen.Screenshot("dialog");          // kept when $STELVARIN_SCREENSHOTS names a folder
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "gui/graphics/color.h"
#include "gui/graphics/event.h"
#include "platform/memory/memory_console.h"
#include "runtime/resource/resource.h"

namespace support {

using platform::Key;
using platform::MouseButton;

class TestScreen {
 public:
  // Attaches an in-memory console and makes the program's resources available.
  TestScreen();
  // Shuts the graphics layer down.
  ~TestScreen();

  // Throws when the mode is refused. At depth 24, ColorAt gives back exactly what was drawn.
  void Start(int width = 800, int height = 600, int depth = 24);
  platform::memory::MemoryConsole& console() { return console_; }

  // `handle` runs after each movement and each transition of a key or button. Without it, input
  // queues up: at most 255 key transitions, which are taken only after all pointer events.
  void AfterInput(std::function<void()> handle) { after_input_ = std::move(handle); }

  void KeyDown(Key key);
  void KeyUp(Key key);
  void Press(Key key) { Press({key}); }
  // Down in order, up in reverse.
  void Press(std::initializer_list<Key> chord);
  // English and Russian text. Expects the English layout and Caps Lock off, and leaves them so.
  void Type(std::u16string_view text);

  void MoveTo(int x, int y);
  void ButtonDown(MouseButton button = MouseButton::kLeft);
  void ButtonUp(MouseButton button = MouseButton::kLeft);
  void Click(int x, int y, MouseButton button = MouseButton::kLeft);
  void Drag(GrPoint from, GrPoint to);
  // The wheel turned at a point, by notches away from the user, or towards the user when negative.
  void Wheel(int x, int y, int notches);

  // All that grWaitEvent has ready.
  std::vector<GrInputEvent> TakeEvents();

  // What the monitor shows, with the pointer. For many pixels, capture once.
  platform::Picture Capture() { return console_.video().Capture(); }
  GrColor ColorAt(int x, int y);
  void SavePng(const std::string& path) { console_.SavePng(path); }
  void Screenshot(const std::string& name);

 private:
  // Runs `send`, which works a device, and lets the system take the input.
  void Input(const std::function<void()>& send);
  void SwitchLayout() { Press({Key::kLeftControl, Key::kLeftShift}); }

  platform::memory::MemoryConsole console_;
  ResourceOpener previous_opener_;
  std::function<void()> after_input_;
};

}  // namespace support
