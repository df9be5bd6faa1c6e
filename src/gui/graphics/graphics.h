// The display driver: starts and stops the graphics layer and sets the video mode. Only the main
// thread calls it.
#pragma once

// Starts the layer on the attached console and takes the display lock. `depth` is 4, 8, 15, 16 or
// 24, and `refresh` in Hz, or 0 for the adapter's own timing. False when the mode cannot be set, or
// the layer runs already.
bool grInit(int width, int height, int depth, int refresh);
// Back to text mode. Does nothing unless the layer runs.
void grShutdown();

// On failure the previous mode is set again, or, if that fails too, 640 x 480 x 4, which the
// arguments then report. Either way all windows are exposed and the pointer needs a new cursor.
bool grSetVideoMode(int& width, int& height, int& depth, int refresh);

// Whether the monitor has identified itself with a block whose checksum is right.
bool grReadEdid();

// All zero when the monitor does not tell.
struct GrRangeLimits {
  int min_horizontal_khz = 0;
  int max_horizontal_khz = 0;
  int min_vertical_hz = 0;
  int max_vertical_hz = 0;
};
GrRangeLimits grGetEdidRangeLimits();
bool grRefreshSupported(int width, int height, int refresh);

void grBeep();
