// The tree list: a hierarchy of items in a scroll area, one row for each item whose ancestors are
// all expanded, indented by level, with optional dotted lines, expand boxes and check boxes.
//
// It has a current item, and an anchor and an extent for ranges, and selects in one of four modes.
// It tells itself SEL_CHANGED, SEL_SELECTED, SEL_DESELECTED, SEL_OPENED, SEL_CLOSED, SEL_EXPANDED,
// SEL_COLLAPSED, SEL_CLICKED, SEL_DOUBLECLICKED, SEL_TRIPLECLICKED and SEL_COMMAND with the item as
// the data, so that a subclass can step in, and passes them on to the target; SEL_INSERTED and
// SEL_DELETED go to the target directly. A null item where one is needed is fatal.
#pragma once

#include <unordered_set>
#include <vector>

#include "gui/lists/item_view.h"
#include "gui/widgets/control.h"

class UiFont;
class UiIcon;
class UiImage;
class UiTreeList;

class UiTreeItem : public UiObject {
  UI_CLASS(UiTreeItem);

 public:
  enum : uint32_t {
    SELECTED = 0x1,
    FOCUS = 0x2,
    DISABLED = 0x4,
    OPENED = 0x8,
    EXPANDED = 0x10,
    HASITEMS = 0x20,  // may have children that are not there yet
    DRAGGABLE = 0x40,
    OPENICONOWNED = 0x80,
    CLOSEDICONOWNED = 0x100,
    BUSY = 0x200,
    CHECKED = 0x400,  // with UNCHECKED too: neither the one nor the other
    UNCHECKED = 0x800,
    CHECKLOCKED = 0x2000,
  };
  static constexpr uint32_t kCheckField = CHECKED | UNCHECKED;
  static constexpr uint32_t kIconsOwned = OPENICONOWNED | CLOSEDICONOWNED;

  explicit UiTreeItem(UiString text = {}, UiIcon* open_icon = nullptr,
                      UiIcon* closed_icon = nullptr, void* data = nullptr)
      : label_(std::move(text)), open_icon_(open_icon), closed_icon_(closed_icon), data_(data) {}
  ~UiTreeItem() override;

  UiTreeItem* getParent() const { return parent_; }
  UiTreeItem* getNext() const { return next_; }
  UiTreeItem* getPrev() const { return prev_; }
  UiTreeItem* getFirst() const { return first_; }
  UiTreeItem* getLast() const { return last_; }
  // In the order of the rows, collapsed branches included.
  UiTreeItem* getBelow() const;
  UiTreeItem* getAbove() const;
  int getNumChildren() const;

  const UiString& getText() const { return label_; }
  UiIcon* getOpenIcon() const { return open_icon_; }
  UiIcon* getClosedIcon() const { return closed_icon_; }
  void* getData() const { return data_; }
  void setData(void* data) { data_ = data; }
  uint32_t getState() const { return state_; }
  bool has(uint32_t bits) const { return (state_ & bits) != 0; }
  bool isSelected() const { return has(SELECTED); }
  bool isEnabled() const { return !has(DISABLED); }
  bool isExpanded() const { return has(EXPANDED); }
  // 0 unchecked or none, 1 checked, 2 neither.
  int getCheck() const;
  bool isCheckEnabled() const { return has(kCheckField) && !has(CHECKLOCKED); }
  void setCheckLocked(bool locked) { setBit(CHECKLOCKED, locked); }
  // For rows whose children are listed when the row is first expanded.
  void setHasItems(bool has_items) { setBit(HASITEMS, has_items); }
  int getX() const { return x_; }
  int getY() const { return y_; }

