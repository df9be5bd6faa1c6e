/*
 * Lets a top-level window live in two ways: on a UiRootWindow it is wrapped in a frame, an MDI
 * child of the root's client, and on another root it stands alone as a plain shell. create()
 * decides which, and later calls branch on frame_. Inside the frame a dummy content window lends
 * its node to the top window; geometry goes down to the frame and comes back by followFrame().
 * Focus, closing and the care of owned windows pass between frame and window as messages. Dialog
 * boxes add a modal run, and the main window quits the application when closed.
 */
#include "gui/desktop/top_window.h"

#include <algorithm>

#include "gui/base/stream.h"
#include "gui/menus/menu_pane.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/window_settings.h"
#include "gui/widgets/child_sizes.h"
#include "gui/widgets/side_packing.h"
#include "runtime/base/scope_exit.h"

namespace {

constexpr uint32_t kFrameOptionMask = 0x1FE0800;
constexpr int kCursorInset = 20;
// Owners are a chain that the program builds, never a disk; this bounds a cycle all the same.
constexpr int kDeepestOwnerChain = 64;

// Whether the frame's window belongs to `window` along its owners: a dialog of a dialog of the
// window counts as the window's own, as raising the window raises each of them in turn.
bool ownedAlongTheChain(const UiTopMDIChild& frame, const UiWindow* window) {
  // Each step goes from an owner, which may be a widget, to its shell and then to that shell's
  // owner. For a dialog B owned by a button in dialog A, itself owned by window W, the first step
  // finds A and the second W, so the answer is true. A missing owner, a missing shell or 64
  // fruitless steps give false.
  UiWindow* owner = frame.getTopWindow()->getOwner();
  for (int step = 0; owner && step < kDeepestOwnerChain; ++step) {
    UiWindow* shell = owner->getShell();
    if (owner == window || shell == window) return true;
    if (!shell) return false;
    owner = shell->getOwner();
  }
  return false;
}

}  // namespace

// ---- The frame.

UI_DEFINE_CLASS(UiTopMDIChild, UiMDIChild, on<&UiTopMDIChild::onClose>(SEL_CLOSE),
                on<&UiTopMDIChild::onNotHandled>(SEL_DELETE),
                on<&UiTopMDIChild::onMinimized>(SEL_MINIMIZE),
                on<&UiTopMDIChild::onRestored>(SEL_RESTORE),
                on<&UiTopMDIChild::onSelected>(SEL_SELECTED),
                on<&UiTopMDIChild::onDeselected>(SEL_DESELECTED));

UiTopMDIChild::UiTopMDIChild(UiMDIClient* parent, UiTopWindow* window, const UiString& title,
                             UiIcon* icon, uint32_t options, const UiRectangle& bounds)
    : UiMDIChild(parent, title, icon, nullptr, (options | MDI_TOPLEVEL) & kFrameOptionMask,
                 bounds) {
  // getTopWindow() casts this owner back without a check, so it must stay a UiTopWindow. The frame
  // begins hidden; UiTopWindow::show() reveals it.
  setOwner(window);
  setFlag(FLAG_SHOWN, false);
}

UiTopWindow* UiTopMDIChild::getTopWindow() const { return static_cast<UiTopWindow*>(getOwner()); }

void UiTopMDIChild::create() {
  UiWindow* owner = getOwner();
  // The owner is absent while UiMDIChild::create() runs; getTopWindow() returns null until it is
  // put back.
  setOwner(nullptr);
  UiMDIChild::create();
  setOwner(owner);
  if (isCreated()) grSetWindowShadow(*node(), true);
  if (UiIcon* icon = getApp()->getDefaultMiniIcon(); icon && !getIcon()) setIcon(icon);
}

int UiTopMDIChild::getMinimumWidth() {
  return frameWidthForContent(getTopWindow()->getMinimumWidth());
}

int UiTopMDIChild::getMinHeight() { return frameHeightForContent(getTopWindow()->getMinHeight()); }

// The window, not the frame, holds the application's focus; UiTopWindow::setFocus() reports back
// to the frame with SEL_FOCUSIN.
void UiTopMDIChild::setFocus() { getTopWindow()->setFocus(); }
void UiTopMDIChild::killFocus() { getTopWindow()->killFocus(); }

void UiTopMDIChild::raise() {
  UiTopWindow* window = getTopWindow();
  // Raising the owned windows raises their owners first, which comes back here: a frame already
  // on its way up goes no further.
  if (raising_) return;
  if (const GrWindowNode* own = node()) {
    // Looks at what stands above this frame: if it is nothing but frames of windows that this one
    // owns, the frame is as high as it should be and nothing is restacked. One foreign window, or
    // a node that is no such frame, is enough to go on.
    bool topmost = true;
    for (const GrWindowNode* above = own->previous; above && topmost; above = above->previous) {
      const auto* frame = dynamic_cast<const UiTopMDIChild*>(UiApp::windowOfNode(above));
      // An owned window may be owned by any widget of this one, or by a dialog of it; counting
      // only the window itself would raise them in turn for ever.
      topmost = frame && ownedAlongTheChain(*frame, window);
    }
    if (topmost) return;
  }
  // Clears the mark on the way out, also when a handler throws; left set, it would turn every
  // later raise into nothing.
  const ScopeExit done([this] { raising_ = false; });
  raising_ = true;
  UiMDIChild::raise();
  // Sent after the frame itself has gone up, so that the owned windows end above it.
  command(window, ID_OWNED_WINDOWS, uiToData(OWNED_RAISE));
}

