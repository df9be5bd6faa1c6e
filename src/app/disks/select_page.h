// The wizard page on which the user chooses disks and partitions: the disk browser's objects as a
// table of partitions under a small tool bar, or as the disk map with its colour legend, with an
// optional total of what is chosen. The browser and its views do the choosing; the page listens to
// the browser while it is shown, and hands what it hears on to whoever listened before.
//
//   CvWizardPageRecord record;
//   describeDaSelectPage(record, browser, description, DASELECT_GRAPH | DASELECT_TOTAL, 0);
//   wizard->addPage(record);
#pragma once

#include <cstdint>

#include "app/disks/da_browser.h"
#include "gui/wizard/page_record.h"
#include "gui/wizard/wizard_page.h"

class CvDaPartitionList;
class UiLabel;
class UiVerticalFrame;

inline constexpr uint32_t DASELECT_TOTAL = 0x01;  // a row with the total size of the choice
inline constexpr uint32_t DASELECT_GRAPH = 0x02;  // the disk map and a legend instead of the table
inline constexpr uint32_t DASELECT_LIST_OPTION = 0x04;   // checks of groups in the table
inline constexpr uint32_t DASELECT_GROUP_CHECKS = 0x08;  // with 0x04: a group's mark marks all
inline constexpr uint32_t DASELECT_MBR = 0x20;           // each disk's boot record may be chosen

class CvWizardDaSelectPage : public CvWizardPage {
  UI_CLASS(CvWizardDaSelectPage);

 public:
  // The help keys of the page's controls.
  enum : uint32_t { HELP_TABLE = 1, HELP_ARRANGE, HELP_COLUMNS, HELP_PROPERTIES };

  struct UserData : Processor::RefObject {
    UserData(CvDaBrowser* browser, uint32_t flags, UiString description)
        : browser(browser), flags(flags), description(std::move(description)) {}
    CvDaBrowser* browser;
    uint32_t flags;
    UiString description;
  };

  CvWizardDaSelectPage() = default;
  ~CvWizardDaSelectPage() override;

  bool setup(const CvWizardPageSetup& setup) override;
  void release() override;
  void onEntered() override;
  void onLeaving() override;
  void setUserData(const Processor::AutoRef<Processor::RefObject>& data) override;

  // Next is enabled exactly while something is chosen.
  virtual void updateNextButton();
  virtual CvDaPartitionList* createList(UiComposite* parent);
  // With DASELECT_TOTAL, the size of the chosen partitions less their free space.
  virtual void updateTotal(const CvBrowserItem* item);

  CvDaBrowser* browser() const { return browser_.get(); }
  uint32_t flags() const { return flags_; }
  CvDaPartitionList* table() const { return table_; }
  UiLabel* totalLabel() const { return total_label_; }
  UiVerticalFrame* mainFrame() const { return main_frame_; }
  // What the browser chose: its checked items when it chooses by check marks, else its selection.
  std::vector<std::unique_ptr<CvBrowserItem>> chosenItems() const;

  UiResult onBrowserChanged(const UiMessage& message);

 private:
  void buildTable(UiComposite* parent);

  Processor::AutoRef<CvDaBrowser> browser_;
  uint32_t flags_ = 0;
  UiString description_;
  UiObject* saved_target_ = nullptr;
  UiMessageId saved_message_ = 0;
  UiLabel* total_label_ = nullptr;
  UiVerticalFrame* main_frame_ = nullptr;
  CvDaPartitionList* table_ = nullptr;
};

// Describes a page of this kind for a wizard.
void describeDaSelectPage(CvWizardPageRecord& record, CvDaBrowser* browser,
                          const UiString& description, uint32_t flags, int extra);
