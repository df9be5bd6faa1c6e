#include "gui/wizard/password_page.h"

#include "framework/text/markup_literal.h"
#include "gui/application/variant_ptr.h"
#include "gui/containers/scroll_window.h"
#include "gui/dialogs/message_box.h"
#include "gui/lists/combo_box.h"
#include "gui/lists/text_field.h"
#include "gui/richtext/text_view.h"
#include "gui/widgets/label.h"
#include "gui/widgets/line_frames.h"
#include "gui/widgets/mark_buttons.h"
#include "gui/widgets/matrix.h"
#include "gui/widgets/switcher.h"
#include "gui/wizard/page_record.h"
#include "texts/wizard.h"

namespace {

constexpr UiPadding kPadding = UiPadding::all(2);
constexpr int kColumns = 15;
constexpr uint32_t kLabelOptions = ICON_BEFORE_TEXT;
constexpr uint32_t kPasswordOptions = TEXTFIELD_PASSWORD | FRAME_SUNKEN;
constexpr uint32_t kAnswerOptions = FRAME_SUNKEN | LAYOUT_FILL_X;
constexpr uint32_t kLinkOptions = TEXTVIEW_BASE_COLOR | 0x4;
constexpr TextId kQuestions[] = {
    texts::kPasswordQuestion1, texts::kPasswordQuestion2, texts::kPasswordQuestion3,
    texts::kPasswordQuestion4, texts::kPasswordQuestion5, texts::kPasswordQuestion6,
    texts::kPasswordQuestion7, texts::kPasswordQuestion8, texts::kPasswordQuestion9};

}  // namespace

UI_DEFINE_CLASS(CvPasswordPage, CvWizardPage,
                on<&CvPasswordPage::onCmdRadio>(SEL_COMMAND, CvPasswordPage::ID_RADIO),
                on<&CvPasswordPage::onForgotten>(SEL_LEFTBUTTONPRESS,
                                                 CvPasswordPage::ID_FORGOTTEN));

void CvPasswordPage::initRecord(CvWizardPageRecord& record, CvPasswordRecord* data, uint32_t flags,
                                const UiMetaClass* page_class) {
  record.kind = PAGE_KIND_CLASS;
  record.pageClass = page_class;
  record.userData = Processor::MakeRef<UserData>(data, flags);
}

void CvPasswordPage::setUserData(const Processor::AutoRef<Processor::RefObject>& data) {
  if (auto* user = dynamic_cast<UserData*>(data.get())) {
    data_ = user->data;
    flags_ = user->flags;
  }
}

UiString CvPasswordPage::getProtectLabel() { return UiString(texts::kPasswordProtect); }
UiString CvPasswordPage::getNoProtectLabel() { return UiString(texts::kPasswordNoProtect); }

bool CvPasswordPage::setup(const CvWizardPageSetup& setup) {
  if (!CvWizardPage::setup(setup)) return false;
  const bool compact = flags_ & PASSWORD_COMPACT;
  const bool verify = flags_ & PASSWORD_VERIFY;
  auto* outer = new UiVerticalFrame(setup.frame, LAYOUT_FILL, {},
                                    compact ? UiPadding{} : UiPadding::all(4), 4, 4);
  if (compact) {
    if (auto* frame = dynamic_cast<UiPacker*>(setup.frame)) frame->setPadLeft(0);
  }
  auto* intro = new CvTextView(outer, nullptr, 0, TEXTVIEW_BASE_COLOR | LAYOUT_FILL_X);
  intro->setText(getIntroText());
  auto* scroll = new UiScrollWindow(outer, HSCROLLBAR_NEVER | 0x8000 | LAYOUT_FILL);
  auto* column = new UiVerticalFrame(scroll, LAYOUT_FILL, {}, {}, 4, 4);
  auto* content = new UiVerticalFrame(column, LAYOUT_FILL_X, {}, UiPadding::all(4), 4, 14);

  if ((flags_ & PASSWORD_CHOICE) && !verify) {
    content->setPadLeft(40);
    no_protect_radio_ = new UiRadioButton(content, getNoProtectLabel(), this, ID_RADIO,
                                          UiMarkButton::kUsualOptions, {}, kPadding);
    protect_radio_ = new UiRadioButton(content, getProtectLabel(), this, ID_RADIO,
                                       UiMarkButton::kUsualOptions, {}, kPadding);
  }

  if (verify) {
    auto* frame = new UiVerticalFrame(content, JUSTIFY_RIGHT | LAYOUT_FILL_X);
    auto* row = new UiHorizontalFrame(frame, LAYOUT_FILL_X, {}, {}, 4, 4);
    new UiLabel(row, UiString(texts::kPasswordEnter), nullptr, kLabelOptions, {}, kPadding);
    password_field_ = new UiTextField(row, kColumns, nullptr, 0, kPasswordOptions, {}, kPadding);
    const UiString question = getQuestion();
    if ((flags_ & PASSWORD_QUESTION) && !question.empty()) {
      answer_switcher_ = new UiSwitcher(frame, LAYOUT_FILL_X);
      auto* link_row = new UiHorizontalFrame(answer_switcher_, LAYOUT_FILL_X);
      auto* link = new CvTextView(link_row, this, ID_FORGOTTEN, kLinkOptions);
      link->setText(UiString(texts::kPasswordForgotten));
      auto* answer = new UiVerticalFrame(answer_switcher_, LAYOUT_FILL_X, {}, {}, 0, 20);
      auto* shown = new CvTextView(answer, this, ID_FORGOTTEN, TEXTVIEW_BASE_COLOR | LAYOUT_FILL_X);
      // The question comes from the archive: it goes into the markup quoted.
      shown->setText(
          formatMessage(UiString(texts::kPasswordOrAnswer),
                        VariantPtr(UiString(Processor::MarkupLiteral(question.unicode())))));
      shown->setBackColor(answer->getBackColor());
      // The answer opens the archive in the password's place, so it is typed masked.
      answer_field_ = new UiTextField(answer, kColumns, nullptr, 0,
                                      kAnswerOptions | TEXTFIELD_PASSWORD, {}, kPadding);
    }
    return true;
  }

  choice_frame_ = new UiMatrix(content, compact ? 1 : 2, MATRIX_BY_COLUMNS, {}, {}, 0, 4);
  if (flags_ & PASSWORD_CHOICE) choice_frame_->setPadLeft(40);
  const bool fresh = flags_ & PASSWORD_NEW;
  new UiLabel(choice_frame_, UiString(fresh ? texts::kPasswordNew : texts::kPasswordEnter), nullptr,
              kLabelOptions, {}, kPadding);
  password_field_ =
      new UiTextField(choice_frame_, kColumns, nullptr, 0, kPasswordOptions, {}, kPadding);
  new UiLabel(choice_frame_, UiString(fresh ? texts::kPasswordRepeatNew : texts::kPasswordRepeat),
              nullptr, kLabelOptions, {}, kPadding);
  confirm_field_ =
      new UiTextField(choice_frame_, kColumns, nullptr, 0, kPasswordOptions, {}, kPadding);
  if (flags_ & PASSWORD_QUESTION) {
    new UiLabel(choice_frame_, UiString(texts::kPasswordQuestion), nullptr, kLabelOptions, {},
                kPadding);
    question_box_ = new UiComboBox(choice_frame_, 0, 9, nullptr, 0, FRAME_SUNKEN);
    for (TextId text : kQuestions) question_box_->appendItem(UiString(text));
    question_box_->setText(UiString(kQuestions[0]));
    new UiLabel(choice_frame_, UiString(texts::kPasswordAnswer), nullptr, kLabelOptions, {},
                kPadding);
    answer_field_ =
        new UiTextField(choice_frame_, kColumns, nullptr, 0, kAnswerOptions, {}, kPadding);
  }
  return true;
}

