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

struct CvColumnInfo;
class CvHeader;
class CvIconGroup;
class CvIconItem;
class CvIconListEditFiled;
class UiFont;
class UiImage;
class UiMenuPane;

// View styles, by the numbers that the settings and the View menu use.
enum CvViewStyle : int {
  VIEW_STYLE_LIST = 1,
  VIEW_STYLE_DETAILS = 2,
  VIEW_STYLE_ICONS = 3,
  VIEW_STYLE_THUMBNAILS = 4,
  VIEW_STYLE_TILES = 5,
  VIEW_STYLE_CATEGORY = 6,
};

// The keys of the list, with their keypad twins.
namespace CvListKey {
inline constexpr uint32_t kHome[] = {0xff50, 0x7f95};
inline constexpr uint32_t kLeft[] = {0xff51, 0x7f96};
inline constexpr uint32_t kUp[] = {0xff52, 0x7f97};
inline constexpr uint32_t kRight[] = {0xff53, 0x7f98};
inline constexpr uint32_t kDown[] = {0xff54, 0x7f99};
inline constexpr uint32_t kPageUp[] = {0xff55, 0x7f9a};
inline constexpr uint32_t kPageDown[] = {0xff56, 0x7f9b};
inline constexpr uint32_t kEnd[] = {0xff57, 0x7f9c};
inline constexpr uint32_t kInsert[] = {0xff63, 0x7f9e};
inline constexpr uint32_t kDelete[] = {0xff1c, 0x7f9f};
inline constexpr uint32_t kEnter[] = {0xff0d, 0x7f8d};
inline constexpr uint32_t kTab = 0xff09;
inline constexpr uint32_t kEscape = 0xff1b;
inline constexpr uint32_t kSpace = 0x20;
}  // namespace CvListKey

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
  enum : UiMessageId {
    ID_HEADER = 70,
    ID_STYLE_FIRST = 71,  // + view style - 1
    ID_STYLE_LAST = 76,
    ID_SORT_FIRST = 77,  // + column id
    ID_SORT_LAST = 1077,
    ID_GROUP_FIRST = 1078,  // + column id
    ID_GROUP_LAST = 2078,
    ID_SORT_POPUP = 2079,
    ID_CHOOSE_COLUMNS = 2080,
    ID_SELECT_ALL = 2081,
    ID_DESELECT_ALL = 2082,
    ID_REFRESH = 2083,
    ID_TOGGLE_GROUP = 2084,
    ID_EDITOR = 2085,
    ID_APPLY_EDIT = 2086,
  };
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
    ICONLIST_FOCUS_TAKES_CURRENT = 0x20000000,  // the focus makes the list's current the browser's
    ICONLIST_DEFAULT_COLUMNS = 0x40000000,
  };
  // The column flags that the list reads.
  enum : uint32_t {
    COLUMN_CENTRED = 0x1,
    COLUMN_RIGHT = 0x2,
    COLUMN_CHECK = 0x4,
    COLUMN_STRETCH = 0x20,
    COLUMN_SORTABLE = 0x100,
    COLUMN_GROUP_HIDDEN = 0x200,
    COLUMN_HIDDEN = 0x400,
    COLUMN_FIXED = 0x800,
    COLUMN_NOT_OFFERED = 0x1000,
    COLUMN_NOT_IN_SORT_MENU = 0x2000,
    COLUMN_NUMERIC = 0x4000,
    COLUMN_BY_DATA = 0x8000,
    COLUMN_LABEL = 0x10000,
    COLUMN_FORMATTED = 0x20000,
    COLUMN_PROGRESS = 0x40000,
    COLUMN_GROUPABLE = 0x80000,
  };

  CvIconList(UiComposite* parent, Processor::AutoRef<CvBrowser> browser, uint32_t options);
  ~CvIconList() override;

  // ---- The window.
  void create() override;
  void layout() override;
  int getDefaultWidth() override { return getContentWidth(); }
  int getDefaultHeight(int width) override;
  void drawBackground(UiDC& dc, const UiRectangle& rect) override;
  void processPendingChanges(uint32_t bits) override;
  void setBackColor(const UiColorRef& color) override;
  void saveSettings() override;
  bool loadSettings() override;
  int getContentWidth() override;
  int getContentHeight() override;
  CvTerminal* nodeAtPoint(int x, int y) override;
  bool paintsBackground() const override;
  void fillBackground(UiDC& dc, const UiRectangle& rect) override;

  // ---- The view's hooks.
  bool fillPopupMenu(UiMenuPane* menu, const CvBrowserItem* item, int kind) override;
  bool isFocusItem(const CvBrowserItem& item) override;
  void makeVisible(CvTerminal* node) override;
  bool isRecursive() override { return list_flags_ & LIST_RECURSIVE; }
  bool groupsByParent() override { return list_flags_ & LIST_GROUPS_BY_PARENT; }
  bool isSingleGroup() override;
  uint32_t groupKey(const CvBrowserItem& item) override;
  CvBrowserViewGroup* createGroup(uint32_t key, const CvBrowserItem& item) override;
  CvBrowserViewItem* createItem(CvBrowserViewGroup* group,
                                std::unique_ptr<CvBrowserItem> item) override;
  void refreshItem(CvBrowserViewItem& node) override;
  void refreshGroup(CvBrowserViewGroup& group) override;
  // -1, 0 or 1. A numeric column puts a text that is not a number after every number.
  int compareItems(const CvBrowserViewItem& a, const CvBrowserViewItem& b, int column) override;
  int compareGroups(const CvBrowserViewGroup& a, const CvBrowserViewGroup& b) override;
  bool isSorted() override { return !(getOptions() & ICONLIST_NO_SORTING); }
  void setCurrentItem(const CvBrowserItem* item) override;

  // ---- The list's own hooks.
  virtual bool fillSortMenu(UiMenuPane* menu);
  virtual bool fillGroupMenu(UiMenuPane* menu);
  // Fills in what the list knows of a column; false for a column that is not to be shown.
  virtual bool describeColumn(CvColumnInfo& record);
  virtual void changeSort(int column, int direction) { setSort(column, direction); }
  virtual void changeGroupColumn(int column) { setGroupColumn(column); }
  virtual void addDefaultColumns();
  virtual void layoutItems();
  virtual void sortByColumnId(int32_t column);
  virtual void sortByColumn(CvColumnInfo& record);
  virtual void setGroupBy(int32_t column);
  virtual void updateGroupCheck(CvIconGroup& group);
  // 0 none of the items checked, 1 all of them, 2 some.
  virtual int countCheckState(const CvIconGroup& group);
  virtual void setViewStyleByName(const UiString& name);

  // ---- View styles and their records.
  static UiString viewStyleName(int style);
  void setViewStyle(int style, bool notify);
  int viewStyle() const { return view_style_; }
  void addViewStyle(int style);
  void removeViewStyle(int style);
  void clearViewStyles() { offered_styles_.clear(); }
  const std::vector<int>& offeredStyles() const { return offered_styles_; }
  void setStyleRecord(int style, const CvIconListStyle& record);
  // The record set for the style; null while it has none of its own.
  const CvIconListStyle* styleRecord(int style) const;
  // One radio entry for each offered style, the list as its target.
  void appendViewEntries(UiMenuPane* menu);
  void applyStyleRecord(const CvIconListStyle& record);
  UiString styleLabel(int style) const;
  const CvIconListStyle& currentStyle() const { return current_style_; }
  const CvIconListStyle& defaultStyle() const { return default_style_; }
  // The icon size that items ask of the browser.
  static int iconSizeForStyle(int style);
  int iconSizeForStyle() const { return iconSizeForStyle(view_style_); }
  // Laid out first while a size change waits.
  int cellWidth();
  int cellHeight();
  // 0 for a column that the list does not have, or a negative id.
  int columnOffset(int32_t column) const;
  // 0 for a hidden column, or one that the header does not have.
  int columnWidth(int32_t column) const;
  UiColor styleColor(int index) const { return current_style_.colors[index].value(); }
  void setStyleColor(int index, UiColor color);

  // ---- Pictures.
  void reloadImages();
  UiImage* watermark() const { return watermark_; }
  void setWatermark(UiImage* image);
  const UiRectangle& watermarkRect() const { return watermark_rect_; }
  UiImage* selectionImage() const { return selection_image_; }
  bool hasSelectionImage() const { return selection_image_ != nullptr; }
  void setSelectionImage(UiImage* image);
  // The check-box strip (twelve states stacked: empty, ticked, partly; each plain, focused,
  // spare and disabled) and the glyph strip (collapsed, expanded, spare).
  UiImage* checkStrip() const { return check_strip_; }
  UiImage* groupStrip() const { return group_strip_; }
  // The state strips by index: 0 the check strip, 1 the glyph strip; null for any other index.
  UiImage* stateImage(int index) const {
    return index == 0 ? check_strip_ : index == 1 ? group_strip_ : nullptr;
  }

  // ---- Columns.
  CvHeader* header() const { return header_; }
  void addColumn(int32_t column);
  void appendColumn(const CvColumnInfo& record);
  // Measures the columns that have no content width yet, and gives automatic ones that width.
  void autoSizeColumns();
  // The items or the font changed: the automatic columns that the user did not size are measured
  // and fitted again at the next layout.
  void refitColumns();
  // Shares the free width among the stretchable columns.
  void fitColumns();
  void fitLastColumn();
  int fittedWidth() const { return fitted_width_; }
  // Moves the items of the group of no key into the groups of their keys.
  void regroupItems();

  // ---- Input.
  CvIconItem* hotItem() const { return hot_item_; }
  CvIconItem* clearHotItemIf(const CvIconItem* item);
  void resizeCurrent(CvTerminal* old_node, CvTerminal* new_node);
  void setGroupCheckState(CvIconGroup& group, int state);
  CvTerminal* prevDetailsNode();
  CvTerminal* nextDetailsNode();

  // ---- Label editing.
  void editLabel(const CvBrowserItem& item, int32_t column);
  void endEdit(bool accept);
  bool isEditing() const { return edit_state_ & kStateEditing; }
  // The rectangle from its first and its last pixel, both inside.
  static UiRectangle rectangleFromCorners(UiPoint first, UiPoint last) {
    return {first.x, first.y, last.x - first.x + 1, last.y - first.y + 1};
  }
  const CvBrowserItem* editedItem() const { return edited_item_.get(); }
  CvIconListEditFiled* editor() const { return editor_; }

  uint32_t listFlags() const { return list_flags_; }
  void setRichTextColumns(bool on) { setListFlag(LIST_RICH_TEXT, on); }
  // Each fills the list again when it is created.
  void setGroupingAllowed(bool on) { changeListFlag(LIST_GROUPING_ALLOWED, on); }
  void setRecursive(bool on) { changeListFlag(LIST_RECURSIVE, on); }
  void setGroupsByParent(bool on) { changeListFlag(LIST_GROUPS_BY_PARENT, on); }
  int verticalScrollBarWidth() const;

 protected:
  CvIconList();
  void setListFlag(uint32_t flag, bool on) {
    list_flags_ = on ? list_flags_ | flag : list_flags_ & ~flag;
  }
  void changeListFlag(uint32_t flag, bool on) {
    setListFlag(flag, on);
    if (isCreated()) processPendingChanges(~0u);
  }
  void moveContents(int x, int y) override;
  void dropWatermarkCache();
  void placeEditor();
  bool isLargeStyle() const { return view_style_ >= VIEW_STYLE_ICONS; }
  // Passes an item position's browser item to pickItem.
  UiResult pickPosition(const Position& at, const UiEvent& event);
  void scrollTo(int x, int y) { UiScrollArea::setPosition(x, y); }
  UiResult pageUp(const UiEvent& event);
  UiResult pageDown(const UiEvent& event);
  UiResult keyHomeEnd(bool home, const UiEvent& event);
  bool runBrowserCommand(UiMessageId command);

  // Message handlers.
  UiResult onHeaderClicked(const UiMessage& message);
  UiResult onHeaderResized(const UiMessage& message);
  UiResult onColumnShown(const UiMessage& message);
  UiResult onHeaderUpdate(const UiMessage& message);
  UiResult onKeyPress(const UiMessage& message);
  UiResult onKeyRelease(const UiMessage& message);
  UiResult onStyleUpdate(const UiMessage& message);
  UiResult onStyleCommand(const UiMessage& message);
  UiResult onSortUpdate(const UiMessage& message);
  UiResult onSortCommand(const UiMessage& message);
  UiResult onGroupUpdate(const UiMessage& message);
  UiResult onGroupCommand(const UiMessage& message);
  UiResult onSortPopup(const UiMessage& message);
  UiResult onChooseColumns(const UiMessage& message);
  UiResult onRefresh(const UiMessage& message);
  UiResult onDisplayChanged(const UiMessage& message);
  // A change of the application's fonts, colours or theme.
  UiResult onStockChanged(const UiMessage& message);
  UiResult onLeftPress(const UiMessage& message);
  UiResult onRightRelease(const UiMessage& message);
  UiResult onFocusIn(const UiMessage& message);
  UiResult onFocusOut(const UiMessage& message);
  UiResult onMotion(const UiMessage& message);
  UiResult onLeave(const UiMessage& message);
  UiResult onFocusSelf(const UiMessage& message);
  UiResult onNoticeSelected(const UiMessage& message);
  UiResult onNoticeDeselected(const UiMessage& message);
  UiResult onNoticeDeleted(const UiMessage& message);
  UiResult onToggleGroup(const UiMessage& message);
  UiResult onClicked(const UiMessage& message);
  UiResult onCollapsed(const UiMessage& message);
  UiResult onExpanded(const UiMessage& message);
  UiResult onSelectAll(const UiMessage& message);
  UiResult onDeselectAll(const UiMessage& message);
  // Marks or unmarks every enabled item in the browser's current mark set.
  void markAllEnabled(bool marked);
  UiResult onAnswerOne(const UiMessage& message);
  UiResult onEditorChanged(const UiMessage& message);
  UiResult onEditorMoved(const UiMessage& message);
  UiResult onApplyEdit(const UiMessage& message);
  UiResult onToggleGroupCheck(const UiMessage& message);
  UiResult onItemPressed(const UiMessage& message);
  UiResult onGroupPressed(const UiMessage& message);
  UiResult onItemCheckChanged(const UiMessage& message);
  UiResult onGroupCheckChanged(const UiMessage& message);
  UiResult onHelpQuery(const UiMessage& message);
  UiResult onTipQuery(const UiMessage& message);

  CvHeader* header_ = nullptr;  // a child window
  int cell_width_ = 0;
  int cell_height_ = 0;
  UiImage* watermark_ = nullptr;        // not owned
  UiImage* selection_image_ = nullptr;  // not owned
  // The watermark over the background; the watermark itself when it has no alpha.
  std::unique_ptr<UiImage> watermark_blend_;
  UiImage* watermark_cache_ = nullptr;
  UiRectangle watermark_rect_;
  int view_style_ = 0;
  std::vector<int> offered_styles_;
  std::map<int, CvIconListStyle> style_table_;
  int fitted_width_ = 0;
  // The columns are fitted at the first layout that finds items, and again after a refit.
  bool columns_unfitted_ = true;
  // The automatic columns that wait for items as wide as their header text, by column id, with
  // that width: still unsized while they keep it, though the header's paddings change meanwhile.
  std::map<int32_t, int> header_text_widths_;
  // The automatic columns' widths as the list last fitted them, by column id: one still as wide
  // was not sized by the user, and follows its content.
  std::map<int32_t, int> fitted_sizes_;
  CvIconListStyle default_style_;
  CvIconListStyle current_style_;
  CvIconItem* hot_item_ = nullptr;
  UiImage* check_strip_ = nullptr;  // not owned
  UiImage* group_strip_ = nullptr;  // not owned
  std::unique_ptr<UiMenuPane> popup_;
  CvIconListEditFiled* editor_ = nullptr;  // a child window
  std::unique_ptr<CvBrowserItem> edited_item_;
  int32_t edited_column_ = 0;
  // The state word.
  static constexpr uint32_t kStateEditing = 0x1;
  uint32_t edit_state_ = 0;
  uint32_t list_flags_ = 0;
};
