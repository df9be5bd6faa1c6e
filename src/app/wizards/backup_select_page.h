// The create-image wizard's page of the disks and partitions to image, ticked in a table. A ticked
// disk ticks all its partitions, and a disk whose partitions are all ticked (the Keepvault aside)
// is ticked too. Ticking the Keepvault asks first; partitions whose file system has errors can only
// be imaged sector by sector, which the page says before the wizard moves on.
#pragma once

#include "app/disks/da_lists.h"
#include "app/disks/select_page.h"

#include <memory>

class CvTextView;

// The table of the page: it shows each partition's used space in place of its free space.
class CvBackupSourceList : public CvDaPartitionList {
  UI_CLASS(CvBackupSourceList);

 public:
  // The partition list's own columns are made before this class is: the two that differ are set
  // here.
  CvBackupSourceList(UiComposite* parent, Processor::AutoRef<CvDaBrowser> browser,
                     uint32_t options);

  bool describeColumn(CvColumnInfo& record) override;

  // A row's tick changed: its disk's box follows, partly ticked while only some rows are.
  UiResult onItemCheckChanged(const UiMessage& message);
};

class CvBackupSelectPage : public CvWizardDaSelectPage {
  UI_CLASS(CvBackupSelectPage);

 public:
  CvBackupSelectPage() = default;

  static void describe(CvWizardPageRecord& record, CvDaBrowser* browser,
                       const UiString& description, uint32_t flags);

  bool setup(const CvWizardPageSetup& setup) override;
  bool onNext() override;
  void onEntered() override;
  CvDaPartitionList* createList(UiComposite* parent) override;
  void updateTotal(const CvBrowserItem* item) override;
  // Next, and the line that says why it is off while nothing is ticked.
  void updateNextButton() override;

  CvBackupSourceList* list() const { return static_cast<CvBackupSourceList*>(table()); }

  enum : UiMessageId { ID_UNTICK = 1 };  // SEL_CHORE
  UiResult onChoreUntick();

 private:
  void setChecked(const CvBrowserItem& item, bool on);
  // Ticks or unticks the partition's disk as its partitions are.
  void followPartitions(const CvBrowserItem& partition);

  // Unticks the item once the notice of its tick is over, which owns the item it tells of; with
  // `ask`, only when the user does not want the Keepvault imaged.
  void untickLater(const CvBrowserItem& item, bool ask);

  bool propagating_ = false;
  CvTextView* reason_ = nullptr;
  std::unique_ptr<CvBrowserItem> untick_;
  bool ask_first_ = false;
};
