/*
 * Answers a view's questions about a task by one of two routes. delegateFor picks the route: with
 * a details source and a preview object the question goes there, otherwise the verb and id are
 * looked up in the window's registry. askText and askIcon hold that choice once, and the public
 * queries only supply the pair of member functions to call. The window may be gone while views
 * still ask, so owner_ is tested before each use, and texts then come back empty and icons null.
 */
#include "gui/shell/shell_browser.h"

#include <functional>

#include "gui/shell/shell_window.h"

UI_DEFINE_CLASS(CvShellBrowserItem, CvBrowserItem);
UI_DEFINE_CLASS(CvShellBrowser, CvBrowser);

// ---- The item.

CvRelation CvShellBrowserItem::relation(const CvBrowserItem& other) const {
  const auto* task = dynamic_cast<const CvShellBrowserItem*>(&other);
  return task && task->id_ == id_ && task->verb_ == verb_ ? REL_SAME : REL_UNRELATED;
}

// Built from the same two fields that relation compares, so items of the same task hash alike. For
// id 0 the product is 0 and the verb's hash stands alone.
size_t CvShellBrowserItem::hashKey() const {
  return std::hash<std::string>{}(verb_) ^ (static_cast<size_t>(id_) * 0x9E3779B97F4A7C15ull);
}

// ---- The browser.

CvShellBrowser::CvShellBrowser(CvShellWindow* owner)
    : CvBrowser(owner ? owner->getApp() : nullptr), owner_(owner) {}

// Sizes other than 1 and 2, including 0 and negative ones, fall back to small.
int CvShellBrowser::taskSize(int browser_size) {
  switch (browser_size) {
    case 1:
      return ShellItemDesc::kLarge;
    case 2:
      return ShellItemDesc::kExtra;
    default:
      return ShellItemDesc::kSmall;
  }
}

const CvBrowserItem* CvShellBrowser::previewOf(const CvBrowserItem& item) const {
  const CvShellBrowserItem* known = task(item);
  return known && owner_ ? owner_->taskPreview(known->verb(), known->id()) : nullptr;
}

// A non-null result also means that previewOf found an object, which is why the callers
// dereference previewOf(item) without a test of their own. Keep both conditions here.
CvBrowser* CvShellBrowser::delegateFor(const CvBrowserItem& item) const {
  CvBrowser* details = owner_ ? owner_->detailsSource() : nullptr;
  return details && previewOf(item) ? details : nullptr;
}

void CvShellBrowser::notifyChanged(uint32_t mask) {
  if (CvBrowser* details = owner_ ? owner_->detailsSource() : nullptr;
      details && (mask & kReselect)) {
    // Only the reselect bit is passed on; the rest of the mask concerns this browser's own views.
    details->requestUpdate(kReselect);
  }
  requestUpdate(mask);
}

UiString CvShellBrowser::askText(const CvBrowserItem& item, TextQuery delegated,
                                 TaskText registry) {
  // The pointer names a virtual function of CvBrowser, so the call runs the details source's own
  // override.
  if (CvBrowser* details = delegateFor(item)) return (details->*delegated)(*previewOf(item));
  const CvShellBrowserItem* known = task(item);
  return known && owner_ ? (owner_->*registry)(known->verb(), known->id()) : UiString();
}

UiIcon* CvShellBrowser::askIcon(const CvBrowserItem& item, int size, IconQuery delegated,
                                TaskIcon registry) {
  // The details source is a browser and takes the size unchanged, while the registry needs it
  // translated: size 1 is asked of it as kLarge.
  if (CvBrowser* details = delegateFor(item)) return (details->*delegated)(*previewOf(item), size);
  const CvShellBrowserItem* known = task(item);
  return known && owner_ ? (owner_->*registry)(known->verb(), known->id(), taskSize(size))
                         : nullptr;
}

UiIcon* CvShellBrowser::getIcon(const CvBrowserItem& item, int size) {
  return askIcon(item, size, &CvBrowser::getIcon, &CvShellWindow::taskIcon);
}

UiIcon* CvShellBrowser::getOpenIcon(const CvBrowserItem& item, int size) {
  return askIcon(item, size, &CvBrowser::getOpenIcon, &CvShellWindow::taskOpenIcon);
}

int CvShellBrowser::getItemImage(const CvBrowserItem& item) {
  if (CvBrowser* details = delegateFor(item)) return details->getItemImage(*previewOf(item));
  // One layer over the icon: the task's overlay.
  return 1;
}

UiIcon* CvShellBrowser::getItemValue(const CvBrowserItem& item, int index, int size) {
  if (CvBrowser* details = delegateFor(item)) {
    return details->getItemValue(*previewOf(item), index, size);
  }
  // The registry has a single overlay for a task, so the index counts only on the delegated route.
  const CvShellBrowserItem* known = task(item);
  return known && owner_ ? owner_->taskOverlay(known->verb(), known->id(), taskSize(size))
                         : nullptr;
}

UiString CvShellBrowser::getText(const CvBrowserItem& item) {
  return askText(item, &CvBrowser::getText, &CvShellWindow::taskTitle);
}

UiString CvShellBrowser::getLabel(const CvBrowserItem& item) {
  return askText(item, &CvBrowser::getLabel, &CvShellWindow::taskHelp);
}

UiString CvShellBrowser::getTypeText(const CvBrowserItem& item) {
  return askText(item, &CvBrowser::getTypeText, &CvShellWindow::taskDesc);
}

UiString CvShellBrowser::getTipText(const CvBrowserItem& item) {
  return askText(item, &CvBrowser::getTipText, &CvShellWindow::taskHelp);
}

// The base class goes first, and what it returns, not the argument, is mirrored. When there is no
// current item, or it has no preview, the details source is not called.
CvBrowserItem* CvShellBrowser::setCurrent(const CvBrowserItem* item, bool notify, uint32_t flags) {
  CvBrowserItem* current = CvBrowser::setCurrent(item, notify, flags);
  CvBrowser* details = owner_ ? owner_->detailsSource() : nullptr;
  if (details && current) {
    if (const CvBrowserItem* preview = previewOf(*current))
      details->setCurrentItem(preview, notify);
  }
  return current;
}

void CvShellBrowser::mark(int set, const CvBrowserItem& item, bool on, bool notify) {
  // Here the details source is marked before this browser, and only for a task with a preview.
  if (CvBrowser* details = owner_ ? owner_->detailsSource() : nullptr) {
    if (const CvBrowserItem* preview = previewOf(item)) details->mark(set, *preview, on, notify);
  }
  CvBrowser::mark(set, item, on, notify);
}
