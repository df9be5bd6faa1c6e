// The record of a wizard page with its heading and help topic, before its items are added.
//
//   CvWizardPageRecord record = cvPageRecord(kOptionsPage, PAGE_VERTICAL, texts::kTitle,
//                                            texts::kDescription, kHelpOptions);
#pragma once

#include <cstdint>

#include "gui/base/string.h"
#include "gui/wizard/page_record.h"
#include "runtime/catalogue/text.h"

inline CvWizardPageRecord cvPageRecord(int id, uint32_t flags, TextId title, TextId description,
                                       int help) {
  CvWizardPageRecord record;
  record.id = id;
  record.flags = flags;
  record.title = UiString(title);
  record.description = UiString(description);
  record.helpContext = help;
  return record;
}
