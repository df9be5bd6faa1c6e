// A line of a menu that does nothing, and the base of those that do.
#pragma once

#include "gui/widgets/label.h"
#include "gui/widgets/strips.h"

// The first two act when no target answers the entry's update.
inline constexpr uint32_t MENU_AUTOGRAY = 0x800000;
inline constexpr uint32_t MENU_AUTOHIDE = 0x1000000;
inline constexpr uint32_t MENU_OWNS_PANE = 0x2000000;  // of a title or a cascade
inline constexpr uint32_t MENU_SINGLE_LINE = 0x4000000;

class UiMenuCaption : public UiLabel {
  UI_CLASS(UiMenuCaption);

 public:
  UiMenuCaption(UiComposite* parent, const UiString& text, UiIcon* icon = nullptr,
                uint32_t options = 0);

  void setSelBackColor(const UiColorRef& color) { changeColor(selback_color_, color); }
  void setSelTextColor(const UiColorRef& color) { changeColor(seltext_color_, color); }
  // The highlight. While it is on, the update pass leaves the entry alone.
  virtual void setActive(bool active);

  void placeContents(int width) override;
  void destroy() override;
  void drawBackground(UiDC& dc, const UiRectangle& rectangle) override;
  void save(UiStream& stream) const override;
  void load(UiStream& stream) override;

  UiResult onUpdate(const UiMessage& message);

 protected:
  // Of the entries in a pane, whose texts line up whether or not they have an icon.
  static constexpr uint32_t kEntryOptions = JUSTIFY_LEFT | JUSTIFY_TOP | ICON_BEFORE_TEXT;
  static constexpr int kIconColumn = 22;
  static constexpr int kMarkSize = 16;  // also the right padding

  UiMenuCaption() = default;

  virtual bool looksHighlighted() const { return isActive(); }
  // Fills the background, draws the text, and leaves the device's colours those of the text.
  void drawGroundAndText(UiDC& dc, const UiRectangle& rectangle);
  // `picture` stacks a normal, a highlighted and a disabled mark.
  void drawMark(UiDC& dc, const UiPngData& picture, int x);
  // Moves the pane's highlight to this entry.
  void takeHighlight();

 private:
  UiColorRef selback_color_;
  UiColorRef seltext_color_;
  UiStripPainter marks_;
};
