/*
 * Scrolls a single child window by moving the window itself. The child's default size serves as
 * the content's size, and layout places it at the offset, stretched to the viewport if it is
 * smaller. Page keys move it by one page when the base class leaves them unused, and focus is
 * offered to the child first.
 */
#include "gui/containers/scroll_window.h"

namespace {

// The direction in which the key moves the content, or 0.
int pageDirection(const UiEvent& event) {
  if (event.mainKey() == KC_PAGEUP) return 1;
  return event.mainKey() == KC_PAGEDOWN ? -1 : 0;
}

}  // namespace

UI_DEFINE_CLASS(UiScrollWindow, UiScrollArea, on<&UiScrollWindow::onKeyPress>(SEL_KEYPRESS),
                on<&UiScrollWindow::onKeyRelease>(SEL_KEYRELEASE),
                on<&UiScrollWindow::onFocusSelf>(SEL_FOCUS_SELF));

int UiScrollWindow::getDefaultWidth() {
  return contentWindow() ? contentWindow()->getDefaultWidth() : 1;
}

int UiScrollWindow::getDefaultHeight(int width) {
  return contentWindow() ? contentWindow()->getDefaultHeight(width) : 1;
}

int UiScrollWindow::getContentWidth() {
  UiWindow* content = contentWindow();
  if (!content) return 1;
  const int wanted = content->getDefaultWidth();
  const int room = width_ - vertical_->getDefaultWidth();
  // With a room of 185, a wanted 180 stays 180. A wanted 300 shrinks to 185, or to 250 if that is
  // the child's minimum, and then has to be scrolled.
  return wanted <= room ? wanted : std::max(room, content->getMinimumWidth());
}

void UiScrollWindow::layout() {
  UiScrollArea::layout();
  if (UiWindow* content = contentWindow()) {
    content->position(pos_x_, pos_y_, content_width_, content_height_);
    // Lowered so that the child does not cover the bars and the corner.
    content->lower();
  }
  setFlag(FLAG_DIRTY, false);
}

void UiScrollWindow::moveContents(int x, int y) {
  if (UiWindow* content = contentWindow()) content->move(x, y);
  pos_x_ = x;
  pos_y_ = y;
}

bool UiScrollWindow::onKeyPress(const UiMessage& message) {
  if (UiComposite::onKeyPress(message)) return true;
  const int direction = pageDirection(message.event());
  if (direction != 0) setPosition(pos_x_, pos_y_ + direction * vertical_->getPage());
  return direction != 0;
}

bool UiScrollWindow::onKeyRelease(const UiMessage& message) {
  // The release of a page key is consumed as well, to match its press.
  return UiComposite::onKeyRelease(message) || pageDirection(message.event()) != 0;
}

UiResult UiScrollWindow::onFocusSelf(const UiMessage& message) {
  UiWindow* content = contentWindow();
  const bool can_take =
      content && ((content->isEnabled() && content->canFocus()) || content->isFocusContainer());
  if (can_take && content->handle(this, message.selector, message.data)) return 1;
  return UiScrollArea::onFocusSelf(message);
}
