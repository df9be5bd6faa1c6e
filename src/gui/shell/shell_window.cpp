/*
 * Builds a program's main window out of panels that the current layout object makes on demand, and
 * builds them anew when another layout takes over. The settings are loaded first, since they may
 * change the layout; then the program fills its menus and bars, and the panels still missing are
 * added from the window options. Commands run as verbs through verbs_, while browser_ learns of
 * panes and views by SEL_CREATE and SEL_DESTROY, sent while those objects are alive. Tasks sit in
 * a registry looked up by verb and id, which serves the category view's handlers and the task
 * accessors.
 */
#include "gui/shell/shell_window.h"

#include <algorithm>

#include "gui/application/application.h"
#include "gui/application/collapsible_group.h"
#include "gui/application/explorer_toolbar.h"
#include "gui/application/task_pane.h"
#include "gui/browser/icon_list.h"
#include "gui/menus/menu_cascade.h"
#include "gui/menus/menu_command.h"
#include "gui/menus/menu_pane.h"
#include "gui/menus/menubar.h"
#include "gui/shell/shell_category_view.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/window_settings.h"
#include "gui/widgets/separator.h"
#include "gui/widgets/statusbar.h"
#include "texts/shell.h"

namespace {

constexpr char16_t kSettingsName[] = u"MAIN";
constexpr char16_t kLayoutKey[] = u"LAYOUTMODE";
constexpr uint32_t kIconOptions = 0x208;
constexpr UiColor kIconTransparent = 0xff000000;
// Indexed by ShellItemDesc::Size, so the order must match that enum: kLarge is 2 and gives
// "large". The names end the property names that taskIcon() and taskOverlay() look up.
constexpr const char* kSizeNames[] = {"small", "medium", "large", "extra"};

constexpr uint32_t kToolbarButtonOptions = 0x02202000;
constexpr uint32_t kToolbarButtonAutohide = 0x01000000;
constexpr uint32_t kButtonStyleAlwaysUpdate = 0x20;
constexpr uint32_t kButtonStyleTextAlways = 0x40;
constexpr uint32_t kTaskLinkOptions = 0x28000400;
constexpr uint32_t kCascadeOptions = 0x4000000;  // opens the pane, which stays the window's

// An empty name means no icon and gives null without asking the application.
UiIcon* loadIcon(UiApp* app, const std::string& name) {
  return name.empty()
             ? nullptr
             : app->getIconByName(UiString::fromUtf8(name), kIconOptions, kIconTransparent);
}

}  // namespace

// clang-format off
UI_DEFINE_CLASS(CvShellWindow, UiMainWindow,
    on<&CvShellWindow::onHandled>(SEL_COMMAND, CvShellWindow::ID_LOGO),
    on<&CvShellWindow::onCmdAbout>(SEL_COMMAND, CvShellWindow::ID_ABOUT),
    on<&CvShellWindow::onCmdHelp>(SEL_COMMAND, CvShellWindow::ID_HELP),
    on<&CvShellWindow::onHandled>(SEL_COMMAND, CvShellWindow::ID_WEB_SUPPORT),
    on<&CvShellWindow::onHandled>(SEL_COMMAND, CvShellWindow::ID_WEB_PRODUCT),
    on<&CvShellWindow::onHandled>(SEL_COMMAND, CvShellWindow::ID_USER_MANUAL),
    on<&CvShellWindow::onCmdExit>(SEL_COMMAND, CvShellWindow::ID_EXIT),
    on<&CvShellWindow::onCmdRunVerb>(SEL_COMMAND, CvShellWindow::ID_RUN_VERB),
    on<&CvShellWindow::onCmdRunVerbText>(SEL_COMMAND, CvShellWindow::ID_RUN_VERB_TEXT),
    on<&CvShellWindow::onDblClickView>(SEL_DOUBLECLICKED, CvShellWindow::ID_CATEGORY_VIEW),
    on<&CvShellWindow::onChangedView>(SEL_CHANGED, CvShellWindow::ID_CATEGORY_VIEW),
    on<&CvShellWindow::onCmdSwitchLayout>(SEL_CHORE, CvShellWindow::ID_SWITCH_LAYOUT));
// clang-format on

