/*
 * Each refill rebuilds the whole list from the browser's filters, so a row's index is also the
 * filter's index, and a pick goes back to the browser by that number.
 */
#include "gui/browser/file_name_filter.h"

#include "gui/browser/file_browser.h"
#include "gui/lists/text_field.h"

UI_DEFINE_CLASS(CvFileNameFilter, UiComboBox, on<&CvFileNameFilter::onCmdPicked>(SEL_COMMAND, 0));

CvFileNameFilter::CvFileNameFilter(UiComposite* parent, CvFileBrowser* browser, uint32_t options,
                                   const UiRectangle& bounds, const UiPadding& padding)
    : UiComboBox(parent, 0, 0, nullptr, 0, options, bounds, padding), browser_(browser) {
  enableChangeUpdates();
  fill();
}

void CvFileNameFilter::create() {
  // The flag pairs one SEL_CREATE to the browser with one SEL_DESTROY, even when create() or
  // destroy() runs twice.
  if (!attached_ && browser_) {
    send(browser_, SEL_CREATE, 0);
    attached_ = true;
  }
  UiComboBox::create();
}

void CvFileNameFilter::destroy() {
  if (attached_ && browser_) {
    send(browser_, SEL_DESTROY, 0);
    attached_ = false;
  }
  UiComboBox::destroy();
}

void CvFileNameFilter::fill() {
  clearItems();
  if (!browser_ || browser_->getFilters().empty()) return;
  for (const CvFileFilter& filter : browser_->getFilters()) appendItem(filter.text, nullptr);
  setCurrentItem(int(browser_->getCurrentFilterIndex()));
  setNumVisible(int(browser_->getFilters().size()));
}

void CvFileNameFilter::processPendingChanges(uint32_t mask) {
  // The rows are renewed before the base class works through the same mask.
  if (mask & CvBrowser::UPDATE_ENABLE) fill();
  UiComboBox::processPendingChanges(mask);
}

UiResult CvFileNameFilter::onCmdPicked(const UiMessage& message) {
  const int picked = getCurrentItem();
  // A negative index means that no row is picked; cast to unsigned it would turn into a huge
  // filter number.
  if (browser_ && picked >= 0) browser_->setCurrentFilter(uint32_t(picked));
  notify(SEL_CHANGED, message.data);
  notify(SEL_COMMAND, message.data);
  if (UiTextField* field = getField()) field->moveCaret(field->getText().length());
  return 1;
}
