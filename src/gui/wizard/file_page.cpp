#include "gui/wizard/file_page.h"

#include "gui/browser/file_browser.h"
#include "gui/browser/file_name_field.h"
#include "gui/toolkit/composite.h"
#include "gui/wizard/page_record.h"
#include "gui/wizard/wizard_button.h"
#include "gui/wizard/wizard_dialog.h"

UI_DEFINE_CLASS(CvWizardFileSelector, CvFileSelector);
UI_DEFINE_CLASS(CvWizardFilePage, CvWizardPage);

CvWizardFileSelector::CvWizardFileSelector(CvWizardFilePage* page, UiComposite* parent,
                                           Processor::AutoRef<CvFileBrowser> browser,
                                           UiObject* target, UiMessageId message,
                                           uint32_t selector_options, uint32_t options)
    : CvFileSelector(parent, std::move(browser), target, message, selector_options, options),
      page_(page) {}

bool CvWizardFileSelector::isChoosable(const CvBrowserItem& item) {
  return page_ ? page_->isChoosable(item) : CvFileSelector::isChoosable(item);
}

bool CvWizardFileSelector::acceptItem(const CvBrowserItem& item) {
  return page_ ? page_->acceptItem(item) : CvFileSelector::acceptItem(item);
}

std::unique_ptr<CvBrowserItem> CvWizardFileSelector::createDefaultItem(
    std::unique_ptr<CvBrowserItem> item) {
  return page_ ? page_->createDefaultItem(std::move(item))
               : CvFileSelector::createDefaultItem(std::move(item));
}

void CvWizardFileSelector::processPendingChanges(uint32_t mask) {
  CvFileSelector::processPendingChanges(mask);
  if (page_) page_->onSelectorUpdate(mask);
}

// ---- The page.

void CvWizardFilePage::initRecord(CvWizardPageRecord& record,
                                  Processor::AutoRef<CvFileBrowser> browser,
                                  uint32_t selector_options, const UiMetaClass* page_class) {
  record.kind = PAGE_KIND_CLASS;
  record.pageClass = page_class;
  record.userData = Processor::MakeRef<UserData>(std::move(browser), selector_options);
}

void CvWizardFilePage::setUserData(const Processor::AutoRef<Processor::RefObject>& data) {
  if (auto* user = dynamic_cast<UserData*>(data.get())) {
    browser_ = user->browser;
    selector_options_ = user->options;
  }
}

CvWizardFileSelector* CvWizardFilePage::createSelector() {
  return new CvWizardFileSelector(this, getFrame(), browser_, nullptr, 0, selector_options_,
                                  LAYOUT_FILL);
}

bool CvWizardFilePage::isChoosable(const CvBrowserItem& item) {
  return selector_ && selector_->baseIsChoosable(item);
}

bool CvWizardFilePage::acceptItem(const CvBrowserItem& item) {
  return selector_ && selector_->baseAcceptItem(item);
}

std::unique_ptr<CvBrowserItem> CvWizardFilePage::createDefaultItem(
    std::unique_ptr<CvBrowserItem> /*item*/) {
  return nullptr;
}

bool CvWizardFilePage::setup(const CvWizardPageSetup& setup) {
  if (!CvWizardPage::setup(setup)) return false;
  selector_ = createSelector();
  if (selector_ && getDialog()) selector_->setOkButton(getDialog()->nextButton());
  return true;
}

void CvWizardFilePage::release() {
  // Next belongs to the wizard again: the page that follows decides about it.
  if (selector_ && selector_->okButton()) selector_->okButton()->enable();
  if (selector_) selector_->setOkButton(nullptr);
  selector_ = nullptr;
}

bool CvWizardFilePage::onNext() {
  if (!selector_) return false;
  return selector_->handle(this, uiSelector(SEL_COMMAND, CvFileSelector::ID_ACCEPT), nullptr) == 1;
}

void CvWizardFilePage::enableFileName(bool enable) {
  CvFileNameField* field = selector_ ? selector_->nameField() : nullptr;
  if (!field) return;
  if (enable) {
    field->enable();
  } else {
    field->disable();
  }
}

void CvWizardFilePage::setFileNameText(const UiString& text, bool select_all) {
  if (selector_) selector_->setFileNameText(text, select_all);
}

std::unique_ptr<CvBrowserItem> CvWizardFilePage::makeUniqueItem(
    const UiString& base, const UiString& extension, std::unique_ptr<CvBrowserItem> item) {
  if (!selector_) return nullptr;
  return selector_->makeUniqueItem(base, UiString(extension), std::move(item));
}
