/*
 * Ties a size spinner to the caller's variable: the control starts from the variable, and store
 * copies a changed value back into it. The item keeps the range itself, so setRange works before
 * the control exists, and while there is no control refresh does nothing and store reports no
 * change.
 */
#include "gui/wizard/size_spinner_item.h"

#include "gui/controls/spinner.h"

namespace {

constexpr uint32_t kAllChanges = ~0u;

}  // namespace

CvWizardSizeSpinner::CvWizardSizeSpinner(int64_t* value, uint32_t options, int64_t minimum,
                                         int64_t maximum)
    : CvWizardBaseSubitem(-1, UiString(), UiString(), options, value),
      minimum_(minimum),
      maximum_(maximum) {}

CvSizeSpinner* CvWizardSizeSpinner::spinner() const {
  return dynamic_cast<CvSizeSpinner*>(control());
}

void CvWizardSizeSpinner::createControl(UiComposite* parent, UiObject* target, uint32_t selector) {
  auto* widget = new CvSizeSpinner(parent, kColumns, target, selector, controlOptions(), {},
                                   UiPadding::all(2));
  // As it stands: a value outside the range is clamped only by the user's next step.
  if (auto* value = static_cast<int64_t*>(variable())) widget->storeValue(*value);
  widget->setRange(minimum_, maximum_);
  control_ = widget;
}

bool CvWizardSizeSpinner::store(void* variable) {
  auto* value = static_cast<int64_t*>(variable);
  CvSizeSpinner* widget = spinner();
  if (!value || !widget) return false;
  // The stored value is compared, not getValue(): for a range of 0 to 100 and an untouched
  // variable of 500, both sides are 500 and the variable stays.
  if (widget->getStoredValue() != *value) {
    *value = widget->getValue();
    return true;
  }
  refresh();
  return false;
}

void CvWizardSizeSpinner::refresh() {
  if (CvSizeSpinner* widget = spinner()) widget->processPendingChanges(kAllChanges);
}

void CvWizardSizeSpinner::setRange(int64_t minimum, int64_t maximum) {
  minimum_ = minimum;
  maximum_ = maximum;
  if (CvSizeSpinner* widget = spinner()) widget->setRange(minimum_, maximum_);
}
