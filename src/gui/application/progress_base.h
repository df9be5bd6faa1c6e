// What the application shows of its busy state through a progress display: a caption, a bar and
// a busy animation, which the host window makes and hands over. The host derives from its window
// class first and from this second, and answers the hooks on itself. Any of the three widgets may
// be missing; what would need it then does nothing.
//
// Runs on the GUI thread, or on a worker that holds the display lock.
#pragma once

#include <cstdint>
#include <memory>

#include "gui/base/string.h"
#include "gui/toolkit/image.h"

class CvIconAnimation;
class UiApp;
class UiIcon;
class UiLabel;
class UiProgressBar;

// The display deletes the animation strips that it is handed, once they are replaced.
inline constexpr uint32_t PROGRESS_OWNS_STRIPS = 0x20000000;

class CvProgressBase {
 public:
  CvProgressBase(UiApp* app, uint32_t options);
  CvProgressBase(const CvProgressBase&) = delete;
  CvProgressBase& operator=(const CvProgressBase&) = delete;
  virtual ~CvProgressBase();

  uint32_t getProgressOptions() const { return progress_options_; }
  UiLabel* getCaption() const { return caption_; }
  UiProgressBar* getProgressBar() const { return bar_; }
  CvIconAnimation* getBusyIcon() const { return busy_icon_; }
  // Null until the default animation was first needed.
  UiImage* getDefaultStrip() const { return default_strip_.get(); }

  // The value is the bar's: the application passes a percentage of a total of 100. It shows the
  // bar and raises it.
  virtual void setProgress(uint32_t value);
  virtual void showProgress();
  virtual void hideProgress();
  virtual void setTitle(const UiString& text);
  virtual void setText(const UiString& text);
  virtual void setIcon(UiIcon* icon) { setHostIcon(icon); }
  // A null strip is the display's default animation; 0 frames are square ones, and an interval
  // of 0 is 200 ms.
  virtual void setAnimation(UiImage* strip, int frames = 0, int interval = 0);
  // A new default strip, created; the caller owns it. Null when the display has none.
  virtual std::unique_ptr<UiImage> createDefaultAnimation();

  // What the host does on itself.
  virtual void recalcHost() = 0;
  virtual void createHost() = 0;
  virtual void showHost() = 0;
  virtual void hideHost() = 0;
  virtual bool isHostShown() const = 0;
  // The enabled flag alone; whether the host is shown does not count.
  virtual bool isHostEnabled() const = 0;
  virtual void setHostIcon(UiIcon* icon) = 0;

 protected:
  UiLabel* caption_ = nullptr;
  UiProgressBar* bar_ = nullptr;
  CvIconAnimation* busy_icon_ = nullptr;

 private:
  // Deletes what the busy icon shows unless that is the default strip or the caller's to keep.
  void releaseShownStrip();

  UiApp* progress_app_;
  uint32_t progress_options_;
  std::unique_ptr<UiImage> default_strip_;
};
