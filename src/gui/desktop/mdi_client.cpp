/*
 * Keeps a linked list of MDI children in a scrolling area, remembers which one is active, and
 * arranges, cycles and closes them on command. Activation runs through setActiveChild(), which
 * carries a maximised state from the old child to the new. Geometry rests on one cached bounding
 * box: recalc() and moveContents() mark it stale, computeBounds() rebuilds it, and the content
 * sizes and layout() read it to set the scroll offset. The second half puts such a client on the
 * root window and hands window commands on to it; uiRootMDIClient() tells other code whether that
 * client exists.
 */
#include <algorithm>
#include <cmath>

#include "gui/base/stream.h"
#include "gui/desktop/mdi.h"
#include "gui/menus/mdi_menu.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/dc.h"
#include "gui/toolkit/theme.h"

// Where an entry gives two ids, they bound a range that shares one handler, so the ids between
// them must stay consecutive. onCmdWindow() and onUpdWindow() also subtract ID_MDI_WINDOW_1 to get
// a position in the list.
UI_DEFINE_CLASS(UiMDIClient, UiScrollArea, on<&UiMDIClient::onChanged>(SEL_CHANGED),
                on<&UiMDIClient::onConfigure>(SEL_CONFIGURE),
                on<&UiMDIClient::onCmdArrangeRows>(SEL_COMMAND, ID_MDI_ARRANGE_ROWS),
                on<&UiMDIClient::onCmdArrangeColumns>(SEL_COMMAND, ID_MDI_ARRANGE_COLUMNS),
                on<&UiMDIClient::onCmdCascade>(SEL_COMMAND, ID_MDI_CASCADE),
                on<&UiMDIClient::onCmdNext>(SEL_COMMAND, ID_MDI_NEXT),
                on<&UiMDIClient::onCmdPrevious>(SEL_COMMAND, ID_MDI_PREVIOUS),
                on<&UiMDIClient::onCmdCloseActive>(SEL_COMMAND, ID_MDI_CLOSE_ACTIVE),
                on<&UiMDIClient::onCmdCloseAll>(SEL_COMMAND, ID_MDI_CLOSE_ALL),
                on<&UiMDIClient::onCmdWindow>(SEL_COMMAND, UiMDIClient::ID_MDI_WINDOW_1,
                                              UiMDIClient::ID_MDI_WINDOW_10),
                on<&UiMDIClient::onUpdAny>(SEL_UPDATE, ID_MDI_ARRANGE_ROWS, ID_MDI_CASCADE),
                on<&UiMDIClient::onUpdActive>(SEL_UPDATE, ID_MDI_MAXIMIZE, ID_MDI_CLOSE),
                on<&UiMDIClient::onUpdMenuActive>(SEL_UPDATE, ID_MDI_MENU_WINDOW,
                                                  ID_MDI_MENU_CLOSE),
                on<&UiMDIClient::onUpdNext>(SEL_UPDATE, ID_MDI_NEXT),
                on<&UiMDIClient::onUpdPrevious>(SEL_UPDATE, ID_MDI_PREVIOUS),
                on<&UiMDIClient::onUpdCloseActive>(SEL_UPDATE, ID_MDI_CLOSE_ACTIVE),
                on<&UiMDIClient::onUpdAny>(SEL_UPDATE, ID_MDI_CLOSE_ALL),
                on<&UiMDIClient::onUpdWindowList>(SEL_UPDATE, UiMDIClient::ID_MDI_WINDOWLIST),
                on<&UiMDIClient::onUpdWindow>(SEL_UPDATE, UiMDIClient::ID_MDI_WINDOW_1,
                                              UiMDIClient::ID_MDI_WINDOW_10));

UiMDIClient::UiMDIClient(UiComposite* parent, uint32_t options, const UiRectangle& bounds)
    : UiScrollArea(parent, options, bounds) {
  back_color_ = getApp()->getShadowColor();
}

UiMDIClient::~UiMDIClient() {
  deleteChildren();
  first_child_ = last_child_ = active_ = nullptr;
}

