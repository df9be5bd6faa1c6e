// The group node of the icon list: the items of one group under a header of a title, an optional
// description, check box and collapse glyph, placed by the list's view style.
#pragma once

#include <cstdint>
#include <map>

#include "gui/base/geometry.h"
#include "gui/base/string.h"
#include "gui/browser/browser_view.h"

class CvIconList;
class UiFont;
class UiIcon;

class CvIconGroup : public CvBrowserViewGroup {
  UI_CLASS(CvIconGroup);

 public:
  // Bits of the state word.
  enum : uint32_t {
    GROUP_CHECKED = 0x2,
    GROUP_UNCHECKED = 0x4,
    GROUP_PARTLY_CHECKED = 0x8,
    GROUP_COLLAPSED = 0x10,
    GROUP_EXPANDED = 0x20,
  };
  // What `hitPart` finds.
  enum : int { PART_NONE = 0, PART_HEADER = 1, PART_CHECK = 3, PART_COLLAPSE = 5 };

  CvIconGroup() = default;
  CvIconGroup(CvBrowserView* view, uint32_t key, std::unique_ptr<CvBrowserItem> group_item)
      : CvBrowserViewGroup(view, key, std::move(group_item)) {}

  CvTerminal* nodeAt(int x, int y) override;
  void create() override;
  int getDefaultWidth() override { return 1; }
  int getDefaultHeight() override { return getDefaultHeight(getWidth()); }
  virtual int getDefaultHeight(int width);
  void recalc() override;
  void layout() override;
  void paint(UiDC& dc, const UiRectangle& rect, UiRegion& region) override;
  void paintSelf(UiDC& dc, const UiRectangle& rect) override;
  virtual void addCellAll(int32_t key);
  virtual void updateCellAll(int32_t key);

  const UiString& title() const { return title_; }
  void setTitle(const UiString& text);
  const UiString& description() const { return description_; }
  void setDescription(const UiString& text);
  UiIcon* icon() const { return icon_; }
  void setIcon(UiIcon* icon);
  void setStyleFont(UiFont* font);
  const UiFont* titleFont() const;
  // 0 unchecked, 2 partly checked, any other value checked.
  void setCheckState(int state);
  int getCheckState() const;
  bool hasCheckBox() const {
    return state_ & (GROUP_CHECKED | GROUP_UNCHECKED | GROUP_PARTLY_CHECKED);
  }
  // 0 expanded, 2 no glyph, any other value collapsed; `animate` slides a created group's
  // items in or out, sending the list SEL_COLLAPSED first and SEL_EXPANDED at the end.
  void setCollapseState(int state, bool animate);
  int getCollapseState() const;
  bool isCollapsed() const { return getCollapseState() == 1; }
  bool hasCollapseButton() const { return state_ & (GROUP_COLLAPSED | GROUP_EXPANDED); }
  int hitPart(UiPoint point) const;
  int headerHeight() const;
  int itemWidthFor(int width) const;
  int maxItemWidth() const;
  int maxItemHeight(int width) const;

  const UiRectangle& headerRect() const { return header_; }
  const UiRectangle& collapseRect() const { return collapse_; }
  const UiRectangle& checkRect() const { return check_; }
  const UiRectangle& titleRect() const { return title_rect_; }
  CvIconList* list() const;

 private:
  // Mode bit 1: over a background; bit 2: the group item is selected.
  void paintHeader(UiDC& dc, const UiRectangle& rect, int mode);
  void paintOverBackground(UiDC& dc, const UiRectangle& rect);
  void animateCollapse(int before);
  const UiFont* styleFont() const;
  int viewStyle() const;

  UiString title_;
  UiString description_;
  UiIcon* icon_ = nullptr;
  std::map<int, UiFont*> style_fonts_;
  UiFont* title_font_ = nullptr;
  UiRectangle header_;
  UiRectangle collapse_;
  UiRectangle check_;
  UiRectangle title_rect_;
  UiRectangle description_rect_;
  UiRectangle content_;
  uint32_t state_ = 0;
};
