#include "app/wizards/backup_mode_page.h"

#include "app/wizards/option_page.h"
#include "gui/lists/spinner.h"
#include "gui/richtext/text_view.h"
#include "gui/widgets/group_box.h"
#include "gui/widgets/label.h"
#include "gui/widgets/line_frames.h"
#include "gui/widgets/mark_buttons.h"
#include "texts/backup_wizard.h"
#include "texts/wizard.h"

using Page = CvSVBackupModePage;

UI_DEFINE_CLASS(
    CvSVBackupModePage, CvWizardPage,
    on<&Page::onCmdMode>(SEL_COMMAND, Page::ID_FULL, Page::ID_DIFFERENTIAL),
    on<&Page::onUpdMode>(SEL_UPDATE, Page::ID_FULL, Page::ID_DIFFERENTIAL),
    on<&Page::onCmdLimitOn>(SEL_COMMAND, Page::ID_INCREMENTAL_LIMIT_ON,
                            Page::ID_DIFFERENTIAL_LIMIT_ON),
    on<&Page::onUpdLimitOn>(SEL_UPDATE, Page::ID_INCREMENTAL_LIMIT_ON,
                            Page::ID_DIFFERENTIAL_LIMIT_ON),
    on<&Page::onUpdLimit>(SEL_UPDATE, Page::ID_INCREMENTAL_LIMIT, Page::ID_DIFFERENTIAL_UNIT),
    on<&Page::onUpdText>(SEL_UPDATE, Page::ID_FULL_TEXT, Page::ID_DIFFERENTIAL_TEXT),
    on<&Page::onCmdLimit>(SEL_COMMAND, Page::ID_INCREMENTAL_LIMIT, Page::ID_DIFFERENTIAL_LIMIT),
    // A number typed and left without Enter counts too: Next takes no Enter first.
    on<&Page::onCmdLimit>(SEL_CHANGED, Page::ID_INCREMENTAL_LIMIT, Page::ID_DIFFERENTIAL_LIMIT));

namespace {

constexpr uint32_t kTextOptions = 0x318C00;
constexpr int kLimitMaximum = 100;

UiResult answer(const UiMessage& message, UiMessageId command) {
  if (!message.sender) return 0;
  return message.sender->handle(nullptr, uiSelector(SEL_COMMAND, command), nullptr);
}

}  // namespace

void CvSVBackupModePage::attachToItem(CvWizardPageRecord& record, int32_t* mode,
                                      int32_t* incremental, bool* incremental_on,
                                      int32_t* differential, bool* differential_on) {
  auto data = Processor::MakeRef<BackupModeData>();
  data->mode = mode;
  data->incrementalLimit = incremental;
  data->incrementalLimitOn = incremental_on;
  data->differentialLimit = differential;
  data->differentialLimitOn = differential_on;
  cvAttachOptionPage(record, metaClass, std::move(data));
}

void CvSVBackupModePage::setUserData(const Processor::AutoRef<Processor::RefObject>& data) {
  if (auto* user = dynamic_cast<BackupModeData*>(data.get())) data_ = Processor::AutoRef(user);
}