// A stream cut short can leave a link that only one of its ends knows: the client's first or
// last child, or a child whose next or previous is not loaded yet. Then the children are searched
// for links to the child.
void UiMDIClient::unlinkChild(UiMDIChild& child) {
  // For A, B, C in a row, taking out B sets A's next to C and C's previous to A. The child's own
  // links are left as they were.
  UiMDIChild* const next = child.mdi_next_;
  UiMDIChild* const prev = child.mdi_prev_;
  const auto unlinkFrom = [&](UiMDIChild* other) {
    if (!other) return;
    if (other->mdi_next_ == &child) other->mdi_next_ = next;
    if (other->mdi_prev_ == &child) other->mdi_prev_ = prev;
  };
  unlinkFrom(prev);
  unlinkFrom(next);
  if ((!prev && first_child_ != &child) || (!next && last_child_ != &child)) {
    for (UiWindow* window : children()) unlinkFrom(dynamic_cast<UiMDIChild*>(window));
  }
  if (first_child_ == &child) first_child_ = next;
  if (last_child_ == &child) last_child_ = prev;
  if (active_ == &child) active_ = nullptr;
}

// Returns false if the child is active already; null leaves no child active. Both messages go out
// while active_ still names the old child, and each carries the other child as data, which
// UiTopMDIChild::onDeselected() reads. If the old child was maximised, it is restored and the new
// one is maximised in its stead.
bool UiMDIClient::setActiveChild(UiMDIChild* child, bool notify) {
  if (child == active_) return false;
  UiMDIChild* old = active_;
  bool was_maximized = false;
  if (old) {
    was_maximized = old->isMaximized();
    send(old, SEL_DESELECTED, 0, child);
    if (was_maximized) old->restore(notify);
  }
  if (child) {
    send(child, SEL_SELECTED, 0, old);
    if (was_maximized) child->maximize(notify);
  }
  active_ = child;
  recalc();
  return true;
}

// The search starts beside the given child, which must not be null, and skips those hidden or
// barred from input. It does not wrap round: past either end it yields null, by which onUpdNext()
// and onUpdPrevious() disable their commands.
UiMDIChild* UiMDIClient::findNextChild(UiMDIChild* child, bool forward) const {
  for (UiMDIChild* next = forward ? child->mdi_next_ : child->mdi_prev_; next;
       next = forward ? next->mdi_next_ : next->mdi_prev_) {
    if (next->shown() && getApp()->acceptsInput(next)) return next;
  }
  return nullptr;
}

UiMDIChild* UiMDIClient::childAt(int index) const {
  // Index 2 takes two steps and gives the third child, hidden ones counted too; an index past the
  // end gives null.
  UiMDIChild* child = first_child_;
  while (child && index-- > 0) child = child->mdi_next_;
  return child;
}

void UiMDIClient::recalc() {
  UiScrollArea::recalc();
  // Marks the cached box stale, without which computeBounds() would return at once with the old
  // extents.
  setFlag(FLAG_RECALC);
}

UiRectangle UiMDIClient::childBounds(UiMDIChild& child) {
  if (child.isMaximized()) return {0, 0, width_, height_};
  if (child.isMinimized()) {
    const int width = child.getDefaultWidth();
    return {child.getX(), child.getY(), width, child.getDefaultHeight(0)};
  }
  return child.bounds();
}

void UiMDIClient::computeBounds() {
  if (!hasFlag(FLAG_RECALC)) return;
  // With no shown child the box stays inside out, from 1000000 down to -1000000. The readers
  // compare it with 0 and the client's size, so that it then claims no extra room.
  min_x_ = min_y_ = 1000000;
  max_x_ = max_y_ = -1000000;
  for (UiMDIChild* child = first_child_; child; child = child->mdi_next_) {
    if (!child->shown()) continue;
    const UiRectangle at = childBounds(*child);
    min_x_ = std::min(min_x_, at.x);
    min_y_ = std::min(min_y_, at.y);
    max_x_ = std::max(max_x_, at.x + at.w);
    max_y_ = std::max(max_y_, at.y + at.h);
  }
  setFlag(FLAG_RECALC, false);
}

