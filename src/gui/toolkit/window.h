// The base of every widget: the window tree, geometry, focus, grabs, data exchange and painting.
//
// A child is made with `new` and belongs to its parent. Its target gets its notifications, and is
// asked for its state (SEL_UPDATE) in every update pass. Once created, a window has a node in the
// graphics layer, which appears in the first pass after it has been laid out. A windowless window
// has none and is painted by its parent.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "gui/base/color.h"
#include "gui/base/event.h"
#include "gui/base/keys.h"
#include "gui/toolkit/app_core.h"
#include "gui/toolkit/options.h"
#include "gui/toolkit/resource.h"

class UiComposite;
class UiCursor;
class UiDC;
class UiImage;
class UiWindow;

inline constexpr uint32_t FLAG_SHOWN = 0x1;
inline constexpr uint32_t FLAG_ENABLED = 0x2;
inline constexpr uint32_t FLAG_UPDATE = 0x4;  // asks its target in the update pass
inline constexpr uint32_t FLAG_MARKED = 0x8;  // as a drop target
inline constexpr uint32_t FLAG_FOCUSED = 0x10;
inline constexpr uint32_t FLAG_DIRTY = 0x20;   // needs layout()
inline constexpr uint32_t FLAG_RECALC = 0x40;  // the widget's cached metrics are stale
inline constexpr uint32_t FLAG_HINT = 0x80;    // its tooltip may be shown
inline constexpr uint32_t FLAG_HELP = 0x100;   // its help text may be shown
inline constexpr uint32_t FLAG_DEFAULT = 0x200;
inline constexpr uint32_t FLAG_INITIAL = 0x400;  // gets its shell's focus first
inline constexpr uint32_t FLAG_SHELL = 0x800;
inline constexpr uint32_t FLAG_ACTIVE = 0x1000;  // among its siblings
inline constexpr uint32_t FLAG_PRESSED = 0x2000;
inline constexpr uint32_t FLAG_CARET = 0x4000;
inline constexpr uint32_t FLAG_CHANGED = 0x8000;  // since the last SEL_COMMAND
inline constexpr uint32_t FLAG_TRYDRAG = 0x20000;
inline constexpr uint32_t FLAG_DRAGGING = 0x40000;
inline constexpr uint32_t FLAG_SCROLLING = 0x80000;
inline constexpr uint32_t FLAG_CONSUMES_RETURN = 0x100000;
inline constexpr uint32_t FLAG_POPUP = 0x200000;
inline constexpr uint32_t FLAG_SHELL_STATE = 0x400000;  // one of the shell's popups is up
inline constexpr uint32_t FLAG_WINDOWLESS = 0x800000;
inline constexpr uint32_t FLAG_BUFFERED = 0x1000000;
inline constexpr uint32_t FLAG_WINDOWLESS_CHILDREN = 0x2000000;
inline constexpr uint32_t FLAG_PAINTS_CHILDREN = 0x4000000;
inline constexpr uint32_t FLAG_HIDDEN_WITH_OWNER = 0x8000000;
inline constexpr uint32_t FLAG_ANCESTOR_HIDDEN = 0x10000000;
// Asks its target only when ID_PENDING_CHANGES has reached a composite above it.
inline constexpr uint32_t FLAG_CHANGE_UPDATES = 0x20000000;
inline constexpr uint32_t FLAG_CREATED = 0x40000000;  // even if windowless

enum UiDefaultMode { DEFAULT_OFF, DEFAULT_ON, DEFAULT_REPAINT };

// A number, or the address of a text; that is the application's business.
using UiHelpTopic = intptr_t;

// What a window asks the application for.
struct UiWindowRequest {
  static constexpr uint32_t kShellHelp = 0;
  static constexpr uint32_t kNamedHelp = 0x1;
  static constexpr uint32_t kPopupHelp = 0x2;
  static constexpr uint32_t kContextHelp = kNamedHelp | kPopupHelp;

