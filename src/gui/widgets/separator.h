// Frames with a line through their middle, which divide groups of controls.
#pragma once

#include "gui/widgets/frame.h"

// Of several, the first counts.
inline constexpr uint32_t SEPARATOR_NONE = 0;
inline constexpr uint32_t SEPARATOR_GROOVE = 0x8000;
inline constexpr uint32_t SEPARATOR_RIDGE = 0x10000;
inline constexpr uint32_t SEPARATOR_LINE = 0x20000;

class UiSeparator : public UiFrame {
 public:
  explicit UiSeparator(UiComposite* parent, uint32_t options = SEPARATOR_GROOVE,
                       const UiRectangle& bounds = {}, const UiPadding& padding = {});

  void drawBackground(UiDC& dc, const UiRectangle& rectangle) override;

 protected:
  UiSeparator() = default;

  int thickness() const { return hasOption(SEPARATOR_GROOVE | SEPARATOR_RIDGE) ? 2 : 1; }
  // The first or the second row of the line's pixels.
  virtual UiRectangle stroke(int index) const = 0;
};

class UiHorizontalSeparator : public UiSeparator {
  UI_CLASS(UiHorizontalSeparator);

 public:
  using UiSeparator::UiSeparator;
  int getDefaultHeight(int /*width*/) override { return insets().vertical() + thickness(); }

 private:
  UiHorizontalSeparator() = default;
  UiRectangle stroke(int index) const override;
};

class UiVerticalSeparator : public UiSeparator {
  UI_CLASS(UiVerticalSeparator);

 public:
  using UiSeparator::UiSeparator;
  int getDefaultWidth() override { return insets().horizontal() + thickness(); }

 private:
  UiVerticalSeparator() = default;
  UiRectangle stroke(int index) const override;
};
