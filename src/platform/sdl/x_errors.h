// What the X library does with an error that the server reports to the program.
#pragma once

namespace platform::sdl {

// SDL wakes its waiting thread, when another thread gives it an event, by sending an event to the
// window over a second connection to the server. One sent just as the window closes can reach the
// server after the window is gone, and the server refuses it with BadWindow; the X library's own
// handler would end the program with status 1 for that, after a clean quit. This forgives that
// refusal, and only that, and leaves every other error to the handler before it. Called before SDL
// opens its display, so that SDL keeps this handler beneath its own and puts it back when it
// closes.
void ForgiveWakeupsOfClosedWindows();

}  // namespace platform::sdl
