/*
 * Shows a tree of property entries beside the page of the chosen one, and wraps that view in a
 * dialog. Entries are collected with addItem() and appear only once buildTree() runs; from then on
 * a selection goes through onChgTree(), which applies the old page before showItemPage() builds
 * the new one. Each tree entry carries its CvPropertyItem as data, and current_tree_item_ marks
 * the one whose page is up. Accepting the dialog runs validateAll() over the entries if the view
 * was modified.
 */
#include "gui/wizard/property_view.h"

#include <algorithm>

#include "gui/browser/browser.h"
#include "gui/containers/splitter.h"
#include "gui/lists/tree_list.h"
#include "gui/toolkit/image.h"
#include "gui/widgets/label.h"
#include "gui/widgets/line_frames.h"
#include "gui/widgets/mark_buttons.h"
#include "gui/widgets/progress_bar.h"
#include "gui/wizard/property_item.h"
#include "texts/wizard.h"

namespace {

constexpr uint32_t kTreeOptions = 0x7300C00;
constexpr uint32_t kProgressOptions = FRAME_SUNKEN | FRAME_THICK | LAYOUT_FILL;
constexpr uint32_t kStatusOptions = LAYOUT_FILL_X | LAYOUT_BOTTOM;
constexpr uint32_t kProgressTotal = 100;

}  // namespace

UI_DEFINE_CLASS(CvPropertyView, UiComposite,
                on<&CvPropertyView::onChgTree>(SEL_CHANGED, CvPropertyView::ID_TREE),
                on<&CvPropertyView::onCmdUseDefault>(SEL_COMMAND, CvPropertyView::ID_USE_DEFAULT),
                on<&CvPropertyView::onUpdUseDefault>(SEL_UPDATE, CvPropertyView::ID_USE_DEFAULT),
                on<&CvPropertyView::onExpandedTree>(SEL_EXPANDED, CvPropertyView::ID_TREE));

CvPropertyView::CvPropertyView(UiComposite* parent, Processor::AutoRef<CvBrowser> browser,
                               uint32_t options, const UiRectangle& bounds)
    : UiComposite(parent, options, bounds), browser_(std::move(browser)), view_options_(options) {
  setFlag(FLAG_SHOWN);
  // The splitter has to stay the first child: layout() and the default size methods find it
  // through getFirst().
  auto* splitter = new UiSplitter(this, LAYOUT_FILL);
  // Without PROPERTYVIEW_TREE there is neither a tree nor a check box, so methods that use tree_
  // test it first.
  if (options & PROPERTYVIEW_TREE) {
    auto* frame =
        new UiHorizontalFrame(splitter, FRAME_SUNKEN | FRAME_RAISED | LAYOUT_FILL, {}, {}, 4, 4);
    tree_ = new CvPropertyTreeList(frame, 0, this, ID_TREE, kTreeOptions);
    frame->setName(u"PropertyViewTree");
  }
  auto* column = new UiVerticalFrame(splitter, LAYOUT_FILL, {}, {}, 4, 4);
  if (options & PROPERTYVIEW_TREE) {
    use_default_ =
        new UiCheckButton(column, UiString(texts::kPropertyUseDefault), this, ID_USE_DEFAULT,
                          UiMarkButton::kUsualOptions, {}, UiPadding::all(2));
  }
  content_ = new UiHorizontalFrame(column, FRAME_SUNKEN | FRAME_RAISED | LAYOUT_FILL, {}, {}, 4, 4);
  status_row_ = new UiHorizontalFrame(column, kStatusOptions, {}, UiPadding::all(4), 4, 4);
  new UiLabel(status_row_, UiString(texts::kPropertyCalculating), nullptr, ICON_BEFORE_TEXT, {},
              UiPadding::all(2));
  progress_bar_ =
      new UiProgressBar(status_row_, nullptr, 0, kProgressOptions, {}, UiPadding::all(2));
  progress_bar_->setTotal(kProgressTotal);
  // Hidden until showStatusRow() is called.
  status_row_->hide();
}

CvPropertyView::~CvPropertyView() { clearItems(); }

