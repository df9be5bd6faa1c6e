/*
 * A panel that places tool bars side by side, scrolls them by a shared offset and holds the view
 * mode. Its first two children are the scroll arrows, and everything after them is treated as a
 * tool bar. layout() computes the total width, corrects the offset and decides which arrows show;
 * scrolling then moves the bars by the difference alone, relying on that total. Menu commands
 * change the mode, pass the change on to the buttons, which read it back through their bar, and
 * ask for a new layout. The context menu is built afresh at each right click.
 */
#include "gui/application/explorer_toolbar.h"

#include <algorithm>

#include "gui/menus/menu_command.h"
#include "gui/menus/menu_pane.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/window_settings.h"
#include "gui/widgets/arrow_button.h"
#include "texts/explorer.h"

namespace {

constexpr uint32_t kArrowLook = ARROW_REPEAT | ARROW_TOOLBAR | FRAME_SUNKEN | LAYOUT_FILL_Y;
constexpr uint32_t kMenuItem = MENU_SINGLE_LINE;
constexpr char16_t kViewModeKey[] = u"ViewMode";

}  // namespace

// clang-format off
UI_DEFINE_CLASS(CvExplorerToolbarPanel, UiHorizontalFrame,
    on<&CvExplorerToolbarPanel::onUpdViewSize>(SEL_UPDATE, CvExplorerToolbarPanel::ID_SMALL_ICONS,
                                               CvExplorerToolbarPanel::ID_LARGE_ICONS),
    on<&CvExplorerToolbarPanel::onCmdViewSize>(SEL_COMMAND, CvExplorerToolbarPanel::ID_SMALL_ICONS,
                                               CvExplorerToolbarPanel::ID_LARGE_ICONS),
    on<&CvExplorerToolbarPanel::onUpdTextLabels>(SEL_UPDATE, CvExplorerToolbarPanel::ID_TEXT_LABELS),
    on<&CvExplorerToolbarPanel::onCmdTextLabels>(SEL_COMMAND,
                                                 CvExplorerToolbarPanel::ID_TEXT_LABELS),
    on<&CvExplorerToolbarPanel::onCmdScrollRight>(SEL_COMMAND,
                                                  CvExplorerToolbarPanel::ID_SCROLL_RIGHT),
    on<&CvExplorerToolbarPanel::onCmdScrollLeft>(SEL_COMMAND,
                                                 CvExplorerToolbarPanel::ID_SCROLL_LEFT),
    on<&CvExplorerToolbarPanel::onRightBtnPress>(SEL_RIGHTBUTTONPRESS));
// clang-format on

CvExplorerToolbarPanel::CvExplorerToolbarPanel() = default;

CvExplorerToolbarPanel::CvExplorerToolbarPanel(UiComposite* parent, uint32_t options)
    : UiHorizontalFrame(parent, options) {
  // The arrows have to be the first children, the right one second, because forEachToolbar()
  // starts after right_. A child made between them would be passed over.
  left_ =
      new UiArrowButton(this, this, ID_SCROLL_LEFT, kArrowLook | ARROW_LEFT, {}, UiPadding::all(2));
  left_->hide();
  right_ = new UiArrowButton(this, this, ID_SCROLL_RIGHT, kArrowLook | ARROW_RIGHT | LAYOUT_RIGHT,
                             {}, UiPadding::all(2));
  right_->hide();
}

CvExplorerToolbarPanel::~CvExplorerToolbarPanel() { deletePopup(); }

// The root deletes the shells that are left when the program ends, the menu among them.
void CvExplorerToolbarPanel::deletePopup() {
  // popup_ may point to a menu that is already gone, so a test for null would not be enough. Both
  // destroy() and the destructor come here; the second call finds null.
  if (!isAlive(popup_)) return;
  popup_->destroy();
  delete std::exchange(popup_, nullptr);
}

void CvExplorerToolbarPanel::destroy() {
  deletePopup();
  UiHorizontalFrame::destroy();
}

// The next sibling is fetched before the action runs, so the action may remove its child. The
// template is defined in this source file, so only code here can use it.
template <typename Action>
void CvExplorerToolbarPanel::forEachToolbar(Action action) {
  for (UiWindow* child = right_ ? right_->getNext() : nullptr; child;) {
    UiWindow* next = child->getNext();
    action(*child);
    child = next;
  }
}

void CvExplorerToolbarPanel::setViewMode(uint32_t mode) {
  if (mode == view_mode_) return;
  view_mode_ = mode;
  recalc();
}

