// The wizard that copies the partitions of one disk (the old, source disk) onto another (the new,
// target disk). The main window's verb "clone_bootable" opens it. In automatic mode the partitions
// are scaled to the new disk and the old disk stays as it was; in manual mode the user also decides
// what becomes of the old disk (kept, wiped, or partitioned anew) and how the partitions move (one
// to one, proportionally, or with sizes set by hand).
//
// The flow is told in steps, which the class lists with the page that each shows: the automatic
// path goes from the source to its own summary, the manual one on through the use of the old disk
// and the way of transfer, where the new-partition loops of the base make partitions on the old
// disk.
//
// Each page passed queues its operations under its mark; Back undoes them to that mark.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "app/wizards/mover_wizard.h"
#include "engine/plan/clone_planner.h"
#include "engine/plan/disk_layout.h"

class CvCloneWizard : public CvMoverWizard {
  UI_CLASS(CvCloneWizard);

 public:
  enum : int {
    PAGE_MODE = 13,
    PAGE_OLD_DISK = 14,
    PAGE_WIPE = 15,
    PAGE_TRANSFER = 16,
    PAGE_STRUCTURE = 17,
    PAGE_MANUAL = 18,
    PAGE_CHOOSE = 19,
    PAGE_RESIZE = 20,
  };
  // The steps, beside those of the base, with the pages that they show.
  enum : int {
    kMode = 4,                     // PAGE_MODE
    kSource = 5,                   // PAGE_SOURCE, automatic
    kTarget = 6,                   // PAGE_TARGET
    kTargetPartitions = 7,         // PAGE_TARGET_PARTITIONS
    kTargetDynamic = 8,            // PAGE_TARGET_DYNAMIC
    kStructure = 9,                // PAGE_STRUCTURE
    kAutomaticSummary = 10,        // PAGE_SUMMARY
    kManualSource = 11,            // PAGE_SOURCE, manual
    kManualTarget = 12,            // PAGE_TARGET
    kManualTargetPartitions = 13,  // PAGE_TARGET_PARTITIONS
    kManualTargetDynamic = 14,     // PAGE_TARGET_DYNAMIC
    kOldDisk = 15,                 // PAGE_OLD_DISK
    kWipe = 16,                    // PAGE_WIPE
    kTransfer = 17,                // PAGE_TRANSFER, the old disk repartitioned
    kOneToOneStructure = 18,       // PAGE_STRUCTURE
    kFirstLoop = 19,               // to 24: the loop's six pages, after a transfer one to one
    kProportionalStructure = 25,   // PAGE_STRUCTURE
    kSecondLoop = 26,              // to 31: the loop, after a proportional transfer
    kManualSizes = 32,             // PAGE_MANUAL
    kChoose = 33,                  // PAGE_CHOOSE
    kResize = 34,                  // PAGE_RESIZE
    kThirdLoop = 35,               // to 40: the loop, after the sizes set by hand
    kManualTransfer = 41,          // PAGE_TRANSFER, the old disk kept or wiped
    kKeptStructure = 42,           // PAGE_STRUCTURE
    kProportionalOnly = 43,        // PAGE_STRUCTURE
    kManualSizesOnly = 44,         // PAGE_MANUAL
    kChooseOnly = 45,              // PAGE_CHOOSE
    kResizeOnly = 46,              // PAGE_RESIZE
  };
  enum Mode : int32_t { MODE_AUTOMATIC = 0, MODE_MANUAL = 1 };
  enum OldDiskUse : int32_t { OLD_REPARTITION = 0, OLD_KEEP = 1, OLD_DESTROY = 2 };
  enum WipeMethod : int32_t { WIPE_FAST = 0, WIPE_NORMAL = 1 };
  enum Transfer : int32_t {
    TRANSFER_ONE_TO_ONE = 0,
    TRANSFER_PROPORTIONAL = 1,
    TRANSFER_MANUAL = 2
  };

  explicit CvCloneWizard(UiWindow* owner);
  ~CvCloneWizard() override;

