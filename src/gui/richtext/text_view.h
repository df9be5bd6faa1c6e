// The scrolling window that shows one rich text: margins, sizes for the parent's layout, keyboard
// moves between links, selection with copying, a small context menu, the text's tooltips and the
// opening of links.
//
//   auto* view = new CvTextView(parent, target, ID_TEXT, 0);
//   view->setText(u"Архив <b>создан</b>. <a href='details'>Подробнее</a>");
//
// A link goes to the target first (SEL_COMMAND with the view's id and the URL as data), then to a
// verb of the text, then to an anchor of that name, which the view scrolls to.
#pragma once

#include <array>
#include <memory>

#include "gui/containers/scroll_area.h"
#include "gui/richtext/text_layout.h"

class CvTextView;
class UiMenuPane;

inline constexpr uint32_t TEXTVIEW_BASE_COLOR = 0x100000;  // else the back colour
inline constexpr uint32_t TEXTVIEW_JUSTIFIED = 0x200000;
inline constexpr uint32_t TEXTVIEW_READ_ONLY = 0x400000;

// Repaints its view where the layout asks.
class CvTextLayoutView : public CvTextLayout {
 public:
  CvTextLayoutView(CvTextView* view, uint32_t options);
  void invalidate(const UiRectangle& rectangle) override;

 private:
  CvTextView* view_;
};

class CvTextView : public UiScrollArea {
  UI_CLASS(CvTextView);

 public:
  enum : UiMessageId {
    ID_OPEN_LINK = ID_FIRST_OWN,
    ID_COPY,
    ID_COPY_ALL,
    ID_SELECT_ALL,
    ID_LAST,
  };

  CvTextView(UiComposite* parent, UiObject* target, UiMessageId message, uint32_t options,
             const UiRectangle& bounds = {});
  // With a layout that the caller made, such as one that paints itself in its own way.
  CvTextView(Processor::AutoRef<CvTextLayout> layout, UiComposite* parent, UiObject* target,
             UiMessageId message, uint32_t options);
  ~CvTextView() override;

  // Replaces the text; the answer is the parser's.
  bool setText(const UiString& markup);
  bool setTextFromElement(const CvXMLParser::tag& element);
  bool setBlockContent(const UiString& id, const CvXMLParser::tag* element);
  CvTextLayout& textLayout() { return *layout_; }
  // Takes the layout's colours and margins from the view. Null is refused.
  void setLayout(Processor::AutoRef<CvTextLayout> layout);
  // The context menu of the last right-button press, if any.
  UiMenuPane* contextMenu() const { return menu_.get(); }

  void setMargins(int left, int right, int top, int bottom);
  // A text of any length asks its parent for the height of no more than `lines` lines of its
  // font, and scrolls what is taller; 0 asks for the whole text.
  void setMaximumLines(int lines);
  void setFont(UiFont* font);
  void setTextColor(const UiColorRef& color);
  void setLinkColor(const UiColorRef& color);
  void setBackColor(const UiColorRef& color) override;
  bool showBlock(const UiString& id);
  bool hideBlock(const UiString& id);
  bool enableBlock(const UiString& id);
  bool disableBlock(const UiString& id);

  // Asked first when a link opens; true when it took the link.
  virtual bool handleLink(const UiString& url, bool flag);

  void create() override;
  void destroy() override;
  void resize(int width, int height) override;
  void position(int x, int y, int width, int height) override;
  void layout() override;
  void recalc() override;
  int getDefaultWidth() override;
  int getDefaultHeight(int width) override;
  int getWidthForHeight(int height) override;
  int getContentWidth() override;
  int getContentHeight() override;
  bool canFocus() const override;
  void drawBackground(UiDC& dc, const UiRectangle& rectangle) override;

  // Content coordinates are the layout's.
  void windowToContent(int& x, int& y) const;
  void contentToWindow(int& x, int& y) const;
  void makeVisible(int x1, int y1, int x2, int y2, bool with_margins);
  void makePointVisible(int x, int y);

  UiResult onKeyPress(const UiMessage& message);
  UiResult onKeyRelease(const UiMessage& message);
  UiResult onHotKeyPress(const UiMessage& message);
  UiResult onLeftButtonPress(const UiMessage& message);
  UiResult onLeftButtonRelease(const UiMessage& message);
  UiResult onRightButtonPress(const UiMessage& message);
  UiResult onMotion(const UiMessage& message);
  UiResult onLeave(const UiMessage& message);
  UiResult onFocusIn(const UiMessage& message);
  UiResult onFocusOut(const UiMessage& message);
  UiResult onUngrabbed(const UiMessage& message);
  UiResult onSelectionRequest(const UiMessage& message);
  UiResult onClipboardLost(const UiMessage& message);
  UiResult onClipboardRequest(const UiMessage& message);
  UiResult onQueryHint(const UiMessage& message);
  UiResult onCmdOpenLink(const UiMessage& message);
  UiResult onCmdCopy(const UiMessage& message);
  UiResult onCmdCopyAll(const UiMessage& message);
  UiResult onCmdSelectAll(const UiMessage& message);
  UiResult onAutoScrollStep(const UiMessage& message);

 protected:
  CvTextView() = default;
  void moveContents(int x, int y) override;

 private:
  struct HeightEntry {
    int width = 0;
    int height = 0;
  };

  void resetCaches();
  // The height of the whole text laid out in `width`, with the margins.
  int textHeight(int width);
  void finishText();
  void relayout();
  int getWrapWidth(int width) const;
  void setLayoutViewport();
  // Whether the link is the target's, a verb's or an anchor's.
  bool routeLink(const UiString& url);
  void syncSelection();
  int visibility(const UiRectangle& content) const;
  UiResult takeKey(const UiMessage& message);
  void showFocusMark();

  int minimum_width_ = 0;
  int maximum_lines_ = 0;
  int wrap_width_ = 0;
  int margin_left_ = 4;
  int margin_right_ = 4;
  int margin_top_ = 4;
  int margin_bottom_ = 4;
  std::array<HeightEntry, 16> heights_{};
  int height_position_ = 0;
  Processor::AutoRef<CvTextLayout> layout_;
  int button_state_ = 0;
  bool pressed_inside_ = false;
  UiString clipboard_;
  std::unique_ptr<UiMenuPane> menu_;
  uint32_t hot_key_ = 0;
  // The link that the last key focused, only compared with the layout's focus; and the dotted
  // box drawn around it, in window coordinates.
  const TextBlock* key_focus_ = nullptr;
  UiRectangle focus_mark_;
};
