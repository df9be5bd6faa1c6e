// Frames inside a client area: the MDI child with its caption, border and caption buttons, the
// client that holds, activates, tiles and closes them, and the root window, whose one client
// covers the screen and shows every top-level window as a frame.
#pragma once

#include <cstdint>

#include "gui/containers/scroll_area.h"
#include "gui/toolkit/screen_window.h"
#include "gui/toolkit/theme.h"

class UiFont;
class UiIcon;
class UiMDIClient;
class UiMDIDeleteButton;
class UiMDIMaximizeButton;
class UiMDIMinimizeButton;
class UiMDIRestoreButton;
class UiMDIWindowButton;
class UiMenuPane;
class UiPopup;
class UiStream;

// The state of a frame.
inline constexpr uint32_t MDI_MAXIMIZED = 0x100;      // fills the client, without a frame
inline constexpr uint32_t MDI_MINIMIZED = 0x200;      // only its caption
inline constexpr uint32_t MDI_MAXIMIZED_TOP = 0x400;  // fills the client with its caption
inline constexpr uint32_t MDI_TOPLEVEL = 0x800;       // the frame of a top-level window
inline constexpr uint32_t MDI_STATE_MASK = MDI_MAXIMIZED | MDI_MINIMIZED | MDI_MAXIMIZED_TOP;
// What it has.
inline constexpr uint32_t DECOR_CAPTION = 0x20000;
inline constexpr uint32_t DECOR_MINIMIZE = 0x40000;
inline constexpr uint32_t DECOR_MAXIMIZE = 0x80000;
inline constexpr uint32_t DECOR_CLOSE = 0x100000;
inline constexpr uint32_t DECOR_BORDER = 0x200000;
inline constexpr uint32_t DECOR_RESIZE = 0x400000;
inline constexpr uint32_t DECOR_MENU = 0x800000;
inline constexpr uint32_t DECOR_ALL = 0xFE0000;
inline constexpr uint32_t DECOR_TITLE = DECOR_CAPTION | DECOR_CLOSE | DECOR_BORDER | DECOR_MENU;
inline constexpr uint32_t MDI_NORMAL_FONT = 0x1000000;  // the title in the normal font, not bold

class UiMDIChild : public UiComposite {
  UI_CLASS(UiMDIChild);

 public:
  // Where the pointer holds a frame.
  enum Zone : uint8_t {
    ZONE_NONE = 0,
    ZONE_TOP = 1,
    ZONE_BOTTOM = 2,
    ZONE_LEFT = 4,
    ZONE_RIGHT = 8,
    ZONE_CAPTION = 15,
  };

  // Without MDI_TOPLEVEL the frame has every decoration.
  UiMDIChild(UiMDIClient* parent, const UiString& title, UiIcon* icon = nullptr,
             UiPopup* menu = nullptr, uint32_t options = 0, const UiRectangle& bounds = {});
  ~UiMDIChild() override;

  virtual int frameWidthForContent(int width) const { return width + 2 * border_; }
  virtual int frameHeightForContent(int height) const {
    return height + captionHeight() + 2 * border_;
  }
  virtual int getMinHeight() { return getDefaultHeight(0); }
  virtual void maximize(bool notify = false);
  virtual void minimize(bool notify = false);
  virtual void restore(bool notify = false);

  void create() override;
  void detach() override;
  void resize(int width, int height) override;
  void move(int x, int y) override;
  void position(int x, int y, int width, int height) override;
  void layout() override;
  int getDefaultWidth() override;
  int getDefaultHeight(int width) override;
  int getMinimumWidth() override { return getDefaultWidth(); }
  bool canFocus() const override { return true; }
  UiRegion getShape() override;
  void drawBackground(UiDC& dc, const UiRectangle& rectangle) override;
  void paint(UiDC& dc, const UiRectangle& rectangle) override;
  // What no entry takes goes to the content.
  UiResult onDefault(const UiMessage& message) override;
  void save(UiStream& stream) const override;
  void load(UiStream& stream) override;

  const UiString& getTitle() const { return title_; }
  void setTitle(const UiString& title);
  UiIcon* getIcon() const;
  void setIcon(UiIcon* icon);
  UiPopup* getWindowMenu() const;
  void setWindowMenu(UiPopup* menu);
  UiFont* getFont() const { return font_; }
  void setFont(UiFont* font);
  void setBaseColor(const UiColorRef& color) { changeLook(base_, color); }
  void setHiliteColor(const UiColorRef& color) { changeLook(hilite_, color); }
  void setShadowColor(const UiColorRef& color) { changeLook(shadow_, color); }
  void setBorderColor(const UiColorRef& color) { changeLook(border_color_, color); }
  void setTitleColor(const UiColorRef& color) { changeLook(title_color_, color); }
  const UiColorRef& getTitleColor() const { return title_color_; }
  void setTitleBackColor(const UiColorRef& color) { changeLook(title_back_, color); }
  uint32_t getDecorations() const { return options_ & DECOR_ALL; }
  void setDecorations(uint32_t decorations);

