/*
 * Drives three optional widgets that a derived host sets, and asks the host for a new layout
 * through recalcHost() after a change. The delicate part is who owns the animation strip: the
 * default one belongs to this object, while a strip handed in is deleted here only under
 * PROGRESS_OWNS_STRIPS.
 */
#include "gui/application/progress_base.h"

#include "gui/controls/icon_animation.h"
#include "gui/toolkit/image.h"
#include "gui/widgets/label.h"
#include "gui/widgets/progress_bar.h"
#include "pictures/application.h"

CvProgressBase::CvProgressBase(UiApp* app, uint32_t options)
    : progress_app_(app), progress_options_(options) {}

CvProgressBase::~CvProgressBase() {
  // The icon is a window with a life of its own, so it is checked before its strip is touched.
  if (UiWindow::isAlive(busy_icon_)) releaseShownStrip();
  if (default_strip_) default_strip_->destroy();
}

void CvProgressBase::releaseShownStrip() {
  UiImage* shown = busy_icon_->getImage();
  if (!shown || shown == default_strip_.get() || !(progress_options_ & PROGRESS_OWNS_STRIPS))
    return;
  // The icon lets go of the strip first, so it never points to a deleted image.
  busy_icon_->setImage(nullptr);
  shown->destroy();
  delete shown;
}

void CvProgressBase::setProgress(uint32_t value) {
  if (!bar_) return;
  bar_->setProgress(value);
  bar_->show();
  bar_->raise();
  recalcHost();
}

void CvProgressBase::showProgress() {
  if (!bar_) return;
  bar_->show();
  recalcHost();
}

void CvProgressBase::hideProgress() {
  if (!bar_) return;
  bar_->hide();
  recalcHost();
}

void CvProgressBase::setTitle(const UiString&) {}

void CvProgressBase::setText(const UiString& text) {
  if (!caption_) return;
  caption_->setText(text);
  recalcHost();
}

std::unique_ptr<UiImage> CvProgressBase::createDefaultAnimation() {
  auto strip = std::make_unique<UiPNGImage>(progress_app_, pictures::application::kBusyAnimation,
                                            IMAGE_ALPHA | IMAGE_OPAQUE);
  strip->create();
  return strip;
}

void CvProgressBase::setAnimation(UiImage* strip, int frames, int interval) {
  if (!busy_icon_) return;
  UiImage* current = busy_icon_->getImage();
  if (!strip) {
    // The test for a current strip matters: with nothing shown and no default made yet both
    // pointers are null, and equality alone would return before the default is created.
    if (current && current == default_strip_.get()) return;
    if (!default_strip_) default_strip_ = createDefaultAnimation();
    strip = default_strip_.get();
    if (!strip) return;
  }
  // Handing in the strip already shown must stop here, since releasing it below could delete the
  // very image about to be set. The new frames and interval are then ignored too.
  if (strip == current) return;
  if (current) releaseShownStrip();
  busy_icon_->show();
  busy_icon_->setImage(strip, frames);
  busy_icon_->setInterval(interval);
  if (!busy_icon_->isRunning()) busy_icon_->start();
  recalcHost();
}