  // The list has moved the origin to the item's corner and set its font.
  virtual void draw(const UiTreeList& list, UiDC& dc, int w, int h) const;
  // 0 nowhere, 1 the icon (or the check box), 2 the text; from the item's corner.
  virtual int hitItem(const UiTreeList& list, int x, int y) const;
  virtual void setText(const UiString& text) { label_ = text; }
  // These keep the owned bits, and leave the old icon alone.
  virtual void setOpenIcon(UiIcon* icon) { open_icon_ = icon; }
  virtual void setOverlayIcon(UiIcon* icon) { overlay_icon_ = icon; }
  virtual void setClosedIcon(UiIcon* icon) { closed_icon_ = icon; }
  virtual void setFocus(bool focus) { setBit(FOCUS, focus); }
  virtual void setSelected(bool selected) { setBit(SELECTED, selected); }
  virtual void setOpened(bool opened) { setBit(OPENED, opened); }
  // Whether Return on it as the current item is the list's.
  virtual bool acceptsEnter() const { return true; }
  virtual void setExpanded(bool expanded) { setBit(EXPANDED, expanded); }
  virtual void setBusy(bool busy) { setBit(BUSY, busy); }
  // 0 unchecked, 2 neither, any other value checked.
  virtual void setCheck(int check);
  virtual void setEnabled(bool enabled) { setBit(DISABLED, !enabled); }
  virtual void setDraggable(bool draggable) { setBit(DRAGGABLE, draggable); }
  virtual void setIconOwned(uint32_t mask) {
    state_ = (state_ & ~kIconsOwned) | (mask & kIconsOwned);
  }
  virtual int getWidth(const UiTreeList& list) const;
  virtual int getHeight(const UiTreeList& list) const;
  virtual void create();
  virtual void detach();
  virtual void destroy();

  void save(UiStream& stream) const override;
  void load(UiStream& stream) override;

 private:
  friend class UiTreeList;

  void setBit(uint32_t bit, bool on) { state_ = on ? state_ | bit : state_ & ~bit; }
  UiIcon* shownIcon() const;
  // The larger sizes of the two icons.
  UiPoint iconSize() const;

  UiTreeItem* prev_ = nullptr;
  UiTreeItem* next_ = nullptr;
  UiTreeItem* parent_ = nullptr;
  UiTreeItem* first_ = nullptr;
  UiTreeItem* last_ = nullptr;
  UiString label_;
  UiIcon* open_icon_ = nullptr;
  UiIcon* closed_icon_ = nullptr;
  UiIcon* overlay_icon_ = nullptr;
  void* data_ = nullptr;
  uint32_t state_ = 0;
  int x_ = 0;
  int y_ = 0;
};

inline constexpr uint32_t TREELIST_NOSELECT = 0;
inline constexpr uint32_t TREELIST_EXTENDEDSELECT = 0x100000;
inline constexpr uint32_t TREELIST_SINGLESELECT = 0x200000;
inline constexpr uint32_t TREELIST_BROWSESELECT = 0x300000;
inline constexpr uint32_t TREELIST_MULTIPLESELECT = 0x400000;
inline constexpr uint32_t TREELIST_SELECT_MASK = 0x700000;
// Every item counts as expanded, and the current item follows the pointer.
inline constexpr uint32_t TREELIST_HOVERTRACK = 0x800000;
inline constexpr uint32_t TREELIST_SHOWS_LINES = 0x1000000;
inline constexpr uint32_t TREELIST_SHOWS_BOXES = 0x2000000;
inline constexpr uint32_t TREELIST_ROOT_BOXES = 0x4000000;
inline constexpr uint32_t TREELIST_CHECKBOXES = 0x8000000;
inline constexpr uint32_t TREELIST_STYLE_MASK = 0x7F00000;

class UiTreeList : public UiItemView {
  UI_CLASS(UiTreeList);

 public:
  static constexpr int kExpandBoxSize = 9;
  // Greater than 0 when a belongs after b.
  using Compare = int (*)(const UiTreeItem& a, const UiTreeItem& b, void* data);

  explicit UiTreeList(UiComposite* parent, int visible = 0, UiObject* target = nullptr,
                      UiMessageId message = 0, uint32_t options = TREELIST_BROWSESELECT,
                      const UiRectangle& bounds = {});
  ~UiTreeList() override;

