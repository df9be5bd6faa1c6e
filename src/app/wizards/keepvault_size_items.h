// The slider of the Keepvault's size page and the labels at its ends. The slider's 32-bit positions
// stand for `scale` bytes each of the page's 64-bit size; it writes the size when the user moves
// it and shows the size when the page reloads. The page's size spinner is the framework's.
#pragma once

#include <cstdint>
#include <functional>

#include "gui/wizard/page_subitems.h"
#include "gui/wizard/size_spinner_item.h"

class UiSlider;

class CvWizardKPVSlider : public CvWizardSlider {
 public:
  static constexpr uint32_t kOptions = 0x220c00;
  // The positions stay below this.
  static constexpr int64_t kPositions = int64_t{1} << 30;

  explicit CvWizardKPVSlider(int64_t* size);

  // The scale is the smallest power of two that keeps `high` / scale below kPositions.
  void setRange(int64_t low, int64_t high);
  void setStep(int64_t bytes);
  void setValue(int64_t bytes);
  // The position's size, within the range.
  int64_t value() const;

  int64_t scale() const { return scale_; }
  int64_t minimumSize() const { return minimum_; }
  int64_t maximumSize() const { return maximum_; }
  UiSlider* slider() const;
  // How the page rounds what the slider writes to the size that will be made.
  void setRounding(std::function<int64_t(int64_t)> round) { round_ = std::move(round); }

  void createControl(UiComposite* parent, UiObject* target, uint32_t selector) override;
  bool store(void* variable) override;
  void load(void* argument = nullptr) override;

 private:
  int64_t scale_ = 1;
  int64_t minimum_ = 1;
  int64_t maximum_ = 100;
  int64_t step_ = 1;
  int64_t* size_;
  int32_t position_ = 0;
  std::function<int64_t(int64_t)> round_;
};

// A label beside the slider that tells one end of the range; it takes as much room as its text.
class CvWizardSizeBound : public CvWizardBaseSubitem {
 public:
  explicit CvWizardSizeBound(uint32_t options);

  void setText(const UiString& text);
  const UiString& text() const { return text_; }

  UiComposite* createTitle(UiComposite* parent) override { return parent; }
  void createControl(UiComposite* parent, UiObject* target, uint32_t selector) override;

 private:
  UiString text_;
};
