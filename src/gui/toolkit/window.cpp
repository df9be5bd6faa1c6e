// A window's life, its place in the tree, and its message map.
#include "gui/toolkit/window.h"

#include <utility>

#include "gui/base/report.h"
#include "gui/base/stream.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/composite.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/window_settings.h"

// clang-format off
UI_DEFINE_CLASS(UiWindow, UiDrawable,
    on<&UiWindow::onUpdate>(SEL_UPDATE),
    on<&UiWindow::onNotHandled>(SEL_MOTION),
    on<&UiWindow::forward>(SEL_CONFIGURE),
    on<&UiWindow::forward>(SEL_MAP),
    on<&UiWindow::forward>(SEL_UNMAP),
    on<&UiWindow::forward>(SEL_BEGINDRAG),
    on<&UiWindow::forward>(SEL_DRAGGED),
    on<&UiWindow::forward>(SEL_ENDDRAG),
    on<&UiWindow::forward>(SEL_DND_ENTER),
    on<&UiWindow::forward>(SEL_DND_LEAVE),
    on<&UiWindow::forward>(SEL_DND_DROP),
    on<&UiWindow::forward>(SEL_DND_MOTION),
    on<&UiWindow::forward>(SEL_DND_REQUEST),
    on<&UiWindow::forward>(SEL_SELECTION_REQUEST),
    on<&UiWindow::forward>(SEL_CLIPBOARD_REQUEST),
    on<&UiWindow::forwardHandled>(SEL_SELECTION_LOST),
    on<&UiWindow::forwardHandled>(SEL_SELECTION_GAINED),
    on<&UiWindow::forwardHandled>(SEL_CLIPBOARD_LOST),
    on<&UiWindow::forwardHandled>(SEL_CLIPBOARD_GAINED),
    on<&UiWindow::forwardHandled>(SEL_UNGRABBED),
    on<&UiWindow::forwardIfEnabled>(SEL_KEYPRESS),
    on<&UiWindow::forwardIfEnabled>(SEL_KEYRELEASE),
    on<&UiWindow::forwardIfEnabled>(SEL_MOUSEWHEEL),
    on<&UiWindow::onEnter>(SEL_ENTER),
    on<&UiWindow::onLeave>(SEL_LEAVE),
    on<&UiWindow::onFocusIn>(SEL_FOCUSIN),
    on<&UiWindow::onFocusOut>(SEL_FOCUSOUT),
    on<&UiWindow::onFocusSelf>(SEL_FOCUS_SELF),
    on<&UiWindow::onButtonPress>(SEL_LEFTBUTTONPRESS),
    on<&UiWindow::onButtonPress>(SEL_MIDDLEBUTTONPRESS),
    on<&UiWindow::onButtonPress>(SEL_RIGHTBUTTONPRESS),
    on<&UiWindow::onButtonRelease>(SEL_LEFTBUTTONRELEASE),
    on<&UiWindow::onButtonRelease>(SEL_MIDDLEBUTTONRELEASE),
    on<&UiWindow::onButtonRelease>(SEL_RIGHTBUTTONRELEASE),
    on<&UiWindow::onDestroy>(SEL_DESTROY),
    on<&UiWindow::onUpdToggleShown>(SEL_UPDATE, ID_TOGGLESHOWN),
    on<&UiWindow::onUpdDelete>(SEL_UPDATE, ID_DELETE),
    on<&UiWindow::onCmdShow>(SEL_COMMAND, ID_SHOW),
    on<&UiWindow::onCmdHide>(SEL_COMMAND, ID_HIDE),
    on<&UiWindow::onCmdToggleShown>(SEL_COMMAND, ID_TOGGLESHOWN),
    on<&UiWindow::raise>(SEL_COMMAND, ID_RAISE),
    on<&UiWindow::lower>(SEL_COMMAND, ID_LOWER),
    on<&UiWindow::onCmdEnable>(SEL_COMMAND, ID_ENABLE),
    on<&UiWindow::onCmdDisable>(SEL_COMMAND, ID_DISABLE),
    on<&UiWindow::onCmdUpdate>(SEL_COMMAND, ID_UPDATE),
    on<&UiWindow::onCmdDelete>(SEL_COMMAND, ID_DELETE),
    on<&UiWindow::onNotHandled>(SEL_COMMAND, ID_CONTEXT_MENU),
    on<&UiWindow::onNotHandled>(SEL_COMMAND, ID_HELP_TOPIC),
    on<&UiWindow::onCmdContextHelp>(SEL_COMMAND, ID_CONTEXT_HELP),
    on<&UiWindow::onCmdQueryHelpTopic>(SEL_COMMAND, ID_QUERY_HELP_TOPIC),
    on<&UiWindow::onCmdParentShown>(SEL_COMMAND, ID_PARENT_SHOWN),
    on<&UiWindow::onPendingChanges>(SEL_CHANGED, ID_PENDING_CHANGES),
    on<&UiWindow::onDisplayChanged>(SEL_DISPLAY_CHANGED),
    on<&UiWindow::onStockChanged>(SEL_STOCK_CHANGED),
    on<&UiWindow::passToChildren>(SEL_KEYMAP));