  UiString text;
  uint32_t kind = kShellHelp;
  UiWindow* window = nullptr;  // a shell
  UiHelpTopic shell_topic = 0;
  UiPoint position;  // on the screen
  UiHelpTopic context_topic = 0;
};

// A window's children for a range-based `for`. The body may delete the current one.
class UiChildren {
 public:
  class Iterator {
   public:
    Iterator(UiWindow* first, bool shown_only) : next_(first), shown_only_(shown_only) { ++*this; }
    UiWindow* operator*() const { return current_; }
    Iterator& operator++();
    bool operator==(std::default_sentinel_t) const { return current_ == nullptr; }

   private:
    UiWindow* current_ = nullptr;
    UiWindow* next_;
    bool shown_only_;
  };

  UiChildren(UiWindow* first, bool shown_only) : first_(first), shown_only_(shown_only) {}
  Iterator begin() const { return {first_, shown_only_}; }
  std::default_sentinel_t end() const { return {}; }

 private:
  UiWindow* first_;
  bool shown_only_;
};

class UiWindow : public UiDrawable {
  UI_CLASS(UiWindow);

 public:
  // Enabled, but not shown.
  explicit UiWindow(UiComposite* parent, uint32_t options = 0, const UiRectangle& bounds = {});
  ~UiWindow() override;

  // ---- The tree.

  UiWindow* getParent() const { return parent_; }
  // The parent, or the window that a shell belongs to.
  UiWindow* getOwner() const { return owner_; }
  void setOwner(UiWindow* owner) { owner_ = owner; }
  UiWindow* getFirst() const { return first_; }
  UiWindow* getLast() const { return last_; }
  UiWindow* getNext() const { return next_; }
  UiWindow* getPrev() const { return prev_; }
  UiChildren children() const { return {first_, false}; }
  UiChildren shownChildren() const { return {first_, true}; }
  // One more than the previous sibling's when the window was made.
  int getKey() const { return key_; }

  UiWindow* getTopmostAncestor();
  // The nearest shell along the owners, which may be the window itself.
  UiWindow* getShell();
  int numChildren() const;
  // -1 and null when there is none.
  int indexOfChild(const UiWindow* child) const;
  UiWindow* childAtIndex(int index) const;
  UiWindow* findActiveChild() const;
  // Whether `window` is this one or below it.
  bool containsChild(const UiWindow* window) const;
  bool isChildOf(const UiWindow* window) const { return window && window->containsChild(parent_); }
  // With one null, the other's topmost ancestor.
  static UiWindow* commonAncestor(UiWindow* a, UiWindow* b);

  // Among the siblings. Before null is last, and after null is first.
  void linkBefore(UiWindow* sibling);
  void linkAfter(UiWindow* sibling);
  virtual void reparent(UiComposite* parent);

  // ---- State.

  uint32_t getFlags() const { return flags_; }
  void setFlags(uint32_t flags) { flags_ = flags; }
  // Whether any of the bits is set.
  bool hasFlag(uint32_t flags) const { return (flags_ & flags) != 0; }
  void setFlag(uint32_t flags, bool on = true) { flags_ = on ? flags_ | flags : flags_ & ~flags; }
  uint32_t getOptions() const { return options_; }
  bool hasOption(uint32_t options) const { return (options_ & options) != 0; }
  uint32_t getLayoutHints() const { return options_ & LAYOUT_HINT_MASK; }
  void setLayoutHints(uint32_t hints);