void UiTopMDIChild::move(int x, int y) {
  UiMDIChild::move(x, y);
  // The window keeps its own copy of its place and size, which followFrame() refreshes after a
  // change made to the frame; the next two overrides do the same.
  getTopWindow()->followFrame();
}

void UiTopMDIChild::position(int x, int y, int width, int height) {
  UiMDIChild::position(x, y, width, height);
  getTopWindow()->followFrame();
}

void UiTopMDIChild::layout() {
  UiMDIChild::layout();
  getTopWindow()->followFrame();
}

UiResult UiTopMDIChild::onClose() {
  UiTopWindow* window = getTopWindow();
  // The window's own handler decides what closing means: UiTopWindow hides, UiDialogBox cancels
  // and UiMainWindow quits, each after its target has been asked.
  window->handle(window, uiSelector(SEL_CLOSE), nullptr);
  return 0;
}

UiResult UiTopMDIChild::onMinimized() {
  // Owned windows vanish with the minimised frame; onRestored() brings them back.
  command(getTopWindow(), ID_OWNED_WINDOWS, uiToData(OWNED_HIDE));
  return 1;
}

UiResult UiTopMDIChild::onRestored() {
  command(getTopWindow(), ID_OWNED_WINDOWS, uiToData(OWNED_SHOW));
  return 1;
}

UiResult UiTopMDIChild::onSelected(const UiMessage& message) {
  UiTopWindow* window = getTopWindow();
  if (window->hasFlag(FLAG_SHELL_STATE)) {
    command(window, ID_OWNED_WINDOWS, uiToData(OWNED_SELECT));
  }
  return UiMDIChild::onSelected(message);
}

UiResult UiTopMDIChild::onDeselected(const UiMessage& message) {
  UiTopWindow* window = getTopWindow();
  if (window->hasFlag(FLAG_SHELL_STATE)) {
    auto* next = static_cast<UiWindow*>(message.data);
    // A popup owned from within this window is about to take over: the window keeps its selected
    // state, so neither the owned windows nor UiMDIChild hear of a loss. The data is the new child
    // that UiMDIClient::setActiveChild() passes, and may be null.
    if (next && next->hasFlag(FLAG_POPUP) && next->getOwner() &&
        next->getOwner()->getShell() == window) {
      return 0;
    }
    command(window, ID_OWNED_WINDOWS, uiToData(OWNED_DESELECT));
  }
  return UiMDIChild::onDeselected(message);
}

// ---- The content.

UI_DEFINE_CLASS(UiDummyContentWindow, UiWindow, on<&UiDummyContentWindow::onFocusIn>(SEL_FOCUSIN),
                on<&UiDummyContentWindow::onFocusOut>(SEL_FOCUSOUT));

UiDummyContentWindow::UiDummyContentWindow(UiMDIChild* frame, UiTopWindow* window)
    : UiWindow(frame), window_(window) {
  setFlag(FLAG_ENABLED | FLAG_DEFAULT);
}

UiResult UiDummyContentWindow::onFocusIn(const UiMessage& message) {
  UiWindow::onFocusIn(message);
  window_->handle(window_, uiSelector(SEL_FOCUSIN), nullptr);
  return 0;
}

UiResult UiDummyContentWindow::onFocusOut(const UiMessage& message) {
  // The order mirrors onFocusIn(): the window hears of the loss before the base class deals with
  // it, and of the gain after.
  window_->handle(window_, uiSelector(SEL_FOCUSOUT), nullptr);
  UiWindow::onFocusOut(message);
  return 0;
}

// ---- Top-level windows.

UI_DEFINE_CLASS(UiTopWindow, UiShell, on<&UiTopWindow::onClose>(SEL_CLOSE),
                on<&UiTopWindow::onFocusUp>(SEL_FOCUS_UP),
                on<&UiTopWindow::onFocusDown>(SEL_FOCUS_DOWN),
                on<&UiTopWindow::onFocusLeft>(SEL_FOCUS_LEFT),
                on<&UiTopWindow::onFocusRight>(SEL_FOCUS_RIGHT),
                on<&UiTopWindow::onCmdSetTitle>(SEL_COMMAND, ID_SETSTRINGVALUE),
                on<&UiTopWindow::onCmdMinimize>(SEL_COMMAND, UiTopWindow::ID_MINIMIZE),
                on<&UiTopWindow::onCmdRestore>(SEL_COMMAND, UiTopWindow::ID_RESTORE),
                on<&UiTopWindow::onCmdMaximize>(SEL_COMMAND, UiTopWindow::ID_MAXIMIZE),
                on<&UiTopWindow::onCmdContextMenu>(SEL_COMMAND, ID_CONTEXT_MENU),
                on<&UiTopWindow::onHotKeyPress>(SEL_KEYPRESS, ID_HOTKEY),
                on<&UiTopWindow::onHandled>(SEL_KEYRELEASE, ID_HOTKEY));

UiTopWindow::UiTopWindow(UiApp* app, const UiString& title, UiIcon* icon, UiIcon* mini_icon,
                         uint32_t options, const UiRectangle& bounds, const UiPadding& padding,
                         int h_spacing, int v_spacing)
    : UiShell(app, options, bounds) {
  setUp(title, icon, mini_icon, bounds, padding, h_spacing, v_spacing);
}