int UiMDIClient::getContentWidth() {
  computeBounds();
  if (active_ && active_->isMaximized()) {
    min_x_ = min_y_ = 0;
    max_x_ = width_;
    max_y_ = height_;
    return width_;
  }
  int room = width_;
  // If the children are taller than the client, the vertical bar takes its width from the room. In
  // a client of 400 by 300, with children from -50 to 420 across and 0 to 350 down and a bar of
  // 15, room is 385 and the result is 420 + 50 = 470.
  if (std::max(max_y_, height_) - std::min(min_y_, 0) > height_) {
    room -= vertical_->getDefaultWidth();
  }
  return std::max(max_x_, room) - std::min(min_x_, 0);
}

int UiMDIClient::getContentHeight() {
  computeBounds();
  if (active_ && active_->isMaximized()) return height_;
  int room = height_;
  if (std::max(max_x_, width_) - std::min(min_x_, 0) > width_) {
    room -= horizontal_->getDefaultHeight(0);
  }
  return std::max(max_y_, room) - std::min(min_y_, 0);
}

void UiMDIClient::layout() {
  for (UiMDIChild* child = first_child_; child; child = child->mdi_next_) {
    if (!child->shown()) continue;
    const UiRectangle at = childBounds(*child);
    // The qualified call skips overrides such as UiTopMDIChild::position().
    child->UiComposite::position(at.x, at.y, at.w, at.h);
  }
  if (active_ && active_->shown()) active_->raise();
  // The children stand where the user put them or scrolled them to; the offset follows them, so
  // that the bars never claim room left of or above the leftmost and topmost child.
  computeBounds();
  if (!(active_ && active_->isMaximized())) {
    if (isHorizontalScrollable()) pos_x_ = std::min(min_x_, 0);
    if (isVerticalScrollable()) pos_y_ = std::min(min_y_, 0);
  }
  UiScrollArea::layout();
  computeBounds();  // the bars may have pulled the children into a larger client
  // A child left of or above the client's corner is scrolled into: the bars say how far.
  if (min_x_ < 0) {
    // With min_x_ at -50 the bar is set to 50. The offset is read back from it, so that both agree
    // even if the bar settles on another value.
    horizontal_->setPosition(-min_x_);
    pos_x_ = -horizontal_->getPosition();
  }
  if (min_y_ < 0) {
    vertical_->setPosition(-min_y_);
    pos_y_ = -vertical_->getPosition();
  }
  horizontal_->setLine(20);
  vertical_->setLine(20);
  setFlag(FLAG_DIRTY, false);
}

void UiMDIClient::moveContents(int x, int y) {
  // Going from offset 0 to -50 gives dx = -50, which shifts the children 50 to the left.
  const int dx = x - pos_x_;
  const int dy = y - pos_y_;
  pos_x_ = x;
  pos_y_ = y;
  if (dx == 0 && dy == 0) return;
  // The rectangles that a child returns to move along, also those of a maximised child, which
  // itself stays where it is: restored, each child is where the others expect it.
  for (UiMDIChild* child = first_child_; child; child = child->mdi_next_) {
    for (UiRectangle* place : {&child->normal_, &child->iconic_}) {
      place->x += dx;
      place->y += dy;
    }
    if (!child->isMaximized(true)) child->UiComposite::move(child->getX() + dx, child->getY() + dy);
  }
  // Only the box goes stale here; recalc() would also run UiScrollArea::recalc().
  setFlag(FLAG_RECALC);
}

void UiMDIClient::save(UiStream& stream) const {
  UiScrollArea::save(stream);
  stream.save(first_child_, last_child_, active_, cascade_x_, cascade_y_, min_x_, max_x_, min_y_,
              max_y_);
}

void UiMDIClient::load(UiStream& stream) {
  UiScrollArea::load(stream);
  stream.load(first_child_, last_child_, active_, cascade_x_, cascade_y_, min_x_, max_x_, min_y_,
              max_y_);
}

UiResult UiMDIClient::onDefault(const UiMessage& message) {
  return active_ && active_->handle(message) ? 1 : 0;
}

