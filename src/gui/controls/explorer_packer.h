// The strip along the top of a main window: rows of children, each row begun by a child with the
// layout hint LAYOUT_SIDE_LEFT (a tool bar tab) and filled from the left by those behind it. The
// rows are worked out again after a tab in the strip is toggled; a tab gets the strip as its
// target and ID_REBUILD_ROWS as its message.
#pragma once

#include <memory>
#include <set>

#include "gui/widgets/packer.h"

class UiImage;

class CvExplorerPacker : public UiPacker {
  UI_CLASS(CvExplorerPacker);

 public:
  enum : UiMessageId { ID_REBUILD_ROWS = ID_FIRST_OWN };

  explicit CvExplorerPacker(UiComposite* parent, uint32_t options = LAYOUT_FILL_X,
                            const UiRectangle& bounds = {}, const UiPadding& padding = {},
                            int h_spacing = 0, int v_spacing = 0);
  CvExplorerPacker();
  ~CvExplorerPacker() override;

  // The children that begin a row, as of the last rebuild.
  const std::set<UiWindow*>& rowStarts() const { return row_starts_; }
  bool rowsStale() const { return hasFlag(FLAG_RECALC); }

  void layout() override;
  int getDefaultWidth() override;
  int getDefaultHeight(int width) override;
  void paint(UiDC& dc, const UiRectangle& rectangle) override;

  UiResult onCmdRebuildRows();
  UiResult onDisplayChanged(const UiMessage& message);
  UiResult onStockChanged(const UiMessage& message);

 private:
  void rebuildRows();
  void rebuildRowsIfStale();
  void renderBackground();

  std::set<UiWindow*> row_starts_;
  std::unique_ptr<UiImage> background_;  // of the themed look, at the strip's size
};
