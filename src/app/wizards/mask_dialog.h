// The small dialog in which one exclusion mask is typed: a file name, a path or a pattern. OK is
// offered only while the field is not empty; the field keeps a history of the masks accepted.
//
//   UiString mask;                                  // empty: the dialog adds
//   CvSVMaskDialog dialog(owner, &mask, icon);
//   if (dialog.execute(PLACEMENT_OWNER)) ...        // mask holds what was typed
#pragma once

#include "gui/dialogs/operation_dialog.h"

class CvHistoryField;

class CvSVMaskDialog : public CvOperationDialog {
  UI_CLASS(CvSVMaskDialog);

 public:
  enum : UiMessageId { ID_MASK = 69 };
  static constexpr int kHelpTopic = 101001;

  CvSVMaskDialog(UiWindow* owner, UiString* mask, UiIcon* icon);

  void create() override;
  // As high as the contents need at the width it has.
  int getMinimumHeight(int width) override;

  CvHistoryField* maskField() const { return field_; }

 protected:
  CvSVMaskDialog() = default;

 private:
  UiResult onCmdAccept(const UiMessage& message);
  UiResult onChgMask(const UiMessage& message);
  UiResult onCmdHelp(const UiMessage& message);

  UiString* mask_ = nullptr;
  CvHistoryField* field_ = nullptr;
  bool built_ = false;
};
