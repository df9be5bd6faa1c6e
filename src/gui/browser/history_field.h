// An editable combo box that remembers what the user entered, most recent first, in the settings
// section named by the field's name. Only the items whose data is kHistoryData are history; the
// owner may add others, which are neither saved nor compared.
#pragma once

#include <cstdint>

#include "gui/lists/combo_box.h"

// Compare entries with regard to case.
inline constexpr uint32_t HISTORYFIELD_CASE_SENSITIVE = 0x40000000;

class CvHistoryField : public UiComboBox {
  UI_CLASS(CvHistoryField);

 public:
  static inline void* const kHistoryData = reinterpret_cast<void*>(intptr_t(-1));
  static constexpr int kVisibleRows = 10;

  CvHistoryField(UiComposite* parent, int columns, UiObject* target = nullptr,
                 UiMessageId message = 0, uint32_t options = 0, const UiRectangle& bounds = {},
                 const UiPadding& padding = UiPadding::all(2));

  // Records the current text as the newest entry.
  void addToHistory();
  virtual void loadHistory(const UiString& section);
  virtual void saveHistory(const UiString& section);
  bool isHistoryChanged() const { return changed_; }

  void create() override;
  void destroy() override;

 protected:
  CvHistoryField() = default;

 private:
  bool loaded_ = false;
  bool changed_ = false;
};
