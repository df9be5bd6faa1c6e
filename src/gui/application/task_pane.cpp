/*
 * Stacks the shown groups in a column inside the scroll area, placing them afresh in layout() and
 * only shifting them in moveContents(). FLAG_RECALC serves as the mark that a group is sliding:
 * SEL_COLLAPSED sets it, SEL_EXPANDED clears it, and layout() leaves the base class's scroll
 * layout out in between. The links below are menu commands that hold back their update requests
 * while an ancestor is hidden.
 */
#include "gui/application/task_pane.h"

#include <algorithm>

#include "gui/toolkit/app.h"
#include "gui/toolkit/font.h"

UI_DEFINE_CLASS(CvExplorerBar, UiScrollArea, on<&CvExplorerBar::onCollapsed>(SEL_COLLAPSED),
                on<&CvExplorerBar::onExpanded>(SEL_EXPANDED),
                on<&CvExplorerBar::onCmdGetIntValue>(SEL_COMMAND, ID_GETINTVALUE));

CvExplorerBar::CvExplorerBar() = default;

CvExplorerBar::CvExplorerBar(UiComposite* parent, uint32_t options)
    : UiScrollArea(parent, options) {
  back_color_ = kBackColor;
  // isAnimating() reads this flag, so it must be clear for a new pane to lay out its scroll bars.
  setFlag(FLAG_RECALC, false);
  setFlag(FLAG_SHOWN);
}

CvExplorerBar::~CvExplorerBar() = default;

template <typename Action>
void CvExplorerBar::forEachShownContent(Action action) {
  // The scroll bars and the corner are children as well and must not be stacked with the groups.
  for (UiWindow* child : shownChildren()) {
    if (isContent(*child)) action(*child);
  }
}

// A group gets the width inside the margins and the bar; one without LAYOUT_FILL_X its own.
void CvExplorerBar::placeContent() {
  int w = width_ - left_margin_ - right_margin_;
  // A pane 200 wide with margins of 10 and a bar of 16 leaves 164 for a group.
  if (vertical_->shown()) w -= vertical_->getDefaultWidth();
  // The scroll position is added to the margin: at a vertical position of -50 the first group
  // starts at -40.
  const int x = pos_x_ + left_margin_;
  int y = pos_y_ + top_margin_;
  forEachShownContent([&](UiWindow& child) {
    const int width = child.hasOption(LAYOUT_FILL_X) ? w : std::min(child.getDefaultWidth(), w);
    const int height = child.getDefaultHeight(width);
    child.position(x, y, width, height);
    y += height + spacing_;
  });
}

void CvExplorerBar::layout() {
  // The groups are placed for the bars as they stand, and the base layout may then show or hide
  // one, which changes the width left. A second pass places them again for the new state. The
  // limit of two keeps a bar that flips with each pass from looping forever.
  for (int pass = 0; pass < 2; ++pass) {
    const bool vertical_shown = vertical_->shown();
    const bool horizontal_shown = horizontal_->shown();
    placeContent();
    // The groups still follow the slide, but the bars wait for onExpanded().
    if (isAnimating()) break;
    UiScrollArea::layout();
    if (vertical_->shown() == vertical_shown && horizontal_->shown() == horizontal_shown) break;
  }
  vertical_->setLine(getApp()->getNormalFont()->getFontHeight());
  setFlag(FLAG_DIRTY, false);
}

int CvExplorerBar::getDefaultWidth() {
  int widest = 0;
  bool any = false;
  forEachShownContent([&](UiWindow& child) {
    widest = std::max(widest, child.getDefaultWidth());
    any = true;
  });
  return any ? widest + left_margin_ + right_margin_ : 0;
}

int CvExplorerBar::getDefaultHeight(int width) {
  const int inner = width - left_margin_ - right_margin_;
  int sum = 0;
  bool any = false;
  forEachShownContent([&](UiWindow& child) {
    sum += child.getDefaultHeight(inner) + spacing_;
    any = true;
  });
  // Each group added a gap after itself, so the last one is taken off: heights 100 and 50 give
  // 170, plus margins of 20, less 10, which is 180. Without shown groups the margins do not count
  // either.
  return any ? sum + top_margin_ + bottom_margin_ - spacing_ : 0;
}

int CvExplorerBar::getContentWidth() {
  int widest = 0;
  forEachShownContent([&](UiWindow& child) { widest = std::max(widest, child.getWidth()); });
  return widest;
}

int CvExplorerBar::getContentHeight() {
  int sum = 0;
  // These are the heights the groups have now, not their defaults, so the sum is right only after
  // placeContent().
  forEachShownContent([&](UiWindow& child) { sum += child.getHeight() + spacing_; });
  return sum + top_margin_ + bottom_margin_ - spacing_;
}

void CvExplorerBar::moveContents(int x, int y) {
  // Sizes stay as they are, so scrolling needs no new layout.
  int top = y + top_margin_;
  forEachShownContent([&](UiWindow& child) {
    child.move(x + left_margin_, top);
    top += child.getHeight() + spacing_;
  });
  pos_x_ = x;
  pos_y_ = y;
}

UiResult CvExplorerBar::onCollapsed() {
  setFlag(FLAG_RECALC);
  return 0;
}

UiResult CvExplorerBar::onExpanded() {
  // The flag goes first, so that a layout after this is a full one and brings the scroll bars up
  // to date.
  setFlag(FLAG_RECALC, false);
  recalc();
  updateArea();
  forceRefresh();
  return 0;
}

// The answer is the result itself: 1 during a slide, 0 otherwise.
UiResult CvExplorerBar::onCmdGetIntValue() { return isAnimating() ? 1 : 0; }

// ---- Links.

UI_DEFINE_CLASS(CvExplorerBarCommand, UiMenuCommand);

CvExplorerBarCommand::CvExplorerBarCommand() = default;

CvExplorerBarCommand::CvExplorerBarCommand(UiComposite* parent, const UiString& text, UiIcon* icon,
                                           UiObject* target, UiMessageId message, uint32_t options)
    : UiMenuCommand(parent, text, icon, target, message, options) {
  setTextColor(kTextColor);
  setSelTextColor(kHotTextColor);
  setFlag(FLAG_CHANGE_UPDATES);
  setPadRight(2);
  setDefaultCursor(getApp()->getDefaultCursor(CURSOR_HAND));
  setAccelText({});
  setFont(getApp()->getNormalFont());
}

CvExplorerBarCommand::~CvExplorerBarCommand() = default;

// A link in a closed group does not ask its verb.
void CvExplorerBarCommand::processPendingChanges(uint32_t) {
  // The mask plays no part: each call asks for an update unless an ancestor is hidden.
  if (!hasFlag(FLAG_ANCESTOR_HIDDEN)) notify(SEL_UPDATE);
}