UiResult UiMDIClient::onChanged(const UiMessage& message) {
  // The cast is unchecked: the data must be a UiMDIChild or null. The target is notified even if
  // the child was active already.
  setActiveChild(static_cast<UiMDIChild*>(message.data), true);
  notify(SEL_CHANGED, message.data);
  return 1;
}

UiResult UiMDIClient::onConfigure(const UiMessage& message) {
  const bool fixed_x = hasOption(HSCROLLBAR_NEVER);
  const bool fixed_y = hasOption(VSCROLLBAR_NEVER);
  if (fixed_x || fixed_y) {
    for (UiMDIChild* child = first_child_; child; child = child->mdi_next_) {
      if (child->isMaximizedTop()) {
        child->UiComposite::position(0, 0, width_, height_);
        continue;
      }
      int x = child->getX();
      int y = child->getY();
      // Along an axis without a scroll bar a child beyond the far edge could not be scrolled to,
      // so half of it is brought back in: in a width of 800, a child 200 wide at 900 moves to 700,
      // while one at 750 stays.
      if (fixed_x && x >= width_) x = width_ - child->getWidth() / 2;
      if (fixed_y && y >= height_) y = height_ - child->getHeight() / 2;
      if (x != child->getX() || y != child->getY()) child->move(x, y);
    }
  }
  notify(SEL_CONFIGURE, message.data);
  return 1;
}

void UiMDIClient::tile(int columns, int rows) {
  // The tests keep an empty client from dividing by zero. The remainder of the division stays
  // unused at the right or bottom edge.
  const int cell_w = columns ? width_ / columns : 0;
  const int cell_h = rows ? height_ / rows : 0;
  int index = 0;
  for (UiMDIChild* child = first_child_; child; child = child->mdi_next_) {
    // The children skipped here are those that tiledCount() leaves out; if the two tests differed,
    // index would run past the grid or leave cells empty.
    if (!child->shown() || child->isMinimized()) continue;
    child->restore(true);
    // Cells fill row by row: with 2 columns, index 3 lands in column 1 of row 1.
    child->position((index % std::max(columns, 1)) * cell_w,
                    (index / std::max(columns, 1)) * cell_h, cell_w, cell_h);
    ++index;
  }
  if (active_ && active_->shown()) active_->raise();
  recalc();
}

namespace {

int tiledCount(UiMDIChild* first) {
  int count = 0;
  for (UiMDIChild* child = first; child; child = child->getMDINext()) {
    if (child->shown() && !child->isMinimized()) ++count;
  }
  return count;
}

}  // namespace

UiResult UiMDIClient::onCmdArrangeRows() {
  const int n = tiledCount(first_child_);
  if (n < 4) {
    tile(1, n);
  } else {
    // Seven children give 2 columns, the root rounded down, and (7 + 1) / 2 = 4 rows, the last of
    // them half full.
    const int columns = static_cast<int>(std::sqrt(static_cast<double>(n)));
    tile(columns, (n + columns - 1) / columns);
  }
  return 1;
}

UiResult UiMDIClient::onCmdArrangeColumns() {
  const int n = tiledCount(first_child_);
  if (n < 4) {
    tile(n, 1);
  } else {
    const int rows = static_cast<int>(std::sqrt(static_cast<double>(n)));
    tile((n + rows - 1) / rows, rows);
  }
  return 1;
}

UiResult UiMDIClient::onCmdCascade() {
  const int w = width_ * 2 / 3;
  const int h = height_ * 2 / 3;
  int x = 5;
  int y = 5;
  // Only the active child can be maximised in the client: it alone is restored.
  const auto place = [&](UiMDIChild& child) {
    if (&child == active_) {
      child.restore(true);
    } else {
      send(&child, SEL_RESTORE);
    }
    child.position(x, y, w, h);
    child.raise();
    x += cascade_x_;
    y += cascade_y_;
    // Past the right edge both coordinates start again, past the bottom only y. In a client of 900
    // by 600 the children are 600 by 400; with steps of 25, y goes back to 5 on reaching 205 while
    // x runs on from 205.
    if (x + child.getWidth() > width_) x = y = 5;
    if (y + child.getHeight() > height_) y = 5;
  };
  for (UiMDIChild* child = first_child_; child; child = child->mdi_next_) {
    if (child->shown() && !child->isMinimized() && child != active_) place(*child);
  }
  // The active child comes last and so ends on top of the others.
  if (active_ && active_->shown() && !active_->isMinimized()) place(*active_);
  recalc();
  return 1;
}

