// The controls of a wizard page told as data, each bound to a variable of the wizard. A subitem
// makes its control when the page is built, copies the variable into it when the page is entered
// (load) and copies it back as soon as the control reports a change (store), so the variables
// always hold what the user sees.
#pragma once

#include <cstdint>

#include "gui/base/color.h"
#include "gui/base/string.h"

class CvWizardBaseItem;
class UiComposite;
class UiIcon;
class UiObject;
class UiWindow;

class CvWizardBaseSubitem {
 public:
  // An id of -1 asks the page for one.
  CvWizardBaseSubitem(int id, const UiString& title, const UiString& description,
                      uint32_t control_options, void* variable);
  CvWizardBaseSubitem(const CvWizardBaseSubitem&) = delete;
  CvWizardBaseSubitem& operator=(const CvWizardBaseSubitem&) = delete;
  virtual ~CvWizardBaseSubitem() = default;

  // The parent of the control: a row with the title, or `parent` itself.
  virtual UiComposite* createTitle(UiComposite* parent);
  virtual void createControl(UiComposite* parent, UiObject* target, uint32_t selector) = 0;
  virtual void release() {}
  virtual bool store(void* /*variable*/) { return false; }
  virtual void load(void* /*argument*/ = nullptr) {}
  virtual void refresh() { load(); }
  virtual void enable();
  virtual void disable();
  virtual bool validate() { return true; }
  virtual UiString getDescription() { return description_; }
  virtual bool isChosen(void* /*variable*/) { return chosen_; }

  void setChosen() { chosen_ = true; }
  void setHelpText(const char16_t* text) { help_text_ = text; }
  const char16_t* helpText() const { return help_text_; }

  int id() const { return id_; }
  void setId(int id) { id_ = id; }
  const UiString& title() const { return title_; }
  UiWindow* control() const { return control_; }
  void forgetControl() { control_ = nullptr; }
  void* variable() const { return variable_; }
  void setVariable(void* variable) { variable_ = variable; }
  CvWizardBaseSubitem* getNext() const { return next_; }
  void setNext(CvWizardBaseSubitem* next) { next_ = next; }
  uint32_t controlOptions() const { return control_options_; }

 protected:
  int id_;
  UiString title_;
  UiString description_;
  UiWindow* control_ = nullptr;
  uint32_t control_options_;
  void* variable_;
  uint32_t row_options_;
  bool chosen_ = false;

 private:
  const char16_t* help_text_ = nullptr;
  CvWizardBaseSubitem* next_ = nullptr;
};

class CvWizardTextField : public CvWizardBaseSubitem {
 public:
  // `max_length` is the most characters that the field takes; 0 for no limit.
  CvWizardTextField(UiString* variable, int columns, const UiString& title,
                    uint32_t control_options, int max_length = 0);
  void createControl(UiComposite* parent, UiObject* target, uint32_t selector) override;
  bool store(void* variable) override;
  void load(void* argument = nullptr) override;

 private:
  int columns_;
  int max_length_;
};

// The description of the chosen subitem, found along the chain from `first`.
class CvWizardDescription : public CvWizardBaseSubitem {
 public:
  CvWizardDescription(CvWizardBaseItem* first, int32_t* variable, uint32_t control_options);
  void createControl(UiComposite* parent, UiObject* target, uint32_t selector) override;
  void load(void* argument = nullptr) override;
  UiComposite* createTitle(UiComposite* parent) override { return parent; }

 private:
  CvWizardBaseItem* first_;
  class CvTextView* view_ = nullptr;
};

class CvWizardStatic : public CvWizardBaseSubitem {
 public:
  // This colour stands for none: the toolkit's own is kept.
  static constexpr UiColor kNoColor = 0xEFFFFFFF;

  CvWizardStatic(const UiString& text, UiIcon* icon, uint32_t control_options,
                 UiColor text_color = kNoColor, UiColor back_color = kNoColor);
  void createControl(UiComposite* parent, UiObject* target, uint32_t selector) override;
  UiComposite* createTitle(UiComposite* parent) override { return parent; }

 private:
  UiString text_;
  UiIcon* icon_;
  UiColor text_color_;
  UiColor back_color_;
};

class CvWizardTextView : public CvWizardBaseSubitem {
 public:
  CvWizardTextView(const UiString& markup, uint32_t control_options);
  CvWizardTextView(UiString* variable, uint32_t control_options);
  void createControl(UiComposite* parent, UiObject* target, uint32_t selector) override;
  void load(void* argument = nullptr) override;
  void setText(const UiString& markup);
  // As CvTextView's: a longer text scrolls within these lines.
  void setMaximumLines(int lines);

 private:
  UiString markup_;
  int maximum_lines_ = 0;
  class CvTextView* view_ = nullptr;
};

// A multi-line editor bound to a text.
class CvWizardText : public CvWizardBaseSubitem {
 public:
  CvWizardText(UiString* variable, uint32_t control_options);
  void createControl(UiComposite* parent, UiObject* target, uint32_t selector) override;
  bool store(void* variable) override;
  void refresh() override;
  void enable() override;
  void disable() override;

 private:
  bool limited_ = false;
  int max_length_ = 0;
};

// The controls that show one integer.
class CvWizardChoose : public CvWizardBaseSubitem {
 public:
  CvWizardChoose(int id, const UiString& title, const UiString& description,
                 uint32_t control_options, int32_t* variable);
  bool store(void* variable) override;
  void load(void* argument = nullptr) override;
};

class CvWizardRadio : public CvWizardChoose {
 public:
  using CvWizardChoose::CvWizardChoose;
  UiComposite* createTitle(UiComposite* parent) override { return parent; }
  void createControl(UiComposite* parent, UiObject* target, uint32_t selector) override;
  bool store(void* variable) override;
  void load(void* argument = nullptr) override;
  bool isChosen(void* variable) override;
  // Shown as the button's tooltip; set before the page is built.
  void setTipText(const UiString& text) { tip_ = text; }

 private:
  UiString tip_;
};

class CvWizardCheck : public CvWizardChoose {
 public:
  using CvWizardChoose::CvWizardChoose;
  UiComposite* createTitle(UiComposite* parent) override { return parent; }
  void createControl(UiComposite* parent, UiObject* target, uint32_t selector) override;
};

inline constexpr uint32_t WIZARD_SLIDER_NO_TICKS = 0x200000;

class CvWizardSlider : public CvWizardChoose {
 public:
  using CvWizardChoose::CvWizardChoose;
  void createControl(UiComposite* parent, UiObject* target, uint32_t selector) override;
  int32_t minimum = 0;
  int32_t maximum = 0;
  int32_t increment = 1;
};

class CvWizardSizer : public CvWizardChoose {
 public:
  using CvWizardChoose::CvWizardChoose;
  void createControl(UiComposite* parent, UiObject* target, uint32_t selector) override;
};

class CvWizardSpinner : public CvWizardChoose {
 public:
  using CvWizardChoose::CvWizardChoose;
  void createControl(UiComposite* parent, UiObject* target, uint32_t selector) override;
  int32_t minimum = 0;
  int32_t maximum = 0;
  int columns = 5;
};

class CvWizardProgressBar : public CvWizardChoose {
 public:
  using CvWizardChoose::CvWizardChoose;
  void createControl(UiComposite* parent, UiObject* target, uint32_t selector) override;
};

class CvWizardFollowBox : public CvWizardChoose {
 public:
  using CvWizardChoose::CvWizardChoose;
  void createControl(UiComposite* parent, UiObject* target, uint32_t selector) override;
};
