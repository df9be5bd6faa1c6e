// The PC's screen, mouse and keyboard. The devices are the same everywhere; a back end derives
// from Console to show the picture and to work the mouse and the keys.
#pragma once

#include "platform/console/keyboard.h"
#include "platform/console/mouse.h"
#include "platform/console/video_adapter.h"

namespace platform {

// Plugged in for as long as it lives. Make and destroy it on a system thread.
class Console : private Monitor {
 public:
  // Null when the PC has none.
  static Console* Attached();

  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;
  virtual ~Console();

  VideoAdapter& video() { return video_; }
  Mouse& mouse() { return mouse_; }
  Keyboard& keyboard() { return keyboard_; }

  virtual void Beep() = 0;

 protected:
  Console();

 private:
  VideoAdapter video_{*this};
  Mouse mouse_;
  Keyboard keyboard_;
  Console* previous_;
};

}  // namespace platform