  bool isMaximized(bool any = false) const {
    return hasOption(any ? MDI_MAXIMIZED | MDI_MAXIMIZED_TOP : MDI_MAXIMIZED);
  }
  bool isMaximizedTop() const { return hasOption(MDI_MAXIMIZED_TOP); }
  bool isMinimized() const { return hasOption(MDI_MINIMIZED); }
  const UiRectangle& getNormalRectangle() const { return normal_; }
  void setNormalRectangle(const UiRectangle& rectangle) { normal_ = rectangle; }
  const UiRectangle& getIconicRectangle() const { return iconic_; }

  // The child after the close button.
  UiWindow* contentWindow() const;
  UiWindow* getWindowButton() const;
  // In the order of UiMDIButtonKind.
  UiWindow* getCaptionButton(UiMDIButtonKind kind) const;
  int getBorderWidth() const { return border_; }
  // Without a caption, 0.
  int captionHeight() const;

  // For a frame around a window that stands for its content. None acts in a minimised or
  // maximised frame.
  void moveContent(int x, int y);
  void resizeContent(int width, int height);
  void positionContent(int x, int y, int width, int height);
  UiRectangle contentRectToFrame(UiRectangle rectangle) const;

  // When this child is the active one, the next child that is shown and takes input now becomes
  // active, else the previous one, else none is: as the child goes or hides.
  void passActivationOn();

  UiMDIChild* getMDINext() const { return mdi_next_; }
  UiMDIChild* getMDIPrev() const { return mdi_prev_; }
  UiMDIClient* getClient() const;

  UiResult onMotion(const UiMessage& message);
  UiResult onFocusIn(const UiMessage& message);
  UiResult onFocusOut(const UiMessage& message);
  UiResult onLeftButtonPress(const UiMessage& message);
  UiResult onLeftButtonRelease(const UiMessage& message);
  UiResult onMiddleButtonPress(const UiMessage& message);
  UiResult onMiddleButtonRelease(const UiMessage& message);
  UiResult onRightButtonPress(const UiMessage& message);
  UiResult onRightButtonRelease(const UiMessage& message);
  UiResult onAskTarget(const UiMessage& message);
  UiResult onMDINotify(const UiMessage& message);
  UiResult onStateNotice(const UiMessage& message);
  UiResult onSelected(const UiMessage& message);
  UiResult onDeselected(const UiMessage& message);
  UiResult onFocusSelf(const UiMessage& message);
  UiResult onUpdMaximize(const UiMessage& message);
  UiResult onUpdMinimize(const UiMessage& message);
  UiResult onUpdRestore(const UiMessage& message);
  UiResult onUpdClose(const UiMessage& message);
  UiResult onUpdWindow(const UiMessage& message);
  UiResult onUpdMenuWindow(const UiMessage& message);
  UiResult onUpdMenuButton(const UiMessage& message);
  UiResult onCmdDelete(const UiMessage& message);
  UiResult onCmdMaximize();
  UiResult onCmdMinimize();
  UiResult onCmdRestore();
  UiResult onCmdClose(const UiMessage& message);
  UiResult onCmdSetStringValue(const UiMessage& message);
  UiResult onCmdWindowMenu();

 protected:
  UiMDIChild() = default;

  UiMDIWindowButton* window_button_ = nullptr;
  UiMDIMinimizeButton* minimize_button_ = nullptr;
  UiMDIRestoreButton* restore_button_ = nullptr;
  UiMDIMaximizeButton* maximize_button_ = nullptr;
  UiMDIDeleteButton* close_button_ = nullptr;

 private:
  friend class UiMDIClient;

  Zone zoneAt(int x, int y) const;
  void updateButtons();
  // Draws or erases the outline of the drag rectangle.
  void drawOutline();
  void animate(const UiRectangle& from, const UiRectangle& to);
  UiRectangle clientArea() const;
  UiRectangle minimizedRectangle();
  // Keeps the rectangle of the present state.
  void remember(const UiRectangle& rectangle);
  void answerEnabled(const UiMessage& message, bool enabled);
  void answerShown(const UiMessage& message, bool shown);

  UiString title_;
  UiFont* font_ = nullptr;
  UiColorRef base_;
  UiColorRef hilite_;
  UiColorRef shadow_;
  UiColorRef border_color_;
  UiColorRef title_color_;
  UiColorRef title_back_;
  UiRectangle iconic_;
  UiRectangle normal_;
  UiPoint drag_offset_;
  UiRectangle drag_;
  uint8_t drag_mode_ = 0;  // a zone, and kOutlineShown
  int border_ = 0;
  UiMDIChild* mdi_next_ = nullptr;
  UiMDIChild* mdi_prev_ = nullptr;
};

class UiMDIClient : public UiScrollArea {
  UI_CLASS(UiMDIClient);

