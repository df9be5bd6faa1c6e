// The built-in theme, for screens of more than 256 colours: frames with a shaded blue caption,
// rounded top corners and coloured caption buttons, and the program's logo on the desktop. What it
// does not draw, the widgets draw in the plain style.
#pragma once

#include <memory>

#include "gui/toolkit/theme.h"

class UiApp;
class UiImage;

class UiThemeXP : public UiTheme {
 public:
  explicit UiThemeXP(UiApp* app);
  ~UiThemeXP() override;

  void create() override;
  void destroy() override;
  bool trackHover() const override { return true; }
  std::optional<UiColor> getColor(UiThemeColor which) const override;
  bool drawTextFieldFrame(UiDC& dc, const UiRectangle& rectangle, UiWindow& field) override;
  bool drawComboFrame(UiDC& dc, UiPacker& combo) override;

  std::optional<int> getMDICaptionHeight(UiMDIChild& child) const override;
  std::optional<int> getMDIBorderWidth(UiMDIChild& child) const override;
  std::optional<UiRegion> getMDIChildShape(UiMDIChild& child) const override;
  bool drawMDIChildFrame(UiDC& dc, UiMDIChild& child) override;
  bool layoutMDIChild(UiMDIChild& child) override;
  std::optional<int> getMDIButtonWidth(UiWindow& button) const override;
  std::optional<int> getMDIButtonHeight(UiWindow& button) const override;
  bool drawMDIButton(UiDC& dc, UiButton& button, UiMDIButtonKind kind) override;
  bool drawMDIWindowButton(UiDC& dc, UiLabel& button) override;
  bool drawRootBackground(UiDC& dc, UiWindow& window) override;
  bool drawDragCorner(UiDC& dc, UiWindow& corner) override;
  int getScrollbarSize() const override;
  bool drawScrollbar(UiDC& dc, UiScrollbar& bar, uint8_t pressed_parts, int thumb_size,
                     int thumb_position) override;
  std::optional<int> getMarkSize(UiMarkKind kind) const override;
  bool drawMark(UiDC& dc, UiLabel& button, UiMarkKind kind, bool checked) override;
  bool drawMenuTitle(UiDC& dc, UiMenuTitle& title, const UiRectangle& clip) override;
  // The drop-down arrow shares the scroll bars' buttons and arrows.
  bool drawMenuButton(UiDC& dc, UiMenuButton& button) override;
  // Horizontal sliders without the wide bar; the others draw themselves.
  bool drawSlider(UiDC& dc, const UiRectangle& clip, UiSlider& slider) override;
  bool drawProgressBar(UiDC& dc, UiProgressBar& bar) override;
  bool updateProgress(UiProgressBar& bar, uint32_t value, uint32_t old_value) override;

 private:
  enum Strip {
    kBorder,
    kCaption,
    kSquareCaption,
    kClose,
    kMaximize,
    kMinimize,
    kRestore,
    kLogo,
    kProgressChunk,
    kProgressTrough,
    kRadioMark,
    kCheckMark,
    kScrollArrows,
    kScrollButtons,
    kScrollTroughVertical,
    kScrollTroughHorizontal,
    kScrollThumbVertical,
    kScrollThumbHorizontal,
    kScrollGripVertical,
    kScrollGripHorizontal,
    kDragCorner,
    kSliderGroove,
    kSliderHead,
    kStripCount,
  };

  UiImage* strip(Strip which) const { return strips_[which].get(); }

  UiApp* app_;
  std::unique_ptr<UiImage> strips_[kStripCount];
};

// For UiDesktopParts::make_theme.
std::unique_ptr<UiTheme> uiMakeDesktopTheme(UiApp* app);
