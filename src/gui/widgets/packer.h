// The general container. It puts each child against one side of the room that is still free, and
// lets the arrow keys move the focus by where the children stand.
#pragma once

#include <functional>

#include "gui/toolkit/composite.h"
#include "gui/widgets/bordered.h"
#include "gui/widgets/child_sizes.h"

class UiPacker : public UiBordered<UiComposite> {
  UI_CLASS(UiPacker);

 public:
  explicit UiPacker(UiComposite* parent, uint32_t options = 0, const UiRectangle& bounds = {},
                    const UiPadding& padding = {}, int h_spacing = 0, int v_spacing = 0);

  void setFrameStyle(uint32_t style);
  uint32_t getPackingHints() const { return options_ & PACK_MASK; }
  void setPackingHints(uint32_t hints) { changeLayoutOptions(PACK_MASK, hints); }
  int getHSpacing() const { return h_spacing_; }
  int getVSpacing() const { return v_spacing_; }
  void setHSpacing(int pixels) { changeLayout(h_spacing_, pixels); }
  void setVSpacing(int pixels) { changeLayout(v_spacing_, pixels); }

  // These two reach all children.
  void enable() override;
  void disable() override;

  int getDefaultWidth() override { return measureWidth(UiSizeQuery::kDefault); }
  int getMinimumWidth() override { return measureWidth(UiSizeQuery::kMinimum); }
  int getDefaultHeight(int width) override { return measureHeight(width, UiSizeQuery::kDefault); }
  int getMinimumHeight(int width) override { return measureHeight(width, UiSizeQuery::kMinimum); }
  void layout() override { packChildren(contentArea()); }

  void drawBackground(UiDC& dc, const UiRectangle& rectangle) override;
  void drawFrame(UiDC& dc, const UiRectangle& rectangle) const {
    drawBorder(dc, rectangle, getFrameStyle());
  }

  void save(UiStream& stream) const override;
  void load(UiStream& stream) override;

  UiResult onFocusUp(const UiMessage& message);
  UiResult onFocusDown(const UiMessage& message);
  UiResult onFocusLeft(const UiMessage& message);
  UiResult onFocusRight(const UiMessage& message);

 protected:
  using ChildMeasure = std::function<int(UiWindow&)>;

  UiPacker() = default;

  // Behind the four size queries.
  virtual int measureWidth(UiSizeQuery query);
  virtual int measureHeight(int width, UiSizeQuery query);
  // The packer's width if its children have these widths.
  int packedWidth(const ChildMeasure& width_of) const;
  // The whole layout, in `cavity`.
  void packChildren(UiRectangle cavity);
  // Replaces options that bear on the layout.
  void changeLayoutOptions(uint32_t mask, uint32_t bits);

  int h_spacing_ = 0;
  int v_spacing_ = 0;
};