bool CvSVBackupModePage::setup(const CvWizardPageSetup& setup) {
  if (!CvWizardPage::setup(setup)) return false;
  // The long caption of the choice needs the page's whole width: no margins at the sides.
  if (auto* frame = dynamic_cast<UiPacker*>(setup.frame)) {
    frame->setPadLeft(0);
    frame->setPadRight(0);
  }
  auto* outer = new UiVerticalFrame(setup.frame, LAYOUT_FILL, {}, {.top = 4, .bottom = 4}, 4, 4);
  auto* group = new UiGroupBox(outer, UiString(texts::kPolicyGroup).trim(),
                               FRAME_LINE | LAYOUT_FILL_X, {}, UiPadding::all(4), 4, 4);
  const auto limitRow = [&](UiMessageId on, UiMessageId spinner, UiMessageId unit, TextId label,
                            int32_t* value) {
    auto* row = new UiHorizontalFrame(group, 0, {}, UiPadding::all(4), 4, 4);
    new UiCheckButton(row, UiString(texts::kPolicyNewFullAfter), this, on,
                      UiMarkButton::kUsualOptions, {}, {70, 2, 2, 2});
    auto* number = new UiSpinner(row, 1, this, spinner);
    number->setRange(0, kLimitMaximum);
    if (value) number->setValue(*value);
    auto* caption = new UiLabel(row, UiString(label), nullptr, 0, {}, UiPadding::all(2));
    caption->setTarget(this);
    caption->setMessage(unit);
  };
  new UiRadioButton(group, UiString(texts::kPolicyFull), this, ID_FULL, UiMarkButton::kUsualOptions,
                    {}, {35, 2, 14, 2});
  new UiRadioButton(group, UiString(texts::kPolicyIncremental), this, ID_INCREMENTAL,
                    UiMarkButton::kUsualOptions, {}, {35, 2, 4, 2});
  limitRow(ID_INCREMENTAL_LIMIT_ON, ID_INCREMENTAL_LIMIT, ID_INCREMENTAL_UNIT,
           texts::kPolicyIncrementalUnit, data_ ? data_->incrementalLimit : nullptr);
  new UiRadioButton(group, UiString(texts::kPolicyDifferential), this, ID_DIFFERENTIAL,
                    UiMarkButton::kUsualOptions, {}, {35, 2, 4, 2});
  limitRow(ID_DIFFERENTIAL_LIMIT_ON, ID_DIFFERENTIAL_LIMIT, ID_DIFFERENTIAL_UNIT,
           texts::kPolicyDifferentialUnit, data_ ? data_->differentialLimit : nullptr);
  auto* box = new UiGroupBox(outer, UiString(texts::kWizardDescription), FRAME_LINE | LAYOUT_FILL,
                             {}, UiPadding::all(4), 4, 4);
  constexpr TextId kTexts[] = {texts::kPolicyFullText, texts::kPolicyIncrementalText,
                               texts::kPolicyDifferentialText};
  for (int mode = 0; mode < 3; ++mode) {
    descriptions_[mode] = new CvTextView(box, this, ID_FULL_TEXT + mode, kTextOptions);
    descriptions_[mode]->setText(UiString(kTexts[mode]));
  }
  showDescription();
  return true;
}

void CvSVBackupModePage::showDescription() {
  const int32_t mode = data_ && data_->mode ? *data_->mode : -1;
  for (int32_t index = 0; index < 3; ++index) {
    if (!descriptions_[index]) continue;
    if (index == mode) {
      descriptions_[index]->show();
    } else {
      descriptions_[index]->hide();
    }
    if (descriptions_[index]->getParent()) descriptions_[index]->getParent()->recalc();
  }
}

UiResult CvSVBackupModePage::onCmdMode(const UiMessage& message) {
  if (data_ && data_->mode) *data_->mode = int32_t(message.id() - ID_FULL);
  showDescription();
  return 1;
}

UiResult CvSVBackupModePage::onUpdMode(const UiMessage& message) {
  if (!data_ || !data_->mode) return 0;
  return cvShowOptionCheck(message, *data_->mode == int32_t(message.id() - ID_FULL));
}

UiResult CvSVBackupModePage::onCmdLimitOn(const UiMessage& message) {
  if (!data_) return 1;
  bool* flag = message.id() == ID_INCREMENTAL_LIMIT_ON ? data_->incrementalLimitOn
                                                       : data_->differentialLimitOn;
  if (!flag) return 1;
  *flag = !*flag;
  return cvShowOptionCheck(message, *flag);
}

UiResult CvSVBackupModePage::onUpdLimitOn(const UiMessage& message) {
  if (!data_ || !data_->mode) return 0;
  const int32_t mode = message.id() == ID_INCREMENTAL_LIMIT_ON ? 1 : 2;
  bool* flag = mode == 1 ? data_->incrementalLimitOn : data_->differentialLimitOn;
  if (!flag) return 0;
  cvShowOptionCheck(message, *flag);
  return answer(message, *data_->mode == mode ? ID_ENABLE : ID_DISABLE);
}

UiResult CvSVBackupModePage::onUpdLimit(const UiMessage& message) {
  if (!data_ || !data_->mode) return 0;
  const bool incremental =
      message.id() == ID_INCREMENTAL_LIMIT || message.id() == ID_INCREMENTAL_UNIT;
  bool* flag = incremental ? data_->incrementalLimitOn : data_->differentialLimitOn;
  if (!flag) return 0;
  const bool usable = *flag && *data_->mode == (incremental ? 1 : 2);
  return answer(message, usable ? ID_ENABLE : ID_DISABLE);
}

UiResult CvSVBackupModePage::onUpdText(const UiMessage& message) {
  if (!data_ || !data_->mode) return 0;
  return answer(message, *data_->mode == int32_t(message.id() - ID_FULL_TEXT) ? ID_SHOW : ID_HIDE);
}

UiResult CvSVBackupModePage::onCmdLimit(const UiMessage& message) {
  if (!data_) return 0;
  int32_t* value =
      message.id() == ID_INCREMENTAL_LIMIT ? data_->incrementalLimit : data_->differentialLimit;
  auto* spinner = dynamic_cast<UiSpinner*>(message.sender);
  if (!value || !spinner) return 0;
  *value = spinner->getValue();
  return 1;
}
