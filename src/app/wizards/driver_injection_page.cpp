#include "app/wizards/driver_injection_page.h"

#include "app/wizards/drivers_list_packer.h"
#include "gui/richtext/text_view.h"
#include "gui/widgets/line_frames.h"
#include "gui/widgets/mark_buttons.h"
#include "texts/driver_pages.h"

namespace {

constexpr UiPadding kRadioPadding = UiPadding::all(2);
// Both buttons share one help entry of the page; the later one holds it.
constexpr uint32_t kRadioHelpItem = 1;

UiResult showRadio(const UiMessage& message, bool checked) {
  if (message.sender) {
    message.sender->handle(nullptr, uiSelector(SEL_COMMAND, checked ? ID_CHECK : ID_UNCHECK),
                           nullptr);
  }
  return 1;
}

}  // namespace

UI_DEFINE_CLASS(
    CvWizardZazedadOzudedurPage, CvWizardPage,
    on<&CvWizardZazedadOzudedurPage::onCmdForce>(SEL_COMMAND,
                                                 CvWizardZazedadOzudedurPage::ID_FORCE),
    on<&CvWizardZazedadOzudedurPage::onUpdForce>(SEL_UPDATE, CvWizardZazedadOzudedurPage::ID_FORCE),
    on<&CvWizardZazedadOzudedurPage::onCmdNoForce>(SEL_COMMAND,
                                                   CvWizardZazedadOzudedurPage::ID_NO_FORCE),
    on<&CvWizardZazedadOzudedurPage::onUpdNoForce>(SEL_UPDATE,
                                                   CvWizardZazedadOzudedurPage::ID_NO_FORCE));

void CvWizardZazedadOzudedurPage::fillDescription(CvWizardPageRecord& record,
                                                  ZazedadOzudedurSettings* settings) {
  record.id = kPageId;
  record.kind = PAGE_KIND_CLASS;
  record.pageClass = &metaClass;
  record.title = UiString(texts::kForcedDriversTitle);
  record.description = UiString(texts::kForcedDriversDescription);
  record.helpContext = kHelpTopic;
  record.userData = Processor::MakeRef<UserData>(settings);
}

void CvWizardZazedadOzudedurPage::setUserData(
    const Processor::AutoRef<Processor::RefObject>& data) {
  if (auto* user = dynamic_cast<UserData*>(data.get())) settings_ = user->settings;
}

bool CvWizardZazedadOzudedurPage::setup(const CvWizardPageSetup& setup) {
  if (!CvWizardPage::setup(setup) || !settings_) return false;
  auto* outer = new UiVerticalFrame(setup.frame, LAYOUT_FILL, {}, {14, 10, 8, 8}, 10, 10);
  auto* intro = new CvTextView(outer, nullptr, 0, TEXTVIEW_BASE_COLOR | LAYOUT_FILL_X);
  intro->setText(UiString(texts::kForcedDriversIntro));
  auto* inner = new UiVerticalFrame(outer, LAYOUT_FILL, {}, {10, 10, 2, 2}, 10, 10);
  no_force_ = new UiRadioButton(inner, UiString(texts::kNoForcedDrivers), this, ID_NO_FORCE,
                                UiMarkButton::kUsualOptions, {}, kRadioPadding);
  registerHelp(kRadioHelpItem, no_force_, UiString(texts::kNoForcedDriversHelp));
  auto* listed = new UiVerticalFrame(inner, LAYOUT_FILL, {}, {}, 0, 4);
  force_ = new UiRadioButton(listed, UiString(texts::kForceDrivers), this, ID_FORCE,
                             UiMarkButton::kUsualOptions, {}, kRadioPadding);
  registerHelp(kRadioHelpItem, force_, UiString(texts::kForceDriversHelp));
  working_ =
      std::make_unique<Processor::AutoRef<ZazedadOzudedur::DriverList>>(settings_->forced_drivers);
  packer_ = new CvSVDriversListPacker(listed, working_.get(), settings_->driver_callback);
  setForce(settings_->force_install);
  return true;
}

void CvWizardZazedadOzudedurPage::release() { working_.reset(); }

void CvWizardZazedadOzudedurPage::writeBack() {
  if (settings_ && working_) settings_->forced_drivers = *working_;
}

bool CvWizardZazedadOzudedurPage::onNext() {
  writeBack();
  return true;
}

bool CvWizardZazedadOzudedurPage::onBack() {
  writeBack();
  return CvWizardPage::onBack();
}

void CvWizardZazedadOzudedurPage::setForce(bool force) {
  if (settings_) settings_->force_install = force;
  if (!packer_) return;
  if (force) {
    packer_->enable();
  } else {
    packer_->disable();
  }
}

UiResult CvWizardZazedadOzudedurPage::onCmdForce(const UiMessage& message) {
  setForce(message.data != nullptr);
  return 1;
}

UiResult CvWizardZazedadOzudedurPage::onCmdNoForce(const UiMessage& message) {
  setForce(message.data == nullptr);
  return 1;
}

UiResult CvWizardZazedadOzudedurPage::onUpdForce(const UiMessage& message) {
  return showRadio(message, settings_ && settings_->force_install);
}

UiResult CvWizardZazedadOzudedurPage::onUpdNoForce(const UiMessage& message) {
  return showRadio(message, !settings_ || !settings_->force_install);
}