UiTopWindow::UiTopWindow(UiWindow* owner, const UiString& title, UiIcon* icon, UiIcon* mini_icon,
                         uint32_t options, const UiRectangle& bounds, const UiPadding& padding,
                         int h_spacing, int v_spacing)
    : UiShell(owner, options, bounds) {
  setUp(title, icon, mini_icon, bounds, padding, h_spacing, v_spacing);
  // A window with an owner answers to this key as well; onHotKeyPress() opens the context menu for
  // it, as it does for kWindowMenuKey.
  addHotKey(kMenuKey);
}

void UiTopWindow::setUp(const UiString& title, UiIcon* icon, UiIcon* mini_icon,
                        const UiRectangle& bounds, const UiPadding& padding, int h_spacing,
                        int v_spacing) {
  title_ = title;
  icon_ = icon;
  mini_icon_ = mini_icon;
  padding_ = padding;
  h_spacing_ = h_spacing;
  v_spacing_ = v_spacing;
  // The rectangle that a window without a frame returns to; maximize() and minimize() replace it
  // with the bounds of the moment when they leave the normal state.
  normal_ = bounds;
  setAccelTable(std::make_unique<UiAccelTable>());
  addHotKey(kWindowMenuKey);
  addHotKey(kHelpKey);
  addHotKey(kCloseKey);
}

UiTopWindow::~UiTopWindow() {
  // frame_ is emptied before the frame is deleted, so that followFrame() no longer reaches for it.
  // The node is given up first because it is the content window's, which goes with the frame.
  if (UiTopMDIChild* frame = std::exchange(frame_, nullptr)) {
    forgetNode();
    content_ = nullptr;
    deleteChildren();
    delete frame;
    if (UiRootMDIClient* client = uiRootMDIClient(getApp())) client->recalc();
  }
  icon_ = mini_icon_ = nullptr;
}

UiRectangle UiTopWindow::toFrameRect(UiRectangle rectangle) const {
  // Only the size is converted; x and y stay those of the content, so a caller that needs the
  // frame's corner shifts it, as place() does.
  if (!frame_) return rectangle;
  const UiRectangle widened = frame_->contentRectToFrame(rectangle);
  rectangle.w = widened.w;
  rectangle.h = widened.h;
  return rectangle;
}

void UiTopWindow::followFrame() {
  // During creation frame_ is set before content_, so both are tested.
  if (!frame_ || !content_) return;
  const UiPoint corner = content_->translateToRoot({});
  // Compared before the members are overwritten. A layout runs only when the size has changed, so
  // a mere move costs none.
  const bool resized = content_->getWidth() != width_ || content_->getHeight() != height_;
  x_ = corner.x;
  y_ = corner.y;
  width_ = content_->getWidth();
  height_ = content_->getHeight();
  if (resized && width_ > 1 && height_ > 0) {
    layout();
    updateArea();
  }
}

// ---- Creation.

void UiTopWindow::create() {
  UiRootMDIClient* client = uiRootMDIClient(getApp());
  if (!isCreated()) {
    // Fills saved_ from the settings; nothing moves until that placement is applied.
    loadSettings();
    if (client) {
      // Kept because positioning the content below may lead to followFrame(), which overwrites
      // width_ and height_ with what the frame settled on.
      const int asked_width = width_;
      const int asked_height = height_;
      auto* root = static_cast<UiRootWindow*>(getApp()->getRootWindow());
      frame_ = new UiTopMDIChild(client, this, title_, mini_icon_, options_,
                                 {x_, y_, std::max(width_, 1), std::max(height_, 1)});
      content_ = new UiDummyContentWindow(frame_, this);
      frame_->setWindowMenu(root->getWindowMenu());
      frame_->create();
      UiDrawable::create();
      setFlag(FLAG_CREATED);
      // Under a frame the window takes over the node of the content window, which is why the frame
      // has to be created first.
      adoptNode(*content_->node());
      frame_->positionContent(x_, y_, std::max(width_, 1), std::max(height_, 1));
      // The frame holds its content to the least size; a window that was given none still takes
      // its default size below, as it does on a bare root.
      if (asked_width < 2) width_ = asked_width;
      if (asked_height < 2) height_ = asked_height;
      if (hasFocus()) send(frame_, SEL_FOCUSIN);
      // For a window not yet shown this keeps the placement and takes over its rectangle; show()
      // applies it later.
      if (saved_.state != UiTopWindowPlacement::kNone) setPlacement(saved_, false);
    }
  }
  UiShell::create();
  // The shadow belongs to the frame. A window that stands alone on a bare root has no border for
  // one to fall from, and would show it as a stray edge on its right and bottom.
  if (isCreated()) grSetWindowShadow(*node(), false);
  if (icon_) icon_->create();
  if (mini_icon_) mini_icon_->create();
  updateFrameTitle();
  updateFrameIcon();
}

void UiTopWindow::detach() {
  UiShell::detach();
  if (icon_) icon_->detach();
  if (mini_icon_) mini_icon_->detach();
}

