/*
 * Stores the fields that windows and images share, and passes creation on from a drawable to its
 * visual, which takes its depth from the display mode.
 */
#include "gui/toolkit/resource.h"

#include <algorithm>

#include "gui/base/report.h"
#include "gui/base/stream.h"
#include "gui/toolkit/app.h"

UI_DEFINE_CLASS(UiId, UiObject);
UI_DEFINE_CLASS(UiVisual, UiId);
UI_DEFINE_CLASS(UiDrawable, UiId);

void UiId::save(UiStream& stream) const { stream.save(app_); }

// A resource cannot live without its application.
void UiId::load(UiStream& stream) {
  stream.load(app_);
  if (!app_) stream.setError(STREAM_FORMAT_ERROR);
}

void UiVisual::setMaxColors(uint32_t count) {
  if (created_) uifatal("%s::setMaxColors: CORE(visual) already initialized.\n", getClassName());
  // The budget never falls below two colours: a count of 0 or 1 becomes 2.
  max_colors_ = std::max(count, 2u);
}

void UiVisual::create() {
  // Before the application is initialized this leaves created_ false, so a later call can still do
  // the work.
  if (created_ || !getApp()->isInitialized()) return;
  created_ = true;
  depth_ = getApp()->getDisplayMode().depth;
}

void UiVisual::save(UiStream& stream) const {
  UiId::save(stream);
  stream.save(flags_, depth_);
}

void UiVisual::load(UiStream& stream) {
  UiId::load(stream);
  stream.load(flags_, depth_);
}

UiDrawable::UiDrawable(UiApp* app, int width, int height)
    : UiId(app), width_(std::max(width, 1)), height_(std::max(height, 1)) {}

void UiDrawable::resize(int width, int height) {
  // A drawable is at least 1 by 1, so a width of 0 or -5 is stored as 1.
  width_ = std::max(width, 1);
  height_ = std::max(height, 1);
}

void UiDrawable::setVisual(UiVisual* visual) {
  if (isCreated()) {
    uifatal("%s::setVisual: visual should be set before calling create()\n", getClassName());
  }
  visual_ = visual;
}

void UiDrawable::create() {
  // The default visual is filled in only here; until then getVisual() may return null.
  if (!visual_) visual_ = getApp()->getDefaultVisual();
  visual_->create();
}

void UiDrawable::detach() {
  if (visual_) visual_->detach();
}

void UiDrawable::save(UiStream& stream) const {
  UiId::save(stream);
  stream.save(width_, height_);
}

void UiDrawable::load(UiStream& stream) {
  UiId::load(stream);
  stream.load(width_, height_);
}
