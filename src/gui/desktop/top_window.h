// The top-level windows: the base of every dialog and main window, the modal dialog box and the
// application's main window.
//
// A top-level window packs its children against its sides as a packer does, places itself over
// its owner or the screen when it is shown, and keeps its placement under its settings key.
//
// For now a top-level window stands on the root window by itself: it has no frame with a caption,
// border and caption buttons, so the user cannot move or resize it with the mouse.
#pragma once

#include "gui/toolkit/shell.h"

class UiIcon;

enum UiPlacement {
  PLACEMENT_NONE,
  PLACEMENT_KEEP,
  PLACEMENT_KEEP_TOO,
  PLACEMENT_CURSOR,
  PLACEMENT_OWNER,
  PLACEMENT_SCREEN,
  PLACEMENT_MAXIMIZED,
};

// The decorations that a frame would show; kept in the options for it.
inline constexpr uint32_t DECOR_CAPTION = 0x20000;
inline constexpr uint32_t DECOR_MINIMIZE = 0x40000;
inline constexpr uint32_t DECOR_MAXIMIZE = 0x80000;
inline constexpr uint32_t DECOR_CLOSE = 0x100000;
inline constexpr uint32_t DECOR_BORDER = 0x200000;
inline constexpr uint32_t DECOR_RESIZE = 0x400000;
inline constexpr uint32_t DECOR_MENU = 0x800000;
inline constexpr uint32_t DECOR_ALL = 0xFE0000;

struct UiTopWindowPlacement {
  static constexpr int32_t kNone = -1;
  static constexpr int32_t kNormal = 0;
  static constexpr int32_t kMaximized = 6;
  static constexpr int32_t kMinimized = 7;

  int32_t state = kNone;
  UiRectangle normal;
};

class UiTopWindow : public UiShell {
  UI_CLASS(UiTopWindow);

 public:
  static constexpr int kMinimumWidth = 50;
  static constexpr int kMinimumHeight = 20;

  UiTopWindow(UiApp* app, const UiString& title, UiIcon* icon = nullptr,
              UiIcon* mini_icon = nullptr, uint32_t options = DECOR_ALL,
              const UiRectangle& bounds = {}, const UiPadding& padding = {}, int h_spacing = 0,
              int v_spacing = 0);
  UiTopWindow(UiWindow* owner, const UiString& title, UiIcon* icon = nullptr,
              UiIcon* mini_icon = nullptr, uint32_t options = DECOR_ALL,
              const UiRectangle& bounds = {}, const UiPadding& padding = {}, int h_spacing = 0,
              int v_spacing = 0);

  const UiString& getTitle() const { return title_; }
  void setTitle(const UiString& title) { title_ = title; }
  UiIcon* getIcon() const { return icon_; }
  UiIcon* getMiniIcon() const { return mini_icon_; }
  const UiPadding& getPadding() const { return padding_; }

  bool isTopWindow() const override { return true; }
  // Without a saved placement, places itself first; with one, applies it.
  virtual void show(UiPlacement placement);
  void show() override { show(PLACEMENT_OWNER); }
  void hide() override;
  void place(UiPlacement placement);
  virtual void maximize();
  virtual void minimize();
  virtual void restore();
  bool isMaximized() const override { return state_ == UiTopWindowPlacement::kMaximized; }
  bool isMinimized() const { return state_ == UiTopWindowPlacement::kMinimized; }
  virtual UiTopWindowPlacement getPlacement() const;
  // Applies it now when shown or when asked to, else keeps it for the next placed show.
  virtual void setPlacement(const UiTopWindowPlacement& placement, bool apply);
  virtual int getMinHeight() const { return kMinimumHeight; }

  void create() override;
  void detach() override;
  void resize(int width, int height) override;
  void position(int x, int y, int width, int height) override;
  void layout() override;
  int getDefaultWidth() override;
  int getDefaultHeight(int width) override;
  int getMinimumWidth() override { return kMinimumWidth; }
  void saveSettings() override;
  bool loadSettings() override;
  void save(UiStream& stream) const override;
  void load(UiStream& stream) override;

  UiResult onClose(const UiMessage& message);
  void onCmdSetTitle(const UiMessage& message);
  void onCmdMinimize() { minimize(); }
  void onCmdRestore() { restore(); }
  void onCmdMaximize() { maximize(); }

 protected:
  UiTopWindow() = default;

 private:
  UiString title_;
  UiIcon* icon_ = nullptr;
  UiIcon* mini_icon_ = nullptr;
  UiPadding padding_;
  int h_spacing_ = 0;
  int v_spacing_ = 0;
  UiTopWindowPlacement saved_;
  int32_t state_ = UiTopWindowPlacement::kNormal;
  UiRectangle normal_;
};

// A modal dialog. OK ends it with 1, Cancel, Escape and the close command with 0.
class UiDialogBox : public UiTopWindow {
  UI_CLASS(UiDialogBox);

 public:
  enum : UiMessageId { ID_CANCEL = ID_SHELL_HELP + 1, ID_ACCEPT, ID_LAST };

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
