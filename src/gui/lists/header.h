// The row of captions above the columns of a list, or the column beside its rows.
//
// The target gets SEL_COMMAND when a section is clicked and SEL_CHANGED when one is resized, with
// the section's index as the data. An index out of range is fatal.
#pragma once

#include <memory>
#include <vector>

#include "gui/toolkit/axis.h"
#include "gui/widgets/control.h"
#include "gui/widgets/frame.h"

inline constexpr uint32_t HEADER_BUTTON = 0x8000;  // the sections can be clicked
inline constexpr uint32_t HEADER_HORIZONTAL = 0;
inline constexpr uint32_t HEADER_VERTICAL = 0x10000;
inline constexpr uint32_t HEADER_TRACKING = 0x20000;  // else a size changes when the drag ends
inline constexpr uint32_t HEADER_STYLE_MASK = 0x38000;

class UiHeader;
class UiIcon;

enum class UiSortArrow : uint8_t { kDown, kUp, kNone };

class UiHeaderItem : public UiObject {
  UI_CLASS(UiHeaderItem);

 public:
  // The icon stays the caller's.
  explicit UiHeaderItem(UiString text = {}, UiIcon* icon = nullptr, int size = 0,
                        void* data = nullptr)
      : label_(std::move(text)), icon_(icon), size_(size), data_(data) {}

  const UiString& getText() const { return label_; }
  UiIcon* getIcon() const { return icon_; }
  // Along the header.
  int getSize() const { return size_; }
  void* getData() const { return data_; }
  UiSortArrow getArrowDir() const { return arrow_; }
  virtual void setText(const UiString& text) { label_ = text; }
  virtual void setIcon(UiIcon* icon) { icon_ = icon; }

  virtual int getWidth(const UiHeader& header) const;
  virtual int getHeight(const UiHeader& header) const;
  // The icon, the caption and the arrow, but neither the background nor the frame.
  virtual void draw(const UiHeader& header, UiDC& dc, const UiRectangle& box) const;

  virtual void create();
  virtual void detach();
  virtual void destroy() {}
  void save(UiStream& stream) const override;
  void load(UiStream& stream) override;

 private:
  friend class UiHeader;

  UiString label_;
  UiIcon* icon_;
  int size_;
  void* data_;
  UiSortArrow arrow_ = UiSortArrow::kNone;
};

class UiHeader : public UiFrame {
  UI_CLASS(UiHeader);

 public:
  enum : UiMessageId { ID_TIPTIMER = ID_FIRST_OWN, ID_LAST };
  static constexpr int kNoItem = -1;

  struct Section {
    int index = kNoItem;
    UiRectangle box;
  };

  explicit UiHeader(UiComposite* parent, UiObject* target = nullptr, UiMessageId message = 0,
                    uint32_t options = HEADER_BUTTON | HEADER_TRACKING | FRAME_THICK,
                    const UiRectangle& bounds = {}, const UiPadding& padding = UiPadding::all(2));

  int getNumItems() const { return static_cast<int>(items_.size()); }
  UiHeaderItem* retrieveItem(int index) const { return &itemAt(index, __func__); }
  // All of these return the index. A replacement keeps the section's size.
  int insertItem(int index, std::unique_ptr<UiHeaderItem> item, bool notify = false);
  int replaceItem(int index, std::unique_ptr<UiHeaderItem> item, bool notify = false);
  int appendItem(std::unique_ptr<UiHeaderItem> item, bool notify = false) {
    return insertItem(getNumItems(), std::move(item), notify);
  }
  int prependItem(std::unique_ptr<UiHeaderItem> item, bool notify = false) {
    return insertItem(0, std::move(item), notify);
  }
  int insertItem(int index, const UiString& text, UiIcon* icon = nullptr, int size = 0,
                 void* data = nullptr, bool notify = false) {
    return insertItem(index, createItem(text, icon, std::max(size, 0), data), notify);
  }
  int replaceItem(int index, const UiString& text, UiIcon* icon = nullptr, int size = 0,
                  void* data = nullptr, bool notify = false) {
    return replaceItem(index, createItem(text, icon, std::max(size, 0), data), notify);
  }
  int appendItem(const UiString& text, UiIcon* icon = nullptr, int size = 0, void* data = nullptr,
                 bool notify = false) {
    return insertItem(getNumItems(), text, icon, size, data, notify);
  }
  int prependItem(const UiString& text, UiIcon* icon = nullptr, int size = 0, void* data = nullptr,
                  bool notify = false) {
    return insertItem(0, text, icon, size, data, notify);
  }
  void removeItem(int index, bool notify = false);
  void clearItems(bool notify = false);
  // Notifies with SEL_CHANGED for both.
  void swapItems(int first, int second, bool notify = false);