CvShellWindow::CvShellWindow(UiApp* app, const UiString& title, UiIcon* icon, UiIcon* mini_icon,
                             uint32_t options, const UiRectangle& bounds, const UiPadding& padding,
                             int h_spacing, int v_spacing)
    : UiMainWindow(app, title, icon, mini_icon, options, bounds, padding, h_spacing, v_spacing),
      browser_(Processor::MakeRef<CvShellBrowser>(this)),
      verbs_(Processor::MakeRef<CvVerbProcessor>(app)) {
  // The default layout is made here with an empty layout name and is not entered in layouts_. An
  // empty map is how addLayout() and the destructor recognise that it is still in place.
  enableChangeUpdates();
  setName(kSettingsName);
  // The two panel verbs are bound to the address of a pointer, not to a panel. createPanels(),
  // getTaskPane() and rebuild() change the pointer as panels come and go, and the binding need not
  // be made again.
  verbs_->bindIndirect("toggle_statusbar", &status_bar_target_, ID_TOGGLESHOWN);
  verbs_->bindIndirect("toggle_taskbar", &task_pane_target_, ID_TOGGLESHOWN);
  verbs_->bind("about", this, ID_ABOUT);
  verbs_->bind("help_context", this, ID_HELP);
  verbs_->bind("user_manual", this, ID_USER_MANUAL);
  verbs_->bind("web_support", this, ID_WEB_SUPPORT);
  verbs_->bind("web_product", this, ID_WEB_PRODUCT);
  verbs_->bind("exit", this, ID_EXIT);
  layout_ = new CvShellLayoutBase(this, CvShellLayoutBase::kDefaultValue);
  layout_->activate();
}

CvShellWindow::~CvShellWindow() {
  // setLayout() may have left a switch waiting for the next turn; it is withdrawn so that it does
  // not reach a window that is gone.
  if (UiCorvaneApp* app = UiCorvaneApp::of(getApp())) app->cancelAsync(this, 0);
  if (default_menu_) {
    default_menu_->destroy();
    delete default_menu_;
  }
  for (const auto& [id, pane] : verb_menus_) {
    pane->destroy();
    delete pane;
  }
  // Panes of the window that its children do not own.
  if (toolbars_pane_) {
    toolbars_pane_->destroy();
    delete std::exchange(toolbars_pane_, nullptr);
  }
  // With no layout added, layout_ is the default one, which the map does not hold. Otherwise the
  // map's layouts are deleted and layout_ is not deleted by itself, as it is normally one of them.
  if (layouts_.empty()) delete layout_;
  for (const auto& [name, layout] : layouts_) delete layout;
  layout_ = nullptr;
  // The views, deleted after this, may still hold the browser.
  browser_->forgetOwner();
}

// ---- Creation and the panels.

Processor::AutoRef<CvBrowser> CvShellWindow::createDetailsSource() { return nullptr; }

CvBrowser* CvShellWindow::detailsSource() {
  // A flag records the attempt, because null is a valid answer: a program without a details source
  // is asked once and not at every call.
  if (!details_source_made_) {
    details_source_made_ = true;
    details_source_ = createDetailsSource();
    if (details_source_) details_source_->handle(browser_.get(), uiSelector(SEL_CREATE));
  }
  return details_source_.get();
}

// loadSettings() has to come before buildContents(): a saved layout is switched to at once while
// the window is not created, so the contents are built just once, under the right layout. Layouts
// must therefore be added before this call for their saved name to be found. View entries and the
// notices to the browser follow the base's create().
void CvShellWindow::create() {
  if (isCreated()) return;
  detailsSource();
  loadSettings();
  buildContents();
  createPanels();
  UiMainWindow::create();
  addViewEntries();
  if (category_watcher_) browser_->handle(category_watcher_, uiSelector(SEL_CREATE));
  browser_->handle(this, uiSelector(SEL_CREATE));
}

// Mirrors create(): the view, the registered panes and the window itself are reported gone to the
// browser before the base destroys anything. A window that is not created is left alone, so a
// second call does nothing.
void CvShellWindow::destroy() {
  if (!isCreated()) return;
  if (category_watcher_) browser_->handle(category_watcher_, uiSelector(SEL_DESTROY));
  announcePanesGone();
  browser_->handle(this, uiSelector(SEL_DESTROY));
  UiMainWindow::destroy();
}

// Makes the panels that the options ask for and that do not stand yet. buildContents() has run by
// now and may have made some of them through the accessors, hence the null test beside each
// option.
void CvShellWindow::createPanels() {
  const uint32_t options = getOptions();
  if ((options & SHELL_TOP_DOCK) && !top_dock_) top_dock_ = createTopDock(this);
  if ((options & SHELL_LEFT_PANE) && !left_pane_) left_pane_ = createLeftPane(this);
  // Goes through getRightPane() rather than createRightPane(), so that the pane also receives its
  // settings name.
  if ((options & SHELL_RIGHT_PANE) && !right_pane_) getRightPane();
  if ((options & SHELL_STATUS_BAR) && !status_frame_) {
    status_frame_ = createStatusFrame(this);
    if (status_frame_) {
      status_bar_ = layout_->createStatusBar(status_frame_);
      status_bar_target_ = status_bar_;
      if (status_bar_) status_bar_->setName(settingsKey("StatusBar"));
    }
  }
  // The menu of tool bars is filled here because buildContents() has by now added its tool bars.
  // It needs both the panel and a pane asked for by a standard menu entry.
  if (toolbar_panel_ && toolbars_pane_) {
    if (auto* panel = dynamic_cast<CvExplorerToolbarPanel*>(toolbar_panel_)) {
      panel->buildMenu(toolbars_pane_);
    }
  }
  if ((options & SHELL_CATEGORY_VIEW) && !category_view_) {
    category_view_ = createCategoryView(getRightPane());
    if (category_view_) {
      category_view_->setName(settingsKey("IconlistList"));
      // The view itself follows the browser; a layout's other body follows nothing.
      category_watcher_ = dynamic_cast<CvBrowserView*>(category_view_);
    }
  }
  CvIconList* list = categoryList();
  // The program's modes replace the layout's view styles as a whole; an empty list leaves those
  // untouched. Afterwards the tiles style takes over the record of the category style, if there is
  // one.
  if (list && !view_modes_.empty()) {
    list->clearViewStyles();
    for (const int mode : view_modes_) list->addViewStyle(viewStyleOfMode(mode));
    if (const CvIconListStyle* category = list->styleRecord(VIEW_STYLE_CATEGORY)) {
      list->setStyleRecord(VIEW_STYLE_TILES, *category);
    }
  }
}

