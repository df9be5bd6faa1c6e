// A button of the wizard's row. While the wizard takes a step it locks its buttons, so that a
// second click cannot enter the step again; what a page asks of a button meanwhile is kept and
// applied when the lock goes.
#pragma once

#include "gui/widgets/button.h"

class CvWizardButton : public UiButton {
  UI_CLASS(CvWizardButton);

 public:
  using UiButton::UiButton;

  void lock();
  void unlock();
  bool isLocked() const { return locked_; }
  // What a caller asked for last, whatever the lock.
  bool isEnableRequested() const { return requested_; }

  void enable() override;
  void disable() override;

 protected:
  CvWizardButton() = default;

 private:
  bool requested_ = true;
  bool locked_ = false;
};
