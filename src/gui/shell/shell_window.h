// The main window of a program: panels that its layout makes on demand (the top strip with the
// menu bar and tool bars, the task pane on the left, the content column on the right, the status
// bar), commands that are verbs of its own verb processor, and a set of named layouts, one for each
// page, between which it switches by building its panels anew.
//
//   window options:  SHELL_TOP_DOCK | SHELL_LEFT_PANE | SHELL_RIGHT_PANE | SHELL_STATUS_BAR
//
// The panels keep their sizes and whether they are shown in the settings, under the layout's name
// followed by the panel's key; the window keeps the name of its layout under "LAYOUTMODE".
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/object/auto_ref.h"
#include "framework/verb/verb_processor.h"
#include "gui/application/verb_processor.h"
#include "gui/desktop/top_window.h"
#include "gui/shell/shell_browser.h"
#include "gui/shell/shell_layout.h"

class CvBrowser;
class CvBrowserItem;
class CvExplorerToolbarPanel;
class CvGroupBox;
class CvIconList;
class UiIcon;
class UiMenuPane;
class UiMenubar;
class UiStatusbar;
class UiToolbar;

// Which panels the window makes when it is created.
inline constexpr uint32_t SHELL_CATEGORY_VIEW = 0x08000000;
inline constexpr uint32_t SHELL_TOP_DOCK = 0x10000000;
inline constexpr uint32_t SHELL_LEFT_PANE = 0x20000000;
inline constexpr uint32_t SHELL_RIGHT_PANE = 0x40000000;
inline constexpr uint32_t SHELL_STATUS_BAR = 0x80000000;

// A change that the window hands its browser, and what the browser then tells its listeners.
inline constexpr uint32_t SHELL_CHANGE_COMMANDS = 0x20000;
inline constexpr uint32_t SHELL_CHANGE_ITEMS = 0x11;

// One item of the description: a command, or a separator when the verb is empty.
struct ShellItemDesc {
  enum Flags : uint32_t {
    kDefault = 0x1,
    kAutohide = 0x2,
    kTextAlways = 0x4,
    kNoBrowser = 0x8,
  };
  enum Size { kSmall, kMedium, kLarge, kExtra, kSizes };

  std::string verb;
  uint32_t id = 0;
  UiString title;
  UiString desc;
  UiString help;
  std::string icons[kSizes];
  uint32_t flags = 0;
};

// One task of the window's registry: a verb with an id, its texts and icon names by property
// ("title", "help", "desc", "icon_small" ... "icon_extra", "overlay_small" ...), and the object
// that the details source shows for it, when there is one.
struct CvShellTask {
  std::string verb;
  uint32_t id = 0;
  std::map<std::string, UiString, std::less<>> properties;
  std::unique_ptr<CvBrowserItem> preview;

  void set(std::string_view name, const UiString& value) { properties[std::string(name)] = value; }
};

// The base of a program's verb handlers. The argument text is not passed on.
class CvVerbHandler : public Processor::VerbHandler {
 public:
  int32_t Execute(std::string_view /*argument*/) override { return doExecute(nullptr); }
  void Update(Processor::VerbControl& control) override { doUpdate(control, nullptr); }

  virtual int32_t doExecute(void* argument) = 0;
  virtual void doUpdate(Processor::VerbControl& control, void* argument) = 0;
};

class CvShellWindow : public UiMainWindow {
  UI_CLASS(CvShellWindow);

 public:
  enum : UiMessageId {
    ID_LOGO = CvShellLayoutBase::kLogoMessage,
    ID_CATEGORY_VIEW = 20070,
    ID_ABOUT = 20072,
    ID_HELP,
    ID_WEB_SUPPORT,
    ID_WEB_PRODUCT,
    ID_USER_MANUAL,
    ID_EXIT,
    // data: the verb's name, a UiString, run by its UTF-8 form (the preview panel's links)
    ID_RUN_VERB,
    // data: the verb's name, a UiString, run by the low byte of each unit
    ID_RUN_VERB_TEXT = 20080,
  };
  // The view modes that a program may offer its category view, and the icon list's view style
  // that each stands for.
  enum ViewMode : int { MODE_CATEGORY, MODE_TILES, MODE_ICONS, MODE_LIST, MODE_DETAILS };
  static int viewStyleOfMode(int mode);
  // The kinds of standard menu entries.
  enum StandardEntry { ENTRY_TOOLBARS, ENTRY_ICON_VIEW };

