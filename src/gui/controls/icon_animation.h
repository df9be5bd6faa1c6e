// Plays a strip of equally wide frames, side by side in one image, in a loop. A hidden ancestor
// pauses it; hiding the animation itself stops it until it is started again.
#pragma once

#include "gui/toolkit/schedule.h"
#include "gui/toolkit/window.h"

class UiImage;

// The animation deletes the strips that it is given.
inline constexpr uint32_t ANIMATION_OWNS_IMAGE = 0x1000000;

class CvIconAnimation : public UiWindow {
  UI_CLASS(CvIconAnimation);

 public:
  enum : UiMessageId { ID_FRAME_TIMER = ID_FIRST_OWN };
  static constexpr int kDefaultInterval = 200;

  explicit CvIconAnimation(UiComposite* parent, uint32_t options = 0,
                           const UiRectangle& bounds = {});
  CvIconAnimation();
  ~CvIconAnimation() override;

  UiImage* getImage() const { return image_; }
  // With 0 frames they are square. A strip narrower than it is high still has one frame.
  void setImage(UiImage* image, int frames = 0);
  void start();
  void stop();
  // After a pause.
  void resume();
  // 0 stands for the default.
  void setInterval(int milliseconds);
  int getInterval() const { return interval_; }

  bool isRunning() const { return running_; }
  bool isTicking() const { return static_cast<bool>(timer_); }
  int getFrame() const { return frame_; }
  int getFrameCount() const { return frame_count_; }
  int getFrameWidth() const { return frame_width_; }

  int getDefaultWidth() override { return image_ ? frame_width_ : 0; }
  int getDefaultHeight(int /*width*/) override { return image_ ? frame_height_ : 0; }
  void drawBackground(UiDC& dc, const UiRectangle& rectangle) override;
  void show() override;
  void hide() override;

  UiResult onTimeout();
  UiResult onCmdParentShown(const UiMessage& message);

 private:
  void startTimer();
  void removeTimer();
  void releaseImage();

  UiImage* image_ = nullptr;
  int frame_ = 0;
  int frame_count_ = 0;
  int frame_width_ = 0;
  int frame_height_ = 0;
  UiTimer timer_;
  int interval_ = kDefaultInterval;
  bool running_ = false;
};
