/*
 * Edits a header's column order and visibility on a list of rows and writes the result back only
 * on OK. The constructor makes a row for each column that may be offered and ties it to the
 * column's record through the row's data. Up and Down exchange the contents of neighbouring rows,
 * so the header stays untouched while the user works. apply() then reads the rows from top to
 * bottom and moves, shows or hides the columns to match.
 */
#include "gui/browser/choose_details_dialog.h"

#include <vector>

#include "gui/browser/column_header.h"
#include "gui/browser/icon_item.h"
#include "gui/browser/simple_list.h"
#include "gui/desktop/mdi.h"
#include "gui/toolkit/app.h"
#include "gui/widgets/button.h"
#include "gui/widgets/label.h"
#include "gui/widgets/line_frames.h"
#include "texts/icon_list.h"

// clang-format off
UI_DEFINE_CLASS(CvChooseDetailsDialog, UiDialogBox,
    on<&CvChooseDetailsDialog::onMove>(SEL_COMMAND, CvChooseDetailsDialog::ID_ROW_UP,
                                       CvChooseDetailsDialog::ID_ROW_DOWN),
    on<&CvChooseDetailsDialog::onApply>(SEL_COMMAND, CvChooseDetailsDialog::ID_APPLY));
// clang-format on

namespace {

constexpr uint32_t kDialogDecorations = DECOR_CAPTION | DECOR_CLOSE | DECOR_BORDER | DECOR_RESIZE;
constexpr uint32_t kButtonOptions = FRAME_RAISED | FRAME_THICK | ICON_BEFORE_TEXT;
// The row buttons keep room beside their texts, as the dialog's own buttons do.
constexpr UiPadding kButtonPadding{10, 10, 2, 2};

// A column both hidden and fixed is left out, since its mark could not be changed to show it. One
// that is only fixed gets a row with a disabled mark, and one that is only hidden gets an
// unchecked row.
bool isOfferable(uint32_t flags) {
  return !(flags & CvIconList::COLUMN_NOT_OFFERED) &&
         (flags & (CvIconList::COLUMN_HIDDEN | CvIconList::COLUMN_FIXED)) !=
             (CvIconList::COLUMN_HIDDEN | CvIconList::COLUMN_FIXED);
}

}  // namespace

CvChooseDetailsDialog::CvChooseDetailsDialog(UiWindow* owner, CvHeader* header)
    : UiDialogBox(owner, UiString(texts::kChooseColumnsTitle), nullptr, nullptr, kDialogDecorations,
                  {0, 0, 0, 350}, UiPadding::all(10), 4, 4),
      header_(header) {
  setHelpTopic(kHelpContext);
  auto* column = new UiVerticalFrame(this, LAYOUT_FILL, {}, {}, 4, 4);
  new UiLabel(column, UiString(texts::kChooseColumnsPrompt), nullptr, JUSTIFY_LEFT | LAYOUT_FILL_X,
              {}, UiPadding::all(2));
  auto* middle = new UiHorizontalFrame(column, LAYOUT_FILL, {}, {}, 0, 0);
  auto* holder =
      new UiVerticalFrame(middle, LAYOUT_FILL | FRAME_SUNKEN | FRAME_THICK, {}, {}, 4, 4);
  auto* buttons =
      new UiVerticalFrame(middle, PACK_UNIFORM_WIDTH | LAYOUT_FILL_Y, {}, UiPadding::all(4), 4, 4);
  auto* up = new UiButton(buttons, UiString(texts::kButtonUp), nullptr, this, ID_ROW_UP,
                          kButtonOptions, {}, kButtonPadding);
  auto* down = new UiButton(buttons, UiString(texts::kButtonDown), nullptr, this, ID_ROW_DOWN,
                            kButtonOptions, {}, kButtonPadding);
  auto* row = new UiHorizontalFrame(column, PACK_UNIFORM_WIDTH | LAYOUT_RIGHT | LAYOUT_FILL_X, {},
                                    UiPadding::all(4), 4, 4);
  auto* ok = new UiButton(row, UiString(texts::kButtonOk), nullptr, this, ID_APPLY,
                          kButtonOptions | BUTTON_DEFAULT | BUTTON_INITIAL, {}, kButtonPadding);
  auto* cancel = new UiButton(row, UiString(texts::kButtonCancel), nullptr, this,
                              UiDialogBox::ID_CANCEL, kButtonOptions, {}, kButtonPadding);
  if (getApp() && getApp()->dialogsUndecorated()) {
    new UiButton(row, UiString(texts::kButtonHelp), nullptr, this, ID_HELP_BUTTON, kButtonOptions,
                 {}, kButtonPadding);
  }

  // The list must not sort: apply() takes the order of the rows as the order of the columns.
  list_ = new CvSimpleList(holder, CvIconList::ICONLIST_NO_SORTING | LAYOUT_FILL, this, ID_LIST);
  list_->addColumn({}, 0x1b20, CvColumnInfo::kCheckColumn);
  list_->addColumn(UiString(texts::kColumnsHeader), 0x1920, 0);
  list_->setBrowserOptions(list_->browserOptions() | CvBrowser::BROWSE_CHOOSE_CHECKED);
  for (int index = 0; header_ && index < header_->getNumItems(); ++index) {
    CvColumnInfo& record = header_->column(index);
    if (!isOfferable(record.flags)) continue;
    CvIconItem* entry = list_->appendItem(record.text);
    if (!entry) continue;
    list_->setItemChecked(entry, !(record.flags & CvIconList::COLUMN_HIDDEN), false);
    list_->setItemEnabled(entry, !(record.flags & CvIconList::COLUMN_FIXED), false);
    // The row points at the header's own record, not at a copy, so the header must keep its
    // columns while the dialog is in use. The record belongs to its header item by pointer, so its
    // address does not depend on the column's place.
    entry->item()->setData(reinterpret_cast<intptr_t>(&record));
  }

  setControlHelp(HELP_LIST, list_, UiString(texts::kColumnListHelp));
  setControlHelp(HELP_UP, up, UiString(texts::kMoveColumnHelp));
  setControlHelp(HELP_DOWN, down, UiString(texts::kMoveColumnHelp));
  setControlHelp(HELP_OK, ok, UiString(texts::kAcceptColumnsHelp));
  setControlHelp(HELP_CANCEL, cancel, UiString(texts::kCancelColumnsHelp));
}

