// Works the PC's keyboard and mouse from the events of the desktop window.
#pragma once

#include <SDL.h>

#include <set>

#include "platform/console/keyboard.h"
#include "platform/console/mouse.h"
#include "platform/sdl/screen_window.h"

namespace platform::sdl {

// Keys go by their place on the keyboard: the layouts are the system's, not the desktop's. Only a
// character that the desktop typed with no key of the PC's keyboard goes to the system as text.
class InputTranslator {
 public:
  InputTranslator(Keyboard& keyboard, Mouse& mouse) : keyboard_(keyboard), mouse_(mouse) {}

  void Translate(const SDL_Event& event, const ScreenWindow& window);

 private:
  void SetKey(Key key, bool down);
  void TypeText(const char* text);
  void ReleaseKeys();
  void TypeCloseKeys();
  void MoveMouse(SDL_Point point) { mouse_.MoveTo(point.x, point.y); }

  Keyboard& keyboard_;
  Mouse& mouse_;
  std::set<Key> keys_down_;
};

}  // namespace platform::sdl
