// The VESA Generalized Timing Formula, without interlace or margins.
#pragma once

struct GrGtfTiming {
  int horizontal_total = 0;  // pixels
  int horizontal_active = 0;
  int horizontal_front_porch = 0;
  int horizontal_sync = 0;
  int vertical_total = 0;  // lines
  int vertical_active = 0;
  int vertical_front_porch = 0;
  int vertical_sync = 0;
  float pixel_clock_mhz = 0;
  float horizontal_khz = 0;
  float vertical_hz = 0;
};

// All zero for a rate that no timing can have.
GrGtfTiming grComputeGtfTiming(int width, int height, int refresh);