  UiTreeItem* getFirstItem() const { return first_; }
  UiTreeItem* getLastItem() const { return last_; }
  UiTreeItem* getCurrentItem() const { return current_; }
  UiTreeItem* getAnchorItem() const { return anchor_; }
  // Top-level ones.
  int getNumItems() const;

  // Under `parent`, or at the top level for none.
  UiTreeItem* addItemFirst(UiTreeItem* parent, UiTreeItem* item, bool notify = false);
  UiTreeItem* addItemLast(UiTreeItem* parent, UiTreeItem* item, bool notify = false);
  UiTreeItem* addItemAfter(UiTreeItem* other, UiTreeItem* item, bool notify = false);
  UiTreeItem* addItemBefore(UiTreeItem* other, UiTreeItem* item, bool notify = false);
  UiTreeItem* addItemFirst(UiTreeItem* parent, const UiString& text, UiIcon* open_icon = nullptr,
                           UiIcon* closed_icon = nullptr, void* data = nullptr,
                           bool notify = false) {
    return addItemFirst(parent, createItem(text, open_icon, closed_icon, data), notify);
  }
  UiTreeItem* addItemLast(UiTreeItem* parent, const UiString& text, UiIcon* open_icon = nullptr,
                          UiIcon* closed_icon = nullptr, void* data = nullptr,
                          bool notify = false) {
    return addItemLast(parent, createItem(text, open_icon, closed_icon, data), notify);
  }
  UiTreeItem* addItemAfter(UiTreeItem* other, const UiString& text, UiIcon* open_icon = nullptr,
                           UiIcon* closed_icon = nullptr, void* data = nullptr,
                           bool notify = false) {
    return addItemAfter(other, createItem(text, open_icon, closed_icon, data), notify);
  }
  UiTreeItem* addItemBefore(UiTreeItem* other, const UiString& text, UiIcon* open_icon = nullptr,
                            UiIcon* closed_icon = nullptr, void* data = nullptr,
                            bool notify = false) {
    return addItemBefore(other, createItem(text, open_icon, closed_icon, data), notify);
  }
  void reparentItem(UiTreeItem* item, UiTreeItem* parent);
  // With its children.
  void removeItem(UiTreeItem* item, bool notify = false);
  // From `first` along its siblings up to and including `last`.
  void removeItems(UiTreeItem* first, UiTreeItem* last, bool notify = false);
  void clearItems(bool notify = false);

  void setItemText(UiTreeItem* item, const UiString& text);
  UiString getItemText(const UiTreeItem* item) const;
  void setItemOpenIcon(UiTreeItem* item, UiIcon* icon);
  UiIcon* getItemOpenIcon(const UiTreeItem* item) const;
  void setItemClosedIcon(UiTreeItem* item, UiIcon* icon);
  UiIcon* getItemClosedIcon(const UiTreeItem* item) const;
  void setItemData(UiTreeItem* item, void* data) const;
  void* getItemData(const UiTreeItem* item) const;
  bool isItemCurrent(const UiTreeItem* item) const;
  bool isItemLeaf(const UiTreeItem* item) const;
  bool isItemSelected(const UiTreeItem* item) const;
  bool isItemEnabled(const UiTreeItem* item) const;
  bool isItemOpen(const UiTreeItem* item) const;
  bool isItemExpanded(const UiTreeItem* item) const;
  bool isItemVisible(const UiTreeItem* item) const;
  bool enableItem(UiTreeItem* item);
  bool disableItem(UiTreeItem* item);

  void setCurrentItem(UiTreeItem* item, bool notify = false);
  void setAnchorItem(UiTreeItem* item) { anchor_ = extent_ = item; }
  bool selectItem(UiTreeItem* item, bool notify = false);
  bool deselectItem(UiTreeItem* item, bool notify = false);
  bool toggleItem(UiTreeItem* item, bool notify = false);
  bool killSelection(bool notify = false);
  bool extendSelection(UiTreeItem* item, bool notify = false);
  bool openItem(UiTreeItem* item, bool notify = false);
  bool closeItem(UiTreeItem* item, bool notify = false);
  bool expandTree(UiTreeItem* tree, bool notify = false);
  bool collapseTree(UiTreeItem* tree, bool notify = false);
  // The item, or the top level for none, and within it every item that may have children.
  void expandBranch(UiTreeItem* item, bool notify = false);

