#include "gui/controls/arrow_frame.h"

#include "gui/toolkit/dc.h"

UI_DEFINE_CLASS(CvFrameToolbarTab, UiToolbarTab);

CvFrameToolbarTab::CvFrameToolbarTab() = default;

CvFrameToolbarTab::CvFrameToolbarTab(UiComposite* parent, UiObject* target, UiMessageId message)
    : UiToolbarTab(parent, target, message, FRAME_RAISED | LAYOUT_SIDE_LEFT) {}

void CvFrameToolbarTab::drawBackground(UiDC& dc, const UiRectangle& rectangle) {
  dc.fillRectangle(rectangle, back_color_);
  UiToolbarTab::drawBackground(dc, rectangle);
}

// The tab tells its frame when it has folded or unfolded the content; nothing more is to do.
UI_DEFINE_CLASS(CvArrowFrame, UiHorizontalFrame,
                on<&CvArrowFrame::onHandled>(SEL_COMMAND, CvArrowFrame::ID_TAB));

CvArrowFrame::CvArrowFrame() = default;

CvArrowFrame::CvArrowFrame(UiComposite* parent)
    : UiHorizontalFrame(parent, FRAME_LINE | LAYOUT_FILL_X, {}, {}, 4, 4),
      tab_(new CvFrameToolbarTab(this, this, ID_TAB)),
      content_(new UiHorizontalFrame(this, LAYOUT_FILL_X, {}, {}, 4, 4)) {
  tab_->setBackColor(back_color_);
}