  CvShellWindow(UiApp* app, const UiString& title, UiIcon* icon, UiIcon* mini_icon,
                uint32_t options, const UiRectangle& bounds = {}, const UiPadding& padding = {},
                int h_spacing = 0, int v_spacing = 0);
  ~CvShellWindow() override;

  void create() override;
  void destroy() override;
  void layout() override;
  int getDefaultWidth() override;
  int getDefaultHeight(int width) override;
  void saveSettings() override;
  bool loadSettings() override;

  // Makes the shell browser's current item the category view's.
  virtual void syncCategoryView();
  virtual void createPanels();
  // The browser that the shell browser hands the questions about tasks with a preview object.
  virtual Processor::AutoRef<CvBrowser> createDetailsSource();
  virtual UiWindow* createCategoryView(UiComposite* parent);
  // The program builds its menus, tool bars and task pane here.
  virtual void buildContents() {}
  virtual void onAbout() {}
  virtual UiString taskHelp(std::string_view verb, uint32_t id);
  virtual UiString taskDesc(std::string_view verb, uint32_t id);
  virtual UiString taskTitle(std::string_view verb, uint32_t id);
  virtual UiIcon* taskIcon(std::string_view verb, uint32_t id, int size);
  // The second icon slot; the same icon.
  virtual UiIcon* taskOpenIcon(std::string_view verb, uint32_t id, int size);
  virtual UiIcon* taskOverlay(std::string_view verb, uint32_t id, int size);
  // The task of the verb and id, registered now when it was not.
  virtual CvShellTask& newTask(std::string_view verb, uint32_t id);
  virtual UiStatusbar* getStatusBar() const { return status_bar_; }
  virtual UiComposite** leftPaneField() { return &left_pane_; }
  virtual UiComposite* createTopDock(UiComposite* owner);
  virtual UiComposite* createCentre(UiComposite* owner);
  virtual UiComposite* createStatusFrame(UiComposite* owner);
  virtual UiComposite* createLeftPane(UiComposite* owner);
  virtual UiComposite* createRightPane(UiComposite* owner);
  virtual void addStandardMenuEntryByName(UiWindow* parent, std::string_view name);

  // ---- Panels. Each accessor makes what is missing; null when the layout gives none.

  UiMenubar* getMenubar();
  UiComposite* getToolbarPanel();
  UiComposite* getTaskPane();
  UiComposite* getRightPane();
  // What stands now; null while missing.
  UiMenubar* currentMenubar() const { return menubar_; }
  UiComposite* currentToolbarPanel() const { return toolbar_panel_; }
  UiComposite* currentTaskPane() const { return task_pane_; }
  UiMenuPane* getToolbarsPane() const { return toolbars_pane_; }
  UiMenuPane* getDefaultMenu() const { return default_menu_; }
  // What the layout made for the category view; null without one.
  UiWindow* getCategoryView() const { return category_view_; }
  UiMenuPane* getIconViewPane() const { return icon_view_pane_; }
  CvGroupBox* getPreviewGroup() const { return preview_group_; }
  // Filled by a program before the panels are made; empty, the layout's styles stay.
  std::vector<int>& viewModes() { return view_modes_; }
  // A pane of the window that the browser tells of changes.
  UiMenuPane* newRegisteredPane();
  // Replaces the earlier default menu.
  UiMenuPane* newDefaultMenu();
  UiMenuPane* contextMenu(std::string_view verb);
  // The text of the panel's settings name for the current layout.
  UiString settingsKey(std::string_view key);
  CvGroupBox* findTaskGroup(std::string_view name) const;

  // ---- The builders of the description.

  UiToolbar* addToolbar(const UiString& title, const UiString& name);
  UiWindow* addToolbarItem(UiToolbar* toolbar, const ShellItemDesc& item);
  CvGroupBox* addTaskGroup(const UiString& title, const UiString& name, uint32_t flags);
  UiWindow* addTaskItem(CvGroupBox* group, const ShellItemDesc& item);
  CvGroupBox* addPreviewGroup();
  void addStandardMenuEntry(UiWindow* parent, StandardEntry kind);
  UiIcon* itemIcon(const ShellItemDesc& item, ShellItemDesc::Size size);

  // ---- Layouts.