  // In the window's coordinates; null off the rows.
  virtual UiTreeItem* getItemAt(int x, int y) const;
  // 0 nowhere, 1 the icon, 2 the text, 3 the expand box.
  int hitItem(const UiTreeItem* item, int x, int y) const;
  // Among the siblings of `start`, or the top level for none.
  UiTreeItem* findItem(const UiString& text, UiTreeItem* start = nullptr,
                       uint32_t flags = 0x2) const;
  // Also shows `other` if it can.
  void makeItemVisible(UiTreeItem* item, UiTreeItem* other = nullptr);
  void updateItem(const UiTreeItem* item, bool with_margin_left = false);

  void sortRootItems();
  void sortChildItems(UiTreeItem* item);
  void setSortFunc(Compare compare, void* data = nullptr) {
    sort_ = compare;
    sort_data_ = data;
  }
  static int ascending(const UiTreeItem& a, const UiTreeItem& b, void* data);
  static int descending(const UiTreeItem& a, const UiTreeItem& b, void* data);

  UiFont* getFont() const { return font_; }
  void setFont(UiFont* font);
  int getIndent() const { return indent_; }
  void setIndent(int indent);
  uint32_t getListStyle() const { return options_ & TREELIST_STYLE_MASK; }
  void setListStyle(uint32_t style);
  const UiColorRef& getTextColor() const { return text_color_; }
  void setTextColor(const UiColorRef& color) { changeColor(text_color_, color); }
  const UiColorRef& getSelBackColor() const { return sel_back_color_; }
  void setSelBackColor(const UiColorRef& color) { changeColor(sel_back_color_, color); }
  const UiColorRef& getSelTextColor() const { return sel_text_color_; }
  void setSelTextColor(const UiColorRef& color) { changeColor(sel_text_color_, color); }
  const UiColorRef& getInactiveSelBackColor() const { return inactive_sel_back_color_; }
  void setInactiveSelBackColor(const UiColorRef& color) {
    changeColor(inactive_sel_back_color_, color);
  }
  const UiColorRef& getInactiveSelTextColor() const { return inactive_sel_text_color_; }
  void setInactiveSelTextColor(const UiColorRef& color) {
    changeColor(inactive_sel_text_color_, color);
  }
  void setLineColor(const UiColorRef& color) { changeColor(line_color_, color); }
  UiImage* getCheckImage() const { return check_image_; }
  // The list takes the image.
  void setCheckImage(UiImage* image);
  virtual bool hasCheckBoxes() const { return hasOption(TREELIST_CHECKBOXES) && check_image_; }

  void create() override;
  void detach() override;
  void layout() override;
  void recalc() override;
  int getDefaultHeight(int width) override;
  int getMinimumWidth() override { return getDefaultWidth(); }
  int getMinimumHeight(int width) override;
  int getContentWidth() override;
  int getContentHeight() override;
  void drawBackground(UiDC& dc, const UiRectangle& rectangle) override;

  void save(UiStream& stream) const override;
  void load(UiStream& stream) override;

  UiResult onMotion(const UiMessage& message);
  UiResult onAutoScroll(const UiMessage& message);
  UiResult onLeftButtonPress(const UiMessage& message);
  UiResult onLeftButtonRelease(const UiMessage& message);
  UiResult onRightButtonPress(const UiMessage& message);
  UiResult onKeyPress(const UiMessage& message);
  UiResult onKeyRelease(const UiMessage& message);
  UiResult onCrossing(const UiMessage& message);
  UiResult onFocusIn(const UiMessage& message);
  UiResult onFocusOut(const UiMessage& message);
  UiResult onExpanded(const UiMessage& message);
  UiResult onDoubleClicked(const UiMessage& message);
  UiResult onTripleClicked(const UiMessage& message);
  bool onQueryTip(const UiMessage& message);

