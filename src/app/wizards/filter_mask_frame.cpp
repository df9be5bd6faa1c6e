/*
 * Builds the mask list and the column of buttons beside it, and carries out their commands. Edits
 * are made in the visible list first; synchronise() then copies its rows into the caller's vector,
 * which findMask() searches. A handler therefore looks for a duplicate before it changes the list,
 * while the two still agree row for row, and synchronises afterwards. The update handler keeps the
 * buttons in step with the list between commands. The caller's vector is held by pointer, so it
 * must outlive the frame.
 */
#include "app/wizards/filter_mask_frame.h"

#include "app/wizards/mask_dialog.h"
#include "gui/lists/list.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/shell.h"
#include "gui/widgets/button.h"
#include "texts/option_pages.h"

namespace {

// The three states of a button's icon are stacked in its picture.
constexpr uint32_t kButtonIconOptions = 0x218;
constexpr uint32_t kButtonOptions =
    ICON_BEFORE_TEXT | JUSTIFY_LEFT | FRAME_RAISED | FRAME_THICK | LAYOUT_FILL_X;
constexpr UiPadding kButtonPadding{8, 8, 2, 2};
// The dialog's icon is a single picture.
constexpr uint32_t kDialogIconOptions = IMAGE_OPAQUE;

// The wizard's help items of the frame's controls.
enum : int {
  HELP_ADD = 10100,
  HELP_REMOVE_ALL = 10101,
  HELP_REMOVE = 10102,
  HELP_EDIT = 10103,
  HELP_LIST = 10104,
};

}  // namespace

// A double click in the list shares the handler of Edit, which checks the current item itself, so
// a click while no row is current does nothing.
UI_DEFINE_CLASS(CvSVFilterMaskFrame, UiHorizontalFrame,
                on<&CvSVFilterMaskFrame::onCmdAdd>(SEL_COMMAND, CvSVFilterMaskFrame::ID_ADD),
                on<&CvSVFilterMaskFrame::onCmdEdit>(SEL_COMMAND, CvSVFilterMaskFrame::ID_EDIT),
                on<&CvSVFilterMaskFrame::onCmdRemove>(SEL_COMMAND, CvSVFilterMaskFrame::ID_REMOVE),
                on<&CvSVFilterMaskFrame::onCmdRemoveAll>(SEL_COMMAND,
                                                         CvSVFilterMaskFrame::ID_REMOVE_ALL),
                on<&CvSVFilterMaskFrame::onSelected>(SEL_SELECTED, CvSVFilterMaskFrame::ID_LIST),
                on<&CvSVFilterMaskFrame::onCmdEdit>(SEL_DOUBLECLICKED,
                                                    CvSVFilterMaskFrame::ID_LIST),
                on<&CvSVFilterMaskFrame::onUpdate>(SEL_UPDATE, 0));

CvSVFilterMaskFrame::CvSVFilterMaskFrame(UiComposite* parent, std::vector<UiString>* masks,
                                         uint32_t options)
    : UiHorizontalFrame(parent, options, {}, {}, 4, 4), masks_(masks) {
  // Null when the enclosing shell is of another type; the controls are then built all the same,
  // but not registered for help.
  auto* shell = dynamic_cast<UiShell*>(getShell());
  auto* left = new UiVerticalFrame(this, LAYOUT_FILL | FRAME_LINE, {}, {}, 0, 0);
  list_ = new UiList(left, 0, this, ID_LIST, LIST_SINGLE_SELECT | LAYOUT_FILL);
  if (shell) shell->registerButton(HELP_LIST, list_, texts::kMaskListHelp.number);

  auto* right = new UiVerticalFrame(this, LAYOUT_FILL_Y, {}, {2, 0, 0, 0}, 4, 4);
  const auto button = [&](TextId text, const char16_t* icon, UiMessageId id, uint32_t layout,
                          int help_item, TextId help) {
    auto* made =
        new UiButton(right, UiString(text), getApp()->getIconByName(icon, kButtonIconOptions), this,
                     id, kButtonOptions | layout, {}, kButtonPadding);
    if (shell) shell->registerButton(help_item, made, help.number);
    return made;
  };
  add_ = button(texts::kAddMask, u"icon_add_mask_16.png", ID_ADD, 0, HELP_ADD, texts::kAddMaskHelp);
  edit_ = button(texts::kEditMask, u"icon_edit_mask_16.png", ID_EDIT, 0, HELP_EDIT,
                 texts::kEditMaskHelp);
  remove_ = button(texts::kRemoveMask, u"icon_remove_mask_16.png", ID_REMOVE, 0, HELP_REMOVE,
                   texts::kRemoveMaskHelp);
  remove_all_ =
      button(texts::kRemoveAllMasks, u"icon_remove_all_masks_16.png", ID_REMOVE_ALL,
             LAYOUT_SIDE_BOTTOM | LAYOUT_BOTTOM, HELP_REMOVE_ALL, texts::kRemoveAllMasksHelp);

  // The rows must be in place before synchronise(), which empties the caller's vector and refills
  // it from the list; called earlier, it would wipe the masks passed in.
  if (masks_) {
    for (const UiString& mask : *masks_) list_->appendItem(mask);
  }
  synchronise();
}

