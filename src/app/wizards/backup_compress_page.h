// The option page of the archive's compression level. For a backup of disks and partitions it also
// estimates the archive's size, how long the backup takes and how many removable media it fills:
// the time rests on the compressor's speed on this computer, measured once per process, and on the
// target disk's speed, and the speed expected is handed to the engine as its backup speed.
//
//   CvBackupCompressPage::attachToItem(record, files, disks, &level, &no_estimate);
#pragma once

#include <cstdint>

#include "gui/wizard/page_record.h"
#include "gui/wizard/wizard_page.h"

class CvDaBrowser;
class CvFileBrowser;
class CvTextView;
class UiApp;
class UiDataTarget;
class UiGroupBox;
class UiRadioButton;

class CvBackupCompressPage : public CvWizardPage {
  UI_CLASS(CvBackupCompressPage);

 public:
  static constexpr int kLevels = 4;

  class UserData : public Processor::RefObject {
   public:
    UserData(CvFileBrowser* files, CvDaBrowser* disks, int32_t* level, int32_t* no_estimate)
        : files(files), disks(disks), level(level), noEstimate(no_estimate) {}
    CvFileBrowser* const files;
    CvDaBrowser* const disks;
    int32_t* const level;
    int32_t* const noEstimate;
  };

  CvBackupCompressPage() = default;
  ~CvBackupCompressPage() override;

  static void attachToItem(CvWizardPageRecord& record, CvFileBrowser* files, CvDaBrowser* disks,
                           int32_t* level, int32_t* no_estimate);

  bool setup(const CvWizardPageSetup& setup) override;
  void setUserData(const Processor::AutoRef<Processor::RefObject>& data) override;
  void updateDescription();

  // Bytes a second that the compressor reaches at a level 1 to 3; 1 for any other level.
  static double compressorSpeed(int level, UiApp* app);
  // How a number of seconds reads: "1 минута 10 секунд".
  static UiString durationText(uint64_t seconds);
  // The estimate for a level and a number of bytes used, at the speed expected.
  UiString estimateText(int level, double used, double speed);

  CvTextView* descriptionView() const { return description_view_; }
  UiRadioButton* levelButton(int level) const { return buttons_[level]; }

  UiResult onCmdLevel();

 private:
  double effectiveSpeed(int level);
  int32_t targetMediaKind();
  UiApp* app() const;

  CvFileBrowser* files_ = nullptr;
  CvDaBrowser* disks_ = nullptr;
  UiDataTarget* level_target_ = nullptr;
  int32_t* level_ = nullptr;
  CvTextView* description_view_ = nullptr;
  UiGroupBox* description_box_ = nullptr;
  int32_t* no_estimate_ = nullptr;
  UiRadioButton* buttons_[kLevels] = {};
};
