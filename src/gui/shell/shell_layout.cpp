/*
 * Makes the widgets of the standard arrangement, each inside the parent that the window passes in.
 * The steps depend on one another through the class of that parent: the toolbar panel gets a tab
 * only in an explorer packer, and a tool bar is of the explorer kind only in an explorer toolbar
 * panel. A derived layout that overrides one container therefore gets the plain variant of what
 * goes inside it. The category view and the preview report back to the window through their target
 * and message.
 */
#include "gui/shell/shell_layout.h"

#include "gui/application/explorer_toolbar.h"
#include "gui/application/task_pane.h"
#include "gui/bars/toolbar_tab.h"
#include "gui/browser/preview.h"
#include "gui/controls/explorer_packer.h"
#include "gui/menus/menubar.h"
#include "gui/shell/shell_category_view.h"
#include "gui/shell/shell_window.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/image.h"
#include "gui/widgets/button.h"
#include "gui/widgets/line_frames.h"
#include "gui/widgets/statusbar.h"

namespace {

constexpr UiMessageId kTabMessage = 62;
constexpr uint32_t kTabOptions = 0x2002;
constexpr char16_t kLogoIcon[] = u"corvane_link_16.png";
constexpr char16_t kBackground[] = u"background.png";
constexpr uint32_t kBackgroundOptions = 0x18;
constexpr uint32_t kPreviewOptions = 0x10400;
constexpr UiRectangle kPreviewBounds = {0, 0, 300, 400};

}  // namespace

UiComposite* CvShellLayoutBase::createTopDock(UiComposite* owner) {
  return new CvExplorerPacker(owner, LAYOUT_FILL_X, {}, {}, 0, 0);
}

UiComposite* CvShellLayoutBase::createStatusFrame(UiComposite* owner) {
  return new UiHorizontalFrame(owner, LAYOUT_FILL_X, {}, {}, 4, 4);
}

// Stretches in height only, while the right pane fills both directions.
UiComposite* CvShellLayoutBase::createLeftPane(UiComposite* centre) {
  return new UiVerticalFrame(centre, LAYOUT_FILL_Y, {}, {}, 4, 4);
}

UiComposite* CvShellLayoutBase::createRightPane(UiComposite* centre) {
  return new UiVerticalFrame(centre, LAYOUT_FILL, {}, {}, 4, 4);
}

UiMenubar* CvShellLayoutBase::createMenubar(UiComposite* top_dock) {
  // The first child is read before the tab is made, so that it names what the dock held until
  // then. The tab is linked before it and the row after the tab, which puts the menu bar ahead of
  // tool bars made earlier.
  UiWindow* first = top_dock->getFirst();
  auto* tab = new UiToolbarTab(top_dock, top_dock, kTabMessage, kTabOptions);
  tab->linkBefore(first);
  auto* row = new UiHorizontalFrame(top_dock, LAYOUT_FILL_X, {}, {}, 0, 0);
  row->linkAfter(tab);
  auto* menubar = new UiMenubar(row, 0x2400, {}, {3, 3, 2, 2}, 4, 4);
  // Without the icon the row holds just the menu bar, with no empty corner.
  if (UiIcon* logo = top_dock->getApp()->getIconByName(kLogoIcon, 0x210, 0xff000000)) {
    auto* corner = new UiHorizontalFrame(row, 0x2800, {}, {}, 0, 4);
    auto* button =
        new UiButton(corner, u"", logo, owner_, kLogoMessage, 0x10000800, {}, UiPadding::all(2));
    button->setBackColor(0xffffffff);
  }
  return menubar;
}

UiComposite* CvShellLayoutBase::createToolbarPanel(UiComposite* top_dock) {
  if (dynamic_cast<CvExplorerPacker*>(top_dock)) {
    new UiToolbarTab(top_dock, top_dock, kTabMessage, kTabOptions);
  }
  return new CvExplorerToolbarPanel(top_dock, 0x8C00);
}

// The browser matters only to the explorer tool bar; the plain one is made without it.
UiToolbar* CvShellLayoutBase::createToolbar(UiComposite* panel, UiObject* browser) {
  if (dynamic_cast<CvExplorerToolbarPanel*>(panel)) {
    return new CvExplorerToolbar(panel, browser, 0xC800, {}, {}, 0, 0);
  }
  return new UiToolbar(panel, LAYOUT_FILL_X, {}, {2, 3, 3, 2}, 4, 4);
}

UiComposite* CvShellLayoutBase::createExplorerBar(UiComposite* parent) {
  return new CvExplorerBar(parent, LAYOUT_FILL_Y);
}

UiStatusbar* CvShellLayoutBase::createStatusBar(UiComposite* parent) {
  const bool resizable = owner_ && (owner_->getDecorations() & DECOR_RESIZE);
  // The two values differ in one bit, 0x20000, which is set only for a window with the resize
  // decoration. A null owner counts as not resizable.
  return new UiStatusbar(parent, resizable ? 0x20410 : 0x410, {}, {}, 4, 0);
}

// Needs a non-null owner_, which the view's constructor dereferences. Without a target, pickItem
// would not report new current items.
UiWindow* CvShellLayoutBase::createCategoryView(UiComposite* parent) {
  auto* view = new CvShellCategoryView(parent, owner_, categoryViewOptions());
  view->setTarget(owner_);
  view->setMessage(CvShellWindow::ID_CATEGORY_VIEW);
  if (UiImage* background = parent->getApp()->getImageByName(kBackground, kBackgroundOptions)) {
    view->setWatermark(background);
  }
  view->addViewStyle(VIEW_STYLE_TILES);
  // The tiles take over the category style's record; if there is none, they keep their own.
  if (const CvIconListStyle* category = view->styleRecord(VIEW_STYLE_CATEGORY)) {
    view->setStyleRecord(VIEW_STYLE_TILES, *category);
  }
  return view;
}

UiWindow* CvShellLayoutBase::createPreview(UiComposite* parent, UiObject* browser) {
  // An object that is not a browser, or null, gives no preview, and the window goes without the
  // panel.
  auto* model = dynamic_cast<CvBrowser*>(browser);
  if (!model) return nullptr;
  auto* panel = new CvPreviewPanel(parent, model, kPreviewOptions, kPreviewBounds);
  // Its links hand their verbs over as text objects, which the window runs by their UTF-8 names.
  panel->setTarget(owner_);
  panel->setMessage(CvShellWindow::ID_RUN_VERB);
  return panel;
}