// clang-format on

UiWindow::UiWindow() = default;

UiWindow::UiWindow(UiApp* app, UiWindow* owner, uint32_t options, const UiRectangle& bounds)
    : UiWindow(app->getRootWindow(), options, bounds) {
  owner_ = owner;
  visual_ = app->getDefaultVisual();
  setFlag(FLAG_SHELL);
}

UiWindow::UiWindow(UiComposite* parent, uint32_t options, const UiRectangle& bounds)
    : UiDrawable(parent->getApp(), bounds.w, bounds.h),
      x_(bounds.x),
      y_(bounds.y),
      options_(options),
      back_color_(getApp()->getBaseColor()),
      owner_(parent),
      key_(parent->last_ ? parent->last_->key_ + 1 : 1) {
  visual_ = parent->getVisual();
  default_cursor_ = drag_cursor_ = getApp()->getDefaultCursor(CURSOR_ARROW);
  link(parent, nullptr);
}

UiWindow::UiWindow(UiApp* app, UiVisual* visual)
    : UiDrawable(app),
      options_(LAYOUT_FIX_X | LAYOUT_FIX_Y | LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT) {
  visual_ = visual;
  default_cursor_ = drag_cursor_ = app->getDefaultCursor(CURSOR_ARROW);
  setFlag(FLAG_SHOWN | FLAG_SHELL);
}

UiWindow::~UiWindow() {
  forgetNode();
  if (!getApp()) {
    unlink();
    return;
  }
  destroyNode();
  repaintInParent();
  unlink();
  getApp()->windowDestroyed(this);
  if (parent_) parent_->recalc();
}

UiAppCore& UiWindow::core() const { return getApp()->core(); }

void UiWindow::link(UiWindow* parent, UiWindow* before) {
  parent_ = parent;
  next_ = before;
  prev_ = before ? before->prev_ : parent->last_;
  (prev_ ? prev_->next_ : parent->first_) = this;
  (next_ ? next_->prev_ : parent->last_) = this;
}

// A stream cut short can leave a link that only one of its ends knows: a sibling whose next or
// previous window was not loaded yet, or a parent whose last child was not. Then the siblings are
// searched for links to this window, from both ends.
void UiWindow::unlink() {
  if (!parent_) return;
  const auto unlinkFrom = [this](UiWindow* other) {
    if (!other) return;
    if (other->next_ == this) other->next_ = next_;
    if (other->prev_ == this) other->prev_ = prev_;
  };
  unlinkFrom(prev_);
  unlinkFrom(next_);
  if ((!prev_ && parent_->first_ != this) || (!next_ && parent_->last_ != this)) {
    for (UiWindow* sibling = parent_->first_; sibling; sibling = sibling->next_)
      unlinkFrom(sibling);
    for (UiWindow* sibling = parent_->last_; sibling; sibling = sibling->prev_) unlinkFrom(sibling);
  }
  if (parent_->first_ == this) parent_->first_ = next_;
  if (parent_->last_ == this) parent_->last_ = prev_;
  if (parent_->focus_ == this) parent_->focus_ = nullptr;
}

