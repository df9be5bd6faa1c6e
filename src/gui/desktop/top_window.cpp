#include "gui/desktop/top_window.h"

#include "gui/base/stream.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/window_settings.h"
#include "gui/widgets/child_sizes.h"
#include "gui/widgets/side_packing.h"

// ---- Top-level windows.

UI_DEFINE_CLASS(UiTopWindow, UiShell, on<&UiTopWindow::onClose>(SEL_CLOSE),
                on<&UiTopWindow::onCmdSetTitle>(SEL_COMMAND, ID_SETSTRINGVALUE),
                on<&UiTopWindow::onCmdMinimize>(SEL_COMMAND, ID_MDI_MINIMIZE),
                on<&UiTopWindow::onCmdRestore>(SEL_COMMAND, ID_MDI_RESTORE),
                on<&UiTopWindow::onCmdMaximize>(SEL_COMMAND, ID_MDI_MAXIMIZE));

UiTopWindow::UiTopWindow(UiApp* app, const UiString& title, UiIcon* icon, UiIcon* mini_icon,
                         uint32_t options, const UiRectangle& bounds, const UiPadding& padding,
                         int h_spacing, int v_spacing)
    : UiShell(app, options, bounds),
      title_(title),
      icon_(icon),
      mini_icon_(mini_icon),
      padding_(padding),
      h_spacing_(h_spacing),
      v_spacing_(v_spacing),
      normal_(bounds) {
  setAccelTable(std::make_unique<UiAccelTable>());
}

UiTopWindow::UiTopWindow(UiWindow* owner, const UiString& title, UiIcon* icon, UiIcon* mini_icon,
                         uint32_t options, const UiRectangle& bounds, const UiPadding& padding,
                         int h_spacing, int v_spacing)
    : UiShell(owner, options, bounds),
      title_(title),
      icon_(icon),
      mini_icon_(mini_icon),
      padding_(padding),
      h_spacing_(h_spacing),
      v_spacing_(v_spacing),
      normal_(bounds) {
  setAccelTable(std::make_unique<UiAccelTable>());
}

void UiTopWindow::create() {
  if (!isCreated()) loadSettings();
  UiShell::create();
  if (icon_) icon_->create();
  if (mini_icon_) mini_icon_->create();
}

void UiTopWindow::detach() {
  UiShell::detach();
  if (icon_) icon_->detach();
  if (mini_icon_) mini_icon_->detach();
}

void UiTopWindow::resize(int width, int height) {
  const bool created = isCreated();
  UiShell::resize(std::max(width, created ? kMinimumWidth : 1),
                  std::max(height, created ? getMinHeight() : 1));
}

void UiTopWindow::position(int x, int y, int width, int height) {
  const bool created = isCreated();
  UiShell::position(x, y, std::max(width, created ? kMinimumWidth : 1),
                    std::max(height, created ? getMinHeight() : 1));
}

// ---- Layout.

void UiTopWindow::layout() {
  if (width_ > 0 && height_ > 0) {
    const UiRectangle cavity = area().shrunk(padding_);
    const UiChildWidths widths(*this);
    const UiChildHeights heights(*this, cavity.w);
    UiPackingRoom room(cavity, h_spacing_, v_spacing_);
    for (UiWindow* child : shownChildren()) {
      const bool fills_x = child->hasOption(LAYOUT_FILL_X) && !widths.imposed(*child);
      const bool fills_y = child->hasOption(LAYOUT_FILL_Y) && !heights.imposed(*child);
      const int width = fills_x ? room.width() : widths.of(*child);
      const int height = fills_y ? room.height() : heights.of(*child, width);
      room.place(*child, width, height);
    }
  }
  UiWindow::layout();
}

int UiTopWindow::getDefaultWidth() {
  const UiChildWidths widths(*this);
  return uiPackedWidth(*this, h_spacing_, [&](UiWindow& child) { return widths.counted(child); }) +
         padding_.horizontal();
}