 public:
  // The window entries of a "Window" menu.
  enum : UiMessageId {
    ID_MDI_WINDOWLIST = 65400,
    ID_MDI_WINDOW_1,
    ID_MDI_WINDOW_10 = ID_MDI_WINDOW_1 + 9,
  };
  static constexpr int kCascadeStep = 24;

  UiMDIClient(UiComposite* parent, uint32_t options = 0, const UiRectangle& bounds = {});
  ~UiMDIClient() override;

  // False when it is active already.
  bool setActiveChild(UiMDIChild* child, bool notify = true);
  UiMDIChild* getActiveChild() const { return active_; }
  UiMDIChild* getMDIChildFirst() const { return first_child_; }
  UiMDIChild* getMDIChildLast() const { return last_child_; }
  // The first after (or before) `child` that is shown and takes input now.
  UiMDIChild* findNextChild(UiMDIChild* child, bool forward = true) const;

  void layout() override;
  void recalc() override;
  int getContentWidth() override;
  int getContentHeight() override;
  UiResult onDefault(const UiMessage& message) override;
  void save(UiStream& stream) const override;
  void load(UiStream& stream) override;

  UiResult onChanged(const UiMessage& message);
  UiResult onConfigure(const UiMessage& message);
  UiResult onCmdArrangeRows();
  UiResult onCmdArrangeColumns();
  UiResult onCmdCascade();
  UiResult onCmdNext(const UiMessage& message);
  UiResult onCmdPrevious(const UiMessage& message);
  UiResult onCmdCloseActive(const UiMessage& message);
  UiResult onCmdCloseAll(const UiMessage& message);
  UiResult onCmdWindow(const UiMessage& message);
  UiResult onUpdAny(const UiMessage& message);
  UiResult onUpdActive(const UiMessage& message);
  UiResult onUpdMenuActive(const UiMessage& message);
  UiResult onUpdNext(const UiMessage& message);
  UiResult onUpdPrevious(const UiMessage& message);
  UiResult onUpdCloseActive(const UiMessage& message);
  UiResult onUpdWindowList(const UiMessage& message);
  UiResult onUpdWindow(const UiMessage& message);

 protected:
  UiMDIClient() = default;

  // Scrolling moves the children, whose places are the truth that the bars follow.
  void moveContents(int x, int y) override;

 private:
  friend class UiMDIChild;

  // Takes a child that is going out of the list of children.
  void unlinkChild(UiMDIChild& child);
  void tile(int columns, int rows);
  UiMDIChild* childAt(int index) const;
  // The children's rectangles, as they count for scrolling.
  UiRectangle childBounds(UiMDIChild& child);
  void computeBounds();

  int cascade_x_ = kCascadeStep;
  int cascade_y_ = kCascadeStep;
  int min_x_ = 0;
  int max_x_ = 0;
  int min_y_ = 0;
  int max_y_ = 0;
  UiMDIChild* first_child_ = nullptr;
  UiMDIChild* last_child_ = nullptr;
  UiMDIChild* active_ = nullptr;
};

// Never scrolls, and paints the desktop through the theme.
class UiRootMDIClient : public UiMDIClient {
  UI_CLASS(UiRootMDIClient);

 public:
  explicit UiRootMDIClient(UiComposite* parent);
  void paint(UiDC& dc, const UiRectangle& rectangle) override;

 private:
  UiRootMDIClient() = default;
};

class UiRootWindow : public UiScreenWindow {
  UI_CLASS(UiRootWindow);

 public:
  static constexpr UiColor kDesktopColor = 0xFFA56E3A;

  UiRootWindow(UiApp* app, UiVisual* visual);
  ~UiRootWindow() override;

  UiRootMDIClient* getMDIClient() const { return client_; }
  // The menu that every top-level frame opens from its caption, made at the first call.
  UiMenuPane* getWindowMenu();
  // Null until the first call of getWindowMenu.
  UiMenuPane* peekWindowMenu() const { return window_menu_; }

  void destroy() override;
  void layout() override { setFlag(FLAG_DIRTY, false); }
  void setFocus() override {}
  void killFocus() override {}
  void enable() override {}
  void disable() override {}
  void move(int /*x*/, int /*y*/) override {}
  void position(int, int, int, int) override {}
  bool acceptsInputWhenModal() const override { return true; }
  UiResult onDefault(const UiMessage& message) override;

 protected:
  void screenResized() override;

 private:
  UiRootWindow() = default;

  UiRootMDIClient* client_ = nullptr;
  UiMenuPane* window_menu_ = nullptr;
};

// The root window of a program with frames; hand it to UiApp.
std::unique_ptr<UiComposite> uiMakeRootWindow(UiApp* app, UiVisual* visual);
// The root MDI client of the application, or null when its root is not a UiRootWindow.
UiRootMDIClient* uiRootMDIClient(const UiApp* app);
