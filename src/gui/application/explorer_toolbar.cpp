/*
 * A tool bar that lays its shown children out in one row and gives its buttons a common width. The
 * view mode comes from the panel above, and the buttons ask the bar for it. The bar tells its
 * owner when it is created and destroyed, and it answers the panel's context menu, which asks for
 * its title and has its entry updated here. layout() and getDefaultWidth() both size children
 * through buttonWidth(), and have to agree for the row to fit the width asked for.
 */
#include "gui/application/explorer_toolbar.h"

#include <algorithm>

#include "gui/toolkit/dc.h"
#include "gui/widgets/separator.h"

UI_DEFINE_CLASS(CvExplorerToolbar, UiToolbar,
                on<&CvExplorerToolbar::onRightBtnPress>(SEL_RIGHTBUTTONPRESS),
                on<&CvExplorerToolbar::onCmdGetStringValue>(SEL_COMMAND, ID_GETSTRINGVALUE),
                on<&CvExplorerToolbar::onUpdToggleShown>(SEL_UPDATE, ID_TOGGLESHOWN));

CvExplorerToolbar::CvExplorerToolbar() = default;

CvExplorerToolbar::CvExplorerToolbar(UiComposite* parent, UiObject* owner, uint32_t options,
                                     const UiRectangle& bounds, const UiPadding& padding,
                                     int h_spacing, int v_spacing)
    : UiToolbar(parent, options, bounds, padding, h_spacing, v_spacing), owner_(owner) {
  // The panel's buildMenu() passes over children without FLAG_ENABLED, so a bar without it would
  // have no entry in the context menu.
  setFlag(FLAG_ENABLED | FLAG_CHANGE_UPDATES);
}

CvExplorerToolbar::CvExplorerToolbar(UiComposite* parent, UiComposite* floating_shell,
                                     UiObject* owner, uint32_t options, const UiRectangle& bounds,
                                     const UiPadding& padding, int h_spacing, int v_spacing)
    : UiToolbar(parent, floating_shell, options, bounds, padding, h_spacing, v_spacing),
      owner_(owner) {
  setFlag(FLAG_ENABLED | FLAG_CHANGE_UPDATES);
}

CvExplorerToolbar::~CvExplorerToolbar() = default;

// A bar whose parent is not a panel shows large icons without labels.
uint32_t CvExplorerToolbar::getViewMode() const {
  const auto* panel = dynamic_cast<const CvExplorerToolbarPanel*>(getParent());
  return panel ? panel->getViewMode() : VIEW_LARGE_ICONS;
}

void CvExplorerToolbar::create() {
  UiToolbar::create();
  // The owner hears this after the base class has done its work, so it finds the bar created.
  if (owner_) owner_->handle(this, uiSelector(SEL_CREATE));
}

void CvExplorerToolbar::destroy() {
  // The owner is told first, while the bar still exists on the display; a bar that was not created
  // sends nothing.
  if (owner_ && hasFlag(FLAG_CREATED)) owner_->handle(this, uiSelector(SEL_DESTROY));
  UiToolbar::destroy();
}

// All buttons are as wide as the widest, unless the bar asks otherwise; separators keep theirs.
int CvExplorerToolbar::buttonWidth(UiWindow& child, int widest) const {
  if (hasOption(EXPLORERBAR_OWN_WIDTHS) || child.isMemberOf(UiVerticalSeparator::metaClass)) {
    return child.getDefaultWidth();
  }
  return widest;
}

void CvExplorerToolbar::layout() {
  int widest = 0;
  // Separators count towards the widest child too, though they do not take that width. With no
  // padding, border or spacing, buttons of 40 and 60 and then a separator of 6 land at 0, 60 and
  // 120, with widths 60, 60 and 6.
  for (UiWindow* child : shownChildren()) widest = std::max(widest, child->getDefaultWidth());
  int x = padding_.left + border_;
  const int y = padding_.top + border_;
  const int h = height_ - padding_.vertical() - 2 * border_;
  for (UiWindow* child : shownChildren()) {
    const int w = buttonWidth(*child, widest);
    child->position(x, y, w, h);
    x += w + h_spacing_;
  }
  setFlag(FLAG_DIRTY, false);
}

// A spacing is added after every shown child, the last included: widths 60, 60 and 6 with a
// spacing of 2 sum to 132. A bar with no shown child answers 0, without padding or border.
int CvExplorerToolbar::getDefaultWidth() {
  int widest = 0;
  for (UiWindow* child : shownChildren()) widest = std::max(widest, child->getDefaultWidth());
  int sum = 0;
  bool any = false;
  for (UiWindow* child : shownChildren()) {
    sum += buttonWidth(*child, widest) + h_spacing_;
    any = true;
  }
  return any ? sum + padding_.horizontal() + 2 * border_ : 0;
}

int CvExplorerToolbar::getDefaultHeight(int) {
  int tallest = 0;
  for (UiWindow* child : shownChildren()) {
    // Each child is measured at its own default width, not at the shared one that layout() may
    // give it.
    tallest = std::max(tallest, child->getDefaultHeight(child->getDefaultWidth()));
  }
  return tallest + padding_.vertical() + 2 * border_;
}

// With a thick frame only a light top and left edge and a dark right one, over the panel.
void CvExplorerToolbar::paint(UiDC& dc, const UiRectangle& rectangle) {
  if (!hasOption(FRAME_THICK)) return UiToolbar::paint(dc, rectangle);
  dc.setForeground(colors_.hilite);
  dc.drawLine(0, 0, width_, 0);
  dc.drawLine(0, 0, 0, height_);
  dc.setForeground(colors_.shadow);
  // The dark line starts one pixel down, which leaves the top right corner to the light edge.
  dc.drawLine(width_ - 1, 1, width_ - 1, height_ - 1);
}

UiResult CvExplorerToolbar::onRightBtnPress(const UiMessage& message) {
  return getParent() ? getParent()->handle(message) : 0;
}

// The data is the caller's string, filled in place. The answer 1 is what gets the bar an entry in
// the panel's menu.
UiResult CvExplorerToolbar::onCmdGetStringValue(const UiMessage& message) {
  message.as<UiString>() = title_;
  return 1;
}

UiResult CvExplorerToolbar::onUpdToggleShown(const UiMessage& message) {
  if (hasOption(EXPLORERBAR_NO_MENU_ENTRY)) {
    // The sender is the menu entry itself: buildMenu() adds it for such a bar as well, and it is
    // hidden here when it is updated.
    command(message.sender, ID_HIDE);
    return 1;
  }
  command(message.sender, ID_ENABLE);
  command(message.sender, shown() ? ID_CHECK : ID_UNCHECK);
  return 1;
}