// The row objects stay where they are and only their contents change places. The record pointer
// must travel with the text and marks, or apply() would act on a different column from the one the
// row shows.
void CvChooseDetailsDialog::swapRows(CvIconItem* first, CvIconItem* second) {
  if (!first || !second || first == second) return;
  const intptr_t data = first->item()->getData();
  first->item()->setData(second->item()->getData());
  second->item()->setData(data);
  const UiString text = first->getCellText(CvIconItem::kLabelKey);
  first->setCellText(CvIconItem::kLabelKey, second->getCellText(CvIconItem::kLabelKey));
  second->setCellText(CvIconItem::kLabelKey, text);
  const bool checked = list_->isItemChecked(first);
  list_->setItemChecked(first, list_->isItemChecked(second), true);
  list_->setItemChecked(second, checked, true);
  const bool enabled = list_->isItemEnabled(first);
  list_->setItemEnabled(first, list_->isItemEnabled(second), true);
  list_->setItemEnabled(second, enabled, true);
}

UiResult CvChooseDetailsDialog::onMove(const UiMessage& message) {
  CvIconItem* current = list_->currentNode();
  if (!current) return 0;
  std::vector<CvIconItem*> rows;
  // The rows are gathered first so that the neighbour on either side can be reached by position.
  for (CvIconItem* row = list_->findFirst(); row; row = list_->findNext()) rows.push_back(row);
  auto at = std::find(rows.begin(), rows.end(), current);
  if (at == rows.end()) return 0;
  CvIconItem* other = nullptr;
  if (message.id() == ID_ROW_UP) {
    if (at == rows.begin()) return 0;
    other = *(at - 1);
  } else {
    if (at + 1 == rows.end()) return 0;
    other = *(at + 1);
  }
  // The selection goes to the neighbour before the contents are swapped, so it stays with the
  // column being moved. With rows A, B, C and C selected, Up selects the second row and then
  // swaps, which gives A, C, B with C still selected.
  list_->setItemSelected(current, false, true);
  list_->setCurrent(other, true);
  list_->setItemSelected(other, true, true);
  swapRows(other, current);
  return 0;
}

// Works like a selection sort: each row's column is swapped into the next place. With columns
// Name, Size, Date and rows Date, Name, Size, the first swap gives Date, Size, Name, the second
// gives Date, Name, Size, and the third row is already in place.
void CvChooseDetailsDialog::apply() {
  if (!header_) return;
  int place = 0;
  for (CvIconItem* row = list_->findFirst(); row && place < header_->getNumItems();
       row = list_->findNext()) {
    // Columns that are marked as not offered have no row and keep their places.
    while (place < header_->getNumItems() &&
           (header_->column(place).flags & CvIconList::COLUMN_NOT_OFFERED)) {
      ++place;
    }
    if (place >= header_->getNumItems()) break;
    const auto* record = reinterpret_cast<const CvColumnInfo*>(row->item()->getData());
    // Looked up again for each row, because earlier swaps may have moved the column.
    const int index = record ? header_->columnIndex(record->id) : -1;
    if (index >= 0) {
      if (index != place) header_->swapItems(place, index, true);
      // By now the column stands at `place`. Both calls return early when the state already
      // matches, so an unchanged mark sends no show or hide message.
      if (list_->isItemChecked(row)) {
        header_->showColumn(place, true);
      } else {
        header_->hideColumn(place, true);
      }
    }
    ++place;
  }
}

// The header is written before the dialog's own accept handling runs. Cancel sends a different
// command and does not come through here.
UiResult CvChooseDetailsDialog::onApply(const UiMessage&) {
  apply();
  return onCmdAccept();
}
