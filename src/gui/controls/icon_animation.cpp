#include "gui/controls/icon_animation.h"

#include <algorithm>

#include "gui/toolkit/app.h"
#include "gui/toolkit/dc.h"
#include "gui/toolkit/image.h"

UI_DEFINE_CLASS(CvIconAnimation, UiWindow,
                on<&CvIconAnimation::onTimeout>(SEL_TIMEOUT, CvIconAnimation::ID_FRAME_TIMER),
                on<&CvIconAnimation::onCmdParentShown>(SEL_COMMAND, ID_PARENT_SHOWN));

CvIconAnimation::CvIconAnimation() = default;

CvIconAnimation::CvIconAnimation(UiComposite* parent, uint32_t options, const UiRectangle& bounds)
    : UiWindow(parent, options, bounds) {
  back_color_ = getApp()->getBaseColor();
}

CvIconAnimation::~CvIconAnimation() {
  removeTimer();
  releaseImage();
}

void CvIconAnimation::releaseImage() {
  if (!hasOption(ANIMATION_OWNS_IMAGE) || !image_) return;
  image_->destroy();
  delete image_;
  image_ = nullptr;
}

void CvIconAnimation::startTimer() {
  if (!timer_) timer_ = getApp()->addTimeout(interval_, this, ID_FRAME_TIMER);
}

void CvIconAnimation::removeTimer() {
  if (timer_) timer_ = getApp()->removeTimeout(timer_);
}

void CvIconAnimation::setImage(UiImage* image, int frames) {
  if (image == image_) return;
  if (image_ && hasOption(ANIMATION_OWNS_IMAGE)) {
    releaseImage();
    updateArea();
  }
  image_ = image;
  if (!image_) return stop();
  image_->create();
  frame_height_ = image_->getHeight();
  frame_count_ = frames > 0 ? frames : image_->getWidth() / std::max(frame_height_, 1);
  frame_count_ = std::max(frame_count_, 1);
  start();
}

void CvIconAnimation::start() {
  if (!image_) return;
  image_->create();
  frame_height_ = image_->getHeight();
  frame_width_ = image_->getWidth() / frame_count_;
  frame_ = 0;
  if (frame_count_ > 1) startTimer();
  running_ = true;
  recalc();
  updateArea();
}

void CvIconAnimation::stop() {
  removeTimer();
  running_ = false;
}

void CvIconAnimation::resume() {
  if (running_ && frame_count_ > 1) startTimer();
}

void CvIconAnimation::setInterval(int milliseconds) {
  if (milliseconds == 0) milliseconds = kDefaultInterval;
  if (milliseconds == interval_) return;
  interval_ = milliseconds;
  if (!timer_) return;
  removeTimer();
  startTimer();
}

UiResult CvIconAnimation::onTimeout() {
  timer_ = {};
  if (++frame_ >= frame_count_) frame_ = 0;
  if (frame_count_ > 1) startTimer();
  updateArea();
  return 0;
}

// An ancestor shown again resumes where it paused.
UiResult CvIconAnimation::onCmdParentShown(const UiMessage& message) {
  if (shown()) message.data ? resume() : removeTimer();
  return UiWindow::onCmdParentShown(message);
}

void CvIconAnimation::show() {
  if (!shown()) resume();
  UiWindow::show();
}

void CvIconAnimation::hide() {
  if (shown()) stop();
  UiWindow::hide();
}

void CvIconAnimation::drawBackground(UiDC& dc, const UiRectangle& rectangle) {
  if (!image_ || !image_->isCreated()) {
    if (!isWindowless()) dc.fillRectangle(rectangle, back_color_);
    return;
  }
  const UiRectangle frame{0, 0, frame_width_, frame_height_};
  if (!isWindowless()) {
    UiRegion around(rectangle);
    around -= UiRegion(frame);
    dc.setForeground(back_color_);
    dc.fillRegion(around);
  }
  dc.setBackground(back_color_);
  const int sx = frame_ * frame_width_;
  if (image_->hasOption(IMAGE_ALPHA)) {
    dc.drawImageBlended(frame, image_, sx, 0, {.over_destination = isWindowless()});
  } else {
    dc.drawImage(frame, image_, sx, 0);
  }
}
