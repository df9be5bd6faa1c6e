#include "app/wizards/backup_net_logon_page.h"

#include "app/wizards/option_page.h"
#include "gui/base/data_target.h"
#include "gui/lists/text_field.h"
#include "gui/richtext/text_view.h"
#include "gui/widgets/label.h"
#include "gui/widgets/line_frames.h"
#include "gui/widgets/mark_buttons.h"
#include "gui/widgets/matrix.h"
#include "texts/wizard_bases.h"

UI_DEFINE_CLASS(CvBackupNetLogonPage, CvWizardPage,
                on<&CvBackupNetLogonPage::onCmdGiven>(SEL_COMMAND, 0));

namespace {

constexpr int kUserColumns = 20;
constexpr uint32_t kNoLogon = 0;
constexpr uint32_t kLogonGiven = 1;

using LogonData = CvBackupNetLogonPage::UserData;

}  // namespace

CvBackupNetLogonPage::~CvBackupNetLogonPage() { delete given_target_; }

void CvBackupNetLogonPage::attachToItem(CvWizardPageRecord& record, CvNetLogon* logon) {
  cvAttachOptionPage(record, metaClass, Processor::MakeRef<LogonData>(logon));
}

void CvBackupNetLogonPage::setUserData(const Processor::AutoRef<Processor::RefObject>& data) {
  if (auto* user = dynamic_cast<LogonData*>(data.get())) logon_ = user->logon;
}

bool CvBackupNetLogonPage::setup(const CvWizardPageSetup& setup) {
  if (!CvWizardPage::setup(setup)) return false;
  auto* outer = new UiVerticalFrame(setup.frame, LAYOUT_FILL, {}, UiPadding::all(4), 4, 4);
  auto* question = new CvTextView(outer, nullptr, 0, TEXTVIEW_BASE_COLOR | LAYOUT_FILL_X);
  question->setText(UiString(texts::kLogonQuestion));
  auto* choice = new UiVerticalFrame(outer, LAYOUT_FILL, {}, {20, 0, 10, 10}, 0, 15);
  if (logon_) given_target_ = new UiDataTarget(logon_->given, this, 0);
  new UiRadioButton(choice, UiString(texts::kLogonNotGiven), given_target_,
                    UiDataTarget::ID_DATA_OPTION + kNoLogon, UiMarkButton::kUsualOptions);
  new UiRadioButton(choice, UiString(texts::kLogonGiven), given_target_,
                    UiDataTarget::ID_DATA_OPTION + kLogonGiven, UiMarkButton::kUsualOptions);
  auto* fields =
      new UiMatrix(choice, 2, MATRIX_BY_COLUMNS | LAYOUT_FILL_X, {}, {20, 0, 0, 0}, 4, 4);
  new UiLabel(fields, UiString(texts::kLogonUserName));
  user_field_ = new UiTextField(fields, kUserColumns, nullptr, 0, FRAME_SUNKEN | LAYOUT_FILL_X);
  new UiLabel(fields, UiString(texts::kLogonPassword));
  password_field_ = new UiTextField(fields, kUserColumns, nullptr, 0,
                                    FRAME_SUNKEN | LAYOUT_FILL_X | TEXTFIELD_PASSWORD);
  return true;
}

void CvBackupNetLogonPage::onEntered() {
  if (logon_ && user_field_ && password_field_) {
    user_field_->setText(logon_->userName);
    password_field_->setText(logon_->password);
  }
  onCmdGiven();
}

bool CvBackupNetLogonPage::onNext() {
  if (logon_ && user_field_ && password_field_) {
    logon_->userName = user_field_->getText();
    logon_->password = password_field_->getText();
  }
  return true;
}

UiResult CvBackupNetLogonPage::onCmdGiven() {
  const bool given = logon_ && logon_->given != kNoLogon;
  for (UiTextField* field : {user_field_, password_field_}) {
    if (!field) continue;
    if (given) {
      field->enable();
    } else {
      field->disable();
    }
  }
  return 1;
}
