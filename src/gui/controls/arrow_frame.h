// A row that begins with a tool bar tab and holds its content in a frame beside it: the tab folds
// the content away and brings it back.
#pragma once

#include "gui/bars/toolbar_tab.h"
#include "gui/widgets/line_frames.h"

// A tool bar tab that always shows the plain look, on its own back colour.
class CvFrameToolbarTab : public UiToolbarTab {
  UI_CLASS(CvFrameToolbarTab);

 public:
  CvFrameToolbarTab(UiComposite* parent, UiObject* target, UiMessageId message);
  CvFrameToolbarTab();

  void drawBackground(UiDC& dc, const UiRectangle& rectangle) override;
  void paint(UiDC& dc, const UiRectangle& rectangle) override { drawBackground(dc, rectangle); }
};

class CvArrowFrame : public UiHorizontalFrame {
  UI_CLASS(CvArrowFrame);

 public:
  enum : UiMessageId { ID_TAB = ID_FIRST_OWN };

  explicit CvArrowFrame(UiComposite* parent);
  CvArrowFrame();

  // Where the caller puts the children.
  UiHorizontalFrame* getContent() const { return content_; }
  CvFrameToolbarTab* getTab() const { return tab_; }

 private:
  CvFrameToolbarTab* tab_ = nullptr;
  UiHorizontalFrame* content_ = nullptr;
};