void UiTopWindow::destroy() {
  UiShell::destroy();
  // Emptied at once, so that a call that comes back while the frame goes finds none.
  if (UiTopMDIChild* frame = std::exchange(frame_, nullptr)) {
    content_ = nullptr;
    // A window menu of the frame's own, in place of the shared one, goes with the frame.
    UiPopup* menu = frame->getWindowMenu();
    frame->setWindowMenu(nullptr);
    const auto* root = dynamic_cast<UiRootWindow*>(getApp()->getRootWindow());
    if (menu && root && menu != root->peekWindowMenu()) {
      menu->destroy();
      delete menu;
    }
    send(frame, SEL_MDI_NOTIFY);  // it goes
    if (UiRootMDIClient* client = uiRootMDIClient(getApp())) client->recalc();
  }
}

// ---- Geometry.

void UiTopWindow::resize(int width, int height) {
  const bool created = isCreated();
  // Before creation a width of 1 is enough; afterwards the window is held to its least size.
  width = std::max(width, created ? kMinimumWidth : 1);
  height = std::max(height, created ? getMinHeight() : 1);
  if (!frame_) return UiShell::resize(width, height);
  if (!hasFlag(FLAG_DIRTY) && width == width_ && height == height_) return;
  // Stored before the frame is told, so that followFrame() lays out only if the frame settles on
  // another size. The layout for the final size follows at the end.
  width_ = width;
  height_ = height;
  frame_->resizeContent(width, height);
  followFrame();
  frame_->getClient()->recalc();
  updateArea();
  if (width_ > 1 && height_ > 0) layout();
}

void UiTopWindow::move(int x, int y) {
  if (!frame_) return UiShell::move(x, y);
  if (x == x_ && y == y_) return;
  x_ = x;
  y_ = y;
  frame_->moveContent(x, y);
  followFrame();
  frame_->getClient()->recalc();
}

void UiTopWindow::position(int x, int y, int width, int height) {
  const bool created = isCreated();
  width = std::max(width, created ? kMinimumWidth : 1);
  height = std::max(height, created ? getMinHeight() : 1);
  if (!frame_) return UiShell::position(x, y, width, height);
  const bool resized = width != width_ || height != height_;
  if (!hasFlag(FLAG_DIRTY) && !resized && x == x_ && y == y_) return;
  x_ = x;
  y_ = y;
  width_ = width;
  height_ = height;
  frame_->positionContent(x, y, width, height);
  followFrame();
  frame_->getClient()->recalc();
  if (resized && width_ > 1 && height_ > 0) layout();
}

// ---- Layout.

void UiTopWindow::layout() {
  if (width_ > 0 && height_ > 0)
    uiPackSides(*this, area().shrunk(padding_), h_spacing_, v_spacing_);
  UiWindow::layout();
}

int UiTopWindow::getDefaultWidth() {
  const UiChildWidths widths(*this);
  return uiPackedWidth(*this, h_spacing_, [&](UiWindow& child) { return widths.counted(child); }) +
         padding_.horizontal();
}

int UiTopWindow::getDefaultHeight(int width) {
  // The children's heights depend on the width left inside the padding: a width of 200 with 10 on
  // either side asks them for their height at 180.
  const int inner = width - padding_.horizontal();
  const UiChildHeights heights(*this, inner);
  return uiPackedHeight(*this, v_spacing_,
                        [&](UiWindow& child) { return heights.of(child, inner); }) +
         padding_.vertical();
}

// ---- Showing and placing.

void UiTopWindow::place(UiPlacement placement) {
  const UiComposite* root = getApp()->getRootWindow();
  UiRectangle rectangle = bounds();
  // A size below 2 counts as not given and is replaced by the default one.
  if (rectangle.w < 2) rectangle.w = getDefaultWidth();
  if (rectangle.h < 2) rectangle.h = getDefaultHeight(rectangle.w);
  const UiWindow* owner = getOwnerShell();
  const UiRectangle over = owner ? owner->bounds() : root->bounds();
  const auto centre_over = [&](const UiRectangle& other) {
    rectangle.x = other.x + (other.w - rectangle.w) / 2;
    rectangle.y = other.y + (other.h - rectangle.h) / 2;
  };
  switch (placement) {
    case PLACEMENT_CURSOR: {
      const std::optional<PointerState> pointer = root->getCursorPosition();
      if (!pointer) break;
      const UiPoint at = pointer->point;
      // A window at 0, 0, or one that does not lie under the pointer, is centred first and then
      // pulled to the pointer if that is still outside. At x = 300 and 200 wide, with the pointer
      // at 600, x becomes 600 - 200 + 20 = 420, which puts the pointer 20 within the right edge.
      if ((rectangle.x == 0 && rectangle.y == 0) || !rectangle.contains(at)) {
        centre_over(over);
        if (at.x < rectangle.x) rectangle.x = at.x - kCursorInset;
        if (at.x >= rectangle.right()) rectangle.x = at.x - rectangle.w + kCursorInset;
        if (at.y < rectangle.y) rectangle.y = at.y - kCursorInset;
        if (at.y >= rectangle.bottom()) rectangle.y = at.y - rectangle.h + kCursorInset;
      }
      break;
    }
    case PLACEMENT_OWNER:
      centre_over(over);
      break;
    case PLACEMENT_SCREEN:
      centre_over(root->bounds());
      break;
    case PLACEMENT_MAXIMIZED:
      rectangle = {0, 0, root->getWidth(), root->getHeight()};
      break;
    default:
      break;
  }
  // It is the frame that must fit: the content gives up what the frame loses.
  UiRectangle outer = toFrameRect(rectangle);
  if (frame_) {
    // Turns the content's corner into the frame's. With a border of 4, a caption of 20 and the
    // content at y = 0, the frame starts at -24; if keepOnScreen() brings that to 0, the
    // differences added below move the content to 24.
    outer.x -= frame_->getBorderWidth();
    outer.y -= frame_->getBorderWidth() + frame_->captionHeight();
  }
  const UiRectangle fitted = keepOnScreen(outer);
  position(rectangle.x + fitted.x - outer.x, rectangle.y + fitted.y - outer.y,
           rectangle.w + fitted.w - outer.w, rectangle.h + fitted.h - outer.h);
}

