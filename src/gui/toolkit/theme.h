// The look of the standard widgets. This base is the plain theme: it answers false or nothing,
// which tells the widget to draw or measure itself. Coordinates are the widget's own.
#pragma once

#include <cstdint>
#include <optional>

#include "gui/base/color.h"
#include "gui/base/geometry.h"
#include "gui/base/png.h"

class UiButton;
class UiDC;
class UiHeader;
class UiLabel;
class UiMDIChild;
class UiMenuButton;
class UiMenuTitle;
class UiPacker;
class UiProgressBar;
class UiScrollbar;
class UiSlider;
class UiWindow;

enum UiThemeColor {
  THEME_COLOR_BASE,
  THEME_COLOR_BORDER,
  THEME_COLOR_HILITE,
  THEME_COLOR_SHADOW,
  THEME_COLOR_FORE,
  THEME_COLOR_BACK,
  THEME_COLOR_SELFORE,
  THEME_COLOR_SELBACK,
  THEME_COLOR_FRAME,
};

enum UiMDIButtonKind { MDIBUTTON_CLOSE, MDIBUTTON_MAXIMIZE, MDIBUTTON_MINIMIZE, MDIBUTTON_RESTORE };
enum UiMarkKind { MARK_RADIO, MARK_CHECK };

// The pressed parts of a scroll bar.
inline constexpr uint8_t SCROLLBAR_PART_INCREMENT = 0x01;
inline constexpr uint8_t SCROLLBAR_PART_DECREMENT = 0x02;
inline constexpr uint8_t SCROLLBAR_PART_PAGE_AFTER = 0x04;
inline constexpr uint8_t SCROLLBAR_PART_PAGE_BEFORE = 0x08;
inline constexpr uint8_t SCROLLBAR_PART_THUMB = 0x10;

class UiTheme {
 public:
  static constexpr int kPlainMarkSize = 13;
  static constexpr int kPlainScrollbarSize = 15;

  virtual ~UiTheme() = default;

  // The back ends of the theme's images.
  virtual void create() {}
  virtual void destroy() {}

  virtual std::optional<UiColor> getColor(UiThemeColor) const { return {}; }
  // Whether widgets repaint when the pointer enters or leaves them.
  virtual bool trackHover() const { return false; }

  virtual std::optional<int> getMDICaptionHeight(UiMDIChild&) const { return {}; }
  virtual std::optional<int> getMDIBorderWidth(UiMDIChild&) const { return {}; }
  virtual std::optional<UiRegion> getMDIChildShape(UiMDIChild&) const { return {}; }
  virtual bool drawMDIChildFrame(UiDC&, UiMDIChild&) { return false; }
  virtual bool layoutMDIChild(UiMDIChild&) { return false; }
  virtual std::optional<int> getMDIButtonWidth(UiWindow& /*button*/) const { return {}; }
  virtual std::optional<int> getMDIButtonHeight(UiWindow& /*button*/) const { return {}; }
  virtual bool drawMDIButton(UiDC&, UiButton&, UiMDIButtonKind) { return false; }
  virtual bool drawMDIWindowButton(UiDC&, UiLabel& /*button*/) { return false; }
  virtual bool drawRootBackground(UiDC&, UiWindow&) { return false; }
  virtual bool drawDragCorner(UiDC&, UiWindow& /*corner*/) { return false; }

  virtual std::optional<int> getMarkSize(UiMarkKind) const { return {}; }
  // Draws the whole button; `check` is 0 clear, 1 checked, 2 neither.
  virtual bool drawMark(UiDC&, UiLabel& /*button*/, UiMarkKind, uint8_t /*check*/) { return false; }
  virtual int getScrollbarSize() const { return kPlainScrollbarSize; }
  virtual bool drawScrollbar(UiDC&, UiScrollbar&, uint8_t /*pressed_parts*/, int /*thumb_size*/,
                             int /*thumb_position*/) {
    return false;
  }
  virtual bool drawProgressBar(UiDC&, UiProgressBar&) { return false; }
  // Marks for repaint what differs between the two values.
  virtual bool updateProgress(UiProgressBar&, uint32_t /*value*/, uint32_t /*old_value*/) {
    return false;
  }
  virtual bool drawHeader(UiDC&, UiHeader&) { return false; }
  virtual bool drawSlider(UiDC&, const UiRectangle& /*clip*/, UiSlider&) { return false; }
  virtual bool drawMenuButton(UiDC&, UiMenuButton&) { return false; }
  virtual bool drawMenuTitle(UiDC&, UiMenuTitle&, const UiRectangle& /*clip*/) { return false; }
  virtual bool drawTextFieldFrame(UiDC&, const UiRectangle&, UiWindow&) { return false; }
  virtual bool drawComboFrame(UiDC&, UiPacker&) { return false; }
  // The groove around a frame.
  virtual bool drawFrame(UiDC&, const UiRectangle&) { return false; }

  // A theme that draws from pictures takes its share of them, and gives it back.
  virtual void loadBitmaps() {}
  virtual void releaseBitmaps() {}
};

// The program's own pictures, which it supplies before UiApp::init and keeps alive. Either may be
// empty.
struct UiBranding {
  UiPngData logo;       // for the desktop's background
  UiPngData mini_icon;  // for frames that have none of their own
};
inline UiBranding uiBranding;
