#include "app/wizards/driver_sources_page.h"

#include "app/wizards/option_page.h"
#include "app/wizards/shares_list_packer.h"
#include "gui/richtext/text_view.h"
#include "gui/widgets/line_frames.h"
#include "gui/widgets/mark_buttons.h"
#include "texts/driver_pages.h"

namespace {

constexpr UiPadding kCheckPadding = UiPadding::all(2);
// Both boxes share one help entry of the page; the later one holds it.
constexpr uint32_t kBoxHelpItem = 2;

}  // namespace

UI_DEFINE_CLASS(CvWizardZazedadOzudedurSharesPage, CvWizardPage,
                on<&CvWizardZazedadOzudedurSharesPage::onCmdReserved>(
                    SEL_COMMAND, CvWizardZazedadOzudedurSharesPage::ID_RESERVED),
                on<&CvWizardZazedadOzudedurSharesPage::onUpdReserved>(
                    SEL_UPDATE, CvWizardZazedadOzudedurSharesPage::ID_RESERVED),
                on<&CvWizardZazedadOzudedurSharesPage::onCmdRemovable>(
                    SEL_COMMAND, CvWizardZazedadOzudedurSharesPage::ID_REMOVABLE),
                on<&CvWizardZazedadOzudedurSharesPage::onUpdRemovable>(
                    SEL_UPDATE, CvWizardZazedadOzudedurSharesPage::ID_REMOVABLE),
                on<&CvWizardZazedadOzudedurSharesPage::onCmdStorages>(
                    SEL_COMMAND, CvWizardZazedadOzudedurSharesPage::ID_STORAGES),
                on<&CvWizardZazedadOzudedurSharesPage::onUpdStorages>(
                    SEL_UPDATE, CvWizardZazedadOzudedurSharesPage::ID_STORAGES));

void CvWizardZazedadOzudedurSharesPage::fillSharesDescription(
    CvWizardPageRecord& record, ZazedadOzudedurSharesSettings* settings) {
  cvAttachOptionPage(record, metaClass, Processor::MakeRef<UserData>(settings));
}

void CvWizardZazedadOzudedurSharesPage::setUserData(
    const Processor::AutoRef<Processor::RefObject>& data) {
  if (auto* user = dynamic_cast<UserData*>(data.get())) settings_ = user->settings;
}

bool CvWizardZazedadOzudedurSharesPage::setup(const CvWizardPageSetup& setup) {
  if (!CvWizardPage::setup(setup) || !settings_) return false;
  auto* outer = new UiVerticalFrame(setup.frame, LAYOUT_FILL, {}, {}, 4, 4);
  // On the options sheet the room is short: the text scrolls in what the boxes and the list with
  // its buttons leave, which keep their heights.
  auto* intro = new CvTextView(outer, nullptr, 0, TEXTVIEW_BASE_COLOR | LAYOUT_FILL);
  intro->setText(UiString(texts::kSourcesIntro));
  auto* inner = new UiVerticalFrame(outer, LAYOUT_FILL_X, {}, UiPadding::all(4), 4, 4);
  removable_ = new UiCheckButton(inner, UiString(texts::kSearchRemovable), this, ID_REMOVABLE,
                                 UiMarkButton::kUsualOptions, {}, kCheckPadding);
  registerHelp(kBoxHelpItem, removable_, UiString(texts::kSearchRemovableHelp));
  auto* listed = new UiVerticalFrame(inner, LAYOUT_FILL, {}, {}, 0, 4);
  storages_box_ = new UiCheckButton(listed, UiString(texts::kSearchStorages), this, ID_STORAGES,
                                    UiMarkButton::kUsualOptions, {}, kCheckPadding);
  registerHelp(kBoxHelpItem, storages_box_, UiString(texts::kSearchStoragesHelp));
  packer_ = new CvSVSharesListPacker(listed, LAYOUT_FILL, &settings_->storages);
  if (!settings_->use_storages) packer_->disable();
  return true;
}

UiResult CvWizardZazedadOzudedurSharesPage::onCmdReserved(const UiMessage& message) {
  if (settings_) settings_->reserved = message.data != nullptr;
  return 1;
}

UiResult CvWizardZazedadOzudedurSharesPage::onUpdReserved(const UiMessage& message) {
  return cvShowOptionCheck(message, settings_ && settings_->reserved);
}

UiResult CvWizardZazedadOzudedurSharesPage::onCmdRemovable(const UiMessage& message) {
  if (settings_) settings_->search_removable = message.data != nullptr;
  return 1;
}

UiResult CvWizardZazedadOzudedurSharesPage::onUpdRemovable(const UiMessage& message) {
  return cvShowOptionCheck(message, settings_ && settings_->search_removable);
}

UiResult CvWizardZazedadOzudedurSharesPage::onCmdStorages(const UiMessage& message) {
  if (settings_) settings_->use_storages = message.data != nullptr;
  return 1;
}

UiResult CvWizardZazedadOzudedurSharesPage::onUpdStorages(const UiMessage& message) {
  const bool use = settings_ && settings_->use_storages;
  if (packer_) {
    if (use) {
      packer_->enable();
    } else {
      packer_->disable();
    }
  }
  return cvShowOptionCheck(message, use);
}
