/*
 * Installs an X error handler that swallows one kind of error and passes the others on.
 */
#include "platform/sdl/x_errors.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

namespace platform::sdl {
namespace {

XErrorHandler previous_handler = nullptr;

int OnError(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
  return previous_handler ? previous_handler(display, error) : 0;
}

}  // namespace

void ForgiveWakeupsOfClosedWindows() {
  // Installing twice would store OnError as its own predecessor, and it would call itself without
  // end.
  if (previous_handler) return;
  previous_handler = XSetErrorHandler(&OnError);
}

}  // namespace platform::sdl
