// The top-level windows: the base of every dialog and main window, the modal dialog box and the
// application's main window.
//
// A top-level window packs its children against its sides as a packer does, places itself over
// its owner or the screen when it is shown, and keeps its placement under its settings key.
//
// When the application's root is a UiRootWindow, each top-level window is shown in a frame
// (UiTopMDIChild) on the root's MDI client: the frame draws the caption, border and caption
// buttons, and the user moves, resizes, minimises and closes the window through it. The window
// uses the node of the frame's one content window as its own, so its x, y, width and height are
// those of the content area on the screen. On a bare root a top-level window stands by itself.
#pragma once

#include <map>
#include <memory>

#include "gui/base/event.h"
#include "gui/base/keys.h"
#include "gui/desktop/mdi.h"
#include "gui/toolkit/shell.h"

class UiIcon;
class UiTopWindow;

enum UiPlacement {
  PLACEMENT_NONE,
  PLACEMENT_KEEP,
  PLACEMENT_KEEP_TOO,
  PLACEMENT_CURSOR,
  PLACEMENT_OWNER,
  PLACEMENT_SCREEN,
  PLACEMENT_MAXIMIZED,
};

struct UiTopWindowPlacement {
  static constexpr int32_t kNone = -1;
  static constexpr int32_t kNormal = 0;
  static constexpr int32_t kMaximized = 6;
  static constexpr int32_t kMinimized = 7;

  int32_t state = kNone;
  UiRectangle normal;
};

// The frame of a top-level window. Its owner is the window.
class UiTopMDIChild : public UiMDIChild {
  UI_CLASS(UiTopMDIChild);

 public:
  UiTopMDIChild(UiMDIClient* parent, UiTopWindow* window, const UiString& title, UiIcon* icon,
                uint32_t options, const UiRectangle& bounds);

  UiTopWindow* getTopWindow() const;
  void create() override;
  int getMinimumWidth() override;
  int getMinHeight() override;
  // The focus of a frame is its window's.
  void setFocus() override;
  void killFocus() override;
  // Unless only the window's own dialogs are above it.
  void raise() override;
  void move(int x, int y) override;
  void position(int x, int y, int width, int height) override;
  void layout() override;

  UiResult onClose();
  UiResult onMinimized();
  UiResult onRestored();
  UiResult onSelected(const UiMessage& message);
  UiResult onDeselected(const UiMessage& message);

 private:
  UiTopMDIChild() = default;

  bool raising_ = false;
};

// What fills a frame; its node is the top-level window's.
class UiDummyContentWindow : public UiWindow {
  UI_CLASS(UiDummyContentWindow);

 public:
  UiDummyContentWindow(UiMDIChild* frame, UiTopWindow* window);

  UiTopWindow* getTopWindow() const { return window_; }

  UiResult onFocusIn(const UiMessage& message);
  UiResult onFocusOut(const UiMessage& message);

 private:
  UiDummyContentWindow() = default;

  UiTopWindow* window_ = nullptr;
};

class UiTopWindow : public UiShell {
  UI_CLASS(UiTopWindow);

 public:
  enum : UiMessageId {
    ID_MINIMIZE = ID_SHELL_HELP + 1,
    ID_RESTORE,
    ID_MAXIMIZE,
    ID_LAST_TOP,
  };
  static constexpr int kMinimumWidth = 50;
  static constexpr int kMinimumHeight = 20;
  static constexpr UiHotKey kWindowMenuKey = uiHotKey(' ', STATE_ALT);
  static constexpr UiHotKey kHelpKey = uiHotKey(KC_F1);
  static constexpr UiHotKey kMenuKey = uiHotKey(KC_MENU);
  // What the close button of the program's window on the host's desktop types, too.
  static constexpr UiHotKey kCloseKey = uiHotKey(KC_F4, STATE_ALT);

  UiTopWindow(UiApp* app, const UiString& title, UiIcon* icon = nullptr,
              UiIcon* mini_icon = nullptr, uint32_t options = DECOR_ALL,
              const UiRectangle& bounds = {}, const UiPadding& padding = {}, int h_spacing = 0,
              int v_spacing = 0);
  UiTopWindow(UiWindow* owner, const UiString& title, UiIcon* icon = nullptr,
              UiIcon* mini_icon = nullptr, uint32_t options = DECOR_ALL,
              const UiRectangle& bounds = {}, const UiPadding& padding = {}, int h_spacing = 0,
              int v_spacing = 0);
  ~UiTopWindow() override;

  const UiString& getTitle() const { return title_; }
  void setTitle(const UiString& title);
  UiIcon* getIcon() const { return icon_; }
  void setIcon(UiIcon* icon);
  void setMiniIcon(UiIcon* icon);
  const UiPadding& getPadding() const { return padding_; }
  int getPadLeft() const { return padding_.left; }
  int getPadRight() const { return padding_.right; }
  int getPadTop() const { return padding_.top; }
  int getPadBottom() const { return padding_.bottom; }
  void setPadLeft(int pixels) { changeLayout(padding_.left, pixels); }
  void setPadRight(int pixels) { changeLayout(padding_.right, pixels); }
  void setPadTop(int pixels) { changeLayout(padding_.top, pixels); }
  void setPadBottom(int pixels) { changeLayout(padding_.bottom, pixels); }
  int getHSpacing() const { return h_spacing_; }
  int getVSpacing() const { return v_spacing_; }
  void setHSpacing(int pixels) { changeLayout(h_spacing_, pixels); }
  void setVSpacing(int pixels) { changeLayout(v_spacing_, pixels); }
  uint32_t getPackingHints() const { return options_ & PACK_MASK; }
  void setPackingHints(uint32_t hints);
  uint32_t getDecorations() const { return options_ & DECOR_ALL; }
  void setDecorations(uint32_t decorations);
  // Null while the window is not created, and on a bare root.
  UiTopMDIChild* getFrame() const { return frame_; }

