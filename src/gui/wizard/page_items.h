// A page of a wizard told as data: a chain of items, each a container (a row, a column, a matrix,
// a switcher...) of controls bound to variables (page_subitems.h). Each item is constructed with
// the one before it, and the page record owns the chain. The item-tree page builds the widgets
// and routes the controls' messages back to the items here.
#pragma once

#include <cstdint>

#include "gui/base/string.h"

class CvTextView;
class CvWizardBaseSubitem;
class UiComposite;
class UiLabel;

class CvWizardBaseItem {
 public:
  CvWizardBaseItem(CvWizardBaseItem* previous, int32_t* value, const UiString& title);
  CvWizardBaseItem(const CvWizardBaseItem&) = delete;
  CvWizardBaseItem& operator=(const CvWizardBaseItem&) = delete;
  // Deletes the subitems, not the rest of the chain.
  virtual ~CvWizardBaseItem();

  virtual void createTitle(UiComposite* parent);
  virtual UiComposite* createContainer(UiComposite* parent) = 0;
  virtual void afterCreate(UiComposite* /*container*/) {}
  virtual void resetValues();
  virtual void forgetWidgets();
  virtual void enable();
  virtual void disable();
  virtual bool validate();
  // Whether the variable changed.
  virtual bool store(int subitem_id, void* data);
  virtual bool onUpdate(int subitem_id, void* data) { return store(subitem_id, data); }
  virtual bool onSelected(int subitem_id, void* data) { return store(subitem_id, data); }
  virtual bool onDeselected(int subitem_id, void* data) { return store(subitem_id, data); }
  virtual void loadValues();

  void addSubitem(CvWizardBaseSubitem* subitem);
  CvWizardBaseSubitem* findSubitem(int id) const;
  CvWizardBaseSubitem* firstSubitem() const { return first_subitem_; }
  void setTitle(const UiString& text);
  void setHelpText(const char16_t* text) { help_text_ = text; }
  const char16_t* helpText() const { return help_text_; }
  void setPadding(int left, int right, int top, int bottom);
  void setSpacing(int vertical, int horizontal);
  void setOptions(uint32_t options) { options_ = options; }

  int32_t* value() const { return value_; }
  // 0 for a content item, 1 to 5 for a structural one.
  int structure() const { return structure_; }
  int number() const { return number_; }
  void setNumber(int number) { number_ = number; }
  CvWizardBaseItem* getNext() const { return next_; }
  UiComposite* container() const { return container_; }
  void setContainer(UiComposite* container) { container_ = container; }
  UiLabel* titleLabel() const { return title_label_; }
  CvTextView* titleView() const { return title_view_; }
  const UiString& title() const { return title_; }

 protected:
  int32_t* value_;
  int pad_left_ = 0;
  int pad_right_ = 0;
  int pad_top_ = 0;
  int pad_bottom_ = 0;
  int v_spacing_ = 4;
  int h_spacing_ = 4;
  uint32_t options_ = 0;
  int structure_ = 0;

 private:
  int number_ = 0;
  CvWizardBaseItem* next_ = nullptr;
  UiString title_;
  UiLabel* title_label_ = nullptr;
  CvTextView* title_view_ = nullptr;
  CvWizardBaseSubitem* first_subitem_ = nullptr;
  CvWizardBaseSubitem* last_subitem_ = nullptr;
  UiComposite* container_ = nullptr;
  const char16_t* help_text_ = nullptr;
};

class CvWizardHorizontalItem : public CvWizardBaseItem {
 public:
  CvWizardHorizontalItem(CvWizardBaseItem* previous, int32_t* value, const UiString& title);
  UiComposite* createContainer(UiComposite* parent) override;
};

class CvWizardVerticalItem : public CvWizardBaseItem {
 public:
  CvWizardVerticalItem(CvWizardBaseItem* previous, int32_t* value, const UiString& title);
  UiComposite* createContainer(UiComposite* parent) override;
};

class CvWizardSwitcher : public CvWizardBaseItem {
 public:
  CvWizardSwitcher(CvWizardBaseItem* previous, int32_t* value, const UiString& title);
  UiComposite* createContainer(UiComposite* parent) override;
};

class CvWizardScrollItem : public CvWizardBaseItem {
 public:
  CvWizardScrollItem(CvWizardBaseItem* previous, int32_t* value, const UiString& title);
  UiComposite* createContainer(UiComposite* parent) override;
};

class CvWizardMatrixItem : public CvWizardBaseItem {
 public:
  CvWizardMatrixItem(CvWizardBaseItem* previous, int32_t* value, const UiString& title,
                     int columns);
  UiComposite* createContainer(UiComposite* parent) override;

 private:
  int columns_;
};

// A column of choices, spaced the more tightly the more there are.
class CvWizardChooseItem : public CvWizardBaseItem {
 public:
  CvWizardChooseItem(CvWizardBaseItem* previous, int32_t* value, const UiString& title);
  UiComposite* createContainer(UiComposite* parent) override;
  void afterCreate(UiComposite* container) override;
};

// Not content but structure: the items that follow go into its container, until one of structure
// kEnd sends them back to the page's own.
class CvWizardItemsPacker : public CvWizardBaseItem {
 public:
  enum : int { kHorizontal = 1, kVertical, kMatrix, kScroll, kEnd };

  CvWizardItemsPacker(CvWizardBaseItem* previous, int structure, uint32_t options, int columns = 1,
                      int x = 0, int y = 0, int w = 0, int h = 0, int pad_left = 0,
                      int pad_right = 0, int pad_top = 0, int pad_bottom = 0, int h_spacing = 0,
                      int v_spacing = 0);
  UiComposite* createContainer(UiComposite* parent) override;
  void resetValues() override;

 private:
  int columns_;
  int x_, y_, w_, h_;
  UiComposite* scroll_ = nullptr;
};
