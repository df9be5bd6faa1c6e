/*
 * Extends the disk selection page with a text view of reasons under its table.
 * describeRestoreSourcePage stores a callback in the page's record, setUserData copies it into the
 * page, setup makes the view hidden, and onEntered fills it and shows it only when there is text.
 */
#include "app/wizards/restore_source_page.h"

#include "gui/richtext/text_view.h"
#include "gui/widgets/line_frames.h"

namespace {

constexpr uint32_t kReasonsOptions = TEXTVIEW_BASE_COLOR | LAYOUT_FILL_X;
// A reason for each greyed disk or place: more than these lines scroll, and leave the table its
// room, where a long list ran past the page's foot.
constexpr int kReasonLines = 8;

}  // namespace

UI_DEFINE_CLASS(CvRestoreSourcePage, CvWizardDaSelectPage);

void describeRestoreSourcePage(CvWizardPageRecord& record, CvDaBrowser* browser,
                               const UiString& description, uint32_t flags,
                               CvRestoreSourcePage::Reasons reasons) {
  describeDaSelectPage(record, browser, description, flags, 0);
  // Set after the base's describing call, so that the record ends with this class and with user
  // data that carries the reasons.
  record.pageClass = &CvRestoreSourcePage::metaClass;
  record.userData = Processor::MakeRef<CvRestoreSourcePage::UserData>(browser, flags, description,
                                                                      std::move(reasons));
}

void CvRestoreSourcePage::setUserData(const Processor::AutoRef<Processor::RefObject>& data) {
  CvWizardDaSelectPage::setUserData(data);
  if (auto* user = dynamic_cast<UserData*>(data.get())) reasons_ = user->reasons;
}

bool CvRestoreSourcePage::setup(const CvWizardPageSetup& setup) {
  if (!CvWizardDaSelectPage::setup(setup) || !mainFrame()) return false;
  reasons_view_ = new CvTextView(mainFrame(), nullptr, 0, kReasonsOptions);
  reasons_view_->setMargins(0, 0, 0, 0);
  reasons_view_->setMaximumLines(kReasonLines);
  reasons_view_->hide();
  return true;
}

void CvRestoreSourcePage::onEntered() {
  CvWizardDaSelectPage::onEntered();
  if (!reasons_view_) return;
  // An empty std::function throws when called, so a page without a callback counts as having no
  // reasons.
  const UiString reasons = reasons_ ? reasons_() : UiString();
  reasons_view_->setText(reasons);
  if (reasons.empty()) {
    reasons_view_->hide();
  } else {
    reasons_view_->show();
  }
}
