// The list view of a browser: icon items inside icon groups in one of six view styles, each style
// with its own record of fonts and colours, and a column header for the detail columns.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "gui/base/color.h"
#include "gui/base/string.h"
#include "gui/browser/browser_view.h"

class CvHeader;
class CvIconItem;
class UiFont;
class UiImage;

// View styles, by the numbers that the settings and the View menu use.
enum CvViewStyle : int {
  VIEW_STYLE_LIST = 1,
  VIEW_STYLE_DETAILS = 2,
  VIEW_STYLE_ICONS = 3,
  VIEW_STYLE_THUMBNAILS = 4,
  VIEW_STYLE_TILES = 5,
  VIEW_STYLE_CATEGORY = 6,
};

struct CvIconListStyle {
  // Indices of the colours.
  enum : int {
    COLOR_BACK = 0,
    COLOR_TEXT,
    COLOR_SECONDARY_TEXT,
    COLOR_SELECTION_BACK,
    COLOR_BASE,
    COLOR_SELECTION_TEXT,
    COLOR_FORE,
    COLOR_HOT_BACK,
    COLOR_HOT_TEXT,
    COLOR_GRAYED_TEXT,
  };
  UiFont* font = nullptr;        // not owned
  UiFont* secondFont = nullptr;  // not owned
  std::array<UiColorRef, 10> colors;
  int32_t cellsPerRow = 0;  // 0: none
  int32_t tileChars = 0;    // 0: the fixed tile width
  UiString label;           // empty: the built-in label
};

class CvIconList : public CvBrowserView {
  UI_CLASS(CvIconList);

 public:
  enum : UiMessageId { ID_HEADER = 70, ID_EDITOR = 2085 };
  // Bits of the list's flags.
  enum : uint32_t {
    LIST_RICH_TEXT = 0x2,
    LIST_RECURSIVE = 0x4,
    LIST_GROUPS_BY_PARENT = 0x8,
    LIST_GROUPING_ALLOWED = 0x10,
  };
  // Options of the window besides the view's.
  enum : uint32_t {
    ICONLIST_CONSISTENT_CHECKS = 0x00800000,
    ICONLIST_NO_SORTING = 0x01000000,
    ICONLIST_GROUP_CHECKS = 0x04000000,
    ICONLIST_COLLAPSIBLE = 0x10000000,
    ICONLIST_DEFAULT_COLUMNS = 0x40000000,
  };

  CvIconList(UiComposite* parent, Processor::AutoRef<CvBrowser> browser, uint32_t options);
  ~CvIconList() override;

  void create() override;
  CvBrowserViewGroup* createGroup(uint32_t key, const CvBrowserItem& item) override;
  void refreshItem(CvBrowserViewItem& node) override;
  bool isSorted() override { return !(getOptions() & ICONLIST_NO_SORTING); }
  // -1, 0 or 1. A numeric column puts a text that is not a number after every number.
  int compareItems(const CvBrowserViewItem& a, const CvBrowserViewItem& b, int column) override;
  int compareGroups(const CvBrowserViewGroup& a, const CvBrowserViewGroup& b) override;
  bool isRecursive() override { return list_flags_ & LIST_RECURSIVE; }
  bool groupsByParent() override { return list_flags_ & LIST_GROUPS_BY_PARENT; }
  CvBrowserViewItem* createItem(CvBrowserViewGroup* group,
                                std::unique_ptr<CvBrowserItem> item) override;

  static UiString viewStyleName(int style);
  void setViewStyle(int style, bool notify);
  int viewStyle() const { return view_style_; }
  void addViewStyle(int style);
  void removeViewStyle(int style);
  void clearViewStyles() { offered_styles_.clear(); }
  const std::vector<int>& offeredStyles() const { return offered_styles_; }
  void setStyleRecord(int style, const CvIconListStyle& record);
  void applyStyleRecord(const CvIconListStyle& record);
  UiString styleLabel(int style) const;
  const CvIconListStyle& currentStyle() const { return current_style_; }
  const CvIconListStyle& defaultStyle() const { return default_style_; }
  // The icon size that items ask of the browser.
  static int iconSizeForStyle(int style);
  int iconSizeForStyle() const { return iconSizeForStyle(view_style_); }
  int cellWidth() const { return cell_width_; }
  int cellHeight() const { return cell_height_; }
  // 0 for a column that the list does not have, or a negative id.
  int columnOffset(int32_t column) const;
  // 0 for a hidden column, or one that the header does not have.
  int columnWidth(int32_t column) const;
  UiColor styleColor(int index) const { return current_style_.colors[index].value(); }
  void setStyleColor(int index, UiColor color);
  CvHeader* header() const { return header_; }
  UiImage* selectionImage() const { return selection_image_; }
  bool hasSelectionImage() const { return selection_image_ != nullptr; }
  void setSelectionImage(UiImage* image);
  // The check-box strip (twelve states stacked: empty, ticked, partly; each plain, focused,
  // spare and disabled) and the glyph strip (collapsed, expanded, spare).
  UiImage* checkStrip() const { return check_strip_; }
  UiImage* groupStrip() const { return group_strip_; }
  void setStrips(UiImage* check_strip, UiImage* group_strip) {
    check_strip_ = check_strip;
    group_strip_ = group_strip;
  }
  CvIconItem* hotItem() const { return hot_item_; }
  void clearHotItemIf(const CvIconItem* item) {
    if (hot_item_ == item) hot_item_ = nullptr;
  }
  const CvBrowserItem* editedItem() const { return edited_item_.get(); }
  uint32_t listFlags() const { return list_flags_; }
  void setRichTextColumns(bool on) { setListFlag(LIST_RICH_TEXT, on); }
  // Each fills the list again when it is created.
  void setGroupingAllowed(bool on) { changeListFlag(LIST_GROUPING_ALLOWED, on); }
  void setRecursive(bool on) { changeListFlag(LIST_RECURSIVE, on); }
  void setGroupsByParent(bool on) { changeListFlag(LIST_GROUPS_BY_PARENT, on); }
  int verticalScrollBarWidth() const;

 protected:
  CvIconList() = default;
  void setListFlag(uint32_t flag, bool on) {
    list_flags_ = on ? list_flags_ | flag : list_flags_ & ~flag;
  }
  void changeListFlag(uint32_t flag, bool on) {
    setListFlag(flag, on);
    if (isCreated()) processPendingChanges(~0u);
  }

  CvHeader* header_ = nullptr;  // a child window
  int cell_width_ = 0;
  int cell_height_ = 0;
  UiImage* selection_image_ = nullptr;  // not owned
  int view_style_ = 0;
  std::vector<int> offered_styles_;
  std::map<int, CvIconListStyle> style_table_;
  CvIconListStyle default_style_;
  CvIconListStyle current_style_;
  CvIconItem* hot_item_ = nullptr;
  UiImage* check_strip_ = nullptr;  // not owned
  UiImage* group_strip_ = nullptr;  // not owned
  std::unique_ptr<CvBrowserItem> edited_item_;
  uint32_t list_flags_ = 0;
};