CvPropertyItem* CvPropertyView::currentItem() const {
  // The cast relies on addTreeEntry(), which stores the CvPropertyItem as the entry's data.
  return current_tree_item_ ? static_cast<CvPropertyItem*>(current_tree_item_->getData()) : nullptr;
}

void CvPropertyView::showStatusRow() { status_row_->show(); }

void CvPropertyView::hideStatusRow() {
  status_row_->hide();
  recalc();
}

void CvPropertyView::setProgress(uint32_t value) { progress_bar_->setProgress(value); }
int CvPropertyView::getProgress() { return int(progress_bar_->getProgress()); }

void CvPropertyView::refreshCurrent() {
  // Builds the current page afresh from its entry, without applying what the old widgets held.
  if (tree_ && current_tree_item_) showItemPage(currentItem());
}

bool CvPropertyView::validateAll() {
  for (CvPropertyItem* item : items_) {
    // Only top-level entries are visited here; they pass the request on to their children. A shown
    // page is applied first, then the entry is committed, and the first refusal ends the run with
    // earlier entries already done.
    if (item->isPageShown() && !item->applyPage()) return false;
    if (item->needsCommit() && !item->commitPage()) return false;
  }
  return true;
}

int CvPropertyView::getHelpContext() {
  CvPropertyItem* item = currentItem();
  return item ? item->getHelpContext() : 1;
}

CvPropertyItem* CvPropertyView::addItem(CvPropertyItem* parent, CvPropertyItem* item) {
  // The parent entry takes ownership of a child. A top-level entry belongs to the view, unless
  // PROPERTYVIEW_SHARED_ITEMS is set. The tree does not show either until buildTree() runs.
  if (parent) {
    parent->addChild(item);
  } else {
    items_.push_back(item);
  }
  return item;
}

void CvPropertyView::clearItems() {
  // Shared entries belong to someone else, so neither they nor the list is touched.
  if (view_options_ & PROPERTYVIEW_SHARED_ITEMS) return;
  for (CvPropertyItem* item : items_) delete item;
  items_.clear();
}

void CvPropertyView::showItemPage(CvPropertyItem* item) {
  // Deleting a child takes it out of the list, so the first one is fetched anew until none is
  // left.
  while (UiWindow* child = content_->getFirst()) {
    child->destroy();
    delete child;
  }
  // A null entry leaves the pane empty.
  if (!item) return;
  // Must come before buildPage(): it clears the entry's old table pointer, so that rows added
  // during the build go into a new table.
  item->setPage(content_);
  item->buildPage(content_);
  item->setPageShown(true);
  if (content_->isCreated()) content_->create();
  // Comes after the page's widgets are made, so that they too take on the state of the check box.
  item->updatePageState();
  content_->recalc();
}

void CvPropertyView::addTreeEntry(UiTreeItem* parent, CvPropertyItem* item) {
  UiIcon* icon = item->getIcon();
  if (icon) icon->create();
  UiTreeItem* entry = tree_->addItemLast(parent, item->getTitle(), icon, icon, item, true);
  if (!item->isEnabled()) tree_->disableItem(entry);
  for (CvPropertyItem* child : item->children()) {
    // Skipping an invisible child leaves out its whole branch. A disabled one still gets an entry,
    // only greyed.
    if (child->isVisible()) addTreeEntry(entry, child);
  }
}

void CvPropertyView::expandAll(UiTreeItem* first) {
  for (UiTreeItem* entry = first; entry; entry = entry->getNext()) {
    if (entry->getFirst()) {
      tree_->expandTree(entry, true);
      expandAll(entry->getFirst());
    }
  }
}

void CvPropertyView::buildTree() {
  if (!tree_) return;
  // The entries go away here, so current_tree_item_ has to be reset before anything reads it
  // again.
  tree_->clearItems(false);
  current_tree_item_ = nullptr;
  if (items_.empty()) return;
  for (CvPropertyItem* item : items_) {
    if (item->isVisible()) addTreeEntry(nullptr, item);
  }
  if (view_options_ & PROPERTYVIEW_EXPANDED) expandAll(tree_->getFirstItem());
  // current_tree_item_ is still null at this point; onChgTree() sets it and shows the page when
  // the tree reports the selection.
  if (UiTreeItem* first = firstEnabledEntry()) tree_->setCurrentItem(first, true);
}

