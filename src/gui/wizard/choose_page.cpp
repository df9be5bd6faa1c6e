#include "gui/wizard/choose_page.h"

#include <algorithm>
#include <stdexcept>

#include "gui/toolkit/composite.h"
#include "gui/toolkit/shell.h"
#include "gui/widgets/line_frames.h"
#include "gui/widgets/matrix.h"
#include "gui/wizard/page_items.h"
#include "gui/wizard/page_record.h"
#include "gui/wizard/page_subitems.h"

UI_DEFINE_CLASS(
    CvWizardChoosePage, CvWizardPage, on<&CvWizardChoosePage::onChgRefresh>(SEL_CHANGED, 0),
    on<&CvWizardChoosePage::onCmdControl>(SEL_COMMAND, CvWizardChoosePage::kFirstControlId,
                                          CvWizardChoosePage::kLastControlId),
    on<&CvWizardChoosePage::onCmdControl>(SEL_CHANGED, CvWizardChoosePage::kFirstControlId,
                                          CvWizardChoosePage::kLastControlId),
    on<&CvWizardChoosePage::onUpdControl>(SEL_UPDATE, CvWizardChoosePage::kFirstControlId,
                                          CvWizardChoosePage::kLastControlId),
    on<&CvWizardChoosePage::onSelControl>(SEL_SELECTED, CvWizardChoosePage::kFirstControlId,
                                          CvWizardChoosePage::kLastControlId),
    on<&CvWizardChoosePage::onSelControl>(SEL_DESELECTED, CvWizardChoosePage::kFirstControlId,
                                          CvWizardChoosePage::kLastControlId));

CvWizardChoosePage::~CvWizardChoosePage() = default;

bool CvWizardChoosePage::setup(const CvWizardPageSetup& setup) {
  if (!CvWizardPage::setup(setup)) return false;
  UiComposite* page_container;
  if (setup.flags & PAGE_VERTICAL) {
    page_container = new UiVerticalFrame(setup.frame, LAYOUT_FILL, {}, {5, 5, 0, 0}, 4, 4);
  } else {
    page_container =
        new UiMatrix(setup.frame, 1, MATRIX_BY_COLUMNS | LAYOUT_FILL, {}, {10, 10, 4, 4}, 4, 4);
  }
  UiComposite* parent = page_container;
  int number = 0;
  UiWindow* focus = nullptr;
  for (CvWizardBaseItem* item = root_item_; item; item = item->getNext()) {
    if (item->structure() == CvWizardItemsPacker::kEnd) {
      parent = page_container;
      ++number;
      continue;
    }
    if (item->structure() != 0) {
      parent = item->createContainer(parent);
      ++number;
      continue;
    }
    item->createTitle(parent);
    item->setNumber(number);
    item->setContainer(item->createContainer(parent));
    if (item->helpText()) {
      registerHelp(kFirstControlId + (number & 0xFF), item->container(), item->helpText());
    }
    int largest = 0;
    for (CvWizardBaseSubitem* subitem = item->firstSubitem(); subitem;
         subitem = subitem->getNext()) {
      largest = std::max(largest, subitem->id());
      if (!subitem->variable()) subitem->setVariable(item->value());
    }
    for (CvWizardBaseSubitem* subitem = item->firstSubitem(); subitem;
         subitem = subitem->getNext()) {
      if (subitem->id() == -1) {
        subitem->setId(kAssignedIds - largest);
        ++largest;
      }
      // A control whose id the page's map does not reach would speak to nobody.
      const int64_t id = int64_t(kFirstControlId) + int64_t(subitem->id()) * 256 + number;
      if (subitem->id() < 0 || subitem->id() > 0xFF || number > 0xFF || id > kLastControlId) {
        throw std::logic_error("a wizard page's control id lies outside the page's range");
      }
      UiComposite* control_parent = subitem->createTitle(item->container());
      const UiMessageId selector = controlId(subitem->id(), number);
      subitem->createControl(control_parent, this, selector);
      if (subitem->helpText() && subitem->control()) {
        registerHelp(selector, subitem->control(), subitem->helpText());
      }
      if (subitem->control() && subitem->isChosen(item->value())) focus = subitem->control();
    }
    item->afterCreate(item->container());
    ++number;
  }
  if (focus) focus->setInitial();
  built_ = true;
  return true;
}

void CvWizardChoosePage::release() {
  for (CvWizardBaseItem* item = root_item_; item; item = item->getNext()) {
    for (CvWizardBaseSubitem* subitem = item->firstSubitem(); subitem;
         subitem = subitem->getNext()) {
      subitem->release();
    }
    // The widgets go now; a kept page keeps them when it is only left.
    item->forgetWidgets();
  }
}

bool CvWizardChoosePage::onNext() {
  for (CvWizardBaseItem* item = root_item_; item; item = item->getNext()) {
    if (!item->validate()) return false;
  }
  return true;
}

void CvWizardChoosePage::onEntered() {
  for (CvWizardBaseItem* item = root_item_; item; item = item->getNext()) {
    item->resetValues();
    item->loadValues();
  }
}

void CvWizardChoosePage::onLeaving() {}

void CvWizardChoosePage::reloadAll() {
  for (CvWizardBaseItem* item = root_item_; item; item = item->getNext()) item->loadValues();
}

CvWizardBaseItem* CvWizardChoosePage::findItem(UiMessageId id, int* subitem_id) const {
  const UiMessageId code = (id - kFirstControlId) & 0xFFFF;
  const int number = int(code & 0xFF);
  *subitem_id = int(code >> 8);
  for (CvWizardBaseItem* item = root_item_; item; item = item->getNext()) {
    if (item->structure() == 0 && item->number() == number) return item;
  }
  return nullptr;
}

UiResult CvWizardChoosePage::tell(UiObject* control, UiMessageType type, void* data) {
  UiObject* target = getTarget();
  return target ? target->handle(control, uiSelector(type, getMessageId()), data) : 0;
}

UiResult CvWizardChoosePage::onChgRefresh() {
  onEntered();
  return 1;
}

UiResult CvWizardChoosePage::onCmdControl(const UiMessage& message) {
  int subitem_id = 0;
  CvWizardBaseItem* item = findItem(message.id(), &subitem_id);
  if (!item) return 0;
  tell(message.sender, SEL_CHANGED, item);
  if (!item->store(subitem_id, message.data)) return 0;
  if (!tell(message.sender, SEL_COMMAND, item)) return 0;
  reloadAll();
  return 1;
}

UiResult CvWizardChoosePage::onUpdControl(const UiMessage& message) {
  int subitem_id = 0;
  CvWizardBaseItem* item = findItem(message.id(), &subitem_id);
  CvWizardBaseSubitem* subitem = item ? item->findSubitem(subitem_id) : nullptr;
  if (!item || !subitem || !getTarget()) return 1;
  return tell(message.sender, SEL_UPDATE, subitem) ? 1 : 0;
}

UiResult CvWizardChoosePage::onSelControl(const UiMessage& message) {
  int subitem_id = 0;
  CvWizardBaseItem* item = findItem(message.id(), &subitem_id);
  if (!item) return 1;
  const bool selected = message.type() == SEL_SELECTED;
  tell(message.sender, SEL_CHANGED, item);
  const bool changed = selected ? item->onSelected(subitem_id, message.data)
                                : item->onDeselected(subitem_id, message.data);
  if (changed) {
    tell(message.sender, selected ? SEL_SELECTED : SEL_DESELECTED, item);
    reloadAll();
  }
  return 1;
}
