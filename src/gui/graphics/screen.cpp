#include "gui/graphics/screen.h"

#include "platform/console/console.h"
#include "runtime/scheduler/mutex.h"

namespace {

constinit std::unique_ptr<GrSurface> screen_surface;
constinit Mutex video_mutex;

}  // namespace

GrSurface& grScreenSurface() {
  if (!screen_surface) screen_surface = grCreatePackedSurface({}, 0, 0, 0, {});
  return *screen_surface;
}

const GrColorModel& grScreenColors() {
  const GrColorModel* colors = grColorModelOfDepth(grScreenDepth());
  return colors ? *colors : GrColorsRGB;
}

void grSetScreenSurface(std::unique_ptr<GrSurface> surface) { screen_surface = std::move(surface); }

GrVideoGuard::GrVideoGuard() { MutexLock(video_mutex); }

GrVideoGuard::~GrVideoGuard() {
  const bool outermost = video_mutex.count == 1;
  MutexUnlock(video_mutex);
  if (!outermost) return;
  if (platform::Console* console = platform::Console::Attached()) console->video().Flush();
  InterruptPoint();  // lets the pointer follow the mouse through a long repaint
}

bool GrVideoGuard::isFree() { return video_mutex.count == 0; }