// The last shown tool bar stretches to the right edge, so that its right-click area covers the
// rest of the panel. Those that do not fit scroll by the offset.
void CvExplorerToolbarPanel::layout() {
  // A pass that finds the offset out of range corrects it and starts again. With an inner width of
  // 300, a total of 400 and an offset of -150, the bars would end at 250, so the offset becomes
  // -100 and the second pass ends them at 300. The total does not depend on the offset, so the
  // second pass settles it.
  for (;;) {
    int x = padding_.left + border_ + offset_;
    const int y = padding_.top + border_;
    const int h = height_ - padding_.vertical() - 2 * border_;
    int right_cursor = width_ - border_ - padding_.right + offset_;
    total_width_ = 0;
    UiWindow* last = nullptr;
    // The last shown bar must be known before the bars are placed, as it alone is stretched.
    forEachToolbar([&](UiWindow& bar) {
      if (bar.shown()) last = &bar;
    });
    forEachToolbar([&](UiWindow& bar) {
      if (!bar.shown()) return;
      int w = bar.getDefaultWidth();
      // The natural width is added before the stretching below; otherwise the total would include
      // the filler and the arrows would be decided wrongly. In an inner width of 300, bars of 80
      // and 100 total 180, though the second is placed 220 wide.
      total_width_ += w;
      const int space = width_ - border_ - padding_.right - x;
      if (&bar == last && space > w) w = space;
      if (bar.getLayoutHints() & LAYOUT_RIGHT) {
        right_cursor -= w;
        bar.position(right_cursor, y, w, h);
      } else {
        bar.position(x, y, w, h);
        x += w;
      }
    });
    const int inner = innerWidth();
    if (total_width_ > inner) {
      if (total_width_ + offset_ > inner) {
        right_->show();
        // The arrows lie over the bars and take no room from them, so a shown arrow has to be
        // raised to be seen.
        right_->raise();
      } else {
        right_->hide();
        if (offset_ != inner - total_width_) {
          offset_ = inner - total_width_;
          continue;
        }
      }
      if (offset_ < 0) {
        left_->show();
        left_->raise();
      } else {
        left_->hide();
      }
    } else {
      left_->hide();
      right_->hide();
      if (offset_ != 0) {
        offset_ = 0;
        continue;
      }
    }
    break;
  }
  // Both arrows take the right one's width and stay at the panel's edges, whatever the offset.
  const int aw = right_->getDefaultWidth();
  const int ah = height_ - padding_.vertical() - 2 * border_;
  right_->position(width_ - border_ - padding_.right - aw, padding_.top + border_, aw, ah);
  left_->position(padding_.left + border_, padding_.top + border_, aw, ah);
  setFlag(FLAG_DIRTY, false);
}

// The arrows are not counted. Without a shown tool bar the panel asks for no width at all.
int CvExplorerToolbarPanel::getDefaultWidth() {
  int sum = 0;
  forEachToolbar([&](UiWindow& bar) {
    if (bar.shown()) sum += bar.getDefaultWidth();
  });
  return sum ? sum + padding_.horizontal() + 2 * border_ : 0;
}

// ---- Scrolling.

void CvExplorerToolbarPanel::showArrows() {
  if (offset_ < 0) {
    left_->show();
    left_->raise();
  } else {
    left_->hide();
  }
  if (offset_ + total_width_ > innerWidth()) {
    right_->show();
    right_->raise();
  } else {
    right_->hide();
  }
}

// The offset is not limited here; the two scroll commands do that. Going from 0 to -20 moves a bar
// at 80 to 60.
void CvExplorerToolbarPanel::setOffset(int offset) {
  if (offset == offset_) return;
  const int by = offset - offset_;
  forEachToolbar([&](UiWindow& bar) { bar.move(bar.getX() + by, bar.getY()); });
  offset_ = offset;
  showArrows();
  updateArea();
}

UiResult CvExplorerToolbarPanel::onCmdScrollRight() {
  // The lower limit puts the end of the last bar at the right edge: with an inner width of 300 and
  // a total of 400, a step from -90 stops at -100, not -110.
  setOffset(std::max(offset_ - step_, innerWidth() - total_width_));
  setFlag(FLAG_HINT, false);
  return 0;
}

UiResult CvExplorerToolbarPanel::onCmdScrollLeft() {
  setOffset(std::min(offset_ + step_, 0));
  setFlag(FLAG_HINT, false);
  return 0;
}

// ---- The view mode.