UiTreeItem* CvPropertyView::firstEnabledEntry() {
  if (!tree_) return nullptr;
  // getBelow() also descends into children, so an enabled child of a disabled entry can be found.
  for (UiTreeItem* entry = tree_->getFirstItem(); entry; entry = entry->getBelow()) {
    auto* item = static_cast<CvPropertyItem*>(entry->getData());
    if (item && item->isEnabled()) return entry;
  }
  return nullptr;
}

void CvPropertyView::applyEnabledStates() {
  if (!tree_) return;
  for (UiTreeItem* entry = tree_->getFirstItem(); entry; entry = entry->getBelow()) {
    auto* item = static_cast<CvPropertyItem*>(entry->getData());
    if (!item) continue;
    if (item->isEnabled()) {
      tree_->enableItem(entry);
    } else {
      tree_->disableItem(entry);
    }
  }
  CvPropertyItem* current = currentItem();
  // The rest is needed only when the entry whose page is up has just been disabled.
  if (!current || current->isEnabled()) return;
  // The page of a disabled entry is left unapplied: its values count for nothing now.
  current->setPageShown(false);
  // Lets the entry drop its nested wizard before showItemPage() deletes the windows around it.
  current->pageHook();
  // If no entry is enabled this becomes null, and showItemPage() then just empties the pane.
  current_tree_item_ = firstEnabledEntry();
  if (current_tree_item_) tree_->setCurrentItem(current_tree_item_, false);
  showItemPage(currentItem());
}

void CvPropertyView::layout() {
  if (UiWindow* splitter = getFirst()) splitter->position(0, 0, getWidth(), getHeight());
  UiComposite::layout();
}

int CvPropertyView::getDefaultWidth() {
  UiWindow* splitter = getFirst();
  return splitter ? splitter->getDefaultWidth() : 0;
}

// The tallest pane at its own width; the splitter would ask its panes at an unbounded width.
int CvPropertyView::getDefaultHeight(int) {
  auto* splitter = dynamic_cast<UiComposite*>(getFirst());
  int height = 0;
  if (!splitter) return height;
  for (UiWindow* pane = splitter->getFirst(); pane; pane = pane->getNext()) {
    // Panes that want 300 and 420 at their own widths give 420.
    height = std::max(height, pane->getDefaultHeight(pane->getDefaultWidth()));
  }
  return height;
}

UiResult CvPropertyView::onChgTree(const UiMessage& message) {
  auto* entry = static_cast<UiTreeItem*>(message.data);
  if (!entry) return 1;
  // Choosing the current entry again keeps its page and what was typed there.
  if (entry == current_tree_item_) return 1;
  if (auto* chosen = static_cast<CvPropertyItem*>(entry->getData());
      chosen && !chosen->isEnabled()) {
    // The tree has already moved its selection, so it is put back on the entry whose page is still
    // up.
    if (current_tree_item_) tree_->setCurrentItem(current_tree_item_, false);
    return 0;
  }
  if (CvPropertyItem* old = currentItem()) {
    // Asked before anything changes: on a refusal the old page stays in place, still marked as
    // shown, and the selection returns to it.
    if (!old->applyPage()) {
      tree_->setCurrentItem(current_tree_item_, false);
      return 0;
    }
    old->setPageShown(false);
  }
  // Set before the page is built, since currentItem() reads it.
  current_tree_item_ = entry;
  showItemPage(currentItem());
  tree_->setFocus();
  return 1;
}

UiResult CvPropertyView::onCmdUseDefault(const UiMessage& message) {
  if (CvPropertyItem* item = currentItem()) {
    // The entry may ignore this, as wizard entries do; the next update then sets the box back to
    // the entry's state.
    item->setCheckState(message.integer() ? CvPropertyItem::kChecked : CvPropertyItem::kUnchecked);
  }
  return 1;
}

