/*
 * Builds a dialog from an optional banner, a content column and a button row, and lets OK or
 * Cancel wait for work still running. The command handlers first ask mayAccept or mayCancel, then
 * isReady; if the work is not ready, beginWait disables the buttons, shows the wait cursor and
 * adds a chore. onPoll renews that chore until isReady holds, and finish then runs the base
 * dialog's command. The constructors call build, which makes the holder_ that buildButtons needs.
 */
#include "gui/dialogs/operation_dialog.h"

#include "gui/application/application.h"
#include "gui/controls/gradient_frame.h"
#include "gui/dialogs/message_box.h"
#include "gui/richtext/text_view.h"
#include "gui/toolkit/composite.h"
#include "gui/toolkit/image.h"
#include "gui/widgets/button.h"
#include "gui/widgets/drag_corner.h"
#include "gui/widgets/label.h"
#include "gui/widgets/line_frames.h"
#include "pictures/dialogs.h"
#include "runtime/scheduler/scheduler.h"
#include "texts/dialogs.h"
#include "texts/messenger.h"

namespace {

constexpr uint32_t kBannerTextOptions =
    TEXTVIEW_READ_ONLY | VSCROLLBAR_NEVER | HSCROLLBAR_NEVER | LAYOUT_FILL_X | LAYOUT_CENTER_Y;
constexpr uint32_t kButtonOptions = ICON_BEFORE_TEXT | FRAME_RAISED | FRAME_THICK;
constexpr UiPadding kButtonPadding{20, 20, 2, 2};

}  // namespace

// onPoll is reached through the chore that beginWait adds under ID_POLL; the three commands come
// from the buttons that buildButtons makes.
UI_DEFINE_CLASS(CvOperationDialog, UiDialogBox,
                on<&CvOperationDialog::onCmdAccept>(SEL_COMMAND, UiDialogBox::ID_ACCEPT),
                on<&CvOperationDialog::onCmdCancel>(SEL_COMMAND, UiDialogBox::ID_CANCEL),
                on<&CvOperationDialog::onCmdApply>(SEL_COMMAND, CvOperationDialog::ID_APPLY),
                on<&CvOperationDialog::onPoll>(SEL_CHORE, CvOperationDialog::ID_POLL));

CvOperationDialog::CvOperationDialog(UiApp* app, const UiString& title, const UiString& text,
                                     UiIcon* icon, uint32_t options)
    : UiDialogBox(app, title, nullptr, nullptr, options) {
  build(text, icon);
}

CvOperationDialog::CvOperationDialog(UiWindow* owner, const UiString& title, const UiString& text,
                                     UiIcon* icon, uint32_t options)
    : UiDialogBox(owner, title, nullptr, nullptr, options) {
  build(text, icon);
}

CvOperationDialog::~CvOperationDialog() {
  // The chore targets this object, so one still pending must go before the object does. The
  // returned value replaces the handle, here and wherever a chore is removed.
  if (chore_) chore_ = getApp()->removeChore(chore_);
}

void CvOperationDialog::build(const UiString& text, UiIcon* icon) {
  UiApp* app = getApp();
  // With neither icon nor text there is no banner, which is why the banner setters test their
  // pointers.
  if (icon || !text.empty()) {
    banner_ = new CvGradientFrame(this, GRADIENT_WINDOWLESS_CHILDREN | LAYOUT_FILL_X, {},
                                  UiPadding::all(4), 4, 4);
    banner_->setGradientColor(app->getStockColor(UiCorvaneApp::COLOR_BANNER_GRADIENT1));
    banner_->setBackColor(app->getStockColor(UiCorvaneApp::COLOR_BANNER_GRADIENT2));
    auto* row = new UiHorizontalFrame(banner_, LAYOUT_FILL_X, {}, UiPadding::all(5), 0, 0);
    banner_text_ = new CvTextView(row, nullptr, 0, kBannerTextOptions);
    banner_text_->setTextColor(app->getStockColor(UiCorvaneApp::COLOR_BANNER_TEXT));
    // The text stands on the band, in the band's colour where it ends.
    banner_text_->setBackColor(app->getStockColor(UiCorvaneApp::COLOR_BANNER_GRADIENT1));
    banner_text_->setText(text);
    banner_icon_ = new UiLabel(row, UiString(), icon, ICON_AFTER_TEXT | LAYOUT_CENTER_Y, {},
                               UiPadding::all(2));
    banner_icon_->setBackColor(app->getStockColor(UiCorvaneApp::COLOR_BANNER_GRADIENT2));
  }
  // The content column and, later, the button row are both children of holder_, so subclasses can
  // fill content_ without disturbing the buttons.
  holder_ = new UiVerticalFrame(this, LAYOUT_FILL, {}, {}, 0, 4);
  content_ = new UiVerticalFrame(holder_, LAYOUT_FILL, {}, {10, 10, 10, 0}, 4, 4);
}