void UiTopWindow::showInFrame() {
  // UiShell::show() is not used here: the frame has been shown already, which leaves the window's
  // flag and the word to its children. hide() sends them the matching 0.
  setFlag(FLAG_SHOWN);
  recalc();
  for (UiWindow* child : children()) command(child, ID_PARENT_SHOWN, uiToData(1));
}

void UiTopWindow::show(UiPlacement placement) {
  const bool placed = placement != PLACEMENT_NONE;
  // A window asked to fill the screen fills the screen of this start: the rectangle saved by an
  // earlier one may belong to another video mode.
  if (placement == PLACEMENT_MAXIMIZED) saved_.state = UiTopWindowPlacement::kNone;
  // A saved placement takes precedence over the one asked for; show() then applies it below.
  if (placed && saved_.state == UiTopWindowPlacement::kNone) place(placement);
  if (!shown()) {
    if (frame_) {
      // The frame and the shown flag come before the focus, as setFocus() does not give it to a
      // window that is not shown.
      frame_->show();
      showInFrame();
      setFocus();
    }
    if (placed && saved_.state != UiTopWindowPlacement::kNone) {
      // Applied once: with the state back at kNone, a later show() places the window as asked.
      setPlacement(saved_, true);
      saved_.state = UiTopWindowPlacement::kNone;
    }
    if (!frame_) {
      UiShell::show();
      setFocus();
    }
  }
  if (frame_) frame_->getClient()->recalc();
  // PLACEMENT_NONE shows the window where it is, without raising it or using up a saved placement.
  if (placed) raise();
}

void UiTopWindow::hide() {
  if (!shown()) return;
  // Done while the window still counts as shown. If it has the focus and an owner, the owner's
  // shell gets the focus here.
  killFocus();
  if (!frame_) return UiShell::hide();
  setFlag(FLAG_SHOWN, false);
  frame_->hide();
  // A window without an owner to take the focus back hands it on as when it goes: else no window
  // would have it, and the keys would reach none until a click.
  frame_->passActivationOn();
  frame_->getClient()->recalc();
  for (UiWindow* child : children()) command(child, ID_PARENT_SHOWN, uiToData(0));
}

bool UiTopWindow::isMaximized() const {
  // state_ counts only for a window without a frame; a frame keeps the state itself.
  return frame_ ? frame_->isMaximizedTop() : state_ == UiTopWindowPlacement::kMaximized;
}

bool UiTopWindow::isMinimized() const {
  return frame_ ? frame_->isMinimized() : state_ == UiTopWindowPlacement::kMinimized;
}

void UiTopWindow::maximize() {
  if (frame_) {
    frame_->handle(this, uiSelector(SEL_COMMAND, ID_MDI_MAXIMIZE), nullptr);
    return;
  }
  if (isMaximized()) return;
  if (state_ == UiTopWindowPlacement::kNormal) normal_ = bounds();
  state_ = UiTopWindowPlacement::kMaximized;
  const UiComposite* root = getApp()->getRootWindow();
  position(0, 0, root->getWidth(), root->getHeight());
  if (!shown()) UiShell::show();
}

// Without a frame to shrink to, a minimised window and the windows that it owns are hidden.
void UiTopWindow::minimize() {
  if (frame_) {
    frame_->handle(this, uiSelector(SEL_COMMAND, ID_MDI_MINIMIZE), nullptr);
    return;
  }
  if (isMinimized()) return;
  // Not taken from a maximised window, whose bounds are the whole screen and would replace the
  // rectangle to return to.
  if (state_ == UiTopWindowPlacement::kNormal) normal_ = bounds();
  state_ = UiTopWindowPlacement::kMinimized;
  command(this, ID_OWNED_WINDOWS, uiToData(OWNED_HIDE));
  UiShell::hide();
}

void UiTopWindow::restore() {
  if (frame_) {
    frame_->handle(this, uiSelector(SEL_COMMAND, ID_MDI_RESTORE), nullptr);
    return;
  }
  if (state_ == UiTopWindowPlacement::kNormal) return;
  // Read before state_ changes, as isMinimized() goes by it when there is no frame.
  const bool was_minimized = isMinimized();
  state_ = UiTopWindowPlacement::kNormal;
  position(normal_.x, normal_.y, normal_.w, normal_.h);
  if (was_minimized) {
    UiShell::show();
    command(this, ID_OWNED_WINDOWS, uiToData(OWNED_SHOW));
  }
}

