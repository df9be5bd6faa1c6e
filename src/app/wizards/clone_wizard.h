// The wizard that copies the partitions of one disk (the old, source disk) onto another (the new,
// target disk). The main window's verb "clone_bootable" opens it. In automatic mode the partitions
// are scaled to the new disk and the old disk stays as it was; in manual mode the user also decides
// what becomes of the old disk (kept, wiped, or partitioned anew) and how the partitions move (one
// to one, proportionally, or with sizes set by hand).
//
// Its steps and the pages they show:
//
//   4 mode (13)          5, 11 source disk (21)      6, 12 target disk (7)
//   7, 13 target holds partitions (8)                8, 14 dynamic target (9)
//   9, 18, 25, 42, 43 structure (17)                 10 summary (10), automatic path
//   15 old disk use (14)   16 wipe method (15)       17, 41 transfer method (16)
//   19-24, 26-31, 35-40  the new-partition loop on the old disk (1 to 6)
//   32, 44 manual sizes (18)   33, 45 choose partition (19)   34, 46 its size (20)
//
// Each page passed queues its operations under its mark; Back undoes them to that mark.
#pragma once

#include <functional>
#include <memory>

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
  enum Mode : int32_t { MODE_AUTOMATIC = 0, MODE_MANUAL = 1 };
  enum OldDiskUse : int32_t { OLD_REPARTITION = 0, OLD_KEEP = 1, OLD_DESTROY = 2 };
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

  int32_t& mode() { return mode_; }
  int32_t& oldDiskUse() { return old_disk_use_; }
  int32_t& wipeMethod() { return wipe_method_; }
  int32_t& transfer() { return transfer_; }
  int32_t& resizeFlag() { return resize_flag_; }
  CvDaBrowser* resultBrowser() const { return result_browser_.get(); }
  uint32_t sourceDisk() const;

 protected:
  CvCloneWizard() = default;

 private:
  void addPages();
  // The source's map in its row, and below it the row of the target's map after the clone, both
  // drawn with `options`; the target's row.
  CvWizardBaseItem* sourceAndTargetMaps(CvWizardBaseItem* source_row, uint32_t options);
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

  Processor::AutoRef<CvDaBrowser> result_browser_;
  // The plan of the disks chosen, whose regions a plan from the target's layout needs again.
  std::unique_ptr<plan::ClonePlanner> planner_;
  int32_t mode_ = MODE_AUTOMATIC;
  int32_t old_disk_use_ = OLD_KEEP;
  int32_t wipe_method_ = 0;
  int32_t transfer_ = TRANSFER_PROPORTIONAL;
  int32_t resize_flag_ = 0;
  int manual_visits_ = 0;
  bool source_has_linux_ = false;
  // The last leavePage answered a jump, which the frame asks about next.
  bool redirected_ = false;
  CvWizardBaseSubitem* structure_error_icon_ = nullptr;
  CvWizardBaseSubitem* structure_error_text_ = nullptr;
  CvWizardBaseSubitem* manual_error_icon_ = nullptr;
  CvWizardBaseSubitem* manual_error_text_ = nullptr;
  CvWizardBaseSubitem* manual_back_icon_ = nullptr;
  CvWizardBaseSubitem* manual_back_text_ = nullptr;
  CvWizardBaseSubitem* choose_hint_icon_ = nullptr;
  CvWizardBaseSubitem* choose_hint_text_ = nullptr;
};
