// The option page of the archive's volume size: automatic (a volume ends only where the medium is
// full) or a fixed size, typed or chosen among the sizes of common removable media.
//
//   int64_t size = CvBackupSplitPage::kAutomatic;
//   CvBackupSplitPage::attachToItem(record, &size);
#pragma once

#include <cstdint>

#include "gui/lists/combo_box.h"
#include "gui/wizard/page_record.h"
#include "gui/wizard/wizard_page.h"

class CvTextView;

class CvFileSplitComboBox : public UiComboBox {
  UI_CLASS(CvFileSplitComboBox);

 public:
  static constexpr int64_t kLargest = int64_t(1) << 60;

  CvFileSplitComboBox(UiComposite* parent, UiObject* target, UiMessageId message, uint32_t options);

  // Shown as a size; bounded to 0 .. kLargest.
  void setSize(int64_t size);
  // What the field holds: a preset's exact bytes, or the size typed, bounded as setSize.
  int64_t size() const;

 protected:
  CvFileSplitComboBox() = default;

 private:
  int64_t size_ = 0;
};

class CvBackupSplitPage : public CvWizardPage {
  UI_CLASS(CvBackupSplitPage);

 public:
  static constexpr int64_t kAutomatic = INT64_MAX;
  enum : UiMessageId { ID_AUTOMATIC = 0, ID_FIXED = 1, ID_SIZE = 2 };

  CvBackupSplitPage() = default;

  static void attachToItem(CvWizardPageRecord& record, int64_t* size);

  bool setup(const CvWizardPageSetup& setup) override;
  bool onNext() override;
  void setUserData(const Processor::AutoRef<Processor::RefObject>& data) override;
  // The combo box and the description follow the choice.
  void refresh();

  CvFileSplitComboBox* comboBox() const { return combo_box_; }
  CvTextView* description() const { return description_; }

  UiResult onUpdChoice(const UiMessage& message);
  UiResult onCmdChoice(const UiMessage& message);

 private:
  int64_t* size_ = nullptr;
  CvFileSplitComboBox* combo_box_ = nullptr;
  CvTextView* description_ = nullptr;
};
