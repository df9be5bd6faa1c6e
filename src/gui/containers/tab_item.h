// A tab of a tab bar or book, and a page with the themed background.
#pragma once

#include "gui/containers/tab_bar.h"
#include "gui/widgets/label.h"
#include "gui/widgets/strips.h"

// The side of the page on which the tab stands.
inline constexpr uint32_t TABITEM_TOP = 0;
inline constexpr uint32_t TABITEM_LEFT = 0x800000;
inline constexpr uint32_t TABITEM_RIGHT = 0x1000000;
inline constexpr uint32_t TABITEM_BOTTOM = 0x1800000;
inline constexpr uint32_t TABITEM_ORIENTATION_MASK = 0x1800000;

class UiTabItem : public UiLabel {
  UI_CLASS(UiTabItem);

 public:
  UiTabItem(UiTabBar* parent, const UiString& text, UiIcon* icon = nullptr,
            uint32_t options = TABITEM_TOP | ICON_BEFORE_TEXT, const UiRectangle& bounds = {},
            const UiPadding& padding = {6, 6, 2, 2});

  uint32_t getTabOrientation() const { return options_ & TABITEM_ORIENTATION_MASK; }
  void setTabOrientation(uint32_t style);

  bool canFocus() const override { return true; }
  void drawBackground(UiDC& dc, const UiRectangle& rectangle) override;
  void paint(UiDC& dc, const UiRectangle& rectangle) override;

 protected:
  UiTabItem() = default;

 private:
  void drawOutline(UiDC& dc) const;
  void drawContents(UiDC& dc, const UiRectangle& rectangle);
  void open(const UiMessage& message) {
    command(getParent(), UiTabBar::ID_OPEN_ITEM, message.data);
  }
  void setPressed(bool pressed);

  void onFocusChange(const UiMessage& message);
  bool onLeftButtonPress(const UiMessage& message);
  bool onLeftButtonRelease(const UiMessage& message);
  void onUngrabbed(const UiMessage& message);
  bool onKey(const UiMessage& message);
  void onHotKeyPress(const UiMessage& message);
  void onHotKeyRelease() {}

  UiStripPainter strips_;
};

class UiTabFrame : public UiPacker {
  UI_CLASS(UiTabFrame);

 public:
  explicit UiTabFrame(UiComposite* parent, uint32_t options = 0, const UiRectangle& bounds = {});

  void layout() override;
  void paint(UiDC& dc, const UiRectangle& rectangle) override;

 private:
  UiStripPainter strips_;
};