  int nextPage(int step) override;
  int pageIdOfIndex(int step) override;
  void onFinish() override;
  UiResult onPageUpdate(UiObject* sender, int step, void* data) override;
  int leavePage(int step) override;
  bool enterPage(int step) override;
  void onPageReady(int step) override;
  UiString cannotTransferText() override;

  int32_t& mode() { return mode_; }
  int32_t& oldDiskUse() { return old_disk_use_; }
  int32_t& wipeMethod() { return wipe_method_; }
  int32_t& transfer() { return transfer_; }
  int32_t& resizeFlag() { return resize_flag_; }
  CvDaBrowser* resultBrowser() const { return result_browser_.get(); }
  uint32_t sourceDisk() const;
  // The number of the source disk when it can only be read.
  std::optional<uint32_t> readOnlySourceNumber() const;

 protected:
  CvCloneWizard() = default;

 private:
  void addPages();
  // The source's map in its row, and below it the row of the target's map after the clone, both
  // drawn with `options`; the target's row.
  CvWizardBaseItem* sourceAndTargetMaps(CvWizardBaseItem* source_row, uint32_t options);
  // The flow's steps.
  int nextInLoop(int step, int first) const;
  bool checkLeaving(int step, bool& cleared);
  bool takeSource();
  bool acceptSource(uint32_t source);
  bool clearTarget(bool& cleared);
  int prepareLoopStep(int step);
  bool startNewPartitions(int step);
  int prepareEntering(int step);
  int prepareSourceStep();
  void proposeTarget();
  void prepareChooseStep();
  void prepareResizeStep();
  // The source's map and the target's each show their disk alone, or every disk again.
  void showTwoDisksAlone(bool alone);
  void copyGeometry();
  void copyBootRecord();
  void wipeOldDisk();
  bool autoSelectDisks();
  void scanLinuxPartitions();
  // 1 goes on, 0 stays, -2 leads to the page that says the data does not fit.
  int plan(plan::DiskLayout::Sizes sizes);
  int replan();
  plan::LayoutResult onWorker(const std::function<plan::LayoutResult()>& call);
  int planned(plan::LayoutResult result);
  void showErrorLine(CvWizardBaseSubitem* icon, CvWizardBaseSubitem* text);
  void showOldDiskChoices();

  Processor::AutoRef<CvDaBrowser> result_browser_;
  // The plan of the disks chosen, whose regions a plan from the target's layout needs again.
  std::unique_ptr<plan::ClonePlanner> planner_;
  int32_t mode_ = MODE_AUTOMATIC;
  int32_t old_disk_use_ = OLD_KEEP;
  int32_t wipe_method_ = WIPE_FAST;
  int32_t transfer_ = TRANSFER_PROPORTIONAL;
  int32_t resize_flag_ = 0;
  int manual_visits_ = 0;
  bool source_has_linux_ = false;
  // Why the last plan led to the page that ends the wizard without a transfer.
  plan::LayoutResult::Code refusal_ = plan::LayoutResult::Code::kDone;
  // The last leavePage answered a jump, which the frame asks about next.
  bool redirected_ = false;
  CvWizardBaseSubitem* old_repartition_radio_ = nullptr;
  CvWizardBaseSubitem* old_destroy_radio_ = nullptr;
  CvWizardBaseSubitem* old_read_only_icon_ = nullptr;
  CvWizardBaseSubitem* old_read_only_text_ = nullptr;
  CvWizardBaseSubitem* structure_error_icon_ = nullptr;
  CvWizardBaseSubitem* structure_error_text_ = nullptr;
  CvWizardBaseSubitem* manual_error_icon_ = nullptr;
  CvWizardBaseSubitem* manual_error_text_ = nullptr;
  CvWizardBaseSubitem* manual_back_icon_ = nullptr;
  CvWizardBaseSubitem* manual_back_text_ = nullptr;
  CvWizardBaseSubitem* choose_hint_icon_ = nullptr;
  CvWizardBaseSubitem* choose_hint_text_ = nullptr;
};