UiResult CvExplorerToolbarPanel::onUpdViewSize(const UiMessage& message) {
  // The ids follow ID_FIRST_OWN in the order of the VIEW_ size constants, so the difference is the
  // size itself, 1 to 3. An id put in before or between them would break this, here and in
  // onCmdViewSize().
  const bool current = (view_mode_ & VIEW_ICON_SIZE_MASK) == message.id() - ID_FIRST_OWN;
  command(message.sender, current ? ID_CHECKRADIO : ID_UNCHECKRADIO);
  return 1;
}

UiResult CvExplorerToolbarPanel::onCmdViewSize(const UiMessage& message) {
  const uint32_t size = message.id() - ID_FIRST_OWN;
  if ((view_mode_ & VIEW_ICON_SIZE_MASK) == size) return 1;
  // The label bit is kept: 0x13 with the small size chosen becomes 0x11.
  view_mode_ = (view_mode_ & ~VIEW_ICON_SIZE_MASK) | size;
  // The mode has to be stored before this call, since the buttons read it back from the panel. New
  // icons change their widths, hence the new layout, which starts unscrolled.
  processPendingChanges(CHANGE_VIEW_MODE);
  offset_ = 0;
  recalc();
  return 1;
}

UiResult CvExplorerToolbarPanel::onUpdTextLabels(const UiMessage& message) {
  command(message.sender, view_mode_ & VIEW_TEXT_LABELS ? ID_CHECK : ID_UNCHECK);
  return 1;
}

UiResult CvExplorerToolbarPanel::onCmdTextLabels() {
  view_mode_ ^= VIEW_TEXT_LABELS;
  // The offset is left as it is; should the narrower bars no longer reach the right edge, layout()
  // corrects it.
  processPendingChanges(CHANGE_VIEW_MODE);
  recalc();
  return 1;
}

// ---- The context menu.

UiResult CvExplorerToolbarPanel::onRightBtnPress(const UiMessage&) {
  deletePopup();
  popup_ = new UiMenuPane(this, 0);
  // When no menu is wanted, the empty pane stays in popup_ until the next right click or destroy()
  // deletes it.
  if (!buildMenu(popup_)) return 0;
  popup_->create();
  const UiWindow* root = getTopmostAncestor();
  // The press may have been handed up by a button or a bar, so the place is asked of the topmost
  // window instead of being read from the message.
  const auto pointer = root->getCursorPosition();
  const UiPoint at = pointer ? pointer->point : UiPoint{};
  popup_->openAt(nullptr, at.x, at.y, 0, 0);
  return 1;
}

bool CvExplorerToolbarPanel::buildMenu(UiMenuPane* pane) {
  if (hasOption(EXPLORERPANEL_NO_MENU)) return false;
  // Hidden bars are listed as well, so that they can be shown again. A child that does not answer
  // ID_GETSTRINGVALUE gets no entry. Each entry has the bar itself as target, which keeps the
  // check mark up to date.
  forEachToolbar([&](UiWindow& bar) {
    UiString title;
    if (bar.hasFlag(FLAG_ENABLED) && command(&bar, ID_GETSTRINGVALUE, &title)) {
      new UiMenuCommand(pane, title, nullptr, &bar, ID_TOGGLESHOWN, kMenuItem);
    }
  });
  // The separator is needed only when at least one tool bar was listed above it.
  if (pane->getFirst()) new UiMenuSeparator(pane, 0);
  new UiMenuCommand(pane, texts::kSmallIcons, nullptr, this, ID_SMALL_ICONS, kMenuItem);
  new UiMenuCommand(pane, texts::kMediumIcons, nullptr, this, ID_MEDIUM_ICONS, kMenuItem);
  new UiMenuCommand(pane, texts::kLargeIcons, nullptr, this, ID_LARGE_ICONS, kMenuItem);
  new UiMenuSeparator(pane, 0);
  new UiMenuCommand(pane, texts::kTextLabels, nullptr, this, ID_TEXT_LABELS, kMenuItem);
  return true;
}

// ---- Settings: the view mode only, not the geometry.

void CvExplorerToolbarPanel::saveSettings() {
  UiWindowSettings settings(*this);
  if (settings.valid()) settings.writeInt(kViewModeKey, static_cast<int>(view_mode_));
}

bool CvExplorerToolbarPanel::loadSettings() {
  if (!UiHorizontalFrame::loadSettings()) return false;
  const UiWindowSettings settings(*this);
  // The current mode is the default, so settings without this key change nothing.
  setViewMode(static_cast<uint32_t>(settings.readInt(kViewModeKey, static_cast<int>(view_mode_))));
  return true;
}
