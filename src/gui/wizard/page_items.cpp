#include "gui/wizard/page_items.h"

#include <algorithm>
#include <climits>

#include "gui/containers/scroll_window.h"
#include "gui/richtext/text_view.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/font.h"
#include "gui/widgets/label.h"
#include "gui/widgets/line_frames.h"
#include "gui/widgets/matrix.h"
#include "gui/widgets/scrollbar.h"
#include "gui/widgets/switcher.h"
#include "gui/wizard/page_subitems.h"

namespace {

// In the page's matrix a title fills its column.
constexpr uint32_t kTitleLabelOptions = JUSTIFY_LEFT | LAYOUT_FILL_X | LAYOUT_FILL_COLUMN;
constexpr uint32_t kTitleViewOptions =
    TEXTVIEW_BASE_COLOR | TEXTVIEW_JUSTIFIED | JUSTIFY_BOTTOM | LAYOUT_FILL_X | LAYOUT_FILL_COLUMN;

// The choose item spreads this many pixels over the gaps between its choices.
constexpr int kChooseSpread = 45;

}  // namespace

CvWizardBaseItem::CvWizardBaseItem(CvWizardBaseItem* previous, int32_t* value,
                                   const UiString& title)
    : value_(value), title_(title) {
  if (previous) previous->next_ = this;
}

CvWizardBaseItem::~CvWizardBaseItem() {
  CvWizardBaseSubitem* subitem = first_subitem_;
  while (subitem) {
    CvWizardBaseSubitem* next = subitem->getNext();
    delete subitem;
    subitem = next;
  }
}

void CvWizardBaseItem::createTitle(UiComposite* parent) {
  title_label_ = nullptr;
  title_view_ = nullptr;
  if (title_.empty()) return;
  if (title_.find(u'&') != UiString::kNotFound) {
    title_label_ = new UiLabel(parent, title_, nullptr, kTitleLabelOptions, {}, UiPadding::all(2));
  } else {
    title_view_ = new CvTextView(parent, nullptr, 0, kTitleViewOptions);
    title_view_->setText(title_);
  }
}

void CvWizardBaseItem::resetValues() {
  for (CvWizardBaseSubitem* subitem = first_subitem_; subitem; subitem = subitem->getNext()) {
    subitem->refresh();
    subitem->load();
  }
}

void CvWizardBaseItem::forgetWidgets() {
  for (CvWizardBaseSubitem* subitem = first_subitem_; subitem; subitem = subitem->getNext()) {
    subitem->forgetControl();
  }
  container_ = nullptr;
  title_label_ = nullptr;
  title_view_ = nullptr;
}

void CvWizardBaseItem::enable() {
  if (container_) container_->enable();
  for (CvWizardBaseSubitem* subitem = first_subitem_; subitem; subitem = subitem->getNext()) {
    subitem->enable();
  }
}

void CvWizardBaseItem::disable() {
  if (container_) container_->disable();
  for (CvWizardBaseSubitem* subitem = first_subitem_; subitem; subitem = subitem->getNext()) {
    subitem->disable();
  }
}

bool CvWizardBaseItem::validate() {
  for (CvWizardBaseSubitem* subitem = first_subitem_; subitem; subitem = subitem->getNext()) {
    if (!subitem->validate()) return false;
  }
  return true;
}

bool CvWizardBaseItem::store(int subitem_id, void* /*data*/) {
  CvWizardBaseSubitem* subitem = findSubitem(subitem_id);
  return subitem && subitem->store(subitem->variable());
}

void CvWizardBaseItem::loadValues() {
  for (CvWizardBaseSubitem* subitem = first_subitem_; subitem; subitem = subitem->getNext()) {
    subitem->load();
  }
}

void CvWizardBaseItem::addSubitem(CvWizardBaseSubitem* subitem) {
  if (last_subitem_) {
    last_subitem_->setNext(subitem);
  } else {
    first_subitem_ = subitem;
  }
  last_subitem_ = subitem;
}

CvWizardBaseSubitem* CvWizardBaseItem::findSubitem(int id) const {
  for (CvWizardBaseSubitem* subitem = first_subitem_; subitem; subitem = subitem->getNext()) {
    if (subitem->id() == id) return subitem;
  }
  return nullptr;
}

void CvWizardBaseItem::setTitle(const UiString& text) {
  title_ = text;
  if (title_label_) {
    title_label_->setText(text);
  } else if (title_view_) {
    title_view_->setText(text);
  }
}

void CvWizardBaseItem::setPadding(int left, int right, int top, int bottom) {
  pad_left_ = left;
  pad_right_ = right;
  pad_top_ = top;
  pad_bottom_ = bottom;
}

void CvWizardBaseItem::setSpacing(int vertical, int horizontal) {
  v_spacing_ = vertical;
  h_spacing_ = horizontal;
}

// ---- The containers.

CvWizardHorizontalItem::CvWizardHorizontalItem(CvWizardBaseItem* previous, int32_t* value,
                                               const UiString& title)
    : CvWizardBaseItem(previous, value, title) {
  options_ = 0x8C29;
}

UiComposite* CvWizardHorizontalItem::createContainer(UiComposite* parent) {
  return new UiHorizontalFrame(parent, options_, {}, {pad_left_, pad_right_, pad_top_, pad_bottom_},
                               h_spacing_, v_spacing_);
}