// A mode outside the enum gives 0.
int CvShellWindow::viewStyleOfMode(int mode) {
  switch (mode) {
    case MODE_CATEGORY:
      return VIEW_STYLE_CATEGORY;
    case MODE_TILES:
      return VIEW_STYLE_TILES;
    case MODE_ICONS:
      return VIEW_STYLE_ICONS;
    case MODE_LIST:
      return VIEW_STYLE_LIST;
    case MODE_DETAILS:
      return VIEW_STYLE_DETAILS;
    default:
      return 0;
  }
}

// Null when there is no category view, and also when the layout made a body of another kind, so
// callers have to test the result.
CvIconList* CvShellWindow::categoryList() const {
  return dynamic_cast<CvIconList*>(category_view_);
}

// Runs after the category view exists, whereas the pane was merely noted during buildContents().
// The separator is added only if the pane already has entries, so that the menu does not begin
// with one.
void CvShellWindow::addViewEntries() {
  CvIconList* list = categoryList();
  if (!list || !icon_view_pane_) return;
  if (icon_view_pane_->numChildren() > 0) new UiMenuSeparator(icon_view_pane_, 0);
  list->appendViewEntries(icon_view_pane_);
  // A pane made later makes its entries with itself.
  if (icon_view_pane_->isCreated()) {
    for (UiWindow* entry : icon_view_pane_->children()) entry->create();
  }
}

// With no current item in the browser, the view keeps the one it has.
void CvShellWindow::syncCategoryView() {
  CvIconList* list = categoryList();
  if (list && browser_->getCurrent()) list->setCurrentItem(browser_->getCurrent());
}

UiWindow* CvShellWindow::createCategoryView(UiComposite* parent) {
  return parent ? layout_->createCategoryView(parent) : nullptr;
}

UiComposite* CvShellWindow::createTopDock(UiComposite* owner) {
  return layout_->createTopDock(owner);
}

UiComposite* CvShellWindow::createCentre(UiComposite* owner) {
  return layout_->createCentre(owner);
}

UiComposite* CvShellWindow::createStatusFrame(UiComposite* owner) {
  return layout_->createStatusFrame(owner);
}

UiComposite* CvShellWindow::createLeftPane(UiComposite* owner) {
  if (!centre_) centre_ = createCentre(owner);
  if (!centre_) return nullptr;
  UiComposite* pane = layout_->createLeftPane(centre_);
  // The panes can be made in either order, for instance when buildContents() asks for the right
  // one first. When both have the same parent, the left one is moved ahead of the right one;
  // createRightPane() does the reverse.
  if (pane && right_pane_ && right_pane_->getParent() == pane->getParent()) {
    pane->linkBefore(right_pane_);
  }
  return pane;
}

UiComposite* CvShellWindow::createRightPane(UiComposite* owner) {
  if (!centre_) centre_ = createCentre(owner);
  if (!centre_) return nullptr;
  UiComposite* pane = layout_->createRightPane(centre_);
  if (pane && left_pane_ && left_pane_->getParent() == pane->getParent()) {
    pane->linkAfter(left_pane_);
  }
  return pane;
}

// Asks the layout at every call and keeps its latest answer, as getToolbarPanel() and
// getTaskPane() do. Code that wants the panel already standing reads the field or the matching
// current accessor first.
UiMenubar* CvShellWindow::getMenubar() {
  if (!top_dock_) top_dock_ = createTopDock(this);
  if (!top_dock_) return nullptr;
  menubar_ = layout_->createMenubar(top_dock_);
  if (menubar_) menubar_->setName(settingsKey("MenubarPanel"));
  return menubar_;
}

UiComposite* CvShellWindow::getToolbarPanel() {
  if (!top_dock_) top_dock_ = createTopDock(this);
  if (!top_dock_) return nullptr;
  toolbar_panel_ = layout_->createToolbarPanel(top_dock_);
  if (toolbar_panel_) toolbar_panel_->setName(settingsKey("ToolbarPanel"));
  return toolbar_panel_;
}

