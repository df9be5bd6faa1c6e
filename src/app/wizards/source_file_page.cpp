#include "app/wizards/source_file_page.h"

#include "gui/application/explorer_toolbar.h"
#include "gui/browser/file_browser.h"

UI_DEFINE_CLASS(CvSVWizardSourceFileSelector, CvWizardFileSelector);
UI_DEFINE_CLASS(CvSVWizardSourceFilePage, CvWizardFilePage);

namespace {

constexpr uint32_t kSelectorLayout = LAYOUT_FILL;

}  // namespace

CvSVWizardSourceFileSelector::CvSVWizardSourceFileSelector(
    CvWizardFilePage* page, UiComposite* parent, Processor::AutoRef<CvFileBrowser> browser,
    uint32_t selector_options, uint32_t options)
    : CvWizardFileSelector(page, parent, std::move(browser), nullptr, 0, selector_options,
                           options) {
  // The row stays; its buttons go.
  if (CvExplorerToolbar* row = toolbar()) {
    while (UiWindow* child = row->getFirst()) {
      child->destroy();
      delete child;
    }
  }
}

void CvSVWizardSourceFilePage::describe(CvWizardPageRecord& record,
                                        Processor::AutoRef<CvFileBrowser> browser,
                                        uint32_t selector_options) {
  CvWizardFilePage::initRecord(record, std::move(browser), selector_options,
                               &CvSVWizardSourceFilePage::metaClass);
}

CvWizardFileSelector* CvSVWizardSourceFilePage::createSelector() {
  return new CvSVWizardSourceFileSelector(this, getFrame(), browser(), selectorOptions(),
                                          kSelectorLayout);
}
