/*
 * Moves the two progress bars by elapsed time. startAnimation records the clock, the pause total
 * and the overall progress as a baseline, and a timer that is armed again after each tick computes
 * both bars afresh from that baseline, so a late tick adds no error.
 */
#include "app/disks/backup_pending_dialog.h"

#include <algorithm>
#include <chrono>

#include "app/disks/backup_app.h"
#include "gui/application/application.h"
#include "gui/dialogs/message_box.h"
#include "operations/commit/pending_steps.h"
#include "platform/clock.h"

namespace {

int64_t NowMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(platform::Uptime()).count();
}

}  // namespace

UI_DEFINE_CLASS(
    CvBackupPendingDialog, CvDaPendingDialog,
    on<&CvBackupPendingDialog::onCmdStartAnimation>(SEL_COMMAND,
                                                    CvBackupPendingDialog::ID_START_ANIMATION),
    on<&CvBackupPendingDialog::onAnimationTimer>(SEL_TIMEOUT,
                                                 CvBackupPendingDialog::ID_ANIMATION_TIMER));

CvBackupPendingDialog::~CvBackupPendingDialog() {
  if (timer_) timer_ = getApp()->removeTimeout(timer_);
}

void CvBackupPendingDialog::startAnimation() {
  start_ms_ = NowMilliseconds();
  paused_at_start_ = pausedMilliseconds();
  base_progress_ = getOverallProgress();
  animating_ = true;
  // A restart replaces the pending timer, so two never run side by side.
  if (timer_) timer_ = getApp()->removeTimeout(timer_);
  timer_ = getApp()->addTimeout(kAnimationStepMs, this, ID_ANIMATION_TIMER);
}

void CvBackupPendingDialog::startAnimationLocked() {
  UiCorvaneApp::of(getApp())->callLocked([this] {
    startAnimation();
    return intptr_t(0);
  });
}

void CvBackupPendingDialog::cancelConfirmed() {
  CvDaPendingDialog::cancelConfirmed();
  if (auto* app = dynamic_cast<CvBackupApp*>(getApp())) app->onBackupClosing();
}

uint64_t CvBackupPendingDialog::elapsedMilliseconds() const {
  const int64_t passed = NowMilliseconds() - start_ms_;
  // Pauses from before the start are left out: with 2000 ms at the start and 5000 ms now, 3000 ms
  // are subtracted.
  const uint64_t paused = pausedMilliseconds() - paused_at_start_;
  return uint64_t(std::max<int64_t>(0, passed - int64_t(paused)));
}

UiResult CvBackupPendingDialog::onCmdStartAnimation(const UiMessage& /*message*/) {
  startAnimation();
  return 1;
}

UiResult CvBackupPendingDialog::onAnimationTimer(const UiMessage& /*message*/) {
  // This timer has fired, so its handle is dropped before anything could try to remove it.
  timer_ = {};
  const uint64_t elapsed = elapsedMilliseconds();
  const uint32_t total = getTotal();
  // Past the expected length the bars stay where they are.
  if (!isPaused() && elapsed < total) {
    const DaProcessor::PendingStep* step = DaProcessor::PendingSteps().Current();
    const uint64_t weight = step ? step->weight : 0;
    setProgress(uint32_t(elapsed));
    // With a base of 40, a weight of 30 and 15000 of 60000 ms gone, 15000 * 30 / 60000 gives 7 and
    // the bar stands at 47. The test above also rules out a total of zero.
    setOverallProgress(base_progress_ + uint32_t(elapsed * weight / total));
  }
  timer_ = getApp()->addTimeout(kAnimationStepMs, this, ID_ANIMATION_TIMER);
  return 0;
}
