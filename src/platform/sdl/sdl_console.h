// The console as a window on the user's desktop.
#pragma once

#include <memory>
#include <string>

#include "platform/console/console.h"

namespace platform::sdl {

// The window is there while a graphics mode is set. It can be resized and scales the screen, and
// its close button types Alt+F4. Without a display it returns null, and the caller says why in its
// user's words.
std::unique_ptr<Console> OpenConsole(const std::string& title);

}  // namespace platform::sdl