UiComposite* CvShellWindow::getTaskPane() {
  if (!left_pane_) left_pane_ = createLeftPane(this);
  if (!left_pane_) return nullptr;
  task_pane_ = layout_->createExplorerBar(left_pane_);
  task_pane_target_ = task_pane_;
  if (task_pane_) task_pane_->setName(settingsKey("ExplorerBar"));
  return task_pane_;
}

UiComposite* CvShellWindow::getRightPane() {
  if (!right_pane_) {
    right_pane_ = createRightPane(this);
    if (right_pane_) right_pane_->setName(settingsKey("HFRAME"));
  }
  return right_pane_;
}

UiString CvShellWindow::keepKey(const UiString& key) {
  settings_keys_.push_back(key);
  return key;
}

// Puts the layout's name in front, so that two layouts keep separate settings for the same panel:
// under a layout named "page", "StatusBar" becomes "pageStatusBar". The name must be set before
// the panels are made, and a copy of the key stays in settings_keys_.
UiString CvShellWindow::settingsKey(std::string_view key) {
  return keepKey(UiString::fromUtf8(layout_name_ + std::string(key)));
}

// Tells the browser of the pane and remembers it, so that announcePanesGone() can later send the
// matching SEL_DESTROY. A pane deleted earlier must first be taken out of registered_panes_, as
// newDefaultMenu() does, or the list would hold a dangling pointer.
UiMenuPane* CvShellWindow::newRegisteredPane() {
  auto* pane = new UiMenuPane(this);
  pane->enableChangeUpdates();
  browser_->handle(pane, uiSelector(SEL_CREATE));
  registered_panes_.push_back(pane);
  return pane;
}

UiMenuPane* CvShellWindow::newDefaultMenu() {
  // The old menu leaves the list and the browser before it is deleted, so neither is left with a
  // pointer to it.
  if (default_menu_) {
    std::erase(registered_panes_, default_menu_);
    browser_->handle(default_menu_, uiSelector(SEL_DESTROY));
    default_menu_->destroy();
    delete default_menu_;
  }
  default_menu_ = newRegisteredPane();
  return default_menu_;
}

// A verb without a menu of its own gets the default menu, which is null until newDefaultMenu() has
// been called.
UiMenuPane* CvShellWindow::contextMenu(std::string_view verb) {
  const auto found = verb_menus_.find(verbId(verb));
  return found != verb_menus_.end() ? found->second : default_menu_;
}

CvGroupBox* CvShellWindow::findTaskGroup(std::string_view name) const {
  const auto found = task_groups_.find(name);
  return found == task_groups_.end() ? nullptr : found->second;
}

// Reports the panes gone but does not delete them. Clearing the list makes a second call harmless,
// as when destroy() follows another announcement.
void CvShellWindow::announcePanesGone() {
  for (UiMenuPane* pane : registered_panes_) browser_->handle(pane, uiSelector(SEL_DESTROY));
  registered_panes_.clear();
}

bool CvShellWindow::isVerbBound(Processor::VerbId id) const {
  UiObject* target = nullptr;
  UiMessageId message = 0;
  return verbs_->findBinding(id, target, message);
}

// ---- The builders of the description.

UiToolbar* CvShellWindow::addToolbar(const UiString& title, const UiString& name) {
  // The field is tested first, so that a second tool bar joins the standing panel instead of
  // asking the layout for another one.
  if (!toolbar_panel_ && !getToolbarPanel()) return nullptr;
  UiToolbar* toolbar = layout_->createToolbar(toolbar_panel_, browser_.get());
  if (!toolbar) return nullptr;
  if (auto* explorer = dynamic_cast<CvExplorerToolbar*>(toolbar)) explorer->setTitle(title);
  if (!name.empty()) toolbar->setName(settingsKey(name.toUtf8()));
  return toolbar;
}

// addToolbar() can return null and the tool bar is not tested here, so the caller must do that
// first. An item without a verb becomes a separator, and its other fields are ignored.
UiWindow* CvShellWindow::addToolbarItem(UiToolbar* toolbar, const ShellItemDesc& item) {
  if (item.verb.empty()) {
    return new UiVerticalSeparator(toolbar, 0x20800, {}, {2, 2, 1, 1});
  }
  uint32_t options = kToolbarButtonOptions;
  if (item.flags & ShellItemDesc::kAutohide) options |= kToolbarButtonAutohide;
  auto* button = new CvExplorerButton(toolbar, item.title, itemIcon(item, ShellItemDesc::kSmall),
                                      itemIcon(item, ShellItemDesc::kMedium),
                                      itemIcon(item, ShellItemDesc::kLarge), verbTarget(),
                                      verbId(item.verb), options, {}, UiPadding::all(6));
  // The window's own commands are few and their titles short: a label shows whole, not cut to
  // the width of a button of another toolbar.
  uint32_t style = button->getLabelStyle() & ~LABEL_ELLIPSIS;
  if (item.flags & ShellItemDesc::kTextAlways) style |= kButtonStyleTextAlways;
  if (item.flags & ShellItemDesc::kNoBrowser) style |= kButtonStyleAlwaysUpdate;
  // The style is set only if it differs from the button's present one.
  if (style != button->getLabelStyle()) button->setLabelStyle(style);
  if (!item.desc.empty()) button->setTipText(item.desc);
  if (!item.help.empty()) button->setHelpText(item.help);
  return button;
}

