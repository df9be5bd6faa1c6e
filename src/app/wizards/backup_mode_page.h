// The backup policy page: always full backups, or incremental or differential ones with, for each,
// an optional count after which a new full backup is made. The page edits the wizard's own fields
// through their addresses and keeps no copy.
//
//   CvSVBackupModePage::attachToItem(record, &mode, &inc, &inc_on, &diff, &diff_on);
#pragma once

#include <cstdint>

#include "framework/object/ref_object.h"
#include "gui/wizard/page_record.h"
#include "gui/wizard/wizard_page.h"

class CvTextView;

class CvSVBackupModePage : public CvWizardPage {
  UI_CLASS(CvSVBackupModePage);

 public:
  enum : UiMessageId {
    ID_FULL = 0,
    ID_INCREMENTAL,
    ID_DIFFERENTIAL,
    ID_INCREMENTAL_LIMIT_ON,
    ID_DIFFERENTIAL_LIMIT_ON,
    ID_INCREMENTAL_LIMIT,
    ID_DIFFERENTIAL_LIMIT,
    ID_INCREMENTAL_UNIT,
    ID_DIFFERENTIAL_UNIT,
    ID_FULL_TEXT,
    ID_INCREMENTAL_TEXT,
    ID_DIFFERENTIAL_TEXT,
  };

  class BackupModeData : public Processor::RefObject {
   public:
    int32_t* mode = nullptr;
    int32_t* incrementalLimit = nullptr;
    bool* incrementalLimitOn = nullptr;
    int32_t* differentialLimit = nullptr;
    bool* differentialLimitOn = nullptr;
  };

  CvSVBackupModePage() = default;

  static void attachToItem(CvWizardPageRecord& record, int32_t* mode, int32_t* incremental,
                           bool* incremental_on, int32_t* differential, bool* differential_on);

  bool setup(const CvWizardPageSetup& setup) override;
  void setUserData(const Processor::AutoRef<Processor::RefObject>& data) override;

  CvTextView* description(int mode) const {
    return mode >= 0 && mode < 3 ? descriptions_[mode] : nullptr;
  }

  UiResult onCmdMode(const UiMessage& message);
  UiResult onUpdMode(const UiMessage& message);
  UiResult onCmdLimitOn(const UiMessage& message);
  UiResult onUpdLimitOn(const UiMessage& message);
  UiResult onUpdLimit(const UiMessage& message);
  UiResult onUpdText(const UiMessage& message);
  UiResult onCmdLimit(const UiMessage& message);

 private:
  // Only the description of the chosen mode shows.
  void showDescription();

  Processor::AutoRef<BackupModeData> data_;
  CvTextView* descriptions_[3] = {};
};
