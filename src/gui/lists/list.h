// The scrolling list of texts, each with an optional icon: a column of rows of equal height, with a
// current item that carries the focus mark, and a selection that follows one of four modes.
//
// The target hears of every change with the item's index as the data: SEL_SELECTED,
// SEL_DESELECTED, SEL_INSERTED, SEL_DELETED and SEL_REPLACED (the last two before the change),
// SEL_CHANGED when the current item changes, SEL_CLICKED, SEL_DOUBLECLICKED or SEL_TRIPLECLICKED
// at the end of a click or for Space and Return, and SEL_COMMAND after every choice of a valid,
// enabled item. Presses and keys are offered to the target first. An index out of range is fatal.
#pragma once

#include <memory>
#include <vector>

#include "gui/lists/item_view.h"

class UiFont;
class UiIcon;
class UiList;

inline constexpr uint32_t LISTITEM_SELECTED = 0x1;
inline constexpr uint32_t LISTITEM_FOCUS = 0x2;
inline constexpr uint32_t LISTITEM_DISABLED = 0x4;
inline constexpr uint32_t LISTITEM_DRAGGABLE = 0x8;
inline constexpr uint32_t LISTITEM_ICON_OWNED = 0x10;

inline constexpr uint32_t LIST_EXTENDED_SELECT = 0;         // clicks choose one, Shift a range
inline constexpr uint32_t LIST_SINGLE_SELECT = 0x100000;    // at most one
inline constexpr uint32_t LIST_BROWSE_SELECT = 0x200000;    // exactly the current item
inline constexpr uint32_t LIST_MULTIPLE_SELECT = 0x300000;  // each click toggles one
inline constexpr uint32_t LIST_SELECT_MASK = 0x300000;
// The current item follows the pointer, and the release reports it; no tooltips.
inline constexpr uint32_t LIST_AUTO_SELECT = 0x800000;
inline constexpr uint32_t LIST_STYLE_MASK = 0xB00000;

// For findItem.
inline constexpr uint32_t FIND_FORWARD = 0;
inline constexpr uint32_t FIND_BACKWARD = 0x1;
inline constexpr uint32_t FIND_WRAP = 0x2;
inline constexpr uint32_t FIND_IGNORE_CASE = 0x4;
inline constexpr uint32_t FIND_PREFIX = 0x10;  // the text need only begin the label

class UiListItem : public UiObject {
  UI_CLASS(UiListItem);

 public:
  explicit UiListItem(UiString text = {}, UiIcon* icon = nullptr, void* data = nullptr)
      : label_(std::move(text)), icon_(icon), data_(data) {}
  // Deletes an icon that it owns.
  ~UiListItem() override;

  const UiString& getText() const { return label_; }
  UiIcon* getIcon() const { return icon_; }
  void* getData() const { return data_; }
  void setData(void* data) { data_ = data; }
  uint32_t getState() const { return state_; }
  bool isSelected() const { return state_ & LISTITEM_SELECTED; }
  bool hasFocus() const { return state_ & LISTITEM_FOCUS; }
  bool isEnabled() const { return !(state_ & LISTITEM_DISABLED); }
  bool isDraggable() const { return state_ & LISTITEM_DRAGGABLE; }
  bool isIconOwned() const { return state_ & LISTITEM_ICON_OWNED; }

  // Into the box of its row, in the list's coordinates.
  virtual void draw(const UiList& list, UiDC& dc, int x, int y, int w, int h) const;
  // 0 nowhere, 1 on the icon, 2 on the text; relative to the box.
  virtual int hitItem(const UiList& list, int x, int y) const;
  virtual void setText(const UiString& text) { label_ = text; }
  // The old icon is not released, and the ownership stays as it was.
  virtual void setIcon(UiIcon* icon) { icon_ = icon; }
  virtual void setFocus(bool focus) { setBit(LISTITEM_FOCUS, focus); }
  virtual void setSelected(bool selected) { setBit(LISTITEM_SELECTED, selected); }
  virtual void setEnabled(bool enabled) { setBit(LISTITEM_DISABLED, !enabled); }
  virtual void setDraggable(bool draggable) { setBit(LISTITEM_DRAGGABLE, draggable); }
  virtual void setIconOwned(uint32_t flags) {
    setBit(LISTITEM_ICON_OWNED, flags & LISTITEM_ICON_OWNED);
  }
  virtual int getWidth(const UiList& list) const;
  virtual int getHeight(const UiList& list) const;
  virtual void create();
  virtual void detach();
  virtual void destroy();

