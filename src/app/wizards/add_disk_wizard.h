// The wizard that prepares a newly installed disk: the user picks the disk, lets the wizard delete
// the partitions it holds, and makes any number of partitions on it, each with its file system,
// type, size, place and label. The main window's verb "clone_additional" opens it.
//
//   0 welcome   4 target disk   5, 6 the target holds partitions   7 new partition
//   8 free space   9 file system   10 partition type   11 size   12 label   1 summary
//   3 nothing to do (the page that commits nothing)
#pragma once

#include "app/wizards/mover_wizard.h"

class CvAddDiskWizard : public CvMoverWizard {
  UI_CLASS(CvAddDiskWizard);

 public:
  enum : int {
    STEP_TARGET = 4,
    STEP_TARGET_PARTITIONS = 5,
    STEP_TARGET_DYNAMIC = 6,
    STEP_NEW_PARTITION = 7,
    STEP_FREE_SPACE = 8,
    STEP_FILE_SYSTEM = 9,
    STEP_PARTITION_TYPE = 10,
    STEP_SIZE = 11,
    STEP_LABEL = 12,
  };

  explicit CvAddDiskWizard(UiWindow* owner);
  ~CvAddDiskWizard() override;

  int nextPage(int step) override;
  int pageIdOfIndex(int step) override;
  void onFinish() override;
  void updateHeader(CvWizardPageRecord& record) override;
  UiResult onPageUpdate(UiObject* sender, int step, void* data) override;
  int leavePage(int step) override;
  bool enterPage(int step) override;
  void onPageReady(int step) override;

 protected:
  CvAddDiskWizard() = default;
};
