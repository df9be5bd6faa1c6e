// A horizontal slider that shows how a whole is split in two: the part left of the head is filled
// and labelled with its share, the part right of it with the rest. Each label is a printf pattern
// applied to the share scaled to a total (by default a percentage) and to the slider's value.
#pragma once

#include "gui/widgets/slider.h"

class UiFont;

class CvSizer : public UiSlider {
  UI_CLASS(CvSizer);

 public:
  static constexpr UiColor kLeftColor = 0xFFFF0000;
  static constexpr UiColor kRightColor = 0xFFFFFFFF;

  CvSizer(UiComposite* parent, UiObject* target, UiMessageId message, uint32_t options,
          const UiRectangle& bounds = {}, const UiPadding& padding = {});
  CvSizer();

  // The left one gets the scaled share and the value, the right one the rest of the total and
  // the rest of the range.
  void setLeftFormat(const UiString& format);
  void setRightFormat(const UiString& format);
  void setTotal(int32_t total);
  const UiString& getLeftText() const { return left_text_; }
  const UiString& getRightText() const { return right_text_; }

  void setValue(int32_t value);
  // Formats the labels again when the scaled share has changed.
  void updateLabels(int32_t value);

  int getDefaultHeight(int width) override;
  void drawBackground(UiDC& dc, const UiRectangle& rectangle) override;

 private:
  void drawLabel(UiDC& dc, const UiRectangle& part, const UiString& text, int least_x);

  UiFont* font_ = nullptr;
  int32_t total_ = 100;
  UiColorRef text_color_ = kRightColor;
  int32_t last_scaled_ = INT32_MIN;
  UiString left_format_ = u"%d%%";
  UiString right_format_ = u"%d%%";
  UiString left_text_;
  UiString right_text_;
};