  void save(UiStream& stream) const override;
  void load(UiStream& stream) override;

 private:
  friend class UiList;

  void setBit(uint32_t bit, bool on) { state_ = on ? state_ | bit : state_ & ~bit; }

  UiString label_;
  UiIcon* icon_;
  void* data_;
  uint32_t state_ = 0;
};

class UiList : public UiItemView {
  UI_CLASS(UiList);

 public:
  static constexpr int kNoItem = -1;
  // Greater than 0 when a belongs after b.
  using Compare = int (*)(const UiListItem& a, const UiListItem& b);

  explicit UiList(UiComposite* parent, int visible_items = 0, UiObject* target = nullptr,
                  UiMessageId message = 0, uint32_t options = LIST_EXTENDED_SELECT,
                  const UiRectangle& bounds = {});
  ~UiList() override;

  int getNumItems() const { return static_cast<int>(items_.size()); }
  UiListItem* retrieveItem(int index) const { return &itemAt(index, __func__); }

  // These answer the index.
  int insertItem(int index, std::unique_ptr<UiListItem> item, bool notify = false);
  int insertItem(int index, const UiString& text, UiIcon* icon = nullptr, void* data = nullptr,
                 bool notify = false) {
    return insertItem(index, createItem(text, icon, data), notify);
  }
  int replaceItem(int index, std::unique_ptr<UiListItem> item, bool notify = false);
  int replaceItem(int index, const UiString& text, UiIcon* icon = nullptr, void* data = nullptr,
                  bool notify = false) {
    return replaceItem(index, createItem(text, icon, data), notify);
  }
  int appendItem(std::unique_ptr<UiListItem> item, bool notify = false) {
    return insertItem(getNumItems(), std::move(item), notify);
  }
  int appendItem(const UiString& text, UiIcon* icon = nullptr, void* data = nullptr,
                 bool notify = false) {
    return insertItem(getNumItems(), text, icon, data, notify);
  }
  int prependItem(std::unique_ptr<UiListItem> item, bool notify = false) {
    return insertItem(0, std::move(item), notify);
  }
  int prependItem(const UiString& text, UiIcon* icon = nullptr, void* data = nullptr,
                  bool notify = false) {
    return insertItem(0, text, icon, data, notify);
  }
  void removeItem(int index, bool notify = false);
  // Reports SEL_DELETED for each item, but no change of the current one.
  void clearItems(bool notify = false);

  void setItemText(int index, const UiString& text);
  UiString getItemText(int index) const { return itemAt(index, __func__).label_; }
  void setItemIcon(int index, UiIcon* icon);
  UiIcon* getItemIcon(int index) const { return itemAt(index, __func__).icon_; }
  void setItemData(int index, void* data) { itemAt(index, __func__).data_ = data; }
  void* getItemData(int index) const { return itemAt(index, __func__).data_; }
  bool isItemSelected(int index) const { return itemAt(index, __func__).isSelected(); }
  bool isItemEnabled(int index) const { return itemAt(index, __func__).isEnabled(); }
  bool isItemCurrent(int index) const { return index == current_; }
  // Whether a pixel of its row shows.
  bool isItemVisible(int index) const;
  // These answer whether anything changed.
  bool enableItem(int index);
  bool disableItem(int index);

  int getCurrentItem() const { return current_; }
  void setCurrentItem(int index, bool notify = false);
  int getAnchorItem() const { return anchor_; }
  void setAnchorItem(int index);
  // The first selected item after `index`, or kNoItem.
  int getNextSelectedItem(int index = kNoItem) const;
  bool selectItem(int index, bool notify = false);
  bool deselectItem(int index, bool notify = false);
  bool toggleItem(int index, bool notify = false);
  bool killSelection(bool notify = false);
  // Selects from the anchor to `index`, and deselects what the last range held beyond it.
  bool extendSelection(int index, bool notify = false);

