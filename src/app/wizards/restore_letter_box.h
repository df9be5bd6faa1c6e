// The drop-down list on a restore page from which the user picks the drive letter of a restored
// partition: the letters free at the moment and the one the partition already has. The caller owns
// the letter ('C' to 'Z'); the box writes it when the list is shown and when the user picks.
#pragma once

#include <cstdint>

#include "gui/wizard/page_subitems.h"

class UiComboBox;

class CvRestoreLetterBox : public CvWizardBaseSubitem {
 public:
  static constexpr int kColumns = 3;
  static constexpr int kVisibleRows = 8;

  explicit CvRestoreLetterBox(uint8_t* letter);

  void createControl(UiComposite* parent, UiObject* target, uint32_t selector) override;
  // Fills the list anew from the engine's free letters and the current selection's own letter,
  // and selects the caller's letter when it is listed, else the first one.
  void load(void* argument = nullptr) override;
  // True when the user picked another entry.
  bool store(void* variable) override;

  UiComboBox* comboBox() const;
  int listIndex() const { return list_index_; }

 private:
  int32_t list_index_ = -1;
  uint8_t* letter_;
};
