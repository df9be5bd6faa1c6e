// The strip along the bottom of a window, and the line of text that fills it.
#pragma once

#include <memory>

#include "gui/widgets/drag_corner.h"
#include "gui/widgets/label.h"
#include "gui/widgets/line_frames.h"

inline constexpr uint32_t STATUSBAR_WITH_DRAGCORNER = 0x20000;

// Shows the first that it can get of: the help text of the window under the pointer, that of the
// focused window, what its target sets, and its normal text.
class UiStatusline : public UiLabel {
  UI_CLASS(UiStatusline);

 public:
  explicit UiStatusline(UiComposite* parent, UiObject* target = nullptr, UiMessageId message = 0);

  const UiString& getNormalText() const { return normal_; }
  void setNormalText(const UiString& text);

  // The text does not count.
  int getDefaultWidth() override;
  int getMinimumWidth() override { return getDefaultWidth(); }
  int getDefaultHeight(int width) override;
  int getMinimumHeight(int width) override { return getDefaultHeight(width); }

  void save(UiStream& stream) const override;
  void load(UiStream& stream) override;

  UiResult onUpdate(const UiMessage& message);
  UiResult onDisplayChanged(const UiMessage& message);

 protected:
  UiStatusline() { setLabelStyle(LABEL_SINGLE_LINE | LABEL_ELLIPSIS); }

 private:
  void adaptFrameToTheme();

  UiString normal_;
};

// Further children stand to the right of the status line.
class UiStatusbar : public UiHorizontalFrame {
  UI_CLASS(UiStatusbar);

 public:
  explicit UiStatusbar(UiComposite* parent, uint32_t options = 0, const UiRectangle& bounds = {},
                       const UiPadding& padding = {}, int h_spacing = 0, int v_spacing = 0);
  ~UiStatusbar() override;

  UiDragCorner* getDragCorner() const { return corner_; }
  UiStatusline* getStatusLine() const { return line_; }
  // The corner shows only while it can resize the window.
  bool getCornerStyle() const { return hasOption(STATUSBAR_WITH_DRAGCORNER); }
  void setCornerStyle(bool with_corner);

  void destroy() override;
  void layout() override;
  void paint(UiDC& dc, const UiRectangle& rectangle) override;

  void save(UiStream& stream) const override;
  void load(UiStream& stream) override;

  UiResult onDisplayChanged(const UiMessage& message);

 protected:
  UiStatusbar();

 private:
  void renderBackground();

  UiDragCorner* corner_ = nullptr;
  UiStatusline* line_ = nullptr;
  std::unique_ptr<UiImage> background_;  // of the themed look, at the bar's size
};
