// The frame that the wizards' list packers share: a framed list that fills the packer and, beside
// it, a column of buttons of one width, each with its icon before the text and a hint in the
// shell. The list and the buttons send their messages to the packer.
//
//   ListPackerFrame frame(this, ID_LIST, LIST_SINGLE_SELECT, HINT_LIST, texts::kListHelp);
//   add_ = frame.addButton(texts::kAdd, u"icon_add_mask_16.png", ID_ADD, HINT_ADD,
//   texts::kAddHelp);
#pragma once

#include "gui/base/message.h"
#include "runtime/catalogue/text.h"

class UiButton;
class UiComposite;
class UiList;
class UiShell;

class ListPackerFrame {
 public:
  // Builds the row in `packer`. Without a shell above the packer no hint is registered.
  ListPackerFrame(UiComposite* packer, UiMessageId list_id, uint32_t list_options, int list_hint,
                  TextId list_help);

  UiList* list() const { return list_; }
  // The next button of the column; `at_bottom` puts it at the column's foot.
  UiButton* addButton(TextId label, const char16_t* icon, UiMessageId id, int hint, TextId help,
                      bool at_bottom = false);

  // Answers a button's update with enable or disable.
  static UiResult answerEnabled(const UiMessage& message, bool enabled);

 private:
  UiComposite* packer_;
  UiShell* shell_;
  UiList* list_ = nullptr;
  UiComposite* buttons_ = nullptr;
};