void UiWindow::linkBefore(UiWindow* sibling) {
  if (sibling == this) return;
  UiWindow* const focus = parent_->focus_;
  unlink();
  link(parent_, sibling);
  parent_->focus_ = focus;
  recalc();
}

void UiWindow::linkAfter(UiWindow* sibling) {
  if (sibling != this) linkBefore(sibling ? sibling->next_ : parent_->first_);
}

void UiWindow::requireReparentable(UiWindow* parent) {
  const auto refuse = [&](const char* why) { uifatal("%s::reparent: %s.\n", getClassName(), why); };
  if (!parent) refuse("NULL parent specified");
  if (!parent_) refuse("cannot reparent root window");
  if (!parent_->parent_ || !parent->parent_) refuse("cannot reparent toplevel window");
  if (containsChild(parent)) refuse("new parent is child of window");
  if (isCreated() && !parent->isCreated()) refuse("new parent not created yet");
  if (!isCreated() && !isWindowless() && parent->isCreated()) refuse("window not created yet");
}

void UiWindow::reparent(UiComposite* parent) {
  requireReparentable(parent);
  if (parent == parent_) return;
  killFocus();
  parent_->recalc();
  // The graphics layer repaints nothing for a new parent. The update pass shows the node again.
  if (node_) grHideWindow(*node_);
  repaintInParent();
  unlink();
  link(parent, nullptr);
  owner_ = parent;
  if (node_) grReparentWindow(*node_, *parent->node_);
  if (isWindowless()) parent->setFlag(FLAG_PAINTS_CHILDREN);
  repaintInParent();
  recalc();
}

UiWindow* UiWindow::getTopmostAncestor() { return parent_ ? parent_->getTopmostAncestor() : this; }

UiWindow* UiWindow::getShell() {
  if (isShell()) return this;
  return owner_ ? owner_->getShell() : nullptr;
}

int UiWindow::numChildren() const { return indexOfChild(last_) + 1; }

int UiWindow::indexOfChild(const UiWindow* child) const {
  if (!child || child->parent_ != this) return -1;
  int index = 0;
  while ((child = child->prev_)) ++index;
  return index;
}

UiWindow* UiWindow::childAtIndex(int index) const {
  for (UiWindow* child : children()) {
    if (index-- == 0) return child;
  }
  return nullptr;
}

UiWindow* UiWindow::findActiveChild() const {
  for (UiWindow* child : children()) {
    if (child->isActive()) return child;
  }
  return nullptr;
}

bool UiWindow::containsChild(const UiWindow* window) const {
  while (window && window != this) window = window->parent_;
  return window != nullptr;
}

UiWindow* UiWindow::commonAncestor(UiWindow* a, UiWindow* b) {
  if (!a) std::swap(a, b);
  if (a && !b) return a->getTopmostAncestor();
  while (a && !a->containsChild(b)) a = a->parent_;
  return a;
}

bool UiWindow::replaceOptions(uint32_t mask, uint32_t bits) {
  const uint32_t options = (options_ & ~mask) | (bits & mask);
  return std::exchange(options_, options) != options;
}

void UiWindow::create() {
  if (hasFlag(FLAG_CREATED)) return;
  if (!settings_loaded_) loadSettings();
  setFlag(FLAG_CREATED);
  if (!isWindowless()) {
    const auto refuse = [&](const char* which) {
      uifatal("%s::create: trying to create window before creating %s window.\n", getClassName(),
              which);
    };
    if (!parent_ || !parent_->isCreated()) refuse("parent");
    if (owner_ && !owner_->isCreated() && !owner_->isWindowless()) refuse("owner");
    UiDrawable::create();
    for (UiCursor** cursor : {&default_cursor_, &drag_cursor_}) {
      if (!*cursor) *cursor = getApp()->getDefaultCursor(CURSOR_ARROW);
      (*cursor)->create();
    }

    destroyNode();  // one that was detached
    own_node_ = std::make_unique<GrWindowNode>();
    node_ = own_node_.get();
    const UiPoint origin = parent_->translateToRoot({x_, y_});
    grCreateWindow(*node_, *parent_->node_, origin.x, origin.y, width_, height_, this);
    reshapeNode();
  }
  notify(SEL_CREATE);
}