int CvSVFilterMaskFrame::findMask(const UiString& mask) const {
  // Without a caller's vector nothing is ever found, so onCmdAdd() then takes a repeated mask as
  // new.
  if (!masks_) return -1;
  for (size_t i = 0; i < masks_->size(); ++i) {
    if ((*masks_)[i] == mask) return int(i);
  }
  return -1;
}

void CvSVFilterMaskFrame::synchronise() {
  if (masks_) {
    masks_->clear();
    for (int i = 0; i < list_->getNumItems(); ++i) masks_->push_back(list_->getItemText(i));
  }
  const int current = list_->getCurrentItem();
  if (current >= 0 && current < list_->getNumItems()) {
    list_->selectItem(current, true);
  } else {
    edit_->disable();
    remove_->disable();
  }
}

bool CvSVFilterMaskFrame::askMask(UiString& mask, bool adding) {
  UiIcon* icon = getApp()->getIconByName(
      adding ? u"icon_add_mask_32.png" : u"icon_edit_mask_32.png", kDialogIconOptions);
  // The dialog gets the address of `mask`, so the user's text comes back through it; `adding`
  // chooses nothing but the icon.
  CvSVMaskDialog dialog(getShell(), &mask, icon);
  dialog.create();
  return dialog.execute(PLACEMENT_OWNER) != 0;
}

UiResult CvSVFilterMaskFrame::onCmdAdd() {
  UiString mask;
  if (askMask(mask, true) && !mask.empty() && findMask(mask) < 0) {
    list_->appendItem(mask, nullptr, nullptr, true);
    list_->recalc();
    synchronise();
  }
  return 1;
}

UiResult CvSVFilterMaskFrame::onCmdEdit() {
  const int current = list_->getCurrentItem();
  if (current < 0 || current >= list_->getNumItems()) return 1;
  UiString mask = list_->getItemText(current);
  if (!askMask(mask, false) || mask.empty()) return 1;
  // The vector still holds the rows as they were before the edit, so its index is also the row's.
  // With rows a, b, c, editing c into a gives found 0 and current 2: row 2 becomes a, then row 0
  // goes, leaving b, a. The text is set first because removing an earlier row would shift the
  // edited one. In a list without repeats, unchanged text finds its own row and alters nothing.
  const int found = findMask(mask);
  if (found != current) {
    list_->setItemText(current, mask);
    // The list keeps one copy of a mask, where the edited one stood.
    if (found >= 0) list_->removeItem(found);
  }
  list_->recalc();
  synchronise();
  return 1;
}

UiResult CvSVFilterMaskFrame::onCmdRemove() {
  const int current = list_->getCurrentItem();
  if (current >= 0 && current < list_->getNumItems()) {
    list_->removeItem(current, true);
    list_->recalc();
    synchronise();
  }
  return 1;
}

UiResult CvSVFilterMaskFrame::onCmdRemoveAll() {
  list_->clearItems(true);
  list_->recalc();
  synchronise();
  return 1;
}

UiResult CvSVFilterMaskFrame::onSelected() {
  edit_->enable();
  remove_->enable();
  return 1;
}

UiResult CvSVFilterMaskFrame::onUpdate(const UiMessage& message) {
  // Remove all follows the frame's enabled state, Edit and Remove the list's. Without these guards
  // a disabled frame or list would have its buttons enabled again at the next update.
  if (isEnabled()) {
    if (list_->getNumItems() == 0) {
      remove_all_->disable();
    } else {
      remove_all_->enable();
    }
  }
  if (list_->isEnabled()) {
    const int current = list_->getCurrentItem();
    if (current < 0 || current >= list_->getNumItems()) {
      edit_->disable();
      remove_->disable();
    } else {
      edit_->enable();
      remove_->enable();
    }
  }
  return UiHorizontalFrame::onUpdate(message);
}