// The group is filed under its bare name for findTaskGroup(), while its settings name also carries
// the layout's name and "TASKBAR_": group "files" in layout "page" gives "pageTASKBAR_files". A
// name used twice finds the later group.
CvGroupBox* CvShellWindow::addTaskGroup(const UiString& title, const UiString& name,
                                        uint32_t /*flags*/) {
  if (!task_pane_ && !getTaskPane()) return nullptr;
  auto* group = new CvGroupBox(task_pane_, title, LAYOUT_FILL_X, {}, {10, 10, 4, 4}, 4, 4);
  group->setVSpacing(0);
  group->setName(settingsKey("TASKBAR_" + name.toUtf8()));
  task_groups_[name.toUtf8()] = group;
  return group;
}

UiWindow* CvShellWindow::addTaskItem(CvGroupBox* group, const ShellItemDesc& item) {
  if (item.verb.empty() || !group) return nullptr;
  auto* link = new CvExplorerBarCommand(group, item.title, itemIcon(item, ShellItemDesc::kSmall),
                                        verbTarget(), verbId(item.verb), kTaskLinkOptions);
  if (!item.help.empty()) link->setHelpText(item.help);
  return link;
}

CvGroupBox* CvShellWindow::addPreviewGroup() {
  CvGroupBox* group = addTaskGroup(UiString(texts::kDetails), u"PreviewPanel", 0);
  if (!group) return nullptr;
  // Noted before the layout is asked, so getPreviewGroup() returns the group even if the layout
  // makes no preview and this method returns null.
  preview_group_ = group;
  return layout_->createPreview(group, browser_.get()) ? group : nullptr;
}

// The parent may be a menu pane or something that opens one, in which case the entry goes into the
// opened pane. A parent that leads to no pane is ignored.
void CvShellWindow::addStandardMenuEntry(UiWindow* parent, StandardEntry kind) {
  UiMenuPane* pane = dynamic_cast<UiMenuPane*>(parent);
  if (auto* opener = dynamic_cast<UiMenuOpener*>(parent)) {
    pane = dynamic_cast<UiMenuPane*>(opener->getMenu());
  }
  if (!pane) return;
  if (kind == ENTRY_TOOLBARS) {
    // One pane for every such entry: the entries only open it, and the window deletes it.
    if (!toolbars_pane_) toolbars_pane_ = newRegisteredPane();
    new UiMenuCascade(pane, UiString(texts::kToolbarsMenu), nullptr, toolbars_pane_,
                      kCascadeOptions);
  } else if (kind == ENTRY_ICON_VIEW) {
    // Only the place is noted: the category view does not exist yet while the contents are built,
    // and addViewEntries() fills the pane later.
    icon_view_pane_ = pane;
  }
}

// A name other than these two adds nothing.
void CvShellWindow::addStandardMenuEntryByName(UiWindow* parent, std::string_view name) {
  if (name == "cml:toolbar") addStandardMenuEntry(parent, ENTRY_TOOLBARS);
  if (name == "iconview") addStandardMenuEntry(parent, ENTRY_ICON_VIEW);
}

UiIcon* CvShellWindow::itemIcon(const ShellItemDesc& item, ShellItemDesc::Size size) {
  return loadIcon(getApp(), item.icons[size]);
}

// ---- Layout of the window.

