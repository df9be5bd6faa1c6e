// The screen of the current mode, and the bracket around everything that draws on it.
#pragma once

#include <memory>

#include "gui/graphics/region.h"
#include "gui/graphics/surface.h"

// While no mode is set, a surface without pixels and of depth 0.
GrSurface& grScreenSurface();
const GrColorModel& grScreenColors();
inline const GrRect& grScreenRect() { return grScreenSurface().rect(); }
inline int grScreenDepth() { return grScreenSurface().format().depth; }

// The display driver's call; null when the mode has gone.
void grSetScreenSurface(std::unique_ptr<GrSurface> surface);

// Held around every access to video memory. It nests, and is taken after the display lock.
class GrVideoGuard {
 public:
  GrVideoGuard();
  GrVideoGuard(const GrVideoGuard&) = delete;
  GrVideoGuard& operator=(const GrVideoGuard&) = delete;
  ~GrVideoGuard();

  // Whether an interrupt handler may take the guard: nobody is inside, not even the thread that
  // it has interrupted.
  static bool isFree();
};

// Takes the guard and keeps the pointer out of a region. It nests; the outermost one puts the
// pointer back, at wherever the mouse has got to meanwhile.
class GrScreenDraw {
 public:
  explicit GrScreenDraw(const GrRegion& region);
  ~GrScreenDraw();

 private:
  GrVideoGuard guard_;
};
