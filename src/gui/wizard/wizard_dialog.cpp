/*
 * Runs a wizard: keeps records of pages, builds a page's widgets when it is shown, and moves
 * between them on Next and Back. Next asks the page, then the leavePage hook, pushes the page left
 * onto history_ and calls showPage; Back picks its target from history_, asks enterPage, pops and
 * calls showPage. A page may itself be a nested wizard, which borrows the outer one's widgets;
 * active_ names the wizard that gets Next and Back first, and parent_ leads back out. current_ is
 * either a page's index or one of two end marks, which have no record.
 */
#include "gui/wizard/wizard_dialog.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "gui/application/application.h"
#include "gui/controls/gradient_frame.h"
#include "gui/menus/mdi_menu.h"
#include "gui/menus/menu_command.h"
#include "gui/menus/menu_pane.h"
#include "gui/richtext/text_view.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/font.h"
#include "gui/toolkit/image.h"
#include "gui/widgets/drag_corner.h"
#include "gui/widgets/frame.h"
#include "gui/widgets/label.h"
#include "gui/widgets/line_frames.h"
#include "gui/widgets/separator.h"
#include "gui/widgets/switcher.h"
#include "gui/wizard/choose_page.h"
#include "gui/wizard/page_items.h"
#include "gui/wizard/wizard_button.h"
#include "gui/wizard/wizard_page.h"
#include "pictures/wizard.h"
#include "texts/keys.h"
#include "texts/wizard.h"

namespace {

// The frames that hold the pages' widgets; a class of their own so that a look at the window tree
// tells them apart. A page's frame never takes sizes or visibility from the settings: the page
// decides them each time it is built.
class UiPagePacker : public UiPacker {
  UI_CLASS(UiPagePacker);

 public:
  using UiPacker::UiPacker;
  bool loadSettings() override { return false; }

 protected:
  UiPagePacker() = default;
};

constexpr uint32_t kButtonOptions = FRAME_RAISED | FRAME_THICK | LAYOUT_FIX_WIDTH;
constexpr uint32_t kHelpButtonOptions = ICON_BEFORE_TEXT | JUSTIFY_LEFT | LAYOUT_CENTER_Y;
constexpr UiPadding kButtonPadding = UiPadding::all(2);
constexpr int kMinButtonWidth = 70;
constexpr uint32_t kTitleOptions =
    TEXTVIEW_BASE_COLOR | TEXTVIEW_READ_ONLY | 0x50000 | LAYOUT_FILL_X;
constexpr uint32_t kDescriptionOptions = kTitleOptions | LAYOUT_CENTER_Y;

int fontHeight(UiApp* app) {
  UiFont* font = app ? app->getNormalFont() : nullptr;
  return font ? font->getFontHeight() : 0;
}

// Raises the requested size to at least 36 by 32 font heights. With a font 15 high, a request of
// 600 by 400 becomes 600 by 480.
UiRectangle dialogBounds(UiApp* app, const UiRectangle& bounds) {
  const int height = fontHeight(app);
  return {bounds.x, bounds.y, std::max(bounds.w, 36 * height), std::max(bounds.h, 32 * height)};
}

// The wait cursor for the length of a scope.
class WaitCursor {
 public:
  explicit WaitCursor(UiApp* app) : app_(app) { app_->beginWaitCursor(); }
  ~WaitCursor() { app_->endWaitCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  UiApp* app_;
};

bool isRealIndex(int index) { return index != kWizardBeforeFirst && index != kWizardPastLast; }

UiColor namedColor(UiApp* app, int index) { return app->getStockColor(index); }

// The frame tells its target, the page, that it goes; so it goes first.
void destroyFrameAndPage(UiWindow& dialog, CvWizardPageRecord& record) {
  if (record.frame) {
    record.frame->destroy();
    delete record.frame;
    record.frame = nullptr;
  }
  if (record.page) {
    if (dialog.getTarget() == record.page) dialog.setTarget(nullptr);
    delete record.page;
    record.page = nullptr;
  }
}

}  // namespace

UI_DEFINE_CLASS(UiPagePacker, UiPacker);

// createPage gives a page the message id ID_PAGE_CONTROL plus the record's id for its controls, so
// a record id that leads past ID_PAGE_CONTROL_LAST would reach none of the three page control
// handlers.
UI_DEFINE_CLASS(CvWizardDialog, UiDialogBox, on<&CvWizardDialog::onClose>(SEL_CLOSE),
                on<&CvWizardDialog::onCmdAbout>(SEL_COMMAND, CvWizardDialog::ID_ABOUT),
                on<&CvWizardDialog::onCmdBack>(SEL_COMMAND, CvWizardDialog::ID_BACK),
                on<&CvWizardDialog::onCmdNext>(SEL_COMMAND, CvWizardDialog::ID_NEXT),
                on<&CvWizardDialog::onCmdHelp>(SEL_COMMAND, CvWizardDialog::ID_HELP),
                on<&CvWizardDialog::onCmdCancel>(SEL_COMMAND, CvWizardDialog::ID_CANCEL),
                on<&CvWizardDialog::onCmdPageText>(SEL_COMMAND, CvWizardDialog::ID_PAGE_CAPTION,
                                                   CvWizardDialog::ID_PAGE_DESCRIPTION),
                on<&CvWizardDialog::onUpdPageControl>(SEL_UPDATE, CvWizardDialog::ID_PAGE_CONTROL,
                                                      CvWizardDialog::ID_PAGE_CONTROL_LAST),
                on<&CvWizardDialog::onCmdPageControl>(SEL_COMMAND, CvWizardDialog::ID_PAGE_CONTROL,
                                                      CvWizardDialog::ID_PAGE_CONTROL_LAST),
                on<&CvWizardDialog::onChgPageControl>(SEL_CHANGED, CvWizardDialog::ID_PAGE_CONTROL,
                                                      CvWizardDialog::ID_PAGE_CONTROL_LAST),
                on<&CvWizardDialog::onCmdHelpTopic>(SEL_COMMAND, ID_HELP_TOPIC));

// While a step runs the buttons stay disabled. A nested wizard, whose buttons are its outer one's,
// finds them locked and leaves them to the outer step.
class CvWizardDialog::ButtonLock {
 public:
  explicit ButtonLock(CvWizardDialog& dialog) {
    for (CvWizardButton* button :
         {dialog.next_button_, dialog.back_button_, dialog.cancel_button_, dialog.help_button_}) {
      if (button && !button->isLocked()) {
        button->lock();
        locked_.push_back(button);
      }
    }
  }
  ~ButtonLock() {
    // A page may have called enable() or disable() during the step; unlock() enables the button
    // only if the last request was to enable it.
    for (CvWizardButton* button : locked_) button->unlock();
  }
  ButtonLock(const ButtonLock&) = delete;
  ButtonLock& operator=(const ButtonLock&) = delete;

