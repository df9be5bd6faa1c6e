// The dialog that lets the user choose which detail columns of a list show, and in which order:
// one checked row per offered column, with Up and Down. OK writes the order and the visibility
// back into the header, which tells the list.
#pragma once

#include "gui/desktop/top_window.h"

class CvHeader;
class CvIconItem;
class CvSimpleList;

class CvChooseDetailsDialog : public UiDialogBox {
  UI_CLASS(CvChooseDetailsDialog);

 public:
  enum : UiMessageId {
    ID_HELP_BUTTON = 62,
    ID_LIST = 69,
    ID_ROW_UP = 70,
    ID_ROW_DOWN = 71,
    ID_APPLY = 68,
  };
  // The dialog's help context, and the keys of its control help.
  static constexpr UiHelpTopic kHelpContext = 1000;
  enum : uint32_t { HELP_OK = 0, HELP_CANCEL = 1, HELP_LIST = 5, HELP_UP = 6, HELP_DOWN = 7 };

  CvChooseDetailsDialog(UiWindow* owner, CvHeader* header);

  int getMinimumWidth() override { return 300; }
  int getMinHeight() const override { return 350; }

  CvSimpleList* list() const { return list_; }
  // Exchanges what two rows show: the column, the text, the check mark and whether it may change.
  void swapRows(CvIconItem* first, CvIconItem* second);
  // Writes the rows' order and check marks into the header.
  void apply();

 protected:
  CvChooseDetailsDialog() = default;

 private:
  UiResult onMove(const UiMessage& message);
  UiResult onApply(const UiMessage& message);

  CvHeader* header_ = nullptr;
  CvSimpleList* list_ = nullptr;
};
