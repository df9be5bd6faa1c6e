// The page on which the user sets a password (with its confirmation, a secret question and its
// answer, and whether to protect at all) or enters one that exists, with a way through the answer
// to the secret question. The page compares nothing but the confirmation: it copies its fields
// into the caller's record, and a product page overrides the checks.
//
// Every hook is marked `override` in a subclass (the build refuses an override without it), so a
// hook with another signature does not compile; the names other parts of the product might reach
// for are final here for the same reason.
#pragma once

#include <cstdint>

#include "framework/object/ref_object.h"
#include "gui/wizard/wizard_page.h"

class UiComboBox;
class UiMatrix;
class UiRadioButton;
class UiSwitcher;
class UiTextField;

inline constexpr uint32_t PASSWORD_VERIFY = 0x01;    // enter one that exists
inline constexpr uint32_t PASSWORD_COMPACT = 0x04;   // no outer paddings, one column
inline constexpr uint32_t PASSWORD_NEW = 0x08;       // the labels ask for a new password
inline constexpr uint32_t PASSWORD_QUESTION = 0x10;  // a secret question and its answer
inline constexpr uint32_t PASSWORD_CHOICE = 0x20;    // set mode: protect or not

struct CvPasswordRecord {
  UiString password;
  UiString confirmation;
  UiString question;
  UiString answer;
};

struct CvWizardPageRecord;

class CvPasswordPage : public CvWizardPage {
  UI_CLASS(CvPasswordPage);

 public:
  // What the page record carries to the page.
  class UserData : public Processor::RefObject {
   public:
    UserData(CvPasswordRecord* data, uint32_t flags) : data(data), flags(flags) {}
    CvPasswordRecord* const data;
    const uint32_t flags;
  };
  enum : UiMessageId { ID_RADIO = 0, ID_FORGOTTEN = 1 };

  CvPasswordPage() = default;

  static void initRecord(CvWizardPageRecord& record, CvPasswordRecord* data, uint32_t flags,
                         const UiMetaClass* page_class = &CvPasswordPage::metaClass);

  virtual bool checkPassword(CvPasswordRecord& record);
  virtual bool checkAnswer(const UiString& /*answer*/) { return false; }
  virtual UiString getQuestion() { return {}; }
  virtual UiString getIntroText() { return {}; }
  virtual UiString getProtectLabel();
  virtual UiString getNoProtectLabel();

  // Not hooks of this page.
  virtual bool checkSecretAnswer(const UiString&) final { return false; }
  virtual UiString secretQuestion() final { return {}; }
  virtual UiString descriptionText() final { return {}; }
  virtual bool checkPasswordField(const UiString&) final { return false; }
  virtual bool checkAnswerField(const UiString&) final { return false; }
  virtual UiString questionText() final { return {}; }
  virtual UiString headingText() final { return {}; }

  bool setup(const CvWizardPageSetup& setup) override;
  bool onNext() override;
  bool onBack() override;
  void onEntered() override;
  void setUserData(const Processor::AutoRef<Processor::RefObject>& data) override;

  UiTextField* passwordField() const { return password_field_; }
  UiTextField* confirmField() const { return confirm_field_; }
  UiComboBox* questionBox() const { return question_box_; }
  UiTextField* answerField() const { return answer_field_; }
  UiSwitcher* answerSwitcher() const { return answer_switcher_; }
  UiRadioButton* protectRadio() const { return protect_radio_; }
  UiRadioButton* noProtectRadio() const { return no_protect_radio_; }
  UiMatrix* choiceFrame() const { return choice_frame_; }

 private:
  void store();
  void choose(UiRadioButton* radio);
  UiResult onCmdRadio(const UiMessage& message);
  UiResult onForgotten();

  CvPasswordRecord* data_ = nullptr;
  uint32_t flags_ = 0;
  UiTextField* password_field_ = nullptr;
  UiTextField* confirm_field_ = nullptr;
  UiComboBox* question_box_ = nullptr;
  UiTextField* answer_field_ = nullptr;
  UiMatrix* choice_frame_ = nullptr;
  UiSwitcher* answer_switcher_ = nullptr;
  UiRadioButton* protect_radio_ = nullptr;
  UiRadioButton* no_protect_radio_ = nullptr;
};