  // Needs a sort function. The current, anchor and extent keep their indices.
  void sortItems();
  void setSortFunc(Compare compare) { sort_ = compare; }
  static int compareAscending(const UiListItem& a, const UiListItem& b);
  static int compareDescending(const UiListItem& a, const UiListItem& b);
  // kNoItem when none matches. `start` is kNoItem or an index.
  int findItem(const UiString& text, int start = kNoItem,
               uint32_t flags = FIND_FORWARD | FIND_WRAP) const;

  // In the window's coordinates; kNoItem off the rows.
  int getItemAt(int x, int y) const;
  int hitItem(int index, int x, int y) const;
  void makeItemVisible(int index);
  void updateItem(int index);

  UiFont* getFont() const { return font_; }
  void setFont(UiFont* font);
  const UiColorRef& getTextColor() const { return text_color_; }
  void setTextColor(const UiColorRef& color) { changeColor(text_color_, color); }
  const UiColorRef& getSelBackColor() const { return sel_back_color_; }
  void setSelBackColor(const UiColorRef& color) { changeColor(sel_back_color_, color); }
  const UiColorRef& getSelTextColor() const { return sel_text_color_; }
  void setSelTextColor(const UiColorRef& color) { changeColor(sel_text_color_, color); }
  int getNumVisible() const { return visible_items_; }
  void setNumVisible(int count);
  uint32_t getListStyle() const { return options_ & LIST_STYLE_MASK; }
  void setListStyle(uint32_t style) { replaceOptions(LIST_STYLE_MASK, style); }
  int getItemHeight() const;

  void create() override;
  void detach() override;
  void layout() override;
  void recalc() override;
  void setFocus() override;
  void killFocus() override;
  int getDefaultHeight(int width) override;
  int getContentWidth() override;
  int getContentHeight() override;
  void drawBackground(UiDC& dc, const UiRectangle& rectangle) override;

  void save(UiStream& stream) const override;
  void load(UiStream& stream) override;

  UiResult onCrossing(const UiMessage& message);
  UiResult onMotion(const UiMessage& message);
  UiResult onAutoScroll(const UiMessage& message);
  UiResult onLeftButtonPress(const UiMessage& message);
  UiResult onLeftButtonRelease(const UiMessage& message);
  UiResult onRightButtonPress(const UiMessage& message);
  UiResult onKeyPress(const UiMessage& message);
  UiResult onKeyRelease(const UiMessage& message);
  UiResult onFocusIn(const UiMessage& message);
  UiResult onFocusOut(const UiMessage& message);
  bool onQueryHint(const UiMessage& message);
  void onCmdSetValue(const UiMessage& message) { setCurrentItem(message.integer()); }
  void onCmdSetIntValue(const UiMessage& message) { setCurrentItem(message.as<int32_t>()); }
  void onCmdGetIntValue(const UiMessage& message) { message.as<int32_t>() = current_; }

 protected:
  UiList();

  virtual std::unique_ptr<UiListItem> createItem(const UiString& text, UiIcon* icon, void* data);

 private:
  UiListItem& itemAt(int index, const char* operation) const;
  void report(bool notify, UiMessageType type, int index);
  // Through the list's own handlers, which pass it on with the list's message id.
  UiResult tellSelf(UiMessageType type, int index) {
    return handle(this, uiSelector(type), uiToData(index));
  }
  bool isCurrentUsable() const {
    return current_ >= 0 && current_ < getNumItems() && items_[current_]->isEnabled();
  }
  void commandIfUsable() {
    if (isCurrentUsable()) tellSelf(SEL_COMMAND, current_);
  }
  uint32_t selectMode() const { return options_ & LIST_SELECT_MASK; }
  void measure();
  void changeColor(UiColorRef& field, const UiColorRef& color) {
    if (field.value() != color.value()) updateArea();
    field = color;
  }
  void moveCurrentTo(int index, const UiEvent& event);
  void followPointer(int index);

  std::vector<std::unique_ptr<UiListItem>> items_;
  int anchor_ = kNoItem;
  int current_ = kNoItem;
  int extent_ = kNoItem;
  int cursor_item_ = kNoItem;
  UiFont* font_ = nullptr;
  UiColorRef text_color_;
  UiColorRef sel_back_color_;
  UiColorRef sel_text_color_;
  int list_width_ = 1;
  int item_height_ = 1;
  int visible_items_ = 0;
  Compare sort_ = nullptr;
  bool pressed_was_selected_ = false;
};