void UiWindow::adoptNode(GrWindowNode& node) {
  node_ = &node;
  node.user_data = this;
}

void UiWindow::forgetNode() {
  if (node_ && node_->user_data == this) node_->user_data = nullptr;
  node_ = nullptr;
}

void UiWindow::destroyNode() {
  const std::unique_ptr<GrWindowNode> node = std::move(own_node_);
  if (node && getApp()->isInitialized()) grDestroyWindow(*node);
  forgetNode();
}

void UiWindow::detach() {
  UiDrawable::detach();
  default_cursor_ = drag_cursor_ = nullptr;
  setFlag(FLAG_CREATED, false);
  core().releaseGrabsOf(*this);
  forgetNode();
}

void UiWindow::destroy() {
  if (hasFlag(FLAG_CREATED)) {
    notify(SEL_DESTROY);
    saveSettings();
  }
  destroyNode();
  dropBackBuffer();
  setFlag(FLAG_CREATED, false);
}

UiResult UiWindow::onDestroy(const UiMessage&) {
  core().releaseGrabsOf(*this);
  setFlag(FLAG_FOCUSED, false);
  forgetNode();
  return 1;
}

void UiWindow::markForRecreate() {
  for (UiWindow* child : children()) child->markForRecreate();
  if (isCreated()) destroy();
  setFlag(FLAG_WINDOWLESS | FLAG_WINDOWLESS_CHILDREN);
  setFlag(FLAG_BUFFERED, false);
  if (parent_) parent_->setFlag(FLAG_PAINTS_CHILDREN);
}

void UiWindow::show() {
  if (shown()) return;
  setFlag(FLAG_SHOWN);
  if (isReadyToShow()) {
    // An owned window waits for its owner; the update pass comes back to it.
    const UiWindow* shell = owner_ && owner_ != parent_ ? owner_->getShell() : nullptr;
    if (shell && shell->shown() && shell->node_ && !shell->node_->shown) return;
    grShowWindow(*node_);
  }
  recalc();
  repaintInParent();
}

void UiWindow::hide() {
  if (!shown()) return;
  killFocus();
  setFlag(FLAG_SHOWN, false);
  if (node_) grHideWindow(*node_);
  if (grabbedKeyboard()) ungrabKeyboard();
  recalc();
  repaintInParent();
}

void UiWindow::disable() {
  killFocus();
  setFlag(FLAG_ENABLED, false);
  if (grabbedKeyboard()) ungrabKeyboard();
}

void UiWindow::raise() {
  if (node_) grRaiseWindow(*node_);
}

void UiWindow::lower() {
  if (node_) grLowerWindow(*node_);
}

void UiWindow::onCmdShow() {
  if (shown()) return;
  show();
  recalc();
}

void UiWindow::onCmdHide() {
  if (!shown()) return;
  hide();
  recalc();
}

void UiWindow::onCmdEnable() {
  if (!hasFlag(FLAG_ENABLED)) enable();
}

void UiWindow::onCmdDisable() {
  if (hasFlag(FLAG_ENABLED)) disable();
}

void UiWindow::onUpdToggleShown(const UiMessage& message) {
  command(message.sender, ID_ENABLE);
  command(message.sender, ID_SETVALUE, uiToData(shown()));
}

void UiWindow::onUpdDelete(const UiMessage& message) {
  command(message.sender, ID_ENABLE);
  command(message.sender, ID_SHOW);
}

UiResult UiWindow::onCmdParentShown(const UiMessage& message) {
  if (shown()) setFlag(FLAG_ANCESTOR_HIDDEN, !message.data);
  return 1;
}

UiResult UiWindow::forwardHandled(const UiMessage& message) {
  forward(message);
  return 1;
}

UiResult UiWindow::passToChildren(const UiMessage& message) {
  for (UiWindow* child : children()) child->handle(message);
  return 1;
}

