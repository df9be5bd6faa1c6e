// The page item of a size: a size spinner bound to a signed 64-bit variable of the caller, with
// the range that the item carries. The control shows the variable as it stands when it is made,
// even outside the range, until the user steps or types; the variable takes the spinner's value
// each time the user changes it.
#pragma once

#include <cstdint>

#include "gui/wizard/page_subitems.h"

class CvSizeSpinner;

class CvWizardSizeSpinner : public CvWizardBaseSubitem {
 public:
  static constexpr int kColumns = 10;

  CvWizardSizeSpinner(int64_t* value, uint32_t options, int64_t minimum, int64_t maximum);

  void createControl(UiComposite* parent, UiObject* target, uint32_t selector) override;
  // Whether the variable took a new value from the spinner; an equal one refreshes the spinner.
  bool store(void* variable) override;
  void load(void* /*argument*/ = nullptr) override { refresh(); }
  // The spinner's text, arrows and step, recomputed from its value.
  void refresh() override;

  CvSizeSpinner* spinner() const;
  int64_t minimum() const { return minimum_; }
  int64_t maximum() const { return maximum_; }
  // For a page whose range is known only once it is entered: the item's and its spinner's.
  void setRange(int64_t minimum, int64_t maximum);

 private:
  int64_t minimum_;
  int64_t maximum_;
};