void CvPasswordPage::onEntered() {
  if (!password_field_ || !data_) return;
  if ((flags_ & PASSWORD_VERIFY) && (flags_ & PASSWORD_QUESTION)) data_->answer = UiString();
  password_field_->setText(data_->password);
  if (confirm_field_) confirm_field_->setText(data_->password);
  if (question_box_) question_box_->setText(data_->question);
  if (answer_field_) answer_field_->setText(data_->answer);
  if (no_protect_radio_ && protect_radio_) {
    choose(data_->password.empty() ? no_protect_radio_ : protect_radio_);
  }
  // The password is typed at once; the page's first window is its text, which takes no keys, and
  // letters typed there would press the buttons' hot keys.
  if (password_field_->isEnabled()) password_field_->setFocus();
}

void CvPasswordPage::store() {
  if (!password_field_ || !data_) return;
  data_->password = password_field_->getText();
  if (confirm_field_) data_->confirmation = confirm_field_->getText();
  if (question_box_) data_->question = question_box_->getText();
  if (answer_field_) data_->answer = answer_field_->getText();
  if (no_protect_radio_ && no_protect_radio_->getCheck() == CHECK_ON) *data_ = {};
}

bool CvPasswordPage::onBack() {
  store();
  return true;
}

bool CvPasswordPage::checkPassword(CvPasswordRecord& record) {
  if ((flags_ & PASSWORD_VERIFY) || !confirm_field_) return true;
  if (record.password == confirm_field_->getText()) return true;
  MessageBoxRequest::show(getFrame(), MessageBoxRequest::kError,
                          UiString(texts::kPasswordMismatch));
  return false;
}

bool CvPasswordPage::onNext() {
  if (!password_field_ || !data_) return true;
  store();
  if (no_protect_radio_ && no_protect_radio_->getCheck() == CHECK_ON) return true;
  bool ok = checkPassword(*data_);
  if (!ok && (flags_ & PASSWORD_QUESTION) && (flags_ & PASSWORD_VERIFY)) {
    ok = checkAnswer(data_->answer);
  }
  if (!ok) {
    if (confirm_field_) confirm_field_->selectWhole();
    password_field_->selectWhole();
    password_field_->setFocus();
    return false;
  }
  if ((flags_ & PASSWORD_QUESTION) && !(flags_ & PASSWORD_VERIFY) && !data_->question.empty() &&
      data_->answer.empty()) {
    MessageBoxRequest::show(getFrame(), MessageBoxRequest::kError,
                            UiString(texts::kPasswordNoAnswer));
    if (answer_field_) answer_field_->setFocus();
    return false;
  }
  return true;
}

void CvPasswordPage::choose(UiRadioButton* radio) {
  if (!radio || !protect_radio_ || !no_protect_radio_) return;
  protect_radio_->setCheck(radio == protect_radio_);
  no_protect_radio_->setCheck(radio == no_protect_radio_);
  if (choice_frame_) {
    if (radio == protect_radio_) {
      choice_frame_->enable();
    } else {
      choice_frame_->disable();
    }
  }
}

UiResult CvPasswordPage::onCmdRadio(const UiMessage& message) {
  if (message.integer()) choose(dynamic_cast<UiRadioButton*>(message.sender));
  return 1;
}

UiResult CvPasswordPage::onForgotten() {
  if (!answer_switcher_) return 1;
  answer_switcher_->setCurrent(1);
  answer_switcher_->recalc();
  return 1;
}