int UiTopWindow::getDefaultHeight(int width) {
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
      if ((rectangle.x == 0 && rectangle.y == 0) || !rectangle.contains(at)) {
        centre_over(over);
        if (at.x < rectangle.x) rectangle.x = at.x - 20;
        if (at.x >= rectangle.right()) rectangle.x = at.x - rectangle.w + 20;
        if (at.y < rectangle.y) rectangle.y = at.y - 20;
        if (at.y >= rectangle.bottom()) rectangle.y = at.y - rectangle.h + 20;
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
  const UiRectangle fitted = keepOnScreen(rectangle);
  position(fitted.x, fitted.y, fitted.w, fitted.h);
}

void UiTopWindow::show(UiPlacement placement) {
  const bool placed = placement != PLACEMENT_NONE;
  if (placed && saved_.state == UiTopWindowPlacement::kNone) place(placement);
  if (!shown()) {
    if (placed && saved_.state != UiTopWindowPlacement::kNone) {
      setPlacement(saved_, true);
      saved_.state = UiTopWindowPlacement::kNone;
    }
    UiShell::show();
    setFocus();
  }
  if (placed) raise();
}

void UiTopWindow::hide() {
  if (!shown()) return;
  killFocus();
  UiShell::hide();
}

void UiTopWindow::maximize() {
  if (isMaximized()) return;
  if (state_ == UiTopWindowPlacement::kNormal) normal_ = bounds();
  state_ = UiTopWindowPlacement::kMaximized;
  const UiComposite* root = getApp()->getRootWindow();
  position(0, 0, root->getWidth(), root->getHeight());
  if (!shown()) UiShell::show();
}

// Without a frame to shrink to, a minimised window and the windows that it owns are hidden.
void UiTopWindow::minimize() {
  if (isMinimized()) return;
  if (state_ == UiTopWindowPlacement::kNormal) normal_ = bounds();
  state_ = UiTopWindowPlacement::kMinimized;
  command(this, ID_OWNED_WINDOWS, uiToData(OWNED_HIDE));
  UiShell::hide();
}

void UiTopWindow::restore() {
  if (state_ == UiTopWindowPlacement::kNormal) return;
  const bool was_minimized = isMinimized();
  state_ = UiTopWindowPlacement::kNormal;
  position(normal_.x, normal_.y, normal_.w, normal_.h);
  if (was_minimized) {
    UiShell::show();
    command(this, ID_OWNED_WINDOWS, uiToData(OWNED_SHOW));
  }
}

UiTopWindowPlacement UiTopWindow::getPlacement() const {
  return {state_, state_ == UiTopWindowPlacement::kNormal ? bounds() : normal_};
}

void UiTopWindow::setPlacement(const UiTopWindowPlacement& placement, bool apply) {
  if (shown() || apply) {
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
  if (placement.state != UiTopWindowPlacement::kNone) {
    x_ = placement.normal.x;
    y_ = placement.normal.y;
    width_ = placement.normal.w;
    height_ = placement.normal.h;
  }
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
  settings.writeInt(u"TopState", placement.state == UiTopWindowPlacement::kMinimized
                                     ? UiTopWindowPlacement::kNormal
                                     : placement.state);
}

bool UiTopWindow::loadSettings() {
  const UiWindowSettings settings(*this);
  if (!settings.valid()) return false;
  saved_.state = settings.readInt(u"TopState", UiTopWindowPlacement::kNone);
  saved_.normal = {settings.readInt(u"Xnormal", x_), settings.readInt(u"Ynormal", y_),
                   settings.readInt(u"Widthnormal", width_),
                   settings.readInt(u"Heightnormal", height_)};
  return true;
}

void UiTopWindow::save(UiStream& stream) const {
  UiShell::save(stream);
  stream.save(title_, icon_, mini_icon_, padding_, h_spacing_, v_spacing_);
}

void UiTopWindow::load(UiStream& stream) {
  UiShell::load(stream);
  stream.load(title_, icon_, mini_icon_, padding_, h_spacing_, v_spacing_);
}

UiResult UiTopWindow::onClose(const UiMessage&) {
  if (target_ && notify(SEL_CLOSE)) return 1;
  hide();
  return 1;
}

void UiTopWindow::onCmdSetTitle(const UiMessage& message) {
  setTitle(message.data ? message.as<UiString>() : UiString());
}

// ---- Dialog boxes.

UI_DEFINE_CLASS(UiDialogBox, UiTopWindow, on<&UiDialogBox::onKeyPress>(SEL_KEYPRESS),
                on<&UiDialogBox::onKeyRelease>(SEL_KEYRELEASE),
                on<&UiDialogBox::onClose>(SEL_CLOSE),
                on<&UiDialogBox::onCmdCancel>(SEL_COMMAND, UiDialogBox::ID_CANCEL),
                on<&UiDialogBox::onCmdAccept>(SEL_COMMAND, UiDialogBox::ID_ACCEPT));

int UiDialogBox::execute(UiPlacement placement) {
  create();
  show(placement);
  const int code = getApp()->runModalWhileShown(this);
  destroy();
  return code;
}

UiResult UiDialogBox::onCmdAccept() {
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
  command(this, ID_CANCEL);
  return 1;
}

UiResult UiDialogBox::onKeyPress(const UiMessage& message) {
  if (UiShell::onKeyPress(message)) return 1;
  if (message.event().code == KC_ESCAPE) {
    send(this, SEL_CLOSE);
    return 1;
  }
  return 0;
}

UiResult UiDialogBox::onKeyRelease(const UiMessage& message) {
  if (UiShell::onKeyRelease(message)) return 1;
  return message.event().code == KC_ESCAPE;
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
  if (getApp()->getActiveWindow(false) == this) getApp()->setActiveWindow(nullptr);
}

UiResult UiMainWindow::onClose(const UiMessage&) {
  if (target_ && notify(SEL_CLOSE)) return 1;
  command(getApp(), UiApp::ID_APP_QUIT);
  return 1;
}
