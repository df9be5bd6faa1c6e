// The busy state: its level, the busy dialog that comes up when a busy period lasts, and the
// status records that reach every progress display at once.
#include <algorithm>

#include "gui/application/application.h"
#include "gui/application/application_parts.h"
#include "gui/application/progress_base.h"
#include "gui/application/progress_dialog.h"
#include "gui/toolkit/window.h"

namespace {

constexpr uint32_t kBusyDelayMs = 5000;

UiWindow* windowOf(CvProgressBase* display) { return dynamic_cast<UiWindow*>(display); }

}  // namespace

bool UiCorvaneAppProgress::Update(const Processor::ProgressReport& report) {
  if (!app_) return false;
  StatusRecord record;
  if (report.text) {
    record.flags |= StatusRecord::kText;
    record.text = *report.text;
  }
  if (report.percentage) {
    record.flags |= StatusRecord::kPercent;
    record.percent = static_cast<int>(*report.percentage);
  }
  return app_->notify(record);
}

Processor::AutoRef<Processor::Progress> UiCorvaneApp::getProgress() const { return progress_; }

CvProgressBase* UiCorvaneApp::createSplash() { return cvMakeSplash(*this).release(); }

CvProgressBase* UiCorvaneApp::createProgressDialog() {
  return cvMakeProgressDialog(*this).release();
}

void UiCorvaneApp::addStatusListener(CvProgressBase* display) {
  const MutexGuard guard(lock_);
  status_listeners_.insert(display);
}

void UiCorvaneApp::removeStatusListener(CvProgressBase* display) {
  const MutexGuard guard(lock_);
  status_listeners_.erase(display);
}

bool UiCorvaneApp::notify(const StatusRecord& record) {
  callLocked([&] {
    applyStatus(record);
    return intptr_t{0};
  });
  if (!(record.flags & StatusRecord::kNoEvents)) runWhileEvents();
  return true;
}

void UiCorvaneApp::applyStatus(const StatusRecord& record) {
  const uint32_t f = record.flags;
  const uint32_t a = status_flags_;
  if (!(f & StatusRecord::kDialogOnly)) {
    for (CvProgressBase* listener : status_listeners_) {
      const bool show = listener->isHostEnabled() && !(f & StatusRecord::kQuiet);
      applyStatusTo(*listener, record, f & ~StatusRecord::kQuiet, show);
    }
  }
  if (!busy_dialog_) createBusyDialog();
  if (busy_dialog_) {
    // Once the program runs, only a busy period takes its dialog down again: a record outside
    // one, such as a period whose level was refused, would leave it standing, empty, for good.
    const bool in_period = busy_count_ > 0 || !running_;
    const bool show = in_period && !(f & StatusRecord::kNoDialog) &&
                      (!(f & StatusRecord::kQuiet) || (a & StatusRecord::kLasted)) &&
                      (!(f & StatusRecord::kLasted) || !(a & StatusRecord::kNoDialog)) &&
                      (!(f & StatusRecord::kUnlessNoDialog) || !(a & StatusRecord::kNoDialog));
    if (show && !busy_dialog_->isHostShown()) noteKeyboardOwner();
    applyStatusTo(*busy_dialog_, record, f, show);
  }
  if (!(f & (StatusRecord::kLasted | StatusRecord::kUnlessNoDialog))) status_flags_ = 0;
  status_flags_ |= f;
}

void UiCorvaneApp::applyStatusTo(CvProgressBase& display, const StatusRecord& record,
                                 uint32_t flags, bool show) {
  if (flags & StatusRecord::kTitle) display.setTitle(UiString(record.title));
  if (flags & StatusRecord::kText) display.setText(UiString(record.text));
  if (!(flags & (StatusRecord::kPercent | StatusRecord::kKeepBar))) {
    display.hideProgress();
  } else if (flags & StatusRecord::kPercent) {
    display.setProgress(static_cast<uint32_t>(std::max(record.percent, 0)));
  }
  if (flags & StatusRecord::kIcon) {
    display.setIcon(record.icon);
  } else if (flags & StatusRecord::kAnimation) {
    display.setAnimation(record.strip, flags & StatusRecord::kFrames ? record.frames : 0,
                         flags & StatusRecord::kInterval ? record.interval : 0);
  }
  if (show) {
    display.createHost();
    display.showHost();
  }
}

void UiCorvaneApp::createBusyDialog() {
  busy_dialog_ = running_ ? createProgressDialog() : createSplash();
}

void UiCorvaneApp::deleteBusyDialog(CvProgressBase* dialog) {
  if (!dialog) return;
  if (UiWindow* window = windowOf(dialog)) {
    const bool had_keys = getFocusWindow() == window;
    endModalFor(window, false, window->shown());
    window->destroy();
    // Without this no window has the keys once it is gone: what was typed next, such as a
    // wizard's Next pressed just after typing, went nowhere.
    if (had_keys) giveKeyboardBack();
  }
  keyboard_owner_ = nullptr;
  delete dialog;
}

void UiCorvaneApp::noteKeyboardOwner() {
  UiWindow* window = getFocusWindow();
  while (window && window->getFocus()) window = window->getFocus();
  UiWindow* dialog = windowOf(busy_dialog_);
  if (dialog && window && (window == dialog || dialog->containsChild(window))) return;
  keyboard_owner_ = window;
}