void CvShellWindow::layout() {
  int x = getPadLeft();
  int y = getPadTop();
  // Padding wider than the window would make the space negative, so both sizes stop at 0.
  int w = std::max(getWidth() - getPadLeft() - getPadRight(), 0);
  int h = std::max(getHeight() - getPadTop() - getPadBottom(), 0);
  if (top_dock_ && top_dock_->shown()) {
    const int height = top_dock_->getDefaultHeight(w);
    int width = w;
    int left = x;
    if (!(top_dock_->getLayoutHints() & LAYOUT_FILL_X)) {
      width = top_dock_->getDefaultWidth();
      // Without LAYOUT_FILL_X the dock keeps its default width and may sit at the right edge: 300
      // wide in a space of 800 starting at 0, it begins at 500.
      if (top_dock_->getLayoutHints() & LAYOUT_RIGHT) left = x + w - width;
    }
    top_dock_->position(left, y, width, height);
    y += height;
    h -= height;
  }
  if (status_frame_ && status_frame_->shown()) {
    const int height = status_frame_->getDefaultHeight(w);
    // Placed against the bottom of what the dock left. In a window 600 high without padding, a
    // dock of 60 leaves y at 60 and h at 540; a status frame of 20 then goes to 580, and 520
    // remain for the middle.
    status_frame_->position(x, y + h - height, w, height);
    h -= height;
  }
  h = std::max(h, 0);
  // When the layout uses the window itself as the centre, the side panes are placed here.
  // Otherwise the centre is a composite of its own and receives the whole remaining rectangle.
  if (!centre_ || centre_ == this) {
    const auto place_side = [&](UiComposite* pane, bool left) {
      const uint32_t hints = pane->getLayoutHints();
      // A left pane takes half the width if it fills, else its default width; the right pane takes
      // what is left. With 800 to share and a left pane of 200, x moves to 200 and the right pane
      // gets 600.
      const int width = left && (hints & LAYOUT_FILL_X) ? w / 2
                        : left                          ? pane->getDefaultWidth()
                                                        : w;
      int top = y;
      int height = h;
      if (!(hints & LAYOUT_FILL_Y)) {
        height = (hints & LAYOUT_FIX_HEIGHT) ? pane->getHeight() : pane->getDefaultHeight(width);
        // A height of the pane's own is kept only if it is to be centred and fits; in the other
        // cases the pane is stretched to the full height.
        if ((hints & LAYOUT_CENTER_Y) && height < h) {
          top = (left ? y : 0) + (getHeight() - height) / 2;
        } else {
          height = h;
        }
      }
      pane->position(x, top, std::max(width, 0), std::max(height, 0));
      if (left) {
        x += width;
        w = std::max(w - width, 0);
      }
    };
    // A hidden left pane takes no width, so the right pane then begins at the left edge.
    if (left_pane_ && left_pane_->shown()) place_side(left_pane_, true);
    if (right_pane_) place_side(right_pane_, false);
  } else {
    centre_->position(x, y, w, h);
  }
  UiWindow::layout();
}

// The side panes stand next to each other, so their widths add up, while the dock and status frame
// lie across them. A dock of 500, a status frame of 300 and sides of 200 and 400 give 600 plus the
// padding. Hidden panels count too.
int CvShellWindow::getDefaultWidth() {
  const auto width = [](UiComposite* pane) { return pane ? pane->getDefaultWidth() : 0; };
  const int sides = width(left_pane_) + width(right_pane_);
  return std::max({width(top_dock_), width(status_frame_), sides}) + getPadLeft() + getPadRight();
}

// Dock and status frame add to the height, and of the two sides the taller counts: 60 and 20 with
// sides of 300 and 400 give 480 plus the padding. The right pane is measured at the width that the
// left one leaves.
int CvShellWindow::getDefaultHeight(int width) {
  const int inner = std::max(width - getPadLeft() - getPadRight(), 0);
  const auto height_for = [](UiComposite* pane, int w) {
    if (!pane) return 0;
    // A fixed height is the pane's present height, not a computed one.
    return (pane->getLayoutHints() & LAYOUT_FIX_HEIGHT) ? pane->getHeight()
                                                        : pane->getDefaultHeight(w);
  };
  const int top = height_for(top_dock_, inner);
  const int status = height_for(status_frame_, inner);
  const int left_width = left_pane_ ? left_pane_->getDefaultWidth() : 0;
  const int left = left_pane_ ? height_for(left_pane_, left_width) : 0;
  const int right = height_for(right_pane_, std::max(inner - left_width, 0));
  return top + status + std::max(left, right) + getPadTop() + getPadBottom();
}

// ---- Layouts.

int CvShellWindow::addLayout(std::string_view name, CvShellLayout* layout) {
  const std::string key(name);
  if (layouts_.empty()) {
    // The default layout goes only once the new one has taken over.
    CvShellLayout* old = layout_;
    switchLayout(key, layout);
    delete old;
  }
  // Adding under a name already taken replaces that layout. If it is the current one, layout_
  // moves to the new object before the old is deleted, so that the pointer does not dangle.
  if (const auto found = layouts_.find(key); found != layouts_.end() && found->second != layout) {
    if (found->second == layout_) layout_ = layout;
    delete found->second;
  }
  layouts_[key] = layout;
  // The map sorts by name, so this is not the position of the layout: replacing one of three
  // returns 2, whichever it was.
  return static_cast<int>(layouts_.size()) - 1;
}

void CvShellWindow::setLayout(std::string_view name, CvShellLayout* layout) {
  if (!layout || layout == layout_) return;
  UiCorvaneApp* app = UiCorvaneApp::of(getApp());
  // Before the window is created no widget's handler can be cut short by the rebuild, so the
  // switch happens at once. loadSettings() relies on this within create().
  if (!isCreated() || !app) return switchLayout(std::string(name), layout);
  // The widget that asked may be deleted by the rebuild, so it waits for the next turn.
  pending_layout_name_ = name;
  // There is room for one request, so a second one made before the next turn overwrites the first,
  // and the last layout asked for wins.
  pending_layout_ = layout;
  app->executeAsync(this, ID_SWITCH_LAYOUT, nullptr, nullptr, /*replace=*/true);
}

