#include "app/wizards/restore_letter_box.h"

#include "engine/core/da_api.h"
#include "gui/lists/combo_box.h"

namespace {

// A list the user cannot type into, at a fixed x.
constexpr uint32_t kBoxOptions = COMBOBOX_STATIC | FRAME_LINE | LAYOUT_FIX_X;
constexpr UiRectangle kBoxBounds{50, 0, 0, 0};

bool isOffered(char letter) { return letter >= 'C' && letter <= 'Z'; }
uint32_t bitOf(char letter) { return 1u << (letter - 'C'); }

}  // namespace

CvRestoreLetterBox::CvRestoreLetterBox(uint8_t* letter)
    : CvWizardBaseSubitem(-1, UiString(), UiString(), 0, nullptr), letter_(letter) {
  setVariable(&list_index_);
}

UiComboBox* CvRestoreLetterBox::comboBox() const { return dynamic_cast<UiComboBox*>(control_); }

void CvRestoreLetterBox::createControl(UiComposite* parent, UiObject* target, uint32_t selector) {
  control_ = new UiComboBox(parent, kColumns, kVisibleRows, target, UiMessageId(selector),
                            kBoxOptions, kBoxBounds, UiPadding::all(2));
}

void CvRestoreLetterBox::load(void* /*argument*/) {
  UiComboBox* box = comboBox();
  if (!box) return;
  uint32_t free = da_api_get(DaId::free_letters).As<uint32_t>();
  // The partition's own letter is always offered.
  const char own = da_api_get(DaId::letter).As<char>();
  if (isOffered(own)) free |= bitOf(own);

  // Coming back to the page shows the list anew, not twice.
  box->clearItems();
  list_index_ = 0;
  int count = -1;
  bool first = true;
  char chosen = 'C';
  for (char letter = 'C'; letter <= 'Z'; ++letter) {
    if (!(free & bitOf(letter))) continue;
    const char16_t text[] = {char16_t(letter), u':', 0};
    box->appendItem(UiString(text));
    ++count;
    if ((letter_ && letter == char(*letter_)) || first) {
      list_index_ = count;
      chosen = letter;
      first = false;
    }
  }
  if (box->getNumItems() > 0) {
    box->setCurrentItem(list_index_);
    if (letter_) *letter_ = uint8_t(chosen);
  }
}

bool CvRestoreLetterBox::store(void* /*variable*/) {
  UiComboBox* box = comboBox();
  if (!box) return false;
  const int current = box->getCurrentItem();
  if (current == list_index_) return false;
  if (current < 0 || current >= box->getNumItems()) return false;
  const UiString text = box->getItemText(current);
  if (letter_ && !text.empty()) *letter_ = uint8_t(text.view()[0]);
  list_index_ = current;
  return true;
}
