/*
 * Lays out a list and a column of buttons inside a packer. The constructor makes the list and the
 * empty column, and addButton() then fills the column. The list and the buttons have the packer as
 * their target, so their messages arrive there, and the packer's class must map the ids passed in.
 */
#include "app/wizards/list_packer_frame.h"

#include "gui/lists/list.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/shell.h"
#include "gui/widgets/button.h"
#include "gui/widgets/line_frames.h"

namespace {

// The three states of a button's icon are stacked in its picture.
constexpr uint32_t kButtonIconOptions = 0x218;
constexpr uint32_t kButtonOptions = ICON_BEFORE_TEXT | JUSTIFY_LEFT | FRAME_RAISED | FRAME_THICK |
                                    LAYOUT_FILL_X | LAYOUT_TOP | LAYOUT_LEFT;
constexpr UiPadding kButtonPadding{8, 8, 2, 2};

}  // namespace

// The packer must not be null, as its shell is read at once. Where that shell is not a UiShell,
// shell_ stays null and the controls are not registered for help.
ListPackerFrame::ListPackerFrame(UiComposite* packer, UiMessageId list_id, uint32_t list_options,
                                 int list_hint, TextId list_help)
    : packer_(packer), shell_(dynamic_cast<UiShell*>(packer->getShell())) {
  auto* row = new UiHorizontalFrame(packer, LAYOUT_FILL, {}, {}, 4, 4);
  auto* framed = new UiHorizontalFrame(row, LAYOUT_FILL | FRAME_LINE, {}, {}, 4, 4);
  list_ = new UiList(framed, 0, packer, list_id, list_options | LAYOUT_FILL);
  if (shell_) shell_->registerButton(list_hint, list_, list_help.number);
  buttons_ = new UiVerticalFrame(row, LAYOUT_FILL_Y | PACK_UNIFORM_WIDTH, {}, {}, 4, 4);
}

UiButton* ListPackerFrame::addButton(TextId label, const char16_t* icon, UiMessageId id, int hint,
                                     TextId help, bool at_bottom) {
  // The bottom options are added to the common ones, to set a button apart at the column's lower
  // end.
  const uint32_t layout = at_bottom ? LAYOUT_SIDE_BOTTOM | LAYOUT_BOTTOM : 0;
  auto* button = new UiButton(buttons_, UiString(label),
                              packer_->getApp()->getIconByName(icon, kButtonIconOptions), packer_,
                              id, kButtonOptions | layout, {}, kButtonPadding);
  if (shell_) shell_->registerButton(hint, button, help.number);
  return button;
}

UiResult ListPackerFrame::answerEnabled(const UiMessage& message, bool enabled) {
  // The state goes back to the sender as a command, so a packer's update handler can grey or
  // enable its button by returning this call. A message without a sender still gets 1.
  if (message.sender) {
    message.sender->handle(nullptr, uiSelector(SEL_COMMAND, enabled ? ID_ENABLE : ID_DISABLE),
                           nullptr);
  }
  return 1;
}
