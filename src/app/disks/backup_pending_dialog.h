// The pending-operations dialog of the backup application. Closing a backup archive takes a time
// that is known in advance but reports no progress, so the dialog can move its bars by the time
// that has passed: the current bar up to the expected length, the overall bar by the current
// step's weight. A paused dialog holds its bars still, and the pause does not count.
#pragma once

#include <cstdint>

#include "app/disks/da_app_commit.h"

class CvBackupPendingDialog : public CvDaPendingDialog {
  UI_CLASS(CvBackupPendingDialog);

 public:
  enum : UiMessageId {
    ID_ANIMATION_TIMER = CvPendingDialog::ID_LAST_PENDING,  // SEL_TIMEOUT
    ID_START_ANIMATION,                                     // SEL_COMMAND
  };
  static constexpr uint32_t kAnimationStepMs = 1000;

  using CvDaPendingDialog::CvDaPendingDialog;
  ~CvBackupPendingDialog() override;

  // The time passes from now; the current bar's total is the expected length in milliseconds.
  void startAnimation();
  // The same from any thread.
  void startAnimationLocked();
  bool isAnimating() const { return animating_; }
  // The confirmed Cancel also tells the backup application that its archive is closing.
  void cancelConfirmed() override;

 protected:
  CvBackupPendingDialog() = default;

 private:
  UiResult onCmdStartAnimation(const UiMessage& message);
  UiResult onAnimationTimer(const UiMessage& message);
  // Of the clock, less the pauses since the animation began.
  uint64_t elapsedMilliseconds() const;

  uint32_t base_progress_ = 0;
  UiTimer timer_;
  bool animating_ = false;
  int64_t start_ms_ = 0;
  uint64_t paused_at_start_ = 0;
};
