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
  bool drawMark(UiDC& dc, UiLabel& button, UiMarkKind kind, uint8_t check) override;
  bool drawMenuTitle(UiDC& dc, UiMenuTitle& title, const UiRectangle& clip) override;
  // The drop-down arrow shares the scroll bars' buttons and arrows.
  bool drawMenuButton(UiDC& dc, UiMenuButton& button) override;
  // Horizontal sliders without the wide bar get a groove and a head from pictures.
  bool drawSlider(UiDC& dc, const UiRectangle& clip, UiSlider& slider) override;
  bool drawProgressBar(UiDC& dc, UiProgressBar& bar) override;
  bool updateProgress(UiProgressBar& bar, uint32_t value, uint32_t old_value) override;

  // The pictures that every built-in theme of the process shares: decoded when the first theme is
  // made, deleted when the last one goes.
  enum Strip {
    kBorder,
    kCaption,
    kSquareCaption,
    kClose,
    kMaximize,
    kMinimize,
    kRestore,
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
    kLogo,
    kProgressChunk,
    kProgressTrough,
    kHeaderItem,
    kHeaderEnd,
    kSmallCaption,
    kSmallClose,
    kSmallMaximize,
    kSmallMinimize,
    kDragCorner,
    kMenuButton,
    kUnused28,
    kSliderGroove,
    kUnused30,
    kUnused31,
    kSliderHeadUp,
    kSliderHead,
    kStripCount,
  };
  // How many themes use the shared pictures, and one of them (null where there is none, as for an
  // empty logo).
  static int sharedUsers();
  static UiImage* sharedStrip(Strip which);

  bool drawHeader(UiDC& dc, UiHeader& header) override;
  void loadBitmaps() override;
  void releaseBitmaps() override;

 private:
  UiImage* strip(Strip which) const { return sharedStrip(which); }
  static Strip captionStrip(const UiMDIChild& child);
  bool isSmall(UiWindow& button) const;
  bool drawPlainSlider(UiDC& dc, const UiRectangle& clip, UiSlider& slider);

  UiApp* app_;
};

// For UiDesktopParts::make_theme.
std::unique_ptr<UiTheme> uiMakeDesktopTheme(UiApp* app);
