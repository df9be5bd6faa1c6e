/*
 * Puts a progress bar and a caption in one row for CvProgressBase to drive. No busy icon is made,
 * so setAnimation() has no effect here. The status-bar variant swaps places with the status line
 * each time it is shown or hidden.
 */
#include "gui/application/progress_status.h"

#include "gui/widgets/label.h"
#include "gui/widgets/progress_bar.h"
#include "gui/widgets/statusbar.h"

namespace {

constexpr uint32_t kBarOptions = FRAME_SUNKEN | LAYOUT_FIX_WIDTH | LAYOUT_FILL_Y;
constexpr uint32_t kCaptionOptions =
    ICON_BEFORE_TEXT | JUSTIFY_LEFT | LAYOUT_FILL_X | LAYOUT_CENTER_Y;
constexpr int kBarWidth = 100;

// Null when the parent is not a UiStatusbar; showing and hiding then affect the panel alone.
UiStatusline* statusLineOf(const UiWindow& panel) {
  const auto* bar = dynamic_cast<const UiStatusbar*>(panel.getParent());
  return bar ? bar->getStatusLine() : nullptr;
}

}  // namespace

UI_DEFINE_CLASS(CvProgressStatus, UiHorizontalFrame);

CvProgressStatus::CvProgressStatus(UiComposite* parent, uint32_t options)
    : UiHorizontalFrame(parent, options, {}, UiPadding::all(4), 4, 4),
      CvProgressBase(parent->getApp(), options) {
  bar_ = new UiProgressBar(this, nullptr, 0, kBarOptions, {0, 0, kBarWidth, 0}, UiPadding::all(2));
  // With a total of 100 the value is a percentage: 40 fills two fifths of the bar.
  bar_->setTotal(100);
  caption_ = new UiLabel(this, {}, nullptr, kCaptionOptions, {}, UiPadding::all(2));
}

UI_DEFINE_CLASS(CvProgressStatusBar, CvProgressStatus);

// The frame tells its children once that they are shown or hidden, as composites do.
void CvProgressStatusBar::show() {
  if (UiStatusline* line = statusLineOf(*this)) line->hide();
  UiHorizontalFrame::show();
}

void CvProgressStatusBar::hide() {
  if (UiStatusline* line = statusLineOf(*this)) line->show();
  UiHorizontalFrame::hide();
}
