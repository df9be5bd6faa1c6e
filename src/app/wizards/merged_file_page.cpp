#include "app/wizards/merged_file_page.h"

#include "gui/browser/file_browser.h"

UI_DEFINE_CLASS(CvWizardMergedFileSelector, CvWizardFileSelector);
UI_DEFINE_CLASS(CvWizardMergedFilePage, CvWizardFilePage);

CvWizardMergedFileSelector::CvWizardMergedFileSelector(CvWizardFilePage* page, UiComposite* parent,
                                                       Processor::AutoRef<CvFileBrowser> browser,
                                                       uint32_t selector_options)
    : CvWizardFileSelector(page, parent, std::move(browser), nullptr, 0, selector_options,
                           LAYOUT_FILL) {}

void CvWizardMergedFileSelector::destroy() {
  // The tree's selection is the page's; its check marks stay for the restore.
  if (CvFileBrowser* files = browser()) files->clearSet(CvBrowser::MARK_SELECTED, false);
  CvWizardFileSelector::destroy();
}

// The selector tells the page of each change, as the file page's own would.
CvWizardFileSelector* CvWizardMergedFilePage::createSelector() {
  return new CvWizardMergedFileSelector(this, getFrame(), browser(), selectorOptions());
}
