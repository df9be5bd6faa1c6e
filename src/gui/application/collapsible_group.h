// A titled group that folds away to its header: a click on the header collapses the body or
// brings it back with a half-second slide. The task pane holds its links in these. Whether the
// group is collapsed is kept in its settings.
#pragma once

#include <memory>

#include "gui/widgets/packer.h"

class UiFont;
class UiImage;

// The group hides itself while none of its children is shown.
inline constexpr uint32_t GROUPBOX_AUTOHIDE = 0x10000;

class CvGroupBox : public UiPacker {
  UI_CLASS(CvGroupBox);

 public:
  enum State : uint32_t { kHover = 0x2, kPressed = 0x4, kCollapsed = 0x8 };
  static constexpr int kHeaderHeight = 21;
  static constexpr int kButtonSize = 19;
  static constexpr int kLeastWidth = 200;
  static constexpr int kWidthInEms = 21;
  // The slide takes this long.
  static constexpr int kAnimationMs = 550;
  static constexpr UiColor kTitleColor = 0xFFC65D21;
  static constexpr UiColor kHotTitleColor = 0xFFFF8E42;

  CvGroupBox(UiComposite* parent, const UiString& title, uint32_t options = LAYOUT_FILL_X,
             const UiRectangle& bounds = {}, const UiPadding& padding = {}, int h_spacing = 0,
             int v_spacing = 0);
  CvGroupBox();
  ~CvGroupBox() override;

  const UiString& getTitle() const { return title_; }
  uint32_t getState() const { return state_; }
  bool isCollapsed() const { return state_ & kCollapsed; }
  bool isAnimating() const { return hasFlag(FLAG_RECALC); }
  // A change of the collapsed bit slides the body when the group's window exists.
  virtual void setState(uint32_t state);
  // Paints the header again from scratch.
  virtual void invalidateHeader();

  void create() override;
  void destroy() override;
  void layout() override;
  void paintRegion(const UiRectangle& rectangle, UiDC* dc = nullptr) override;
  int getDefaultWidth() override;
  int getDefaultHeight(int width) override;
  void drawBackground(UiDC& dc, const UiRectangle& rectangle) override;
  void paint(UiDC& dc, const UiRectangle& rectangle) override;
  // Focus moves into the children of an open group only.
  bool isFocusContainer() const override { return !isCollapsed() && UiPacker::isFocusContainer(); }
  void saveSettings() override;
  bool loadSettings() override;

  UiResult onMotion(const UiMessage& message);
  UiResult onLeave(const UiMessage& message);
  UiResult onLeftButtonPress(const UiMessage& message);
  UiResult onLeftButtonRelease(const UiMessage& message);
  UiResult onDisplayChanged(const UiMessage& message);
  UiResult onUpdate(const UiMessage& message);

 private:
  static bool onHeader(int y) { return y > 0 && y < kHeaderHeight; }
  void animate(bool expanding);
  void renderHeader();
  void renderBody();
  void releasePictures();
  int buttonX(int size) const { return width_ - padding_.right - size; }

  UiString title_;
  UiFont* font_ = nullptr;
  UiColorRef header_color_ = kUiWhite;
  std::unique_ptr<UiImage> header_cache_;
  std::unique_ptr<UiImage> body_cache_;
  uint32_t state_ = 0;
  bool counted_ = false;  // among the groups that share the pictures
};