UiResult CvPropertyView::onUpdUseDefault(const UiMessage& message) {
  CvPropertyItem* item = currentItem();
  if (!item) return 1;
  auto* box = dynamic_cast<UiWindow*>(message.sender);
  if (!box) return 1;
  // The box is there only for entries that have one, and its mark is taken from the entry at each
  // update.
  if (!item->hasCheckBox()) {
    command(box, ID_HIDE);
  } else {
    command(box, ID_SHOW);
    command(box, item->getCheckState() == CvPropertyItem::kChecked ? ID_CHECK : ID_UNCHECK);
  }
  return 1;
}

UiResult CvPropertyView::onExpandedTree(const UiMessage& message) {
  auto* entry = static_cast<UiTreeItem*>(message.data);
  if (!(view_options_ & PROPERTYVIEW_ONE_BRANCH) || !entry || !tree_) return 0;
  // A top-level entry has no parent, so its siblings start at the tree's first item.
  UiTreeItem* sibling = entry->getParent() ? entry->getParent()->getFirst() : tree_->getFirstItem();
  for (; sibling; sibling = sibling->getNext()) {
    // Only branches on the same level are folded; the opened entry's ancestors stay expanded.
    if (sibling != entry && sibling->isExpanded()) tree_->collapseTree(sibling, true);
  }
  return 0;
}

// ---- The dialog.

UI_DEFINE_CLASS(CvPropertyDialog, CvOperationDialog, on<&CvPropertyDialog::onClose>(SEL_CLOSE),
                on<&CvPropertyDialog::onCmdAccept>(SEL_COMMAND, UiDialogBox::ID_ACCEPT),
                on<&CvPropertyDialog::onCmdHelp>(SEL_COMMAND, CvOperationDialog::ID_HELP),
                on<&CvPropertyDialog::onCmdHelpContext>(SEL_COMMAND, ID_HELP_TOPIC));

CvPropertyDialog::CvPropertyDialog(UiWindow* owner, Processor::AutoRef<CvBrowser> browser,
                                   const UiString& title, const UiString& description, UiIcon* icon,
                                   uint32_t options)
    : CvOperationDialog(owner, title, description, icon, options),
      browser_(std::move(browser)),
      dialog_options_(options) {}

CvPropertyDialog::~CvPropertyDialog() = default;

void CvPropertyDialog::createButtons() {
  // The Help button appears only if the options hold a bit of kHelpOptions; OK is there either way
  // and is the default.
  const bool help = dialog_options_ & kHelpOptions;
  buildButtons(help ? kOk | kHelp : kOk, kOk);
}

CvPropertyView* CvPropertyDialog::createView(UiComposite* parent) {
  // No PROPERTYVIEW_SHARED_ITEMS here, so this view deletes the entries added to it.
  return new CvPropertyView(parent, browser_, PROPERTYVIEW_TREE | LAYOUT_FILL);
}

void CvPropertyDialog::create() {
  // View and buttons are made once, ahead of the base create(), so that it covers them as well.
  if (!isCreated() && !view_) {
    view_ = createView(content());
    createButtons();
  }
  CvOperationDialog::create();
}

int CvPropertyDialog::getMinimumWidth() {
  return std::max(kMinimumWidth, CvOperationDialog::getMinimumWidth());
}

int CvPropertyDialog::getMinimumHeight(int width) {
  return std::max(kMinimumHeight, CvOperationDialog::getMinimumHeight(width));
}

UiResult CvPropertyDialog::onHelpContext(const UiMessage&) {
  // Follows the chosen entry; the dialog's own topic serves only until the view exists.
  return view_ ? view_->getHelpContext() : getHelpTopic();
}

UiResult CvPropertyDialog::onHelp(const UiMessage& message) { return onCmdShellHelp(message); }

UiResult CvPropertyDialog::onClose(const UiMessage& message) {
  if (view_) view_->hideStatusRow();
  return UiDialogBox::onClose(message);
}

UiResult CvPropertyDialog::onCmdAccept(const UiMessage&) {
  if (view_) view_->hideStatusRow();
  // An unmodified sheet is accepted without asking any entry. If an entry refuses, returning 0
  // here skips the base accept, so the dialog stays open.
  if (view_ && view_->isModified() && !view_->validateAll()) return 0;
  return UiDialogBox::onCmdAccept();
}
