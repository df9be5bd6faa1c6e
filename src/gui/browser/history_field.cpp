#include "gui/browser/history_field.h"

#include "gui/base/settings.h"
#include "gui/toolkit/app.h"

UI_DEFINE_CLASS(CvHistoryField, UiComboBox);

CvHistoryField::CvHistoryField(UiComposite* parent, int columns, UiObject* target,
                               UiMessageId message, uint32_t options, const UiRectangle& bounds,
                               const UiPadding& padding)
    : UiComboBox(parent, columns, kVisibleRows, target, message, options, bounds, padding) {}

void CvHistoryField::addToHistory() {
  const UiString text = getText();
  if (text.empty()) return;
  const bool exact = hasOption(HISTORYFIELD_CASE_SENSITIVE);
  for (int index = 0; index < getNumItems() && getItemData(index) == kHistoryData; ++index) {
    const UiString entry = getItemText(index);
    if (exact ? entry == text : UiString::compareCase(entry, text) == 0) {
      removeItem(index);
      break;
    }
  }
  insertItem(0, text, kHistoryData);
  setCurrentItem(0);
  changed_ = true;
}

void CvHistoryField::loadHistory(const UiString& section) {
  UiRegistry* registry = getApp()->getRegistry();
  if (!registry) return;
  for (int n = 0;; ++n) {
    const UiString key = UiString::fromInt(n);
    if (!registry->existingEntry(section, key)) break;
    appendItem(registry->readStringEntry(section, key), kHistoryData);
  }
}

void CvHistoryField::saveHistory(const UiString& section) {
  UiRegistry* registry = getApp()->getRegistry();
  if (!registry) return;
  int n = 0;
  for (int index = 0; index < getNumItems(); ++index) {
    if (getItemData(index) != kHistoryData) continue;
    registry->writeStringEntry(section, UiString::fromInt(n++), getItemText(index));
  }
}

void CvHistoryField::create() {
  if (!loaded_ && !getName().empty()) loadHistory(getName());
  loaded_ = true;
  UiComboBox::create();
}

void CvHistoryField::destroy() {
  UiComboBox::destroy();
  if (changed_ && !getName().empty()) saveHistory(getName());
  changed_ = false;
}