UiTopWindowPlacement UiTopWindow::getPlacement() const {
  if (!frame_) return {state_, state_ == UiTopWindowPlacement::kNormal ? bounds() : normal_};
  UiTopWindowPlacement placement{UiTopWindowPlacement::kNormal, frame_->getNormalRectangle()};
  if (frame_->isMaximized(true)) placement.state = UiTopWindowPlacement::kMaximized;
  // Tested last, so that minimised wins if the frame reports both.
  if (frame_->isMinimized()) placement.state = UiTopWindowPlacement::kMinimized;
  return placement;
}

void UiTopWindow::setPlacement(const UiTopWindowPlacement& placement, bool apply) {
  // If the window is not shown and apply is not set, the placement is only kept for show(), at the
  // end of the method.
  if (shown() || apply) {
    if (frame_) {
      // The record holds the frame's rectangle.
      if (placement.state == UiTopWindowPlacement::kMaximized) {
        frame_->maximize(false);
      } else if (placement.state == UiTopWindowPlacement::kMinimized) {
        frame_->minimize(false);
      } else {
        // A normal placement is fitted to the screen before use, while the frame's record below
        // keeps the rectangle as given.
        const UiRectangle fitted = keepOnScreen(placement.normal);
        frame_->position(fitted.x, fitted.y, fitted.w, fitted.h);
      }
      frame_->setNormalRectangle(placement.normal);
      followFrame();
      if (apply && !shown()) {
        frame_->show();
        showInFrame();
      }
      return;
    }
    normal_ = placement.normal;
    if (placement.state == UiTopWindowPlacement::kMaximized) {
      maximize();
    } else if (placement.state == UiTopWindowPlacement::kMinimized) {
      minimize();
    } else {
      state_ = UiTopWindowPlacement::kNormal;
      const UiRectangle fitted = keepOnScreen(placement.normal);
      position(fitted.x, fitted.y, fitted.w, fitted.h);
    }
    return;
  }
  saved_ = placement;
  // kNone clears the saved placement and leaves the geometry alone.
  if (placement.state != UiTopWindowPlacement::kNone) {
    x_ = placement.normal.x;
    y_ = placement.normal.y;
    width_ = placement.normal.w;
    height_ = placement.normal.h;
  }
}

// ---- The keyboard focus and the stacking order.

namespace {

// While one window takes the focus from another, the one that loses it does not hand it on to its
// owner.
bool taking_focus = false;

}  // namespace

void UiTopWindow::setFocus() {
  if (!frame_) return UiShell::setFocus();
  UiAppCore& core = getApp()->core();
  if (core.focus_window == this) return;
  taking_focus = true;
  // Giving up the focus can hand it to yet another window, so this repeats until the focus is free
  // or already here; 16 rounds bound it. taking_focus keeps killFocus() from passing it to an
  // owner meanwhile.
  for (int steps = 0; core.focus_window && core.focus_window != this && steps < 16; ++steps) {
    core.focus_window->killFocus();
  }
  taking_focus = false;
  // A hidden window takes the focus from the others but does not get it.
  if (!shown()) return;
  // Set before the messages go out, so that a handler that calls setFocus() again returns at the
  // first test.
  core.focus_window = this;
  setFlag(FLAG_HELP);
  handle(this, uiSelector(SEL_FOCUSIN), nullptr);
  send(frame_, SEL_FOCUSIN);
}

// Unlike a popup, a top-level window keeps its focus child: the control that had the focus has it
// again when the window is active again, and Tab and Return act there without a click. The
// focus-out below only tells the chain that it shows no focus meanwhile.
void UiTopWindow::killFocus() {
  if (!frame_) return UiShell::killFocus();
  UiAppCore& core = getApp()->core();
  setFlag(FLAG_HELP, false);
  setFlag(FLAG_UPDATE);
  if (core.focus_window != this) return;
  // Cleared first: the handlers below and the owner's setFocus() must not find this window still
  // named as the holder.
  core.focus_window = nullptr;
  handle(this, uiSelector(SEL_FOCUSOUT), nullptr);
  send(frame_, SEL_FOCUSOUT);
  if (UiWindow* shell = getOwnerShell(); shell && !taking_focus) shell->setFocus();
}

void UiTopWindow::raise() {
  if (!frame_) return UiShell::raise();
  // The owner goes up first, so that the window ends above it.
  if (UiWindow* shell = getOwnerShell()) shell->raise();
  frame_->raise();
}

void UiTopWindow::lower() {
  if (!frame_) return UiShell::lower();
  frame_->lower();
}

UiResult UiTopWindow::moveFocus(const UiMessage& message, bool vertical, bool forward) {
  UiWindow* focus = getFocus();
  // With no focus child, the first shown child that takes the focus gets it, counted from the end
  // when going backwards.
  if (!focus) {
    for (UiWindow* child = forward ? getFirst() : getLast(); child;
         child = forward ? child->getNext() : child->getPrev()) {
      if (child->shown() && offerFocus(*child, message)) return 1;
    }
    return 0;
  }
  int current = vertical ? focus->getY() : focus->getX();
  for (;;) {
    UiWindow* best = nullptr;
    int best_value = forward ? 10000000 : -10000000;
    for (UiWindow* child : shownChildren()) {
      // Picks the nearest child beyond current along one axis, regardless of the other. The
      // comparisons are strict, so of children at equal positions the first found is taken, and
      // current moves on with each refusal until no child is left. With children at 10, 60 and 120
      // and the focus at 10, a refusal by the one at 60 leads to 120.
      const int value = vertical ? child->getY() : child->getX();
      if (forward ? (value > current && value < best_value)
                  : (value < current && value > best_value)) {
        best = child;
        best_value = value;
      }
    }
    if (!best) return 0;
    if (offerFocus(*best, message)) return 1;
    current = best_value;
  }
}