UiResult UiMDIClient::onCmdNext(const UiMessage& message) {
  if (UiMDIChild* next = active_ ? findNextChild(active_, true) : nullptr) {
    // Going through SEL_CHANGED reaches onChanged(), which also notifies the target;
    // setActiveChild() alone would not.
    handle(message.sender, uiSelector(SEL_CHANGED, getMessage()), next);
  }
  return 1;
}

UiResult UiMDIClient::onCmdPrevious(const UiMessage& message) {
  if (UiMDIChild* previous = active_ ? findNextChild(active_, false) : nullptr) {
    handle(message.sender, uiSelector(SEL_CHANGED, getMessage()), previous);
  }
  return 1;
}

UiResult UiMDIClient::onCmdCloseActive(const UiMessage& message) {
  UiMDIChild* child = active_;
  // SEL_DELETE asks the child, and a zero answer calls the closing off before a deletion is
  // ordered.
  if (!child || !send(child, SEL_DELETE)) return 0;
  UiObject* target = child->getTarget();
  if (!target) {
    child->handle(message.sender, uiSelector(SEL_COMMAND, ID_DELETE), message.data);
    return 1;
  }
  for (UiMDIChild* each = first_child_; each;) {
    // Read before the deletion, after which the child may no longer exist.
    UiMDIChild* next = each->mdi_next_;
    if (each->getTarget() == target) {
      each->handle(message.sender, uiSelector(SEL_COMMAND, ID_DELETE), message.data);
    }
    each = next;
  }
  return 1;
}

UiResult UiMDIClient::onCmdCloseAll(const UiMessage& message) {
  for (UiMDIChild* child = first_child_; child; child = child->mdi_next_) {
    bool asked = false;
    for (UiMDIChild* earlier = first_child_; earlier != child; earlier = earlier->mdi_next_) {
      // A target shared by several children is asked about once, through the first of them.
      // Children without a target are asked one by one.
      if (child->getTarget() && earlier->getTarget() == child->getTarget()) asked = true;
    }
    // The asking is finished before the first deletion, so that one refusal ends the command with
    // the list untouched.
    if (!asked && !send(child, SEL_DELETE)) return 0;
  }
  while (first_child_) {
    // The list is read afresh from its head each time, as a deletion may take other children
    // along. A head that is still there afterwards must end the loop, which would otherwise go on
    // for ever.
    UiMDIChild* child = first_child_;
    child->handle(message.sender, uiSelector(SEL_COMMAND, ID_DELETE), message.data);
    if (first_child_ == child) break;  // it stayed
  }
  return 1;
}

UiResult UiMDIClient::onCmdWindow(const UiMessage& message) {
  UiMDIChild* child = childAt(message.id() - ID_MDI_WINDOW_1);
  setActiveChild(child, true);
  if (child) child->raise();
  return 1;
}

UiResult UiMDIClient::onUpdAny(const UiMessage& message) {
  command(message.sender, first_child_ ? ID_ENABLE : ID_DISABLE);
  return 1;
}

UiResult UiMDIClient::onUpdActive(const UiMessage& message) {
  if (active_) return active_->handle(message);
  command(message.sender, ID_DISABLE);
  return 1;
}

UiResult UiMDIClient::onUpdMenuActive(const UiMessage& message) {
  if (active_) return active_->handle(message);
  command(message.sender, ID_HIDE);
  return 1;
}

UiResult UiMDIClient::onUpdNext(const UiMessage& message) {
  command(message.sender, active_ && findNextChild(active_, true) ? ID_ENABLE : ID_DISABLE);
  return 1;
}

