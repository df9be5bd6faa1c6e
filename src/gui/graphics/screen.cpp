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
  platform::Console* console = platform::Console::Attached();
  if (console && video_mutex.count == 1) console->video().Flush();
  MutexUnlock(video_mutex);
}

bool GrVideoGuard::isFree() { return video_mutex.count == 0; }