  bool shown() const { return hasFlag(FLAG_SHOWN); }
  // And shown.
  bool isEnabled() const { return shown() && hasFlag(FLAG_ENABLED); }
  bool isShell() const { return hasFlag(FLAG_SHELL); }
  bool isDefault() const { return hasFlag(FLAG_DEFAULT); }
  bool isInitial() const { return hasFlag(FLAG_INITIAL); }
  bool isActive() const { return hasFlag(FLAG_ACTIVE); }
  bool isWindowless() const { return hasFlag(FLAG_WINDOWLESS); }
  bool isMarked() const { return hasFlag(FLAG_MARKED); }
  void mark() { setFlag(FLAG_MARKED); }
  void unmark() { setFlag(FLAG_MARKED, false); }
  bool isUnderCursor() const;
  // Shown and laid out, but its node is still hidden. A borrowed node is its owner's to show.
  bool isReadyToShow() const {
    return shown() && !hasFlag(FLAG_DIRTY) && node_ && own_node_ && !node_->shown;
  }

  virtual bool isTopWindow() const { return false; }
  virtual bool isTransient() const { return false; }
  virtual bool acceptsInputWhenModal() const { return false; }
  // Tells a top-level window that one of its popups is up.
  virtual void setShellState(bool /*popup_up*/) {}

  virtual void show();
  virtual void hide();
  virtual void enable() { setFlag(FLAG_ENABLED); }
  virtual void disable();
  virtual void raise();
  virtual void lower();

  // ---- The target.

  UiObject* getTarget() const { return target_; }
  UiMessageId getMessage() const { return message_; }
  void setTarget(UiObject* target) { target_ = target; }
  void setMessage(UiMessageId message) { message_ = message; }
  // Sends the target a message with the window's id, and returns its answer; 0 without a target.
  UiResult notify(UiMessageType type, void* data = nullptr) {
    return send(target_, type, message_, data);
  }
  UiResult forward(const UiMessage& message) { return notify(message.type(), message.data); }

  // Sends SEL_UPDATE to the window and all below it, at once.
  void forceRefresh();
  void enableChangeUpdates() { setFlag(FLAG_CHANGE_UPDATES); }
  virtual void processPendingChanges(uint32_t mask);
  virtual UiHelpTopic getHelpTopicFor(UiWindow* window);

  // ---- The back end.

  bool isCreated() const override { return node_ != nullptr; }
  GrWindowNode* node() const { return node_; }
  GrWindowContext createContext() override;
  // After the parent and the owner.
  void create() override;
  void detach() override;
  void destroy() override;
  // Makes the window and all below it windowless; they need create() again.
  void markForRecreate();

  // ---- Geometry. Positions are relative to the parent.

  int getX() const { return x_; }
  int getY() const { return y_; }
  UiRectangle bounds() const { return {x_, y_, width_, height_}; }
  // These two only store the coordinate and ask for a layout.
  void setX(int x);
  void setY(int y);
  void setWidth(int width) { resize(width, height_); }
  void setHeight(int height) { resize(width_, height); }
  void resize(int width, int height) override;
  virtual void move(int x, int y);
  virtual void position(int x, int y, int width, int height);
  void place(const UiRectangle& at) { position(at.x, at.y, at.w, at.h); }

  virtual int getDefaultWidth() { return 0; }
  virtual int getDefaultHeight(int /*width*/) { return 0; }
  virtual int getMinimumWidth() { return getDefaultWidth(); }
  virtual int getMinimumHeight(int width) { return getDefaultHeight(width); }
  virtual int getWidthForHeight(int /*height*/) { return getDefaultWidth(); }
  // What a layout should give it: the present size when that is fixed, or else the default one.
  int wantedWidth() { return hasOption(LAYOUT_FIX_WIDTH) ? width_ : getDefaultWidth(); }
  int wantedHeight(int width) {
    return hasOption(LAYOUT_FIX_HEIGHT) ? height_ : getDefaultHeight(width);
  }
  // Asks for a new layout of the window and its ancestors, in the next update pass.
  virtual void recalc();
  // Must clear FLAG_DIRTY.
  virtual void layout() { setFlag(FLAG_DIRTY, false); }
  virtual UiRegion getShape() { return area(); }

