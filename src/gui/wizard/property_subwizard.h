// Where wizards and property sheets meet, both ways. A property entry may be a one-page wizard,
// run by a nested wizard without buttons inside the sheet's page: leaving or checking the entry
// presses Next on it, and only a page that accepts lets the user go on. And a wizard page may hold
// a property sheet as one of its controls.
#pragma once

#include <cstdint>
#include <vector>

#include "gui/wizard/page_subitems.h"
#include "gui/wizard/property_item.h"
#include "gui/wizard/property_view.h"
#include "gui/wizard/wizard_dialog.h"

// A wizard inside a window that is no wizard: it builds its page area there, has no buttons, and
// runs past its last page without closing anything.
class CvPropertySubwizard : public CvWizardDialog {
  UI_CLASS(CvPropertySubwizard);

 public:
  explicit CvPropertySubwizard(UiWindow* owner);
  bool hasParentWizard() override { return true; }
  void destroy() override {}

 protected:
  CvPropertySubwizard() = default;
};

struct CvWizardPropertyRecord : CvWizardPageRecord {
  UiIcon* treeIcon = nullptr;
  UiString treeText;
  UiIcon* headerIcon = nullptr;
  UiString headerText;
};

class CvWizardPropertyItem : public CvPropertyItem {
  UI_CLASS(CvWizardPropertyItem);

 public:
  CvWizardPropertyItem(const CvWizardPropertyRecord& record, void* owner);
  ~CvWizardPropertyItem() override;

  void buildPage(UiComposite* parent) override;
  bool applyPage() override;
  bool commitPage() override;
  void updatePageState() override {}
  void setCheckState(uint8_t /*state*/) override {}
  int getHelpContext() override { return record_.helpContext; }
  void pageHook() override;

  CvPropertySubwizard* subwizard() const { return subwizard_; }
  const CvWizardPropertyRecord& record() const { return record_; }

 private:
  // The page was left: the nested wizard goes, the items stay.
  void dropSubwizard(bool destroy_window);

  CvWizardPropertyRecord record_;
  CvPropertySubwizard* subwizard_ = nullptr;
};

// The sheet inside a wizard page; its help follows the chosen entry.
class CvWizardPropertyView : public CvPropertyView {
  UI_CLASS(CvWizardPropertyView);

 public:
  CvWizardPropertyView(UiComposite* parent, Processor::AutoRef<CvBrowser> browser,
                       uint32_t options);
  void buildOnce();
  void refreshCurrent() override;
  void setHelpTarget(CvWizardPageRecord* record) { help_target_ = record; }

  UiResult onChgTree(const UiMessage& message);

 protected:
  CvWizardPropertyView() = default;

 private:
  bool built_ = false;
  CvWizardPageRecord* help_target_ = nullptr;
};

class CvWizardPropertyViewItem : public CvWizardBaseSubitem {
 public:
  explicit CvWizardPropertyViewItem(uint32_t view_options);
  ~CvWizardPropertyViewItem() override;

  void createControl(UiComposite* parent, UiObject* target, uint32_t selector) override;
  void release() override;
  bool store(void* /*variable*/) override { return false; }
  void load(void* /*argument*/ = nullptr) override {}
  void refresh() override;
  bool validate() override;

  void addPropertyItem(CvPropertyItem* item) { property_items_.push_back(item); }
  void setHelpTarget(CvWizardPageRecord* record);
  CvWizardPropertyView* view() const { return view_; }

 private:
  std::vector<CvPropertyItem*> property_items_;
  uint32_t view_options_;
  CvWizardPropertyView* view_ = nullptr;
  CvWizardPageRecord* help_target_ = nullptr;
};