UiResult CvShellWindow::onCmdSwitchLayout() {
  // The request is taken out before the switch, so that one made by the program while its contents
  // are rebuilt stays pending for the following turn.
  if (CvShellLayout* layout = std::exchange(pending_layout_, nullptr)) {
    // A layout that went meanwhile is not switched to.
    const bool known = layout == layout_ || std::ranges::any_of(layouts_, [&](const auto& entry) {
                         return entry.second == layout;
                       });
    // Up to here the pointer has only been compared, not followed, since the layout may have been
    // deleted after the request.
    if (known) switchLayout(pending_layout_name_, layout);
  }
  return 1;
}

// The new name and layout must be in place before rebuild(), because the panels are made by
// layout_ and take their settings names from layout_name_. The old layout is deactivated but not
// deleted; addLayout() relies on that.
void CvShellWindow::switchLayout(const std::string& name, CvShellLayout* layout) {
  if (layout == layout_) return;
  if (layout_) layout_->deactivate();
  layout_ = layout;
  layout_name_ = name;
  layout_->activate();
  rebuild();
}

void CvShellWindow::setLayoutByName(std::string_view name) {
  if (const auto found = layouts_.find(name); found != layouts_.end()) {
    setLayout(name, found->second);
  }
}

void CvShellWindow::rebuild() {
  // The browser hears of the panes while they still exist; the drops below delete some of them.
  announcePanesGone();
  const auto drop = [](auto*& window) {
    if (!window) return;
    window->destroy();
    delete std::exchange(window, nullptr);
  };
  drop(menubar_);
  drop(task_pane_);
  drop(toolbars_pane_);
  // Cleared along with the panels, so that the two verbs do not reach a deleted one in the
  // meantime.
  status_bar_target_ = task_pane_target_ = nullptr;
  category_view_ = nullptr;
  // category_watcher_ points to the same view as category_view_, which is deleted with the
  // children further down, so the browser has to be told before that loop.
  if (category_watcher_) browser_->handle(category_watcher_, uiSelector(SEL_DESTROY));
  category_watcher_ = nullptr;
  top_dock_ = centre_ = status_frame_ = left_pane_ = right_pane_ = nullptr;
  status_bar_ = nullptr;
  toolbar_panel_ = nullptr;
  icon_view_pane_ = nullptr;
  preview_group_ = nullptr;
  task_groups_.clear();
  // Starts from the first child again each time, since deleting a child changes the list.
  while (UiWindow* child = getFirst()) {
    child->destroy();
    delete child;
  }
  // Before creation the old panels are merely cleared away; create() builds the new ones.
  if (!isCreated()) return;
  buildContents();
  createPanels();
  // The window is already created and its own create() would return at once, so the new children
  // are created here, before the browser hears of the new view.
  for (UiWindow* child : children()) child->create();
  addViewEntries();
  if (category_watcher_) browser_->handle(category_watcher_, uiSelector(SEL_CREATE));
  // A mask with every bit set includes SHELL_CHANGE_COMMANDS, so the browser notifies its
  // listeners, the newly made ones among them.
  processPendingChanges(~0u);
  recalc();
}

// ---- Settings.

void CvShellWindow::saveSettings() {
  UiWindowSettings settings(*this);
  if (settings.valid()) settings.writeString(kLayoutKey, UiString::fromUtf8(layout_name_));
  UiMainWindow::saveSettings();
}

// The base's settings must load before the layout name is read. True means that settings were
// found, not that the layout changed: a name that no longer exists leaves the current layout.
bool CvShellWindow::loadSettings() {
  if (!UiWindowSettings(*this).valid() || !UiMainWindow::loadSettings()) return false;
  setLayoutByName(UiWindowSettings(*this).readString(kLayoutKey).toUtf8());
  return true;
}

// ---- Commands.

void CvShellWindow::processPendingChanges(uint32_t mask) {
  // A change of commands is passed to the browser as a change of items; the base still receives
  // the unchanged mask.
  if (mask & SHELL_CHANGE_COMMANDS) browser_->notifyChanged(SHELL_CHANGE_ITEMS);
  UiMainWindow::processPendingChanges(mask);
}

UiResult CvShellWindow::onCmdAbout() {
  onAbout();
  return 1;
}

UiResult CvShellWindow::onCmdHelp() {
  if (UiCorvaneApp* app = UiCorvaneApp::of(getApp())) app->showHelp({.window = this});
  return 1;
}

UiResult CvShellWindow::onCmdExit() {
  // The window sends itself a close message instead of destroying itself here.
  handle(nullptr, uiSelector(SEL_CLOSE));
  return 1;
}

// Always reports the message as handled and drops the verb's result, whereas onCmdRunVerbText()
// returns it.
UiResult CvShellWindow::onCmdRunVerb(const UiMessage& message) {
  if (!message.data) return 1;
  runVerb(message.as<UiString>().toUtf8());
  return 1;
}

UiResult CvShellWindow::onCmdRunVerbText(const UiMessage& message) {
  if (!message.data) return 1;
  const UiString& name = message.as<UiString>();
  std::string narrow;
  // Keeps the low byte and drops the rest, so the unit 0x0161 becomes 0x61, an "a". Names in plain
  // ASCII come out the same as in onCmdRunVerb().
  for (const char16_t unit : name.view()) narrow += static_cast<char>(unit & 0xFF);
  return runVerb(narrow);
}

