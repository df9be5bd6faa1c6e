/*
 * Keeps the state last requested apart from the lock, so enable() during a lock takes effect only
 * at unlock().
 */
#include "gui/wizard/wizard_button.h"

UI_DEFINE_CLASS(CvWizardButton, UiButton);

void CvWizardButton::lock() {
  locked_ = true;
  UiButton::disable();
}

void CvWizardButton::unlock() {
  locked_ = false;
  if (requested_) UiButton::enable();
}

void CvWizardButton::enable() {
  requested_ = true;
  if (!locked_) UiButton::enable();
}

void CvWizardButton::disable() {
  requested_ = false;
  UiButton::disable();
}