// ---- What the frame shows.

void UiTopWindow::updateDecorations() {
  if (frame_) frame_->setDecorations(options_ & DECOR_ALL);
}

void UiTopWindow::updateFrameTitle() {
  // An empty title leaves the frame with the one it has.
  if (frame_ && !title_.empty()) frame_->setTitle(title_);
}

void UiTopWindow::updateFrameIcon() {
  // The frame shows the small icon; without one its icon stays as it is.
  if (!frame_ || !mini_icon_) return;
  mini_icon_->create();
  frame_->setIcon(mini_icon_);
}

void UiTopWindow::setTitle(const UiString& title) {
  if (title == title_) return;
  title_ = title;
  updateFrameTitle();
}

void UiTopWindow::setIcon(UiIcon* icon) {
  if (icon == icon_) return;
  icon_ = icon;
  updateFrameIcon();
}

void UiTopWindow::setMiniIcon(UiIcon* icon) {
  if (icon == mini_icon_) return;
  mini_icon_ = icon;
  updateFrameIcon();
}

void UiTopWindow::setDecorations(uint32_t decorations) {
  if (!replaceOptions(DECOR_ALL, decorations)) return;
  updateDecorations();
  recalc();
}

void UiTopWindow::setPackingHints(uint32_t hints) {
  if (!replaceOptions(PACK_MASK, hints)) return;
  recalc();
  updateArea();
}

// ---- Settings, streams and messages.

void UiTopWindow::saveSettings() {
  UiWindowSettings settings(*this);
  if (!settings.valid()) return;
  const UiTopWindowPlacement placement = getPlacement();
  settings.writeInt(u"Xnormal", placement.normal.x);
  settings.writeInt(u"Ynormal", placement.normal.y);
  settings.writeInt(u"Widthnormal", placement.normal.w);
  settings.writeInt(u"Heightnormal", placement.normal.h);
  // A minimised window is stored as normal, so that it does not start out of sight next time.
  settings.writeInt(u"TopState", placement.state == UiTopWindowPlacement::kMinimized
                                     ? UiTopWindowPlacement::kNormal
                                     : placement.state);
}

bool UiTopWindow::loadSettings() {
  const UiWindowSettings settings(*this);
  if (!settings.valid()) return false;
  // A missing entry gives kNone, which lets show() place the window as asked; missing coordinates
  // fall back on the current ones.
  saved_.state = settings.readInt(u"TopState", UiTopWindowPlacement::kNone);
  saved_.normal = {settings.readInt(u"Xnormal", x_), settings.readInt(u"Ynormal", y_),
                   settings.readInt(u"Widthnormal", width_),
                   settings.readInt(u"Heightnormal", height_)};
  return true;
}

void UiTopWindow::save(UiStream& stream) const {
  UiShell::save(stream);
  // load() must read these in the same order. The frame and its content are not among them, as
  // create() makes them.
  stream.save(title_, icon_, mini_icon_, padding_, h_spacing_, v_spacing_);
}

void UiTopWindow::load(UiStream& stream) {
  UiShell::load(stream);
  stream.load(title_, icon_, mini_icon_, padding_, h_spacing_, v_spacing_);
}

UiResult UiTopWindow::onClose(const UiMessage&) {
  // A target that answers nonzero has dealt with the closing, and nothing more happens here.
  // Otherwise the window is hidden, not destroyed.
  if (target_ && notify(SEL_CLOSE)) return 1;
  hide();
  return 1;
}

void UiTopWindow::onCmdSetTitle(const UiMessage& message) {
  setTitle(message.data ? message.as<UiString>() : UiString());
}

UiResult UiTopWindow::onCmdContextMenu(const UiMessage& message) {
  // A command that the window sent itself, as onHotKeyPress() does, goes straight to the frame's
  // menu. One from another sender is offered to UiComposite first.
  if (message.sender != this && UiComposite::onCmdContextMenu(message)) return 1;
  if (frame_) frame_->handle(this, uiSelector(SEL_COMMAND, ID_CONTEXT_MENU), nullptr);
  return 1;
}

UiResult UiTopWindow::onHotKeyPress(const UiMessage& message) {
  const UiEvent& event = message.event();
  const UiHotKey key = uiHotKey(event.code, event.state);
  if (key == kCloseKey) {
    send(this, SEL_CLOSE);
    return 1;
  }
  if (key == kHelpKey) {
    // Help starts at the innermost widget that has the focus; if there is none, or it does not
    // take ID_CONTEXT_HELP, the window sends itself ID_SHELL_HELP.
    UiWindow* deepest = getFocus();
    while (deepest && deepest->getFocus()) deepest = deepest->getFocus();
    if (!deepest || !send(deepest, SEL_COMMAND, ID_CONTEXT_HELP)) command(this, ID_SHELL_HELP);
    return 1;
  }
  command(this, ID_CONTEXT_MENU);
  return 1;
}

// ---- Dialog boxes.

