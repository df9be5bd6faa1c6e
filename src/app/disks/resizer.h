// The partition that a resize or move wizard edits, as one block inside a bar that stands for its
// free region. The user drags its start, its end, or the block; each step goes straight into the
// engine, which aligns and limits it, and the block is then put where the engine says. Only the
// engine's plan changes; a disk is written by the commit alone.
#pragma once

#include <memory>

#include "app/disks/da_graph.h"
#include "gui/controls/follow_box.h"

class CvDaResizer : public CvFollowBox, public CvDaBaseGraphView {
  UI_CLASS(CvDaResizer);

 public:
  // The width of a handle.
  static constexpr int kHandlePixels = 4;

  CvDaResizer(UiComposite* parent, UiObject* target, UiMessageId message, uint32_t options,
              const UiRectangle& bounds = {}, const UiPadding& padding = {});
  ~CvDaResizer() override;

  void create() override;
  void destroy() override;
  void layout() override;
  // Two lines of text and the block's margins.
  int getDefaultHeight(int width) override;
  // 0x11: the object of the engine's selection; 0x100 or 0x400: the place, limits and colour that
  // the engine reports.
  void processPendingChanges(uint32_t mask) override;

  // Each sets the engine and reads the result back; false while the engine plans nothing.
  bool setStart(int64_t begin) override;
  bool setEnd(int64_t end) override;
  bool setLength(uint32_t length) override;
  bool applyPosition() override;
  int getMinimumBoxPixels() const override { return kHandlePixels; }
  void drawBox(UiDC& dc, const UiRectangle& box) override;

  const CvBrowserItem* heldObject() const { return held_.get(); }
  UiColor blockColor() const { return color_; }

 protected:
  CvDaResizer() = default;

 private:
  // After a step: the engine's answer, read back when it has one.
  bool readBack();

  std::unique_ptr<CvBrowserItem> held_;
  std::unique_ptr<UiImage> cache_;
  UiColor color_ = 0xFF000000;
  uint32_t unit_ = 1;
  bool reading_ = false;
};
