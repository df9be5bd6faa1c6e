// Packers that put all children in one row or one column. What the rigid children leave is shared
// among those that fill or are centred, in proportion to their sizes.
#pragma once

#include "gui/widgets/packer.h"

class UiHorizontalFrame : public UiPacker {
  UI_CLASS(UiHorizontalFrame);

 public:
  using UiPacker::UiPacker;
  void layout() override;

 protected:
  UiHorizontalFrame() = default;

  int measureWidth(UiSizeQuery query) override;
  // 0, without the insets, when no child has a height.
  int measureHeight(int width, UiSizeQuery query) override;
};

class UiVerticalFrame : public UiPacker {
  UI_CLASS(UiVerticalFrame);

 public:
  using UiPacker::UiPacker;
  void layout() override;

 protected:
  UiVerticalFrame() = default;

  int measureWidth(UiSizeQuery query) override;
  // 0 for the width of a window that has not been laid out.
  int measureHeight(int width, UiSizeQuery query) override;
};
