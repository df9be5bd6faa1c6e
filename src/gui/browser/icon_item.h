// The item node of the icon list: one browser item shown as a cell per column of the list's
// header, each with a text renderer and sets of icons by size. The list places the item; the
// item places its cells inside its rectangle for the list's view style.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "gui/browser/browser_view.h"
#include "gui/browser/icon_item_text.h"

class CvIconList;
class UiIcon;

class CvIconItem : public CvBrowserViewItem {
  UI_CLASS(CvIconItem);

 public:
  static constexpr int32_t kLabelKey = 0;
  static constexpr int32_t kCheckKey = 0x7fffffff;
  // Bits of a column's header flags that choose the renderer and the alignment.
  static constexpr uint32_t kCentred = 0x1;
  static constexpr uint32_t kRightAligned = 0x2;
  static constexpr uint32_t kFormatted = 0x20000;
  static constexpr uint32_t kProgress = 0x40000;
  // The row of the check strip for a check state.
  static int checkRow(int state, bool enabled, bool focus) {
    return (state != 0 ? 4 : 0) + (!enabled ? 3 : (focus ? 1 : 0));
  }

  struct Cell {
    UiRectangle icon;
    UiRectangle label;
    std::unique_ptr<CvIconItemText> renderer;
    // One icon for each size index of a set; not owned.
    std::vector<std::array<UiIcon*, 3>> iconSets;
  };

  CvIconItem() = default;
  CvIconItem(CvContainer* parent, std::unique_ptr<CvBrowserItem> item)
      : CvBrowserViewItem(parent, std::move(item)) {}
  ~CvIconItem() override;

  void create() override;
  int getDefaultWidth() override { return naturalCellWidth(kLabelKey); }
  int getDefaultHeight() override { return getDefaultHeight(getWidth()); }
  virtual int getDefaultHeight(int width);
  void layout() override;
  void paint(UiDC& dc, const UiRectangle& rect, UiRegion& region) override;

  virtual void addCell(int32_t key);
  virtual void updateCell(int32_t key);
  virtual void setCellText(int32_t key, const UiString& text);
  virtual void setCellIcon(int32_t key, int set_index, UiIcon* icon, int size_index);
  virtual int naturalCellWidth(int32_t key);
  virtual UiRectangle labelRect(int32_t key);
  virtual void layoutCell(int32_t key, const UiRectangle& rect);
  // Modes: 0 straight on the window, 2 into an image that holds the selection picture.
  virtual void drawCell(UiDC& dc, int32_t key, const UiRectangle& rect, int mode);
  virtual bool isLargeStyle(const CvIconList* list) const;

  Cell& ensureCell(int32_t key);
  const Cell* cell(int32_t key) const;
  const std::map<int32_t, std::unique_ptr<Cell>>& cells() const { return cells_; }
  UiString getCellText(int32_t key) const;
  UiIcon* cellIcon(int32_t key) const;
  int wrapLabel(Cell& cell, int width, int lines, bool ellipsis);
  // The list that shows the item; null while it is not attached to one.
  CvIconList* list() const;
  // Checked in the list's browser: fully, not partly.
  bool isChecked() const;

 private:
  int viewStyle() const;
  int sizeIndex() const;
  const UiFont* styleFont() const;
  UiIcon* iconOf(const Cell& cell) const;

  std::map<int32_t, std::unique_ptr<Cell>> cells_;
};