// `buttons` selects which buttons exist and `defaults` which of them are marked as default. Call
// it after build, since it works on holder_. Buttons that were not requested are not created, and
// the setters below skip them.
void CvOperationDialog::buildButtons(uint32_t buttons, uint32_t defaults) {
  holder_->setPadBottom(0);
  auto* outer =
      new UiHorizontalFrame(holder_, LAYOUT_FILL_X | LAYOUT_RIGHT | LAYOUT_BOTTOM, {}, {}, 4, 4);
  const bool corner = hasOption(DECOR_RESIZE);
  if (corner) new UiDragCorner(outer);
  auto* inner = new UiHorizontalFrame(outer, LAYOUT_RIGHT | LAYOUT_BOTTOM, {}, {0, 0, 0, 10}, 4, 4);
  // The uniform width makes OK, Cancel and Apply equally wide; Help stands outside this frame and
  // keeps its own width. The padding of 10 drops to 0 when the drag corner is there.
  button_frame_ = new UiHorizontalFrame(inner, PACK_UNIFORM_WIDTH | LAYOUT_RIGHT | LAYOUT_BOTTOM,
                                        {}, {0, corner ? 0 : 10, 10, 0}, 4, 4);
  auto* app = UiCorvaneApp::of(getApp());
  // A request for Help is ignored unless the application is a UiCorvaneApp that has help.
  if ((buttons & kHelp) && app && app->hasHelp()) {
    UiIcon* icon = app->getIconFromData(pictures::dialogs::kHelpIcon,
                                        IMAGE_ALPHA | IMAGE_OPAQUE | IMAGE_THREE_STATES);
    help_ = new UiButton(outer, UiString(texts::kHelpButton), icon, this, ID_HELP,
                         ICON_BEFORE_TEXT | FRAME_RAISED | LAYOUT_CENTER_Y | LAYOUT_SIDE_LEFT, {},
                         {10, 20, 2, 2});
    // The button was created after `inner`, so it is moved ahead of it among the children of
    // `outer`.
    help_->linkBefore(inner);
  }
  // With `defaults` equal to kOk, OK gets BUTTON_DEFAULT and Cancel gets the plain options.
  const auto option = [&](uint32_t bit) {
    return kButtonOptions | (defaults & bit ? BUTTON_DEFAULT : 0);
  };
  if (buttons & kOk) {
    ok_ = new UiButton(button_frame_, UiString(texts::kButtonOk), nullptr, this, ID_ACCEPT,
                       option(kOk), {}, kButtonPadding);
    if (defaults & kOk) ok_->setInitial();
  }
  if (buttons & kCancel) {
    cancel_ = new UiButton(button_frame_, UiString(texts::kButtonCancel), nullptr, this, ID_CANCEL,
                           option(kCancel), {}, kButtonPadding);
    if (defaults & kCancel) cancel_->setInitial();
  }
  if (buttons & kApply) {
    apply_ = new UiButton(button_frame_, UiString(texts::kApplyButton), nullptr, this, ID_APPLY,
                          option(kApply), {}, kButtonPadding);
    // Apply starts disabled, as nothing has changed yet; enableApply(true) makes it available.
    apply_->disable();
  }
}

void CvOperationDialog::setBannerColors(const UiColorRef& gradient, const UiColorRef& background) {
  if (!banner_) return;
  // The same pairing as in build: the text takes the gradient colour and the icon the background,
  // so that both blend into their end of the band.
  banner_->setGradientColor(gradient);
  banner_->setBackColor(background);
  if (banner_icon_) banner_icon_->setBackColor(background);
  if (banner_text_) banner_text_->setBackColor(gradient);
}

