#include "gui/help/help_text_view.h"

UI_DEFINE_CLASS(CvHelpTextView, CvTextView);

CvHelpTextView::CvHelpTextView(UiComposite* parent, Processor::AutoRef<CvHelpBrowser> browser,
                               uint32_t options, const UiRectangle& bounds)
    : CvTextView(parent, nullptr, 0, options, bounds), browser_(std::move(browser)) {
  setMargins(0, 0, 0, 0);
  enableChangeUpdates();
}

CvHelpTextView::~CvHelpTextView() {
  if (browser_ && browser_->getTextView() == this) browser_->setTextView(nullptr);
}

void CvHelpTextView::create() {
  if (!attached_ && browser_) {
    send(browser_.get(), SEL_CREATE, 0);
    attached_ = true;
    // What the browser shows already, as its first notice would.
    pending_changes_ |= CvBrowser::UPDATE_CURRENT;
  }
  CvTextView::create();
}

void CvHelpTextView::destroy() {
  CvTextView::destroy();
  if (attached_ && browser_) send(browser_.get(), SEL_DESTROY, 0);
  attached_ = false;
}

bool CvHelpTextView::showItem(const CvHelpBrowserItem* item) {
  if (!item || !browser_) {
    setText({});
    return false;
  }
  setText(browser_->pageOf(*item));
  setPosition(pending_x_, pending_y_);
  pending_x_ = 0;
  pending_y_ = 0;
  if (shown_listener_) shown_listener_(*item);
  return true;
}

// The page is made anew only when the topic changes: the document never does, and a notice of
// marks or a refresh keeps the page and where it is scrolled to.
void CvHelpTextView::processPendingChanges(uint32_t mask) {
  const CvBrowserItem* current = browser_ ? browser_->getCurrent() : nullptr;
  const bool same = current ? cvSameItem(item_.get(), current) : !item_;
  if (attached_ && browser_ && !same) {
    item_ = cvClone(current);
    showItem(dynamic_cast<const CvHelpBrowserItem*>(item_.get()));
  }
  CvTextView::processPendingChanges(mask);
}

bool CvHelpTextView::handleLink(const UiString& url, bool flag) {
  if (browser_ && !url.empty()) {
    if (const std::unique_ptr<CvHelpItem> topic = browser_->findById(url)) {
      if (topic->isTopic()) {
        browser_->selectItem(*topic, 0, 0, true);
        return true;
      }
    }
  }
  // An anchor of the page goes to the top of the view. The page lies in the cells of its banner's
  // table, which the text view would take for the anchor's own block and keep in view whole.
  if (const TextAnchor* anchor = textLayout().findAnchor(url)) {
    int x = 0;
    int y = 0;
    textLayout().positionToPoint(anchor->start, x, y, 0);
    makeVisible(x, y + getHeight() - 1, x, y, true);
    makeVisible(x, y, x, y, true);
    return true;
  }
  return CvTextView::handleLink(url, flag);
}
