#include "gui/graphics/event.h"

namespace {

GrEventCallback event_callback;

}  // namespace

void grSetEventCallback(GrEventCallback callback) { event_callback = std::move(callback); }

void grReportEvent(const GrInputEvent& event) {
  // A copy, since the callback may shut the layer down.
  if (const GrEventCallback callback = event_callback) callback(event);
}