  // A point of the parent.
  virtual bool contains(int x, int y) const { return bounds().contains({x, y}); }
  // The last shown child at a point of this window, and the deepest window there.
  UiWindow* getChildAt(int x, int y) const;
  virtual UiWindow* getWindowAt(UiPoint /*point*/) { return this; }
  // Between this window and an ancestor; null is the parent.
  UiPoint translateTo(UiPoint point, const UiWindow* ancestor = nullptr) const;
  UiPoint translateFrom(UiPoint point, const UiWindow* ancestor = nullptr) const {
    return point - translateTo({}, ancestor);
  }
  UiPoint translateToRoot(UiPoint point) const;
  UiPoint translateFromRoot(UiPoint point) const { return point - translateToRoot({}); }

  // ---- The keyboard.

  virtual bool canFocus() const { return false; }
  virtual bool isFocusContainer() const { return false; }
  virtual void setFocus();
  virtual void killFocus();
  bool hasFocus() const { return hasFlag(FLAG_FOCUSED); }
  bool isFocusWindow() const;
  // The child that has, or last had, the focus.
  UiWindow* getFocus() const { return focus_; }
  virtual UiWindow* getKeyFocusWindow() { return focus_; }

  // The window that gets Return, and the one that gets the focus first, at or below this one.
  UiWindow* findDefault();
  UiWindow* findInitialFocus();
  virtual void setDefault(UiDefaultMode mode = DEFAULT_ON);
  void setInitial(bool initial = true);

  UiAccelTable* getAccelTable() const { return accel_table_.get(); }
  void setAccelTable(std::unique_ptr<UiAccelTable> table) { accel_table_ = std::move(table); }
  // In the nearest table at or above this window. The key arrives with the id ID_HOTKEY.
  void addHotKey(UiHotKey key);
  void removeHotKey(UiHotKey key);

  void grabKeyboard();
  void ungrabKeyboard();
  bool grabbedKeyboard() const;

  // ---- The pointer. A window that still waits for its node cannot grab it.

  void grab();
  void ungrab();
  bool grabbed() const;

  UiCursor* getDefaultCursor() const { return default_cursor_; }
  // Shown while the window holds the grab.
  UiCursor* getDragCursor() const { return drag_cursor_; }
  void setDefaultCursor(UiCursor* cursor);
  void setDragCursor(UiCursor* cursor);

  struct PointerState {
    UiPoint point;     // in this window
    uint32_t buttons;  // STATE_ bits
  };
  // Nothing before the window is created.
  std::optional<PointerState> getCursorPosition() const;

  // ---- The selection, the clipboard, and drag and drop.

  bool acquireSelection(std::span<const UiDragType> types);
  bool releaseSelection();
  bool hasSelection() const { return owns(ORIGIN_SELECTION); }
  bool acquireClipboard(std::span<const UiDragType> types);
  bool releaseClipboard();
  bool hasClipboard() const { return owns(ORIGIN_CLIPBOARD); }

  // The owner gets a request with the type in the event's dragType, and answers with a setter.
  std::optional<std::vector<uint8_t>> getDNDData(UiDataOrigin origin, UiDragType type);
  std::optional<UiString> getDNDText(UiDataOrigin origin, UiDragType type);
  void setDNDData(UiDataOrigin origin, UiDragType type, std::vector<uint8_t> data);
  void setDNDText(UiDataOrigin origin, UiDragType type, const UiString& text);
  std::vector<UiDragType> inquireDNDTypes(UiDataOrigin origin) const;
  bool offeredDNDType(UiDataOrigin origin, UiDragType type) const;

