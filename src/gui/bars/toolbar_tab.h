// The small button beside a tool bar that hides and shows it. The bar is the next sibling, or else
// the previous one. The target gets SEL_COMMAND with 1 when the user collapses it, and 0 otherwise.
#pragma once

#include "gui/widgets/control.h"
#include "gui/widgets/frame.h"
#include "gui/widgets/strips.h"

inline constexpr uint32_t TOOLBARTAB_HORIZONTAL = 0;     // at the left of a row
inline constexpr uint32_t TOOLBARTAB_VERTICAL = 0x8000;  // on top of a column

class UiToolbarTab : public UiFrame {
  UI_CLASS(UiToolbarTab);

 public:
  enum : UiMessageId { ID_COLLAPSE = ID_FIRST_OWN, ID_UNCOLLAPSE };

  explicit UiToolbarTab(UiComposite* parent, UiObject* target = nullptr, UiMessageId message = 0,
                        uint32_t options = TOOLBARTAB_HORIZONTAL, const UiRectangle& bounds = {});

  bool isCollapsed() const { return collapsed_; }
  void collapse(bool collapsed);
  uint32_t getTabStyle() const { return options_ & TOOLBARTAB_VERTICAL; }
  void setTabStyle(uint32_t style);

  void enable() override { uiSetEnabled(*this, true); }
  void disable() override { uiSetEnabled(*this, false); }
  int getDefaultWidth() override;
  int getDefaultHeight(int width) override;
  void drawBackground(UiDC& dc, const UiRectangle& rectangle) override;
  void paint(UiDC& dc, const UiRectangle& rectangle) override;
  void save(UiStream& stream) const override;
  void load(UiStream& stream) override;

 protected:
  UiToolbarTab() = default;

 private:
  UiWindow* toolbar() const { return getNext() ? getNext() : getPrev(); }
  // Whether its long side is the vertical one.
  bool standsUpright() const { return hasOption(TOOLBARTAB_VERTICAL) == collapsed_; }
  int defaultLength() const;
  void drawPlainFace(UiDC& dc) const;
  void drawPlainMarks(UiDC& dc) const;
  void drawThemed(UiDC& dc, uint32_t mode);
  void setPressed(bool pressed);
  void finishPress(bool toggle);

  void onUpdate(const UiMessage& message);
  void onCrossing(const UiMessage& message);
  bool onLeftButtonPress(const UiMessage& message);
  bool onLeftButtonRelease(const UiMessage& message);
  bool onKeyPress(const UiMessage& message);
  bool onKeyRelease(const UiMessage& message);
  void onUngrabbed(const UiMessage& message);
  void onCmdCollapse(const UiMessage& message) { collapse(message.id() == ID_COLLAPSE); }
  void onUpdCollapse(const UiMessage& message);

  UiColorRef active_color_ = UiColor{0xFFE09C96};  // a pale blue
  bool collapsed_ = false;
  bool down_ = false;
  UiStripPainter strips_;
};