  bool isTopWindow() const override { return true; }
  // A content rectangle widened to the frame around it; x and y stay.
  virtual UiRectangle toFrameRect(UiRectangle rectangle) const;
  // Without a saved placement, places itself first; with one, applies it.
  virtual void show(UiPlacement placement);
  void show() override { show(PLACEMENT_OWNER); }
  void hide() override;
  void place(UiPlacement placement);
  virtual void maximize();
  virtual void minimize();
  virtual void restore();
  bool isMaximized() const override;
  bool isMinimized() const;
  virtual UiTopWindowPlacement getPlacement() const;
  // Applies it now when shown or when asked to, else keeps it for the next placed show.
  virtual void setPlacement(const UiTopWindowPlacement& placement, bool apply);
  virtual int getMinHeight() const { return kMinimumHeight; }
  // Enters a control and its help text under a key, or gives a known key a new text; the
  // wizards key their buttons and their pages' controls so.
  void setControlHelp(uint32_t key, UiWindow* control, const UiString& text);
  // Null for a key that the table does not have.
  const UiString* getControlHelp(uint32_t key) const;
  UiWindow* getControlHelpWindow(uint32_t key) const;

  void create() override;
  void detach() override;
  void destroy() override;
  void resize(int width, int height) override;
  void move(int x, int y) override;
  void position(int x, int y, int width, int height) override;
  void layout() override;
  int getDefaultWidth() override;
  int getDefaultHeight(int width) override;
  int getMinimumWidth() override { return kMinimumWidth; }
  void setFocus() override;
  void killFocus() override;
  void raise() override;
  void lower() override;
  void setShellState(bool popup_up) override { setFlag(FLAG_SHELL_STATE, popup_up); }
  void updateDecorations() override;
  void saveSettings() override;
  bool loadSettings() override;
  void save(UiStream& stream) const override;
  void load(UiStream& stream) override;

  UiResult onClose(const UiMessage& message);
  void onCmdSetTitle(const UiMessage& message);
  void onCmdMinimize() { minimize(); }
  void onCmdRestore() { restore(); }
  void onCmdMaximize() { maximize(); }
  UiResult onCmdContextMenu(const UiMessage& message);
  UiResult onHotKeyPress(const UiMessage& message);
  UiResult onFocusUp(const UiMessage& message) { return moveFocus(message, true, false); }
  UiResult onFocusDown(const UiMessage& message) { return moveFocus(message, true, true); }
  UiResult onFocusLeft(const UiMessage& message) { return moveFocus(message, false, false); }
  UiResult onFocusRight(const UiMessage& message) { return moveFocus(message, false, true); }

 protected:
  UiTopWindow() = default;

 private:
  friend class UiTopMDIChild;

  // What both constructors do once the shell is made.
  void setUp(const UiString& title, UiIcon* icon, UiIcon* mini_icon, const UiRectangle& bounds,
             const UiPadding& padding, int h_spacing, int v_spacing);
  void updateFrameTitle();
  void updateFrameIcon();
  // FLAG_SHOWN and the children told, for a window whose frame shows it.
  void showInFrame();
  // Takes the content area's place on the screen, after the frame has moved.
  void followFrame();
  UiResult moveFocus(const UiMessage& message, bool vertical, bool forward);

  UiString title_;
  UiIcon* icon_ = nullptr;
  UiIcon* mini_icon_ = nullptr;
  UiPadding padding_;
  int h_spacing_ = 0;
  int v_spacing_ = 0;
  UiTopWindowPlacement saved_;
  UiTopMDIChild* frame_ = nullptr;
  UiDummyContentWindow* content_ = nullptr;
  struct ControlHelp {
    UiWindow* control = nullptr;
    UiString text;
  };
  // Made at the first entry.
  std::unique_ptr<std::map<uint32_t, ControlHelp>> control_help_;
  // Without a frame, the window keeps its state itself.
  int32_t state_ = UiTopWindowPlacement::kNormal;
  UiRectangle normal_;
};

// A modal dialog. OK ends it with 1, Cancel, Escape and the close command with 0.
class UiDialogBox : public UiTopWindow {
  UI_CLASS(UiDialogBox);

 public:
  enum : UiMessageId { ID_CANCEL = ID_LAST_TOP + 1, ID_ACCEPT, ID_LAST };

  using UiTopWindow::UiTopWindow;

  // Creates, shows and runs the dialog until it is hidden, then destroys it; the object stays and
  // can be run again.
  virtual int execute(UiPlacement placement = PLACEMENT_OWNER);

  UiResult onKeyPress(const UiMessage& message);
  UiResult onKeyRelease(const UiMessage& message);
  UiResult onClose(const UiMessage& message);
  UiResult onCmdAccept();
  UiResult onCmdCancel();

 protected:
  UiDialogBox() = default;
};

// The application's main window: the window that the application names as its active one, and
// whose closing ends the application.
class UiMainWindow : public UiTopWindow {
  UI_CLASS(UiMainWindow);

 public:
  UiMainWindow(UiApp* app, const UiString& title, UiIcon* icon = nullptr,
               UiIcon* mini_icon = nullptr, uint32_t options = DECOR_ALL,
               const UiRectangle& bounds = {}, const UiPadding& padding = {}, int h_spacing = 0,
               int v_spacing = 0);
  ~UiMainWindow() override;

  UiResult onClose(const UiMessage& message);

 protected:
  UiMainWindow() = default;
};