  // The source's side. The point is on the screen.
  bool beginDrag(std::span<const UiDragType> types);
  bool handleDrag(int x, int y, UiDragAction action = DRAG_COPY);
  void endDrag(bool drop = true);
  bool isDragging() const { return owns(ORIGIN_DRAG); }
  UiDragAction didAccept() const;
  // The target's side.
  bool isDropTarget() const;
  UiDragAction inquireDNDAction() const;
  void acceptDrop(UiDragAction action = DRAG_ACCEPT);
  // No SEL_DND_MOTION comes while the pointer stays in this rectangle of the parent.
  void setDragRectangle(const UiRectangle& rectangle);
  void clearDragRectangle();

  // ---- Painting.

  const UiColorRef& getBackColor() const { return back_color_; }
  virtual void setBackColor(const UiColorRef& color);

  // Marks a rectangle, or all of the window, for repaint. This is what a widget calls when its look
  // has changed.
  void updateArea(const UiRectangle& rectangle);
  void updateArea(int x, int y, int w, int h) { updateArea({x, y, w, h}); }
  void updateArea() { updateArea(area()); }
  // The same, and then paints everything that is marked before it returns.
  virtual void updateRect(const UiRectangle& rectangle);
  virtual void update() { updateRect(area()); }
  // Moves the pixels of a rectangle by (dx, dy), on the screen and in the back buffer, and marks
  // for repaint what that uncovers. Where windowless children would be moved with the content, the
  // rectangle is marked for repaint instead.
  void scroll(const UiRectangle& rectangle, int dx, int dy);
  void scroll(int x, int y, int w, int h, int dx, int dy) { scroll({x, y, w, h}, dx, dy); }
  // Drops the back buffer and marks the window for repaint; repaintTree does it for all below.
  virtual void layoutAndPaint();
  void repaintTree();

  // The widget's look with the plain theme, and with the built-in one.
  virtual void drawBackground(UiDC& dc, const UiRectangle& rectangle);
  virtual void paint(UiDC& dc, const UiRectangle& rectangle) { drawBackground(dc, rectangle); }
  // Paints on `dc`, or without one on the screen.
  virtual void paintRegion(const UiRectangle& rectangle, UiDC* dc = nullptr);
  virtual void paintRegionTo(UiDC& dc, const UiRectangle& rectangle) {
    paintRegion(rectangle, &dc);
  }
  virtual void paintTo(UiDC& dc);

  // ---- Settings and streams.

  // A named window keeps its geometry in the registry; see UiWindowSettings.
  const UiString& getName() const { return name_; }
  void setName(const UiString& name) { name_ = name; }
  virtual void saveSettings();
  virtual bool loadSettings();
  void save(UiStream& stream) const override;
  void load(UiStream& stream) override;

  // ---- Handlers, for subclasses that add to them.

  UiResult onUpdate(const UiMessage& message);
  UiResult onEnter(const UiMessage& message);
  UiResult onLeave(const UiMessage& message);
  UiResult onFocusIn(const UiMessage& message);
  UiResult onFocusOut(const UiMessage& message);
  UiResult onFocusSelf(const UiMessage& message);
  // Of any button.
  UiResult onButtonPress(const UiMessage& message);
  UiResult onButtonRelease(const UiMessage& message);
  // Keys and the wheel.
  UiResult forwardIfEnabled(const UiMessage& message) { return isEnabled() ? forward(message) : 0; }
  // SEL_UNGRABBED, and gaining or losing the selection or the clipboard.
  UiResult forwardHandled(const UiMessage& message);
  UiResult onDestroy(const UiMessage& message);
  UiResult onPendingChanges(const UiMessage& message);
  UiResult onCmdParentShown(const UiMessage& message);
  UiResult onCmdContextHelp(const UiMessage& message);
  UiResult onDisplayChanged(const UiMessage& message);
  UiResult onStockChanged(const UiMessage& message);
  UiResult passToChildren(const UiMessage& message);

 protected:
  // For streams.
  UiWindow();
  // A shell, which is a child of the root, and the root itself.
  UiWindow(UiApp* app, UiWindow* owner, uint32_t options, const UiRectangle& bounds);
  UiWindow(UiApp* app, UiVisual* visual);

