/*
 * Maps a 64-bit size in bytes onto the slider's 32-bit positions and back, and shows text beside
 * the slider in labels. setRange() chooses the scale by which the step and the value are then
 * converted, so it has to come before setStep() and setValue(). A range and a step set before the
 * widget exists are kept in the fields and given to it in createControl().
 */
#include "app/wizards/keepvault_size_items.h"

#include <algorithm>

#include "gui/widgets/label.h"
#include "gui/widgets/slider.h"

CvWizardKPVSlider::CvWizardKPVSlider(int64_t* size)
    : CvWizardSlider(-1, UiString(), UiString(), kOptions, &position_), size_(size) {
  minimum = 1;
  maximum = 100;
  increment = 1;
}

UiSlider* CvWizardKPVSlider::slider() const { return dynamic_cast<UiSlider*>(control()); }

void CvWizardKPVSlider::createControl(UiComposite* parent, UiObject* target, uint32_t selector) {
  CvWizardSlider::createControl(parent, target, selector);
  if (UiSlider* widget = slider()) {
    widget->setRange(static_cast<int32_t>(minimum_ / scale_),
                     static_cast<int32_t>(maximum_ / scale_));
    widget->setIncrement(static_cast<int32_t>(std::max<int64_t>(step_ / scale_, 1)));
  }
}

void CvWizardKPVSlider::setRange(int64_t low, int64_t high) {
  minimum_ = low;
  // A high below low is raised to low. With high at 10 GiB the scale doubles from 1 to 16, as 10
  // GiB / 8 still exceeds 2^30, and the highest position is 671088640.
  maximum_ = std::max(low, high);
  scale_ = 1;
  while (maximum_ >= scale_ * kPositions) scale_ *= 2;
  minimum = static_cast<int32_t>(minimum_ / scale_);
  maximum = static_cast<int32_t>(maximum_ / scale_);
  if (UiSlider* widget = slider()) widget->setRange(minimum, maximum);
}

void CvWizardKPVSlider::setStep(int64_t bytes) {
  step_ = bytes;
  // A step of 0 (no room to move) keeps the widget's least.
  increment = static_cast<int32_t>(std::max<int64_t>(bytes / scale_, 1));
  if (UiSlider* widget = slider()) widget->setIncrement(increment);
}

void CvWizardKPVSlider::setValue(int64_t bytes) {
  // The size is clamped in bytes first; the division then drops what is less than one position: at
  // scale 16, 1000 bytes give position 62, which stands for 992.
  const int64_t position = std::clamp(bytes, minimum_, maximum_) / scale_;
  position_ = static_cast<int32_t>(std::clamp<int64_t>(position, minimum, maximum));
  if (UiSlider* widget = slider()) widget->setValue(position_);
}

int64_t CvWizardKPVSlider::value() const {
  const UiSlider* widget = slider();
  const int64_t position = widget ? widget->getValue() : position_;
  return std::clamp(position * scale_, minimum_, maximum_);
}

bool CvWizardKPVSlider::store(void*) {
  const UiSlider* widget = slider();
  // position_ is the last position set or stored. While the slider still stands there the size is
  // left alone, so the loss in scaling cannot alter a size that the user did not touch.
  if (!widget || widget->getValue() == position_) return false;
  position_ = widget->getValue();
  // The size of the position, kept within the range: the lowest position times the scale may lie
  // below the minimum.
  const int64_t bytes = value();
  if (!size_ || *size_ == bytes) return false;
  *size_ = bytes;
  return true;
}

// A position that stands for the size as it is rounded stays, so that each step still moves it.
void CvWizardKPVSlider::load(void*) {
  if (!size_) return;
  // For example, at scale 1 with rounding down to thousands, a slider at 1234 whose size was made
  // 1000 rounds to 1000 again and stays at 1234.
  if (round_ && slider() && round_(value()) == *size_) return;
  setValue(*size_);
}

// ---- CvWizardSizeBound.

CvWizardSizeBound::CvWizardSizeBound(uint32_t options)
    : CvWizardBaseSubitem(-1, UiString(), UiString(), options, nullptr) {}

void CvWizardSizeBound::createControl(UiComposite* parent, UiObject*, uint32_t) {
  control_ = new UiLabel(parent, text_, nullptr, controlOptions() & ~0x100000u);
}

void CvWizardSizeBound::setText(const UiString& text) {
  // Kept for createControl() too, which builds the label from it when the text is set before the
  // control exists.
  text_ = text;
  if (auto* label = dynamic_cast<UiLabel*>(control())) {
    label->setText(text_);
    label->recalc();
  }
}