 protected:
  UiTreeList();

  virtual UiTreeItem* createItem(const UiString& text, UiIcon* open_icon, UiIcon* closed_icon,
                                 void* data);
  virtual void deleteItem(UiTreeItem* item) { delete item; }
  // Whether the item may expand now.
  virtual bool canExpand(UiTreeItem* /*item*/, bool /*notify*/) { return true; }

 private:
  bool hoverTracks() const { return hasOption(TREELIST_HOVERTRACK); }
  uint32_t selectMode() const { return options_ & TREELIST_SELECT_MASK; }
  bool showsChildren(const UiTreeItem& item) const {
    return item.first_ && (item.isExpanded() || hoverTracks());
  }
  bool hasBox(const UiTreeItem& item) const {
    return item.first_ || item.has(UiTreeItem::HASITEMS);
  }
  // The next row below, skipping what is collapsed.
  UiTreeItem* rowBelow(const UiTreeItem* item) const;
  UiTreeItem* rowAbove(const UiTreeItem* item) const;
  UiTreeItem* lastRow() const;
  int rowHeight(const UiTreeItem& item) const;
  int firstColumn() const { return hasOption(TREELIST_ROOT_BOXES) ? indent_ + 4 : 0; }
  void measure();
  size_t rowIndexAt(int y) const;  // the shown row at content height y, or the nearest
  UiResult tellSelf(UiMessageType type, UiTreeItem* item) {
    return handle(this, uiSelector(type), item);
  }
  void report(bool notify, UiMessageType type, UiTreeItem* item) {
    if (notify) tellSelf(type, item);
  }
  void link(UiTreeItem* item, UiTreeItem* parent, UiTreeItem* before);
  void unlink(UiTreeItem* item);
  void finishInsertion(UiTreeItem* item, bool may_become_current, bool notify);
  void setStateBit(UiTreeItem* item, uint32_t bit, bool on, bool notify, UiMessageType report);
  void changeSelection(UiTreeItem* item, bool selected, bool notify);
  void setTakesReturn(bool takes);
  void changeColor(UiColorRef& field, const UiColorRef& color) {
    if (field.value() != color.value()) updateArea();
    field = color;
  }
  void sortChain(UiTreeItem*& first, UiTreeItem*& last);
  void moveTo(UiTreeItem* item, const UiEvent& event);
  void followPointer(UiTreeItem* item);
  void forEachItem(UiTreeItem* first, const std::function<void(UiTreeItem&)>& visit) const;
  void drawRowDecorations(UiDC& dc, const UiTreeItem& item, int x, int y, int h,
                          const UiRectangle& rest);

  UiTreeItem* first_ = nullptr;
  UiTreeItem* last_ = nullptr;
  UiTreeItem* anchor_ = nullptr;
  UiTreeItem* current_ = nullptr;
  UiTreeItem* extent_ = nullptr;
  UiTreeItem* cursor_ = nullptr;
  UiFont* font_ = nullptr;
  Compare sort_ = nullptr;
  void* sort_data_ = nullptr;
  UiColorRef text_color_;
  UiColorRef sel_back_color_;
  UiColorRef sel_text_color_;
  UiColorRef inactive_sel_back_color_;
  UiColorRef inactive_sel_text_color_;
  UiColorRef line_color_;
  int tree_width_ = 0;
  int tree_height_ = 0;
  // The shown rows from the top, in the order and at the places the last layout gave them.
  std::vector<UiTreeItem*> rows_;
  // The items selected through the list, so that clearing a selection need not visit every item.
  std::unordered_set<UiTreeItem*> selected_;
  int visible_ = 0;
  int indent_ = 8;
  bool pressed_selected_ = false;
  UiImage* box_image_ = nullptr;
  UiImage* check_image_ = nullptr;
};