UiResult CvShellWindow::onDblClickView(const UiMessage& message) {
  // The message data must point to a CvBrowserItem, as the cast from void cannot check it. Null
  // data or an item of another kind ends in a null task and nothing runs.
  const auto* task =
      dynamic_cast<const CvShellBrowserItem*>(static_cast<const CvBrowserItem*>(message.data));
  UiMenuPane* menu = task ? contextMenu(task->verb()) : nullptr;
  if (!menu) return 1;
  for (UiWindow* entry : menu->children()) {
    if (!entry->isDefault()) continue;
    // The entry asks its verb first, so that it shows whether it may run now.
    const UiMessageId id = entry->getMessage();
    handle(entry, uiSelector(SEL_UPDATE, id));
    verbTarget()->handle(entry, uiSelector(SEL_UPDATE, id));
    // A default entry that is disabled is passed over and the search goes on to the next default
    // one.
    if (!entry->hasFlag(FLAG_ENABLED)) continue;
    return verbTarget()->handle(entry, uiSelector(SEL_COMMAND, id));
  }
  return 1;
}

// An item without a preview object leaves the details source showing what it had, and the source
// is not even made for it.
UiResult CvShellWindow::onChangedView(const UiMessage& message) {
  const auto* task =
      dynamic_cast<const CvShellBrowserItem*>(static_cast<const CvBrowserItem*>(message.data));
  const CvBrowserItem* preview = task ? taskPreview(task->verb(), task->id()) : nullptr;
  CvBrowser* details = preview ? detailsSource() : nullptr;
  if (!details) return 1;
  return details->setCurrentItem(preview, true) ? 1 : 0;
}

// ---- Tasks.

const CvShellTask* CvShellWindow::findTask(std::string_view verb, uint32_t id) const {
  const auto found = std::ranges::find_if(
      tasks_, [&](const auto& task) { return task->verb == verb && task->id == id; });
  return found == tasks_.end() ? nullptr : found->get();
}

// Asking twice for the same verb and id returns the same task with its properties intact. The
// tasks are held by pointer, so a returned reference stays valid while the vector grows.
CvShellTask& CvShellWindow::newTask(std::string_view verb, uint32_t id) {
  if (const CvShellTask* known = findTask(verb, id)) return const_cast<CvShellTask&>(*known);
  auto task = std::make_unique<CvShellTask>();
  task->verb = verb;
  task->id = id;
  // Verb and id are also stored as text, so that taskProperty() can answer for them like any other
  // property.
  task->set("verb", UiString::fromUtf8(task->verb));
  task->set("id", UiString::fromUtf8(std::to_string(id)));
  // Holds the highest id registered: after 3, 7 and 5 it is 7.
  task_counter_ = std::max(task_counter_, id);
  tasks_.push_back(std::move(task));
  return *tasks_.back();
}

const CvBrowserItem* CvShellWindow::taskPreview(std::string_view verb, uint32_t id) const {
  const CvShellTask* task = findTask(verb, id);
  return task ? task->preview.get() : nullptr;
}

// Gives an empty string both for an unknown task and for a property that was not set; taskTitle()
// tells the first case apart by asking findTask() itself.
UiString CvShellWindow::taskProperty(std::string_view verb, uint32_t id, std::string_view name) {
  const CvShellTask* task = findTask(verb, id);
  if (!task) return {};
  const auto found = task->properties.find(name);
  return found == task->properties.end() ? UiString() : found->second;
}

UiString CvShellWindow::taskHelp(std::string_view verb, uint32_t id) {
  return taskProperty(verb, id, "help");
}

UiString CvShellWindow::taskDesc(std::string_view verb, uint32_t id) {
  return taskProperty(verb, id, "desc");
}

UiString CvShellWindow::taskTitle(std::string_view verb, uint32_t id) {
  if (!findTask(verb, id)) return u"Untitled";
  return taskProperty(verb, id, "title");
}

// The size selects the property: 1 reads "icon_medium". A size outside the name table gives null,
// as does a task without that property, since its name comes back empty.
UiIcon* CvShellWindow::taskIcon(std::string_view verb, uint32_t id, int size) {
  if (size < 0 || size >= ShellItemDesc::kSizes) return nullptr;
  const std::string name = taskProperty(verb, id, std::string("icon_") + kSizeNames[size]).toUtf8();
  return loadIcon(getApp(), name);
}

UiIcon* CvShellWindow::taskOpenIcon(std::string_view verb, uint32_t id, int size) {
  return taskIcon(verb, id, size);
}

UiIcon* CvShellWindow::taskOverlay(std::string_view verb, uint32_t id, int size) {
  if (size < 0 || size >= ShellItemDesc::kSizes) return nullptr;
  const std::string name =
      taskProperty(verb, id, std::string("overlay_") + kSizeNames[size]).toUtf8();
  return loadIcon(getApp(), name);
}