CvWizardVerticalItem::CvWizardVerticalItem(CvWizardBaseItem* previous, int32_t* value,
                                           const UiString& title)
    : CvWizardBaseItem(previous, value, title) {
  options_ = 0x0C2B;
}

UiComposite* CvWizardVerticalItem::createContainer(UiComposite* parent) {
  return new UiVerticalFrame(parent, options_, {}, {pad_left_, pad_right_, pad_top_, pad_bottom_},
                             h_spacing_, v_spacing_);
}

CvWizardSwitcher::CvWizardSwitcher(CvWizardBaseItem* previous, int32_t* value,
                                   const UiString& title)
    : CvWizardBaseItem(previous, value, title) {
  options_ = 0x0C2B;
}

UiComposite* CvWizardSwitcher::createContainer(UiComposite* parent) {
  return new UiSwitcher(parent, options_, {}, {pad_left_, pad_right_, pad_top_, pad_bottom_});
}

CvWizardScrollItem::CvWizardScrollItem(CvWizardBaseItem* previous, int32_t* value,
                                       const UiString& title)
    : CvWizardBaseItem(previous, value, title) {
  options_ = 0x18C2B;
}

UiComposite* CvWizardScrollItem::createContainer(UiComposite* parent) {
  auto* holder = new UiVerticalFrame(
      parent, 0x3C03, {}, {pad_left_, pad_right_, pad_top_, pad_bottom_}, h_spacing_, v_spacing_);
  auto* scroll = new UiScrollWindow(holder, options_);
  if (UiFont* font = parent->getApp()->getNormalFont()) {
    scroll->verticalScrollbar()->setLine(font->getFontHeight());
  }
  return scroll;
}

CvWizardMatrixItem::CvWizardMatrixItem(CvWizardBaseItem* previous, int32_t* value,
                                       const UiString& title, int columns)
    : CvWizardBaseItem(previous, value, title), columns_(columns) {
  options_ = 0x20C29;
}

UiComposite* CvWizardMatrixItem::createContainer(UiComposite* parent) {
  return new UiMatrix(parent, columns_, options_, {},
                      {pad_left_, pad_right_, pad_top_, pad_bottom_}, h_spacing_, v_spacing_);
}

CvWizardChooseItem::CvWizardChooseItem(CvWizardBaseItem* previous, int32_t* value,
                                       const UiString& title)
    : CvWizardBaseItem(previous, value, title) {
  options_ = 0x401;
  setPadding(30, 20, 10, 10);
  setSpacing(10, 4);
}

UiComposite* CvWizardChooseItem::createContainer(UiComposite* parent) {
  return new UiVerticalFrame(parent, options_, {}, {pad_left_, pad_right_, pad_top_, pad_bottom_},
                             h_spacing_, v_spacing_);
}

void CvWizardChooseItem::afterCreate(UiComposite* container) {
  auto* packer = dynamic_cast<UiPacker*>(container);
  if (!packer || v_spacing_ == 0) return;
  int count = 0;
  for (CvWizardBaseSubitem* subitem = firstSubitem(); subitem; subitem = subitem->getNext()) {
    ++count;
  }
  packer->setVSpacing(kChooseSpread / (count + 1));
}

// ---- Structure.

CvWizardItemsPacker::CvWizardItemsPacker(CvWizardBaseItem* previous, int structure,
                                         uint32_t options, int columns, int x, int y, int w, int h,
                                         int pad_left, int pad_right, int pad_top, int pad_bottom,
                                         int h_spacing, int v_spacing)
    : CvWizardBaseItem(previous, nullptr, UiString()),
      columns_(columns),
      x_(x),
      y_(y),
      w_(w),
      h_(h) {
  structure_ = structure;
  options_ = options;
  setPadding(pad_left, pad_right, pad_top, pad_bottom);
  setSpacing(v_spacing, h_spacing);
}

UiComposite* CvWizardItemsPacker::createContainer(UiComposite* parent) {
  const UiRectangle bounds{x_, y_, w_, h_};
  const UiPadding padding{pad_left_, pad_right_, pad_top_, pad_bottom_};
  UiComposite* container = nullptr;
  switch (structure_) {
    case kHorizontal:
      container = new UiHorizontalFrame(parent, options_, bounds, padding, h_spacing_, v_spacing_);
      break;
    case kVertical:
      container = new UiVerticalFrame(parent, options_, bounds, padding, h_spacing_, v_spacing_);
      break;
    case kMatrix:
      container = new UiMatrix(parent, columns_, options_, bounds, padding, h_spacing_, v_spacing_);
      break;
    case kScroll: {
      auto* scroll = new UiScrollWindow(parent, options_, bounds);
      scroll_ = scroll;
      container = new UiVerticalFrame(scroll, LAYOUT_FILL, {}, padding, h_spacing_, v_spacing_);
      break;
    }
    default:
      return parent;
  }
  setContainer(container);
  return container;
}

void CvWizardItemsPacker::resetValues() {
  auto* scroll = dynamic_cast<UiScrollWindow*>(scroll_);
  if (structure_ != kScroll || !scroll || !container()) return;
  int smallest = INT_MAX;
  for (UiWindow* child = container()->getFirst(); child; child = child->getNext()) {
    smallest = std::min(smallest, child->getHeight());
  }
  if (smallest != INT_MAX) scroll->verticalScrollbar()->setLine(smallest);
}