void UiCorvaneApp::giveKeyboardBack() {
  UiWindow* owner = std::exchange(keyboard_owner_, nullptr);
  if (!owner || !owner->shown() || !acceptsInput(owner)) return;
  // The control may still be its window's focus: the window is then given the keys.
  if (UiWindow* shell = owner->getShell(); shell && !shell->isFocusWindow()) shell->setFocus();
  owner->setFocus();
}

int UiCorvaneApp::beginBusy() {
  return static_cast<int>(callLocked([this] { return intptr_t{addBusyLevel(1, nullptr)}; }));
}

int UiCorvaneApp::endBusy(int level) {
  return static_cast<int>(callLocked([&] {
    const Released released = releaseBusy(level);
    deleteBusyDialog(released.dialog);
    return intptr_t{released.previous};
  }));
}

int UiCorvaneApp::addBusyLevel(int levels, CvProgressBase* dialog) {
  if ((status_flags_ & StatusRecord::kNoDialog) || (levels == 0 && !dialog)) {
    deleteBusyDialog(dialog);
    return 0;
  }
  if (dialog && dialog != busy_dialog_) {
    // A dialog that was made while this one was set aside gives way to it.
    deleteBusyDialog(std::exchange(busy_dialog_, dialog));
  } else if (busy_count_ == 0 && !busy_dialog_) {
    createBusyDialog();
  }
  if (busy_dialog_ && levels != 0) {
    if (UiWindow* window = windowOf(busy_dialog_)) {
      endModalFor(window, false, false);
      beginModalFor(window);
    }
  }
  busy_count_ += levels;
  return busy_count_;
}

UiCorvaneApp::Released UiCorvaneApp::releaseBusy(int level) {
  const int previous = busy_count_;
  if (level != 0) busy_count_ = level;
  if (busy_count_ > 0) --busy_count_;
  CvProgressBase* dialog = nullptr;
  if (busy_count_ == 0 && busy_dialog_) {
    for (CvProgressBase* listener : status_listeners_) listener->hideHost();
    if (UiWindow* window = windowOf(busy_dialog_)) endModalFor(window, false, window->shown());
    busy_timer_ = removeTimeout(busy_timer_);
    status_flags_ &= ~StatusRecord::kBusyWorkers;
    dialog = std::exchange(busy_dialog_, nullptr);
  }
  return {previous, dialog};
}

void UiCorvaneApp::onBusyTimeout() {
  busy_timer_ = {};
  beginWaitCursor(1);
  notify({.flags = StatusRecord::kLasted});
}

void UiCorvaneApp::armBusyTimer() {
  if (!busy_timer_) busy_timer_ = addTimeout(kBusyDelayMs, this, ID_BUSY_TIMEOUT);
}

int UiCorvaneApp::runModalWhileShown(UiWindow* window) {
  if (window == getActiveWindow()) return UiApp::runModalWhileShown(window);

  // The timer goes with the busy period, so it is noted before that ends.
  const bool timer_armed = static_cast<bool>(busy_timer_);
  const Released released = releaseBusy(1);
  CvProgressBase* kept = released.dialog;
  const bool was_shown = kept && kept->isHostShown();
  if (was_shown) kept->hideHost();
  const int32_t levels = waitCursorLevels();
  const int32_t cursor = isInitialized() ? endWaitCursor(WAIT_SAVE) : 0;
  busy_timer_ = removeTimeout(busy_timer_);

  const int result = UiApp::runModalWhileShown(window);

  if (isInitialized()) {
    // A level that its holder ended during the loop stays ended: a folder tree of the window that
    // began rebuilding as the window was made ends its level once the loop lets it run.
    const int32_t ended = std::max(0, levels - waitCursorLevels());
    beginWaitCursor(cursor);
    for (int32_t level = 0; level < ended; ++level) endWaitCursor();
  }
  addBusyLevel(released.previous, kept);
  // Under kNoDialog the level was refused and the dialog deleted.
  if (was_shown && busy_dialog_ == kept) kept->showHost();
  if (timer_armed) armBusyTimer();
  return result;
}

void UiCorvaneApp::windowDestroyed(UiWindow* window) {
  if (keyboard_owner_ && (keyboard_owner_ == window || window->containsChild(keyboard_owner_))) {
    keyboard_owner_ = nullptr;
  }
  if (busy_dialog_) {
    UiWindow* dialog = windowOf(busy_dialog_);
    if (dialog == window) {
      busy_dialog_ = nullptr;
    } else if (dialog && dialog->getOwner() == window) {
      busy_timer_ = removeTimeout(busy_timer_);
      deleteBusyDialog(std::exchange(busy_dialog_, nullptr));
    }
  }
  cancelAsync(window, 0);
  UiApp::windowDestroyed(window);
}

WaitCursorGuard::WaitCursorGuard(UiCorvaneApp& app) : app_(app) {
  if (app_.isInitialized()) app_.beginWaitCursor(1);
  level_ = app_.beginBusy();
}

WaitCursorGuard::~WaitCursorGuard() {
  if (level_ > 0) app_.endBusy(level_);
  if (app_.isInitialized()) app_.endWaitCursor(WAIT_LEAVE);
}