  // Takes the layout over; the first replaces the default one. Returns the count less one.
  int addLayout(std::string_view name, CvShellLayout* layout);
  // A switch asked for while a command of the window runs comes in the next turn, so that the
  // widget that asked is not deleted under its own handler.
  void setLayout(std::string_view name, CvShellLayout* layout);
  // An unknown name changes nothing.
  void setLayoutByName(std::string_view name);
  // Empty for the default layout.
  const std::string& layoutName() const { return layout_name_; }
  CvShellLayout* getLayout() const { return layout_; }

  // ---- Verbs.

  CvVerbProcessor* getVerbProcessor() const { return verbs_.get(); }
  CvShellBrowser* getShellBrowser() const { return browser_.get(); }
  // Made on first use; null when the program has none.
  CvBrowser* detailsSource();
  const CvShellTask* findTask(std::string_view verb, uint32_t id) const;
  const CvBrowserItem* taskPreview(std::string_view verb, uint32_t id) const;
  Processor::VerbId verbId(std::string_view verb) { return verbs_->GetVerbId(verb); }
  UiObject* verbTarget() const { return verbs_->getCore(); }
  bool isVerbBound(Processor::VerbId id) const;
  int32_t runVerb(std::string_view name) { return verbs_->executeCommand(verbId(name)); }

  void processPendingChanges(uint32_t mask) override;

  UiResult onCmdAbout();
  UiResult onCmdHelp();
  UiResult onCmdExit();
  UiResult onCmdRunVerb(const UiMessage& message);
  UiResult onCmdRunVerbText(const UiMessage& message);
  UiResult onCmdSwitchLayout();
  // A double click on an item of the category view runs the first enabled default entry of its
  // menu; a new current item shows its preview object in the details source.
  UiResult onDblClickView(const UiMessage& message);
  UiResult onChangedView(const UiMessage& message);

 protected:
  CvShellWindow() = default;

 private:
  enum : UiMessageId { ID_SWITCH_LAYOUT = 20090 };

  UiString taskProperty(std::string_view verb, uint32_t id, std::string_view name);
  void rebuild();
  void switchLayout(const std::string& name, CvShellLayout* layout);
  void announcePanesGone();
  // The category view's entries after those already in the icon-view pane.
  void addViewEntries();
  CvIconList* categoryList() const;
  UiString keepKey(const UiString& key);

  UiComposite* top_dock_ = nullptr;
  UiComposite* centre_ = nullptr;
  UiComposite* status_frame_ = nullptr;
  UiComposite* left_pane_ = nullptr;
  UiComposite* right_pane_ = nullptr;
  UiStatusbar* status_bar_ = nullptr;
  UiMenubar* menubar_ = nullptr;
  UiComposite* toolbar_panel_ = nullptr;
  UiComposite* task_pane_ = nullptr;
  // The two panels as the targets of their verbs; null while the panel is missing.
  UiObject* status_bar_target_ = nullptr;
  UiObject* task_pane_target_ = nullptr;
  UiWindow* category_view_ = nullptr;
  UiMenuPane* toolbars_pane_ = nullptr;
  UiMenuPane* icon_view_pane_ = nullptr;
  CvGroupBox* preview_group_ = nullptr;
  Processor::AutoRef<CvShellBrowser> browser_;
  std::vector<int> view_modes_;
  // The view that follows the browser, told when the window is created and destroyed.
  UiObject* category_watcher_ = nullptr;
  UiMenuPane* default_menu_ = nullptr;
  std::map<Processor::VerbId, UiMenuPane*> verb_menus_;
  std::vector<std::unique_ptr<CvShellTask>> tasks_;
  std::map<std::string, UiIcon*, std::less<>> task_icons_;
  Processor::AutoRef<CvBrowser> details_source_;
  bool details_source_made_ = false;
  std::vector<UiString> settings_keys_;
  uint32_t task_counter_ = 0;
  std::vector<UiMenuPane*> registered_panes_;
  std::map<std::string, CvGroupBox*, std::less<>> task_groups_;
  CvShellLayout* layout_ = nullptr;
  std::string layout_name_;
  std::map<std::string, CvShellLayout*, std::less<>> layouts_;
  Processor::AutoRef<CvVerbProcessor> verbs_;
  // A switch asked for inside a handler, carried out in the next turn.
  std::string pending_layout_name_;
  CvShellLayout* pending_layout_ = nullptr;
  int handlers_running_ = 0;
};