void CvOperationDialog::setBannerTextColor(const UiColorRef& color) {
  if (banner_text_) banner_text_->setTextColor(color);
}

void CvOperationDialog::setOkText(const UiString& text) {
  if (ok_) ok_->setText(text);
}

void CvOperationDialog::setCancelText(const UiString& text) {
  if (cancel_) cancel_->setText(text);
}

namespace {
// Accepts null, so beginWait can disable all three buttons without knowing which were built.
void Enable(UiWindow* button, bool enable) {
  if (!button) return;
  if (enable) {
    button->enable();
  } else {
    button->disable();
  }
}
}  // namespace

void CvOperationDialog::enableOk(bool enable) { Enable(ok_, enable); }
void CvOperationDialog::enableCancel(bool enable) { Enable(cancel_, enable); }
void CvOperationDialog::enableApply(bool enable) { Enable(apply_, enable); }

void CvOperationDialog::create() {
  // The size has to be set before the base class creates the window and its frame.
  CvMessageBox::sizeToContent(*this);
  UiDialogBox::create();
}

void CvOperationDialog::destroy() {
  // Destroying the dialog in the middle of a wait must leave neither a poll on a destroyed window
  // nor an unmatched wait cursor.
  if (chore_) chore_ = getApp()->removeChore(chore_);
  if (waiting_cursor_) {
    waiting_cursor_ = false;
    getApp()->endWaitCursor();
  }
  UiDialogBox::destroy();
}

void CvOperationDialog::layout() { UiDialogBox::layout(); }

int CvOperationDialog::getDefaultWidth() {
  return std::max(UiDialogBox::getDefaultWidth(), kMinimumWidth);
}

UiResult CvOperationDialog::onCmdAccept() {
  // A refusal still returns 1: the command counts as handled and the dialog stays open.
  if (!mayAccept()) return 1;
  if (isReady()) return UiDialogBox::onCmdAccept();
  beginWait(true);
  return 1;
}

UiResult CvOperationDialog::onCmdCancel() {
  if (!mayCancel()) return 1;
  if (isReady()) return UiDialogBox::onCmdCancel();
  // Cancelling also waits for the work; false makes finish run the base Cancel once isReady holds.
  beginWait(false);
  return 1;
}

UiResult CvOperationDialog::onCmdApply() {
  // Apply does not close the dialog. Once mayApply agrees, the button stays disabled until
  // enableApply(true).
  if (mayApply()) enableApply(false);
  return 1;
}

void CvOperationDialog::beginWait(bool accept) {
  // The flag pairs each beginWaitCursor with one endWaitCursor, even if a second command arrives
  // during the wait.
  if (!waiting_cursor_) {
    getApp()->beginWaitCursor();
    waiting_cursor_ = true;
  }
  enableOk(false);
  enableCancel(false);
  enableApply(false);
  if (chore_) chore_ = getApp()->removeChore(chore_);
  chore_ = getApp()->addChore(this, ID_POLL);
  // The latest command wins: a Cancel that arrives while an accept is waiting replaces true with
  // false, and finish then cancels.
  pending_result_ = accept;
}

UiResult CvOperationDialog::onPoll() {
  // A chore fires once, so its handle is spent here; keeping it would make a later destroy or
  // beginWait remove a chore that has already run.
  chore_ = {};
  if (!isReady()) {
    // A chore every turn keeps the loop from waiting, so the work that it watches gets a turn here.
    ThreadSleep(0);
    chore_ = getApp()->addChore(this, ID_POLL);
    return 1;
  }
  finish(pending_result_);
  return 1;
}

// Calls the base handlers by qualified name, as the dialog's own would ask mayAccept or mayCancel
// again. The wait cursor ends first, before the base command can close the dialog.
void CvOperationDialog::finish(bool accept) {
  if (waiting_cursor_) {
    waiting_cursor_ = false;
    getApp()->endWaitCursor();
  }
  if (accept) {
    UiDialogBox::onCmdAccept();
  } else {
    UiDialogBox::onCmdCancel();
  }
}
