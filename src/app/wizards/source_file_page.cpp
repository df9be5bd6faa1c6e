#include "app/wizards/source_file_page.h"

#include "gui/application/explorer_toolbar.h"
#include "gui/browser/file_browser.h"
#include "gui/richtext/text_view.h"
#include "gui/widgets/line_frames.h"
#include "texts/backup_wizard.h"

UI_DEFINE_CLASS(CvSVWizardSourceFileSelector, CvWizardFileSelector);
UI_DEFINE_CLASS(CvSVWizardSourceFilePage, CvWizardFilePage);

namespace {

constexpr uint32_t kSelectorLayout = LAYOUT_FILL;
constexpr uint32_t kReasonOptions = TEXTVIEW_BASE_COLOR | LAYOUT_FILL_X;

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

void CvSVWizardSourceFileSelector::processPendingChanges(uint32_t mask) {
  CvWizardFileSelector::processPendingChanges(mask);
  if (!reason_ || !okButton()) return;
  const bool off = !okButton()->isEnabled();
  if (off == reason_->shown()) return;
  if (off) {
    reason_->show();
  } else {
    reason_->hide();
  }
  reason_->getParent()->recalc();
}

CvWizardFileSelector* CvSVWizardSourceFilePage::createSelector() {
  auto* column = new UiVerticalFrame(getFrame(), kSelectorLayout, {}, {}, 0, 4);
  auto* selector =
      new CvSVWizardSourceFileSelector(this, column, browser(), selectorOptions(), kSelectorLayout);
  auto* reason = new CvTextView(column, nullptr, 0, kReasonOptions);
  reason->setMargins(0, 0, 0, 0);
  reason->setText(UiString(texts::kTickFilesToGoOn));
  reason->hide();
  selector->setReason(reason);
  return selector;
}