UiResult UiMDIClient::onUpdPrevious(const UiMessage& message) {
  command(message.sender, active_ && findNextChild(active_, false) ? ID_ENABLE : ID_DISABLE);
  return 1;
}

UiResult UiMDIClient::onUpdCloseActive(const UiMessage& message) {
  command(message.sender, active_ ? ID_ENABLE : ID_DISABLE);
  return 1;
}

UiResult UiMDIClient::onUpdWindowList(const UiMessage& message) {
  command(message.sender, first_child_ ? ID_SHOW : ID_HIDE);
  return 1;
}

UiResult UiMDIClient::onUpdWindow(const UiMessage& message) {
  const int position = message.id() - ID_MDI_WINDOW_1;
  UiMDIChild* child = childAt(position);
  if (!child) {
    command(message.sender, ID_HIDE);
    return 1;
  }
  UiString text;
  if (position < 9) {
    // Positions 0 to 8 read &1 to &9; the tenth reads 1&0, which marks the 0, as the digit 1 is
    // taken by the first entry.
    text.format(u"&%d %s", position + 1, child->getTitle().toUtf8().c_str());
  } else {
    text.format(u"1&0 %s", child->getTitle().toUtf8().c_str());
  }
  command(message.sender, ID_SETSTRINGVALUE, &text);
  command(message.sender, ID_SHOW);
  command(message.sender, child == active_ ? ID_CHECK : ID_UNCHECK);
  return 1;
}

// ---- The root.

UI_DEFINE_CLASS(UiRootMDIClient, UiMDIClient);

UiRootMDIClient::UiRootMDIClient(UiComposite* parent)
    : UiMDIClient(parent, HSCROLLING_DISABLED | VSCROLLING_DISABLED) {}

void UiRootMDIClient::paint(UiDC& dc, const UiRectangle& rectangle) {
  if (!getApp()->getTheme()->drawRootBackground(dc, *this)) drawBackground(dc, rectangle);
}

UI_DEFINE_CLASS(UiRootWindow, UiScreenWindow);

UiRootWindow::UiRootWindow(UiApp* app, UiVisual* visual)
    : UiScreenWindow(app, visual), client_(new UiRootMDIClient(this)) {
  client_->setBackColor(kDesktopColor);
}

UiRootWindow::~UiRootWindow() {
  deleteChildren();
  window_menu_ = nullptr;
  client_ = nullptr;
}

UiMenuPane* UiRootWindow::getWindowMenu() {
  // Made on first request and then shared by the frames, which get it in UiTopWindow::create().
  if (!window_menu_) window_menu_ = new UiMDIMenu(this, client_);
  return window_menu_;
}

void UiRootWindow::screenResized() {
  if (client_) client_->UiWindow::position(0, 0, width_, height_);
}

void UiRootWindow::destroy() {
  if (!isCreated()) return;
  if (client_) client_->linkBefore(nullptr);  // the last to go
  UiScreenWindow::destroy();
}

UiResult UiRootWindow::onDefault(const UiMessage& message) {
  const bool commands = message.type() == SEL_UPDATE || message.type() == SEL_COMMAND;
  // The ids from ID_MDI_ARRANGE_ROWS to ID_MDI_PREVIOUS are taken as one run, so an id placed
  // between them is routed to the client as well.
  if (commands && message.id() >= ID_MDI_ARRANGE_ROWS && message.id() <= ID_MDI_PREVIOUS) {
    return client_ ? client_->handle(message) : 0;
  }
  return 0;
}

std::unique_ptr<UiComposite> uiMakeRootWindow(UiApp* app, UiVisual* visual) {
  return std::make_unique<UiRootWindow>(app, visual);
}

UiRootMDIClient* uiRootMDIClient(const UiApp* app) {
  auto* root = dynamic_cast<UiRootWindow*>(app->getRootWindow());
  // Null means a root of another kind. UiTopWindow::create() then makes no frame, and the window
  // keeps its maximised or minimised state itself.
  return root ? root->getMDIClient() : nullptr;
}