  UiString getItemText(int index) const { return itemAt(index, __func__).label_; }
  UiIcon* getItemIcon(int index) const { return itemAt(index, __func__).icon_; }
  int getItemSize(int index) const { return itemAt(index, __func__).size_; }
  void* getItemData(int index) const { return itemAt(index, __func__).data_; }
  UiSortArrow getArrowDir(int index) const { return itemAt(index, __func__).arrow_; }
  void setItemText(int index, const UiString& text);
  void setItemIcon(int index, UiIcon* icon);
  void setItemSize(int index, int size);
  void setItemData(int index, void* data) { itemAt(index, __func__).data_ = data; }
  void setArrowDir(int index, UiSortArrow arrow) {
    changeLook(itemAt(index, __func__).arrow_, arrow);
  }

  // A section that is not shown takes no room.
  virtual bool isItemShown(int /*index*/) const { return true; }
  // The shown ones. A horizontal header's begin behind its left padding.
  std::vector<Section> sections() const;
  // From the start of the first section.
  int getItemOffset(int index) const;
  int getItemAt(int coordinate) const;
  // The one that is drawn pushed in, if any.
  int getPressedItem() const { return pushed_in_ ? active_.index : kNoItem; }
  // Whether the sections being drawn stand on the theme's pictures rather than in plain frames.
  bool isDrawnByTheme() const { return drawn_by_theme_; }

  uint32_t getHeaderStyle() const { return options_ & HEADER_STYLE_MASK; }
  void setHeaderStyle(uint32_t style);
  bool isVertical() const { return hasOption(HEADER_VERTICAL); }
  UiFont* getFont() const { return font_; }
  void setFont(UiFont* font) { changeLayout(font_, uiRequireFont(*this, font)); }
  const UiColorRef& getTextColor() const { return text_color_; }
  void setTextColor(const UiColorRef& color) { changeColor(text_color_, color); }
  void setHelpText(const UiString& text) { help_ = text; }

  void create() override;
  void detach() override;
  void layout() override;
  int getDefaultWidth() override;
  int getDefaultHeight(int width) override;
  void drawBackground(UiDC& dc, const UiRectangle& rectangle) override;
  void paint(UiDC& dc, const UiRectangle& rectangle) override;
  void save(UiStream& stream) const override;
  void load(UiStream& stream) override;

  UiResult onLeftButtonPress(const UiMessage& message);
  UiResult onLeftButtonRelease(const UiMessage& message);
  UiResult onMotion(const UiMessage& message);
  UiResult onUngrabbed(const UiMessage& message);

 protected:
  UiHeader() = default;

  virtual std::unique_ptr<UiHeaderItem> createItem(const UiString& text, UiIcon* icon, int size,
                                                   void* data);

 private:
  UiHeaderItem& itemAt(int index, const char* operation) const;
  void report(bool notify, UiMessageType type, int index);
  UiAxis axis() const { return {isVertical()}; }
  int extentOf(const UiHeaderItem& item) const;
  // The header's default size, turned as for a horizontal one.
  UiPoint defaultExtents() const;
  void drawSectionFrame(UiDC& dc, const UiRectangle& box, bool pushed_in) const;

  // The section whose trailing edge, or whose button, a press at `along` takes.
  std::optional<Section> edgeAt(int along) const;
  std::optional<Section> buttonAt(int along) const;
  UiCursor* resizeCursor() const;
  void setPushedIn(bool pushed_in);
  void dragEdge(int along);
  void invertSplitLine();
  void endPress();

  void onTipTimer();
  bool onQueryHint(const UiMessage& message);
  bool onQueryHelp(const UiMessage& message) { return uiAnswerTextQuery(*this, message, help_); }

  std::vector<std::unique_ptr<UiHeaderItem>> items_;
  UiColorRef text_color_;
  UiFont* font_ = nullptr;
  UiString help_;
  UiWindowTimer tip_timer_{*this};
  Section active_;  // the one being pressed or resized, with the size it is dragged to
  bool pushed_in_ = false;
  bool drawn_by_theme_ = false;
  int grip_offset_ = 0;  // of the pointer from the dragged edge
};