UI_DEFINE_CLASS(UiDialogBox, UiTopWindow, on<&UiDialogBox::onKeyPress>(SEL_KEYPRESS),
                on<&UiDialogBox::onKeyRelease>(SEL_KEYRELEASE),
                on<&UiDialogBox::onClose>(SEL_CLOSE),
                on<&UiDialogBox::onCmdCancel>(SEL_COMMAND, UiDialogBox::ID_CANCEL),
                on<&UiDialogBox::onCmdAccept>(SEL_COMMAND, UiDialogBox::ID_ACCEPT));

int UiDialogBox::execute(UiPlacement placement) {
  // The dialog is created for this one call and destroyed after the result has been computed.
  // onCmdAccept() stops the modal run with 1 and onCmdCancel() with 0.
  create();
  struct Destroy {
    UiDialogBox& dialog;
    ~Destroy() { dialog.destroy(); }
  } destroy_after{*this};  // also when a handler throws
  show(placement);
  return getApp()->runModalWhileShown(this);
}

UiResult UiDialogBox::onCmdAccept() {
  // The modal run gets its result before the dialog is hidden.
  getApp()->stopModalFor(this, 1);
  hide();
  return 1;
}

UiResult UiDialogBox::onCmdCancel() {
  getApp()->stopModalFor(this, 0);
  hide();
  return 1;
}

UiResult UiDialogBox::onClose(const UiMessage&) {
  if (target_ && notify(SEL_CLOSE)) return 1;
  // Cancels instead of merely hiding, so that a modal run is stopped with 0.
  command(this, ID_CANCEL);
  return 1;
}

// A printable key typed without Control reaches the accelerators that are registered for it with
// Alt, so that the hot letters of a dialog's buttons work without Alt.
UiResult UiDialogBox::onKeyPress(const UiMessage& message) {
  if (UiShell::onKeyPress(message)) return 1;
  UiEvent& event = message.event();
  if (event.code == KC_ESCAPE) {
    // Escape goes by onClose(), which lets the target step in before the dialog is cancelled.
    send(this, SEL_CLOSE);
    return 1;
  }
  UiAccelTable* table = getAccelTable();
  if (!table) return 0;
  // The limit 0x20 leaves out the space and control characters. The event is changed in place, so
  // that the table sees a typed o as Alt+o, with the top bit of the code cleared.
  if (!event.has(STATE_CONTROL) && !event.text.empty() && event.text.text()[0] > 0x20) {
    event.code &= 0x7FFFFFFF;
    event.state |= STATE_ALT;
  }
  return table->handle(message) ? 1 : 0;
}

UiResult UiDialogBox::onKeyRelease(const UiMessage& message) {
  if (UiShell::onKeyRelease(message)) return 1;
  UiEvent& event = message.event();
  // The press did the closing; the release is swallowed.
  if (event.code == KC_ESCAPE) return 1;
  UiAccelTable* table = getAccelTable();
  if (!table) return 0;
  // Unlike the press, this does not look at the text: without Control, the released key is looked
  // up with Alt.
  if (!event.has(STATE_CONTROL)) {
    event.code &= 0x7FFFFFFF;
    event.state |= STATE_ALT;
  }
  return table->handle(message) ? 1 : 0;
}

// ---- The main window.

UI_DEFINE_CLASS(UiMainWindow, UiTopWindow, on<&UiMainWindow::onClose>(SEL_CLOSE));

UiMainWindow::UiMainWindow(UiApp* app, const UiString& title, UiIcon* icon, UiIcon* mini_icon,
                           uint32_t options, const UiRectangle& bounds, const UiPadding& padding,
                           int h_spacing, int v_spacing)
    : UiTopWindow(app, title, icon, mini_icon, options, bounds, padding, h_spacing, v_spacing) {
  app->setActiveWindow(this);
}

UiMainWindow::~UiMainWindow() {
  // Cleared only if it is still this window; another one may have become active and must stay so.
  if (getApp()->getActiveWindow(false) == this) getApp()->setActiveWindow(nullptr);
}

UiResult UiMainWindow::onClose(const UiMessage&) {
  if (target_ && notify(SEL_CLOSE)) return 1;
  // The window is not hidden as other top-level windows are: unless the target took the message,
  // the application is told to quit.
  command(getApp(), UiApp::ID_APP_QUIT);
  return 1;
}

void UiTopWindow::setControlHelp(uint32_t key, UiWindow* control, const UiString& text) {
  // The map is made with the first entry; until then the two getters answer null.
  if (!control_help_) control_help_ = std::make_unique<std::map<uint32_t, ControlHelp>>();
  auto [entry, added] = control_help_->try_emplace(key, ControlHelp{control, text});
  // A key known already gets the new text but keeps the control it was first given.
  if (!added) entry->second.text = text;
}

const UiString* UiTopWindow::getControlHelp(uint32_t key) const {
  if (!control_help_) return nullptr;
  const auto found = control_help_->find(key);
  // Points into the map, whose entries do not move when others are added; a later setControlHelp()
  // for the same key changes the text behind the pointer.
  return found == control_help_->end() ? nullptr : &found->second.text;
}

UiWindow* UiTopWindow::getControlHelpWindow(uint32_t key) const {
  if (!control_help_) return nullptr;
  const auto found = control_help_->find(key);
  return found == control_help_->end() ? nullptr : found->second.control;
}
