// What a wizard knows of one of its pages. A wizard copies the record it is given, so the caller's
// record may be a temporary.
#pragma once

#include <climits>
#include <cstdint>
#include <map>

#include "framework/object/auto_ref.h"
#include "framework/object/ref_object.h"
#include "gui/base/color.h"
#include "gui/base/object.h"
#include "gui/base/string.h"

class CvWizardBaseItem;
class CvWizardDialog;
class CvWizardPage;
class UiPacker;

// How the page is made.
enum CvWizardPageKind : int {
  PAGE_KIND_ITEMS = 0,      // from the record's chain of items
  PAGE_KIND_CLASS = 1,      // an object of the record's page class
  PAGE_KIND_SUBWIZARD = 2,  // a nested wizard, which runs inside this one
};

inline constexpr uint32_t PAGE_WELCOME = 0x1;  // on the welcome panel: side pictures, no banner
inline constexpr uint32_t PAGE_KEEP = 0x2;     // leaving hides the page instead of destroying it
inline constexpr uint32_t PAGE_RETURN_POINT = 0x4;  // Back from here skips the pages of its group
inline constexpr uint32_t PAGE_IN_GROUP = 0x8;      // belongs to the group of the last return point
inline constexpr uint32_t PAGE_PROCEED = 0x10;      // Next reads "Приступить"
inline constexpr uint32_t PAGE_FINISH = 0x20;       // Next reads "Завершить"
inline constexpr uint32_t PAGE_VERTICAL = 0x20000;  // items in a column instead of a matrix
inline constexpr uint32_t PAGE_SHARED_ITEMS = 0x40000;      // the record does not own its items
inline constexpr uint32_t PAGE_KEEP_NEXT_LABEL = 0x100000;  // Next keeps its label
inline constexpr uint32_t PAGE_OWN_COLOR = 0x200000;        // the banner takes headerColor

// The answers of navigation. A handler's answer is a pointer-wide UiResult; compare it only after
// narrowing it to 32 bits, or kWizardRefuse reads as positive.
inline constexpr int32_t kWizardBeforeFirst = -1;
inline constexpr int32_t kWizardPastLast = INT_MAX;
inline constexpr int32_t kWizardRefuse = int32_t(0x80000003u);
inline int32_t wizardAnswer(UiResult result) { return static_cast<int32_t>(result); }

struct CvWizardPageRecord {
  int id = -1;
  int kind = PAGE_KIND_ITEMS;
  UiString title;
  UiString description;
  UiColorRef headerColor = UiColor(0xFFFFFFFF);
  UiColorRef textColor = UiColor(0xFF000000);
  uint32_t flags = 0;
  int extra = 0;
  const UiMetaClass* pageClass = nullptr;
  CvWizardBaseItem* rootItem = nullptr;
  CvWizardDialog* subwizard = nullptr;
  int helpContext = 0;
  std::map<uint32_t, UiString> helpTexts;
  Processor::AutoRef<Processor::RefObject> userData;

  // Run-time state, kept by the wizard.
  int shownIndex = -1;
  int returnPoint = -1;  // of history records
  UiPacker* frame = nullptr;
  CvWizardPage* page = nullptr;
};
