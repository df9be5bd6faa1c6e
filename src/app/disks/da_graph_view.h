// The disk map: one line per disk, a header block for the disk and then a block for each
// partition, free region or region of an unsupported disk, each as wide as its share of the disk
// plus 24 pixels, or as wide as its texts need where its share is narrower and the line has the
// room. Arrow keys move the current block past disabled ones, Space picks it, Delete and
// Insert hand the browser's command handler its commands 66 and 67.
//
// The map writes nothing: it reads the browser's objects and repaints their cached renderings.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "app/disks/da_graph.h"

// What a region block of a line asks for: its length in sectors, and the widths at which it shows
// ever fuller texts, narrowest first.
struct RegionRoom {
  uint64_t weight = 0;
  std::vector<int> texts;
};

// The widths of a line's region blocks in `room` pixels. Each block is first given the least width
// of a block; then, step by step, all blocks the width of their next fuller texts while the room
// holds them all, and at the step where it does not, as many as it holds, those that need the
// least more first. What is left is shared by length: a block gets the least width and its share
// of the room beyond the least widths, or the width that it was given where its share is narrower,
// the others sharing again. The caller gives the last block the rest of the line.
std::vector<int> daRegionWidths(std::span<const RegionRoom> regions, int room);

class CvDaGraphViewLine : public CvBrowserViewGroup {
  UI_CLASS(CvDaGraphViewLine);

 public:
  CvDaGraphViewLine() = default;
  CvDaGraphViewLine(CvBrowserView* view, uint32_t key) : CvBrowserViewGroup(view, key, nullptr) {}

  int getDefaultWidth() override;
  // The header at its width, the regions after it by `daRegionWidths`, the last taking the rest.
  void layout() override;
};

class CvDaGraphView : public CvBrowserView, public CvDaBaseGraphView, public CvDaGraphHost {
  UI_CLASS(CvDaGraphView);

 public:
  enum : uint32_t {
    DAGRAPH_KEYS_SCROLL = 0x00100000,  // arrows scroll by pages instead of moving the block
    DAGRAPH_CROSS_MARK = 0x80000000,   // a cross marks checked blocks, not a tick
  };
  enum : UiMessageId { ID_DELETE_COMMAND = 66, ID_INSERT_COMMAND = 67 };
  static constexpr int kScrollStep = 24;
  // Above the two text lines.
  static constexpr int kLineExtra = 28;

  CvDaGraphView(UiComposite* parent, Processor::AutoRef<CvDaBrowser> browser, uint32_t options);
  ~CvDaGraphView() override;

  void create() override;
  void destroy() override;
  void layout() override;
  int getDefaultWidth() override;
  int getDefaultHeight(int width) override;
  int getContentWidth() override;
  int getContentHeight() override;
  void processPendingChanges(uint32_t bits) override;

  bool isRecursive() override { return true; }
  uint32_t groupKey(const CvBrowserItem& item) override;
  CvBrowserViewGroup* createGroup(uint32_t key, const CvBrowserItem& item) override;
  CvBrowserViewItem* createItem(CvBrowserViewGroup* group,
                                std::unique_ptr<CvBrowserItem> item) override;
  bool acceptItem(const CvBrowserItem& item) override;
  // A disk whose regions the browser does not show still has its line, with its header alone.
  bool populateEmpty(const CvBrowserItem* item) override;
  const CvBrowserItem* folderItem() override;
  virtual void layoutLines();

  UiFont* itemFont() override { return font_; }
  CvDaBaseGraphView& graphBase() override { return *this; }
  UiColor viewBackColor() override { return getBackColor(); }
  CvDaBrowser& daBrowser() const { return static_cast<CvDaBrowser&>(browser()); }
  int lineHeight() const;
  // The blocks of the map, line by line; the header first in each.
  std::vector<CvDaGraphViewItem*> blocks() const;

 protected:
  CvDaGraphView() = default;

 private:
  UiResult onMotion(const UiMessage& message);
  UiResult onPointerPress(const UiMessage& message);
  UiResult onPointerRelease(const UiMessage& message);
  UiResult onKeyPress(const UiMessage& message);
  UiResult onKeyRelease(const UiMessage& message);
  UiResult onQueryTip(const UiMessage& message);
  UiResult onDisplayChanged(const UiMessage& message);
  void moveCurrent(int direction, uint32_t code, uint32_t state);
  bool runCommand(UiMessageId command);

  UiFont* font_ = nullptr;
};