  // Replaces the options in `mask`; true when that changed them.
  bool replaceOptions(uint32_t mask, uint32_t bits);
  // For setters. When the value differs, each stores it and marks the window for repaint; the
  // second also asks for a new layout.
  template <typename Value>
  void changeLook(Value& field, const std::type_identity_t<Value>& value) {
    if (field == value) return;
    field = value;
    updateArea();
  }
  template <typename Value>
  void changeLayout(Value& field, const std::type_identity_t<Value>& value) {
    if (!(field == value)) recalc();
    changeLook(field, value);
  }

  // Uses a node that is not the window's own, and makes the window the receiver of its events.
  void adoptNode(GrWindowNode& node);
  // Lets go of the node without destroying it.
  void forgetNode();

  // Calls paint() or drawBackground(), as the theme asks.
  void paintContent(UiDC& dc, const UiRectangle& rectangle);
  // Brings a rectangle of the back buffer up to date, and shows it on `dc` or on the screen.
  void paintBuffered(const UiRectangle& rectangle, UiDC* dc);
  // What goes into the back buffer or onto a device, which is clipped already.
  virtual void paintLayers(UiDC& dc, const UiRectangle& rectangle) { paintContent(dc, rectangle); }
  void dropBackBuffer();

  int x_ = 0;
  int y_ = 0;
  uint32_t flags_ = FLAG_ENABLED | FLAG_UPDATE | FLAG_DIRTY | FLAG_RECALC;
  uint32_t options_ = 0;
  UiObject* target_ = nullptr;
  UiMessageId message_ = 0;
  UiColorRef back_color_ = UiColor{0};
  uint32_t pending_changes_ = ~0u;
  bool settings_loaded_ = false;  // create() loads them unless this is set

 private:
  friend class UiComposite;

  UiAppCore& core() const;
  void link(UiWindow* parent, UiWindow* before);
  void unlink();
  void requireReparentable(UiWindow* parent);
  void destroyNode();
  void reshapeNode();
  void moveNode();
  void repaintInParent();
  UiAccelTable* nearestAccelTable() const;
  void passFocusChange(UiMessageType type);

  bool owns(UiDataOrigin origin) const { return core().offers[origin].owner == this; }
  bool acquire(UiDataOrigin origin, std::span<const UiDragType> types, const char* operation);
  bool release(UiDataOrigin origin);
  void requireCreated(const char* operation) const;

  void onCmdShow();
  void onCmdHide();
  void onCmdToggleShown() { shown() ? onCmdHide() : onCmdShow(); }
  void onCmdEnable();
  void onCmdDisable();
  void onCmdUpdate() { updateArea(); }
  void onCmdDelete() { delete this; }
  UiResult onCmdQueryHelpTopic() { return getHelpTopicFor(this); }
  void onUpdToggleShown(const UiMessage& message);
  void onUpdDelete(const UiMessage& message);

  UiWindow* parent_ = nullptr;
  UiWindow* owner_ = nullptr;
  UiWindow* first_ = nullptr;
  UiWindow* last_ = nullptr;
  UiWindow* next_ = nullptr;
  UiWindow* prev_ = nullptr;
  UiWindow* focus_ = nullptr;
  int key_ = 1;
  UiString name_;
  UiCursor* default_cursor_ = nullptr;
  UiCursor* drag_cursor_ = nullptr;
  std::unique_ptr<UiAccelTable> accel_table_;

  GrWindowNode* node_ = nullptr;
  std::unique_ptr<GrWindowNode> own_node_;
  std::unique_ptr<UiImage> back_buffer_;
  UiRegion valid_region_;  // of the back buffer
};

inline UiChildren::Iterator& UiChildren::Iterator::operator++() {
  do {
    current_ = next_;
    next_ = current_ ? current_->getNext() : nullptr;
  } while (current_ && shown_only_ && !current_->shown());
  return *this;
}