 private:
  std::vector<CvWizardButton*> locked_;
};

// ---- Construction.

CvWizardDialog::CvWizardDialog(UiWindow* owner, const UiString& name, UiIcon* side_image,
                               UiIcon* header_image, UiIcon* side_image2, const UiString& text1,
                               const UiString& text2, int /*unused*/, uint32_t options,
                               const UiRectangle& bounds, int h_spacing, int v_spacing)
    : UiDialogBox(owner, name, nullptr, nullptr, options, dialogBounds(owner->getApp(), bounds), {},
                  h_spacing, v_spacing) {
  setUp(owner, side_image, header_image, side_image2, text1, text2);
}

CvWizardDialog::CvWizardDialog(UiApp* app, const UiString& name, UiIcon* side_image,
                               UiIcon* header_image, UiIcon* side_image2, const UiString& text1,
                               const UiString& text2, int /*unused*/, uint32_t options,
                               const UiRectangle& bounds, int h_spacing, int v_spacing)
    : UiDialogBox(app, name, nullptr, nullptr, options, dialogBounds(app, bounds), {}, h_spacing,
                  v_spacing) {
  setUp(nullptr, side_image, header_image, side_image2, text1, text2);
}

void CvWizardDialog::setUp(UiWindow* owner, UiIcon* side_image, UiIcon* header_image,
                           UiIcon* side_image2, const UiString& text1, const UiString& text2) {
  side_image_ = side_image;
  header_image_ = header_image;
  side_image2_ = side_image2;
  text1_ = text1;
  text2_ = text2;
  active_ = this;
  buildWidgets(owner);
  // Only a wizard without an owner takes the application's active slot; registered_as_active_
  // tells the destructor to give it back.
  if (!owner) {
    getApp()->setActiveWizard(this);
    registered_as_active_ = true;
  }
}

void CvWizardDialog::buildWidgets(UiWindow* owner) {
  UiApp* app = getApp();
  // Nested in another wizard: no widget is made here, and the pointers refer to the outer wizard's
  // widgets, so they are good only as long as that wizard lives. Later parent_ also sends show,
  // hide and the help tables to it.
  if (hasOption(WIZARD_EMBEDDED) && owner && owner->isMemberOf(CvWizardDialog::metaClass)) {
    auto* outer = static_cast<CvWizardDialog*>(owner);
    cancel_button_ = outer->cancel_button_;
    next_button_ = outer->next_button_;
    back_button_ = outer->back_button_;
    help_button_ = outer->help_button_;
    switcher_ = outer->switcher_;
    side_image_label_ = outer->side_image_label_;
    welcome_panel_ = outer->welcome_panel_;
    page_panel_ = outer->page_panel_;
    title_frame_ = outer->title_frame_;
    side_frame_ = outer->side_frame_;
    banner_row_ = outer->banner_row_;
    title_view_ = outer->title_view_;
    banner_ = outer->banner_;
    description_view_ = outer->description_view_;
    header_image_label_ = outer->header_image_label_;
    side_image2_label_ = outer->side_image2_label_;
    parent_ = outer;
    return;
  }
  UiComposite* area = this;
  // Embedded in an ordinary composite, the separator and the pages go into the owner, while the
  // button bar still goes into this dialog.
  if (hasOption(WIZARD_EMBEDDED) && owner && dynamic_cast<UiComposite*>(owner)) {
    area = static_cast<UiComposite*>(owner);
  }

  UiComposite* bar_parent = this;
  if (hasOption(WIZARD_GRIP)) {
    auto* grip = new UiHorizontalFrame(this, LAYOUT_SIDE_BOTTOM | LAYOUT_FILL_X);
    new UiDragCorner(grip);
    bar_parent = grip;
  }
  if (hasOption(WIZARD_HELP | WIZARD_BACK | WIZARD_NEXT | WIZARD_CANCEL)) {
    auto* bar = new UiHorizontalFrame(bar_parent, LAYOUT_SIDE_BOTTOM | LAYOUT_FILL_X, {},
                                      {0, 0, 4, 4}, 0, 0);
    if (hasOption(WIZARD_HELP) && app->dialogsUndecorated()) {
      auto* holder = new UiHorizontalFrame(bar, LAYOUT_CENTER_Y, {}, {5, 0, 0, 0});
      help_button_ = new CvWizardButton(
          holder, UiString(texts::kWizardHelp),
          app->getIconFromData(pictures::wizard::kHelpIcon,
                               IMAGE_ALPHA | IMAGE_OPAQUE | IMAGE_THREE_STATES),
          this, ID_HELP, kButtonOptions | kHelpButtonOptions, {}, kButtonPadding);
      registerButton(HELP_KEY_HELP, help_button_, texts::kWizardHelpHelp.number);
    }
    auto* right = new UiHorizontalFrame(bar, LAYOUT_RIGHT | LAYOUT_FILL_Y, {}, {}, 0, 0);
    if (hasOption(WIZARD_BACK)) {
      new UiFrame(right, LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT, {0, 0, 10, 10}, kButtonPadding);
      back_button_ = new CvWizardButton(right, UiString(texts::kWizardBack), nullptr, this, ID_BACK,
                                        kButtonOptions, {}, kButtonPadding);
      registerButton(HELP_KEY_BACK, back_button_, texts::kWizardBackHelp.number);
    }
    if (hasOption(WIZARD_NEXT)) {
      next_button_ =
          new CvWizardButton(right, UiString(texts::kWizardNext), nullptr, this, ID_NEXT,
                             kButtonOptions | BUTTON_DEFAULT | BUTTON_INITIAL, {}, kButtonPadding);
      registerButton(HELP_KEY_NEXT, next_button_, texts::kWizardNextHelp.number);
    }
    if (hasOption(WIZARD_CANCEL)) {
      new UiFrame(right, LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT, {0, 0, 10, 10}, kButtonPadding);
      cancel_button_ = new CvWizardButton(right, UiString(texts::kWizardCancel), nullptr, this,
                                          ID_CANCEL, kButtonOptions, {}, kButtonPadding);
      registerButton(HELP_KEY_CANCEL, cancel_button_, texts::kWizardCancelHelp.number);
    }
  }

  new UiHorizontalSeparator(area, SEPARATOR_GROOVE | LAYOUT_SIDE_BOTTOM | LAYOUT_FILL_X, {},
                            {1, 1, 0, 0});
  switcher_ = new UiSwitcher(area, LAYOUT_FILL);

  // The order of creation matters: this panel becomes the switcher's child 0 and page_panel_ its
  // child 1, the numbers that updateHeader passes to setCurrent.
  welcome_panel_ = new UiHorizontalFrame(switcher_, LAYOUT_FILL, {}, UiPadding::all(4), 4, 4);
  side_frame_ = new UiVerticalFrame(welcome_panel_, LAYOUT_FILL_Y | FRAME_RAISED);
  side_image_label_ = new UiLabel(side_frame_, UiString(), side_image_, LAYOUT_FILL_X);
  side_image2_label_ =
      new UiLabel(side_frame_, UiString(), side_image2_, LAYOUT_BOTTOM | LAYOUT_SIDE_BOTTOM);

  page_panel_ = new UiVerticalFrame(switcher_, LAYOUT_FILL);
  banner_ = new CvGradientFrame(page_panel_, GRADIENT_WINDOWLESS_CHILDREN | LAYOUT_FILL_X, {},
                                UiPadding::all(4), 4, 4);
  const UiColor first = namedColor(app, UiCorvaneApp::COLOR_BANNER_GRADIENT1);
  const UiColor second = namedColor(app, UiCorvaneApp::COLOR_BANNER_GRADIENT2);
  banner_->setGradientColor(first);
  banner_->setBackColor(second);
  banner_row_ = new UiHorizontalFrame(banner_, LAYOUT_FILL_X, {}, UiPadding::all(4), 4, 4);
  title_frame_ = new UiVerticalFrame(banner_row_, LAYOUT_FILL_X, {}, {}, 4, 4);
  title_view_ = new CvTextView(title_frame_, nullptr, 0, kTitleOptions);
  title_view_->setTextColor(namedColor(app, UiCorvaneApp::COLOR_BANNER_TITLE));
  description_view_ = new CvTextView(title_frame_, nullptr, 0, kDescriptionOptions);
  description_view_->setTextColor(namedColor(app, UiCorvaneApp::COLOR_BANNER_TEXT));
  header_image_label_ =
      new UiLabel(banner_row_, UiString(), header_image_, LAYOUT_RIGHT, {}, UiPadding::all(2));
  header_image_label_->setBackColor(second);
}

CvWizardDialog::~CvWizardDialog() {
  for (auto& record : pages_) deleteRecord(*record);
  pages_.clear();
  history_.clear();
  if (registered_as_active_ && getApp() && getApp()->getActiveWizard() == this) {
    getApp()->setActiveWizard(nullptr);
  }
}

void CvWizardDialog::deleteRecord(CvWizardPageRecord& record) {
  // The page goes before the items, since createPage gave it a pointer to the first of them.
  destroyFrameAndPage(*this, record);
  if (record.kind == PAGE_KIND_ITEMS && !(record.flags & PAGE_SHARED_ITEMS)) {
    CvWizardBaseItem* item = record.rootItem;
    while (item) {
      CvWizardBaseItem* next = item->getNext();
      delete item;
      item = next;
    }
    record.rootItem = nullptr;
  }
}

// ---- Records.

void CvWizardDialog::addPage(const CvWizardPageRecord& record) {
  // The record is copied without its frame and page, which showPage builds for the copy. The item
  // pointer is copied as it is, so the dialog later deletes the caller's items with a
  // PAGE_KIND_ITEMS record unless PAGE_SHARED_ITEMS is set.
  auto copy = std::make_unique<CvWizardPageRecord>(record);
  copy->frame = nullptr;
  copy->page = nullptr;
  max_page_id_ = std::max(max_page_id_, copy->id);
  // New records go to the front, so of two with the same id findPage returns the one added last.
  pages_.insert(pages_.begin(), std::move(copy));
  ++page_count_;
}

// Returns null if no record has the id that belongs to the index. A hit also writes shownIndex, so
// even a plain lookup changes the index at which the record counts as shown.
CvWizardPageRecord* CvWizardDialog::findPage(int index) {
  const int id = pageIdOfIndex(index);
  for (auto& record : pages_) {
    if (record->id == id) {
      record->shownIndex = index;
      return record.get();
    }
  }
  return nullptr;
}

void CvWizardDialog::setPageRecord(int index, const CvWizardPageRecord& record) {
  CvWizardPageRecord* found = findPage(index);
  if (!found) return;
  // The built frame and page, and the index they are shown at, outlast the exchange of the
  // record's data; the caller's values for them are dropped.
  UiPacker* frame = found->frame;
  CvWizardPage* page = found->page;
  const int shown = found->shownIndex;
  *found = record;
  found->rootItem = nullptr;
  found->frame = frame;
  found->page = page;
  found->shownIndex = shown;
}

// Turns a start index, or 0 for the successor of the current page, into one that has a record, by
// asking nextPage until one fits. If indices equal ids and the ids are 1, 2 and 5, a step from 2
// tries 3 and 4 and returns 5; from 5 it returns kWizardPastLast. A negative candidate is looked
// up by its absolute value but returned with its sign, which onCmdNext takes as a stop.
int CvWizardDialog::resolveNext(int start) {
  int candidate = start == 0 ? nextPage(current_) : start;
  while (candidate != kWizardPastLast && candidate != kWizardRefuse) {
    const int absolute = std::abs(candidate);
    bool found = false;
    // Searched here because findPage would overwrite shownIndex of a record that is only being
    // considered.
    for (auto& record : pages_) found = found || record->id == pageIdOfIndex(absolute);
    if (found) break;
    candidate = nextPage(absolute);
  }
  return candidate;
}

int CvWizardDialog::nextPage(int index) {
  return index < max_page_id_ ? index + 1 : kWizardPastLast;
}

// Finds where Back leads without changing the history, whose newest entry is the usual answer. On
// a return point it is the first entry outside the group: at page 3, a return point, with 5, 4 and
// 3 in the group and a history of 5, 4, 3, 2, 1 from the newest, the walk passes 5, 4 and 3 and
// returns 2. Another return point in the group also ends the walk.
int CvWizardDialog::previousPage(int index) {
  if (history_.empty()) return kWizardBeforeFirst;
  if (isRealIndex(index)) {
    CvWizardPageRecord* record = findPage(index);
    if (record && (record->flags & PAGE_RETURN_POINT)) {
      for (const HistoryEntry& entry : history_) {
        const bool passes = (entry.flags & PAGE_IN_GROUP) &&
                            (entry.shownIndex == index || !(entry.flags & PAGE_RETURN_POINT));
        if (!passes) return entry.shownIndex;
      }
      // Every record lies in the group: the oldest is where the wizard began.
      return history_.back().shownIndex;
    }
  }
  return history_.front().shownIndex;
}

std::vector<int> CvWizardDialog::historyIndices() const {
  std::vector<int> indices;
  for (const HistoryEntry& entry : history_) indices.push_back(entry.shownIndex);
  return indices;
}

CvWizardPage* CvWizardDialog::currentPage() {
  // Null at either end mark and also while a nested wizard is shown, whose record gets no page
  // here. So the button handlers have no page of their own to ask in that case.
  CvWizardPageRecord* record = isRealIndex(current_) ? findPage(current_) : nullptr;
  return record ? record->page : nullptr;
}

void CvWizardDialog::refreshPage() {
  if (CvWizardPage* page = currentPage()) send(page, SEL_CHANGED, 0);
}

UiComposite* CvWizardDialog::pageParent(const CvWizardPageRecord& record) const {
  if (record.flags & PAGE_WELCOME) return welcome_panel_;
  return page_panel_;
}

// ---- Showing pages.

void CvWizardDialog::releasePage(CvWizardPageRecord& record) {
  if (record.page) command(record.page, ID_PAGE_RELEASE);
  destroyFrameAndPage(*this, record);
}

// Leaves the current page and shows the one at the index; an end mark only leaves. It asks no hook
// for permission and pushes nothing onto the history, so callers do both first.
void CvWizardDialog::showPage(int index) {
  if (index == current_) return;
  CvWizardPageRecord* old = isRealIndex(current_) ? findPage(current_) : nullptr;
  if (old && old->page) {
    // current_ still holds the old index here, so the hook and the page's handler see the page
    // they are leaving as the current one.
    onHidePage(current_);
    command(old->page, ID_PAGE_LEAVING);
    if (!(old->flags & PAGE_KEEP)) {
      releasePage(*old);
      setTarget(nullptr);
    }
  }
  current_ = index;
  CvWizardPageRecord* record = isRealIndex(index) ? findPage(index) : nullptr;
  if (record && record->kind == PAGE_KIND_SUBWIZARD && record->subwizard) {
    CvWizardDialog* nested = record->subwizard;
    active_ = nested;
    // A nested wizard that stands at its start is entered with Next. Otherwise it is entered from
    // behind, and Back brings up the last page of its own history.
    if (nested->current_ == kWizardBeforeFirst) {
      if (wizardAnswer(command(nested, ID_NEXT)) < 0) {
        // The nested wizard did not start. onCmdNext has already pushed the page just left, so a
        // Back on this wizard pops it and shows it again. active_ must be reset first, or Back
        // would go to the nested wizard.
        active_ = this;
        command(this, ID_BACK);
        return;
      }
    } else {
      command(nested, ID_BACK);
    }
  } else if (record) {
    active_ = this;
    if (!record->page && !record->frame) {
      // The frame comes first because the page's setup is given the frame. If createPage fails,
      // the frame stays, with a null target, and the steps below skip the missing page.
      record->frame =
          new UiPagePacker(pageParent(*record), LAYOUT_FILL, {}, UiPadding::all(4), 4, 4);
      record->page = createPage(*record);
      record->frame->setTarget(record->page);
      // Plain digits, never the locale's grouping: the name heads a section of the settings file,
      // which would not read a "10 000" back.
      record->frame->setName(UiString::fromUtf8(std::to_string(record->shownIndex)));
    } else if (record->frame) {
      record->frame->show();
    }
    if (record->frame) {
      if (UiWindow* focus = record->frame->findInitialFocus()) send(focus, SEL_FOCUS_SELF);
    }
    onShowPage(current_);
    setTarget(record->page);
    // Must follow the setting of current_, active_ and the page: for an empty title or description
    // updateHeader asks the current page through onCmdPageText.
    updateHeader(*record);
    if (banner_row_) banner_row_->recalc();
    if (record->frame && record->frame->getParent()->isCreated()) record->frame->create();
    onPageReady(current_);
    if (record->page) command(record->page, ID_PAGE_ENTERED);
    if (record->frame) record->frame->recalc();
  } else {
    active_ = this;
  }
  // Two indices can lead to one record. Then old equals record, and hiding its frame would hide
  // the page just shown.
  if (old && (old->flags & PAGE_KEEP) && old->frame && old != record) old->frame->hide();
}

// Makes the page object for a record, or returns null if there is no class, the class is not a
// CvWizardPage, or the page answers 0 to ID_PAGE_SETUP. The root item and the user data are set
// before that command, so the page can use them in its setup; help texts follow once it has
// accepted.
CvWizardPage* CvWizardDialog::createPage(CvWizardPageRecord& record) {
  const UiMetaClass* page_class =
      record.kind == PAGE_KIND_ITEMS ? &CvWizardChoosePage::metaClass : record.pageClass;
  if (!page_class) return nullptr;
  UiObject* object = page_class->makeInstance();
  auto* page = dynamic_cast<CvWizardPage*>(object);
  if (!page) {
    delete object;
    return nullptr;
  }
  if (record.kind != PAGE_KIND_CLASS) page->setRootItem(record.rootItem);
  page->setUserData(record.userData);
  CvWizardPageSetup setup{
      this,         record.id,   record.frame, this, UiMessageId(record.id + ID_PAGE_CONTROL),
      record.flags, record.extra};
  if (!command(page, ID_PAGE_SETUP, &setup)) {
    delete page;
    return nullptr;
  }
  for (const auto& [key, text] : record.helpTexts) page->setHelpText(key, text);
  return page;
}

void CvWizardDialog::updateHeader(CvWizardPageRecord& record) {
  UiApp* app = getApp();
  UiString title = record.title;
  UiString description = record.description;
  // The dialog sends the request to itself, and onCmdPageText passes it to the current page, which
  // may fill the string. If both strings stay empty the banner is hidden.
  if (title.empty()) command(this, ID_PAGE_CAPTION, &title);
  if (description.empty()) command(this, ID_PAGE_DESCRIPTION, &description);
  if (title.empty() && description.empty()) {
    if (banner_) banner_->hide();
  } else {
    if (title_view_) title_view_->setText(UiString(u"<bold>") + title);
    if (description_view_) {
      description_view_->setText(UiString(u"<indent value=3>") + description +
                                 UiString(u"</indent>"));
    }
    if (banner_) banner_->show();
  }
  // With PAGE_OWN_COLOR the record must carry a headerColor, since its value() is read below
  // without a test.
  const bool own = record.flags & PAGE_OWN_COLOR;
  if (record.flags & PAGE_WELCOME) {
    const UiColor color =
        own ? record.headerColor.value() : namedColor(app, UiCorvaneApp::COLOR_BANNER_GRADIENT1);
    for (UiWindow* window :
         {static_cast<UiWindow*>(side_image_label_), static_cast<UiWindow*>(side_image2_label_),
          static_cast<UiWindow*>(side_frame_)}) {
      if (window) window->setBackColor(color);
    }
    if (switcher_) switcher_->setCurrent(0);
  } else {
    const UiColor first =
        own ? record.headerColor.value() : namedColor(app, UiCorvaneApp::COLOR_BANNER_GRADIENT1);
    const UiColor second =
        own ? record.headerColor.value() : namedColor(app, UiCorvaneApp::COLOR_BANNER_GRADIENT2);
    if (header_image_label_) header_image_label_->setBackColor(second);
    for (UiWindow* window :
         {static_cast<UiWindow*>(title_view_), static_cast<UiWindow*>(title_frame_),
          static_cast<UiWindow*>(description_view_), static_cast<UiWindow*>(banner_row_)}) {
      if (window) window->setBackColor(first);
    }
    if (switcher_) switcher_->setCurrent(1);
  }
  if (cancel_button_) {
    cancel_button_->setText(UiString(texts::kWizardCancel));
    setButtonHelpTopic(HELP_KEY_CANCEL, texts::kWizardCancelHelp.number);
  }
  if (next_button_) {
    // Finish wins over Proceed, and both win over PAGE_KEEP_NEXT_LABEL, which leaves the label and
    // the help topic as they were before this page.
    if (record.flags & PAGE_FINISH) {
      next_button_->setText(UiString(texts::kWizardFinish));
      setButtonHelpTopic(HELP_KEY_NEXT, texts::kWizardFinishHelp.number);
    } else if (record.flags & PAGE_PROCEED) {
      next_button_->setText(UiString(texts::kWizardProceed));
      setButtonHelpTopic(HELP_KEY_NEXT, texts::kWizardProceedHelp.number);
    } else if (!(record.flags & PAGE_KEEP_NEXT_LABEL)) {
      next_button_->setText(UiString(texts::kWizardNext));
      setButtonHelpTopic(HELP_KEY_NEXT, texts::kWizardNextHelp.number);
    }
  }
  if (back_button_) {
    // Within a step Back is locked, so enable() only records the request and unlock() applies it.
    // The history already reflects the step, because onCmdNext and onCmdBack change it before they
    // call showPage.
    if (backEnabled()) {
      back_button_->enable();
    } else {
      back_button_->disable();
    }
  }
}

// A nested wizard on its first page has an empty history, yet Back must work if an outer wizard
// can step back, so the whole chain of parents is asked.
bool CvWizardDialog::backEnabled() {
  for (CvWizardDialog* wizard = this; wizard; wizard = wizard->parent_) {
    if (!wizard->history_.empty()) return true;
  }
  return false;
}

// ---- Navigation.

UiResult CvWizardDialog::onCmdNext(const UiMessage& message) {
  // The nested wizard steps first. Only when it answers kWizardPastLast, its pages being used up,
  // does this wizard go on to its own next page in the same click.
  if (active_ != this && active_) {
    const int32_t result = wizardAnswer(active_->onCmdNext(message));
    if (result != kWizardPastLast) return result;
    active_ = this;
  }
  if (CvWizardPage* page = currentPage()) {
    if (!command(page, ID_NEXT)) return 1;
  }
  ButtonLock lock(*this);
  int candidate = resolveNext(0);
  // Each round offers a candidate to leavePage. An answer of 0 or kWizardRefuse stays on the page;
  // otherwise a positive one accepts the candidate and a negative one names another target. After
  // -7, resolveNext looks for 7 or the next index with a record, and leavePage is asked again
  // about that one. An override that redirects must in the end accept or refuse, or the loop goes
  // on.
  for (;;) {
    if (candidate < 0) return kWizardBeforeFirst;
    // The outermost wizard ends here without asking leavePage. showPage leaves the last page
    // before onFinish runs, so a page without PAGE_KEEP is already deleted by then. A nested
    // wizard goes on below instead and reports kWizardPastLast to the outer one.
    if (candidate == kWizardPastLast && !hasParentWizard()) {
      showPage(kWizardPastLast);
      onFinish();
      if (getOwner()) return onCmdAccept();
      return handle(this, uiSelector(SEL_CLOSE), nullptr);
    }
    int answer;
    {
      WaitCursor busy(getApp());
      answer = leavePage(candidate);
    }
    if (answer == 0 || answer == kWizardRefuse) return kWizardBeforeFirst;
    if (answer > 0) break;
    const int redirected = resolveNext(-answer);
    candidate = redirected == kWizardRefuse ? -answer : redirected;
  }
  if (isRealIndex(current_)) {
    CvWizardPageRecord* record = findPage(current_);
    const uint32_t flags = record ? record->flags : 0;
    // A return point sets the mark, pages flagged PAGE_IN_GROUP keep it, and any other page clears
    // it. The value is stored with the history entry so that Back can restore it.
    if (flags & PAGE_RETURN_POINT) {
      return_point_ = current_;
    } else if (!(flags & PAGE_IN_GROUP)) {
      return_point_ = -1;
    }
    // Pushed before showPage, which reads the history to enable Back and steps back through it if
    // a nested wizard does not start.
    history_.push_front({record ? record->id : current_, flags, current_, return_point_});
  }
  {
    WaitCursor busy(getApp());
    showPage(candidate);
  }
  return current_ == kWizardPastLast ? kWizardPastLast : 1;
}

UiResult CvWizardDialog::onCmdBack(const UiMessage& message) {
  if (CvWizardPage* page = currentPage()) {
    if (!command(page, ID_BACK)) return 1;
  }
  if (active_ != this && active_) {
    if (active_->onCmdBack(message)) return 1;
  }
  ButtonLock lock(*this);
  // Nothing earlier here. A nested wizard returns to its start mark, so that showPage begins it
  // with Next when it is entered again, and answers 0 so that the outer wizard takes the step.
  if (history_.empty()) {
    if (hasParentWizard() && enterPage(kWizardBeforeFirst)) {
      showPage(kWizardBeforeFirst);
      active_ = this;
    }
    return 0;
  }
  active_ = this;
  const int target = previousPage(current_);
  // A refused step changes nothing, the history included.
  if (!enterPage(target)) return 0;
  // Drops the entries down to and including the target, which becomes the current page and is
  // pushed again by the next step forward. With a history of 5, 4, 3, 2, 1 and target 2, only 1
  // remains.
  while (!history_.empty()) {
    const int shown = history_.front().shownIndex;
    history_.pop_front();
    if (shown == target) break;
  }
  return_point_ = history_.empty() ? -1 : history_.front().returnPoint;
  // The page being left may have disabled Next. This comes before showPage so that the target page
  // can disable it again.
  if (next_button_) next_button_->enable();
  showPage(target);
  if (back_button_) {
    if (backEnabled()) {
      back_button_->enable();
    } else {
      back_button_->disable();
    }
  }
  return 1;
}

UiResult CvWizardDialog::onCmdCancel(const UiMessage&) {
  if (CvWizardPage* page = currentPage()) {
    if (!command(page, ID_CANCEL)) return 1;
  }
  // With an owner the dialog ends as cancelled; without one the close message goes to onClose,
  // which asks the page once more, with SEL_CLOSE.
  if (getOwner()) return UiDialogBox::onCmdCancel();
  return handle(this, uiSelector(SEL_CLOSE), nullptr);
}

UiResult CvWizardDialog::onCmdHelp(const UiMessage& message) {
  if (active_ != this && active_) return active_->onCmdHelp(message);
  if (CvWizardPage* page = currentPage()) {
    if (!command(page, ID_HELP)) return 1;
  }
  CvWizardDialog* shell = parent_ ? parent_ : this;
  return shell->onCmdShellHelp(message);
}

UiResult CvWizardDialog::onClose(const UiMessage&) {
  if (CvWizardPage* page = currentPage()) {
    // The sense is the reverse of the button commands: a nonzero answer keeps the wizard open
    // here, whereas a page refuses ID_CANCEL with 0.
    if (send(page, SEL_CLOSE)) return 1;
  }
  if (canClose()) {
    getApp()->stopModalFor(this, 0);
    hide();
  }
  return 1;
}

UiResult CvWizardDialog::onCmdAbout() {
  onAbout();
  return 1;
}

UiResult CvWizardDialog::onCmdPageText(const UiMessage& message) {
  if (active_ != this && active_) return active_->handle(this, message.selector, message.data);
  CvWizardPage* page = currentPage();
  return page ? page->handle(this, message.selector, message.data) : 0;
}

UiResult CvWizardDialog::onUpdPageControl(const UiMessage& message) {
  // The index goes along so that the hook can tell which page the control belongs to.
  return onPageUpdate(message.sender, current_, message.data);
}

UiResult CvWizardDialog::onCmdPageControl(const UiMessage& message) {
  return onPageCommand(message.sender, current_, message.data);
}

UiResult CvWizardDialog::onChgPageControl(const UiMessage& message) {
  return onPageChanged(message.sender, current_, message.data);
}

UiResult CvWizardDialog::onPageUpdate(UiObject*, int, void*) { return 1; }
UiResult CvWizardDialog::onPageCommand(UiObject*, int, void*) { return 1; }
UiResult CvWizardDialog::onPageChanged(UiObject*, int, void*) { return 1; }
// The defaults agree to each step: 1 is a positive answer for the loop in onCmdNext, and true lets
// onCmdBack proceed.
int CvWizardDialog::leavePage(int) { return 1; }
bool CvWizardDialog::enterPage(int) { return true; }

UiResult CvWizardDialog::onCmdHelpTopic(const UiMessage& message) {
  if (active_ != this && active_) return active_->onCmdHelpTopic(message);
  // The topic is returned as the message's result. A helpContext of 0 means that the page has
  // none, and the dialog's own topic is used.
  if (CvWizardPageRecord* record = isRealIndex(current_) ? findPage(current_) : nullptr) {
    if (record->helpContext != 0) return record->helpContext;
  }
  return getHelpTopic();
}

// ---- Help table; a nested wizard keeps its entries in its outer one.

UiWindow* CvWizardDialog::registerButton(int role, UiWindow* button, UiHelpTopic topic) {
  if (parent_) return parent_->registerButton(role, button, topic);
  return UiDialogBox::registerButton(role, button, topic);
}

void CvWizardDialog::setButtonHelpTopic(int role, UiHelpTopic topic) {
  if (parent_) return parent_->setButtonHelpTopic(role, topic);
  UiDialogBox::setButtonHelpTopic(role, topic);
}

void CvWizardDialog::setPageHelpText(uint32_t key, const UiString& text) {
  if (parent_) return parent_->setPageHelpText(key, text);
  page_help_texts_[key] = text;
}

void CvWizardDialog::changePageHelpText(uint32_t key, const UiString& text) {
  if (parent_) return parent_->changePageHelpText(key, text);
  // Unlike setPageHelpText this adds nothing: a text for an unknown key is dropped.
  if (auto found = page_help_texts_.find(key); found != page_help_texts_.end()) {
    found->second = text;
  }
}

const UiString* CvWizardDialog::pageHelpText(uint32_t key) const {
  if (parent_) return parent_->pageHelpText(key);
  const auto found = page_help_texts_.find(key);
  return found == page_help_texts_.end() ? nullptr : &found->second;
}

// ---- The window.

void CvWizardDialog::create() {
  // Only the first creation measures the buttons and starts the wizard; measured_ keeps a window
  // that is created again from doing either twice.
  if (!isCreated() && !measured_) {
    measured_ = true;
    if (!parent_) {
      // A throwaway button measures the labels that updateHeader can set and the one of Back, so
      // the buttons keep one width when the text changes. If the widest label needs 85, each
      // button gets 95; if none needs more than 60, the minimum of 70 stands.
      auto* probe = new CvWizardButton(this, UiString(), nullptr, nullptr, 0,
                                       FRAME_RAISED | FRAME_THICK, {}, kButtonPadding);
      int width = kMinButtonWidth;
      for (TextId text : {texts::kWizardCancel, texts::kWizardNext, texts::kWizardBack,
                          texts::kWizardProceed, texts::kWizardFinish}) {
        probe->setText(UiString(text));
        width = std::max(width, probe->getDefaultWidth() + 10);
      }
      delete probe;
      for (CvWizardButton* button : {next_button_, back_button_, cancel_button_, help_button_}) {
        if (button) button->setWidth(width);
      }
    }
    UiDialogBox::create();
    // An embedded wizard is started by the one that holds it.
    if (!hasOption(WIZARD_EMBEDDED)) command(this, ID_NEXT);
    recalc();
    return;
  }
  UiDialogBox::create();
}

void CvWizardDialog::destroy() {
  // Leaves the page on screen first, so that it still gets its hide hook and leaving command, and
  // its release unless it is kept.
  if (isCreated() && current_ != kWizardPastLast) showPage(kWizardPastLast);
  for (auto& record : pages_) {
    if (record->kind == PAGE_KIND_SUBWIZARD && record->subwizard) {
      record->subwizard->destroy();
      continue;
    }
    // A page that was not kept is gone by now, so this does not release it twice. The frame
    // objects stay until deleteRecord.
    if (record->page) command(record->page, ID_PAGE_RELEASE);
    if (record->frame) record->frame->destroy();
  }
  UiDialogBox::destroy();
}

void CvWizardDialog::show() {
  // A nested wizard's pages lie in the outer wizard's window, so that is the one to show.
  if (parent_) return parent_->show();
  UiDialogBox::show();
}

void CvWizardDialog::hide() {
  if (parent_) return parent_->hide();
  UiDialogBox::hide();
}

int CvWizardDialog::getMinimumWidth() {
  return std::max(min_width_, UiDialogBox::getMinimumWidth());
}

int CvWizardDialog::getMinimumHeight(int width) {
  return std::max(min_height_, UiDialogBox::getMinimumHeight(width));
}

// ---- The frame's pictures and colours.

void CvWizardDialog::setSideImage(UiIcon* icon) {
  side_image_ = icon;
  // The label belongs to the outer wizard, so a nested one only notes the icon.
  if (!hasParentWizard() && side_image_label_) side_image_label_->setIcon(icon);
}

void CvWizardDialog::setHeaderImage(UiIcon* icon) {
  header_image_ = icon;
  if (!hasParentWizard() && header_image_label_) header_image_label_->setIcon(icon);
}

void CvWizardDialog::setSideImage2(UiIcon* icon) {
  side_image2_ = icon;
  if (!hasParentWizard() && side_image2_label_) side_image2_label_->setIcon(icon);
}

void CvWizardDialog::setBannerColors(UiColor first, UiColor second) {
  // A nested wizard holds the outer one's banner, so its call recolours the banner for both.
  if (!banner_) return;
  banner_->setGradientColor(first);
  banner_->setBackColor(second);
}

void CvWizardDialog::setBannerTextColor(UiColor color) {
  if (title_view_) title_view_->setTextColor(color);
  if (description_view_) description_view_->setTextColor(color);
}

void CvWizardDialog::beginBusy() {
  // Saves what was requested, not what is visible: during a step the lock disables Next even if it
  // was asked to be enabled. A single flag holds it, so the pairs must not nest; a second
  // beginBusy would save the disabled state set by the first.
  next_was_enabled_ = next_button_ && next_button_->isEnableRequested();
  getApp()->beginWaitCursor();
  if (next_button_) next_button_->disable();
}

void CvWizardDialog::endBusy() {
  getApp()->endWaitCursor();
  if (next_button_ && next_was_enabled_) next_button_->enable();
}

UiMDIMenu* CvWizardDialog::makeWindowMenu(UiWindow* owner, uint32_t /*options*/) {
  auto* pane = new UiMDIMenu(owner, this);
  new UiMenuSeparator(pane);
  new UiMenuCommand(pane, UiString(texts::TEXT_MENU_ABOUT), nullptr, this, ID_ABOUT);
  return pane;
}