UiResult UiWindow::onUpdate(const UiMessage&) {
  if (hasFlag(FLAG_CHANGE_UPDATES) && pending_changes_ != 0 && shown() &&
      !hasFlag(FLAG_ANCESTOR_HIDDEN)) {
    setFlag(FLAG_CHANGE_UPDATES, false);
    // Taken first: what the processing asks for itself comes in the next pass.
    processPendingChanges(std::exchange(pending_changes_, 0));
    setFlag(FLAG_CHANGE_UPDATES);
  }
  if (width_ > 1 && height_ > 0 && hasFlag(FLAG_DIRTY)) layout();

  if (!hasFlag(FLAG_UPDATE)) return 1;
  if (!target_) return 0;
  if (!isAlive(target_)) {
    uifatal("%s::onUpdate: %p references a deleted target object at %p.\n", getClassName(),
            static_cast<void*>(this), static_cast<void*>(target_));
  }
  return hasFlag(FLAG_CHANGE_UPDATES) ? 1 : notify(SEL_UPDATE, getUserData());
}

// A change-driven window comes here from its own update with the flag cleared, so the flag cannot
// tell whether to ask: a window that is told of changes asks its target.
void UiWindow::processPendingChanges(uint32_t /*mask*/) { notify(SEL_UPDATE, getUserData()); }

UiResult UiWindow::onPendingChanges(const UiMessage& message) {
  pending_changes_ |= message.integer();
  return 0;
}

void UiWindow::forceRefresh() {
  send(this, SEL_UPDATE);
  for (UiWindow* child : children()) child->forceRefresh();
}

UiHelpTopic UiWindow::getHelpTopicFor(UiWindow* window) {
  return parent_ ? parent_->getHelpTopicFor(window) : 0;
}

UiResult UiWindow::onCmdContextHelp(const UiMessage& message) {
  const UiHelpTopic topic = command(this, ID_QUERY_HELP_TOPIC);
  if (topic == 0) return parent_ ? parent_->handle(message) : 0;
  getApp()->handleWindowRequest({.kind = UiWindowRequest::kContextHelp,
                                 .window = getShell(),
                                 .position = translateToRoot({}),
                                 .context_topic = topic});
  return 1;
}

void UiWindow::saveSettings() {
  UiWindowSettings settings(*this);
  if (!settings.valid()) return;
  settings.writeInt(u"X", x_);
  settings.writeInt(u"Y", y_);
  settings.writeUnlessDefault(u"Width", width_, getDefaultWidth());
  settings.writeUnlessDefault(u"Height", height_, getDefaultHeight(width_));
  settings.writeInt(u"Shown", shown());
}

bool UiWindow::loadSettings() {
  const UiWindowSettings settings(*this);
  if (!settings.valid()) return false;
  x_ = settings.readInt(u"X", x_);
  y_ = settings.readInt(u"Y", y_);
  // As resize takes them, since the file may have been edited.
  width_ = std::max(settings.readInt(u"Width", width_), 0);
  height_ = std::max(settings.readInt(u"Height", height_), 0);
  setFlag(FLAG_SHOWN, settings.readInt(u"Shown", shown()));
  return settings_loaded_ = true;
}

void UiWindow::save(UiStream& stream) const {
  UiDrawable::save(stream);
  stream.save(parent_, owner_, first_, last_, next_, prev_, focus_, default_cursor_, drag_cursor_,
              accel_table_.get(), target_, message_, x_, y_, back_color_, options_, key_);
}

void UiWindow::load(UiStream& stream) {
  UiDrawable::load(stream);
  UiAccelTable* table = nullptr;
  stream.load(parent_, owner_, first_, last_, next_, prev_, focus_, default_cursor_, drag_cursor_,
              table, target_, message_, x_, y_, back_color_, options_, key_);
  accel_table_.reset(table);
  if (stream.ok()) return;
  // Cut short, the stream may have left a window that this one loaded without its links back, so
  // that it could not unlink itself: they are made here.
  if (first_ && !first_->parent_) first_->parent_ = this;
  if (next_ && !next_->parent_) next_->parent_ = parent_;
  if (next_ && !next_->prev_) next_->prev_ = this;
}
