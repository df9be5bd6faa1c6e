/*
 * Builds the mask dialog on the first create and keeps its OK button in step with the field. The
 * caller's string fills the field at the start and takes the text back when OK is pressed, so the
 * string must outlive the dialog. A change in the field reaches onChgMask through the message map,
 * which switches OK on or off.
 */
#include "app/wizards/mask_dialog.h"

#include "gui/browser/history_field.h"
#include "gui/desktop/mdi.h"
#include "gui/widgets/label.h"
#include "gui/widgets/line_frames.h"
#include "texts/option_pages.h"

namespace {

constexpr int kMaskHelpItem = 20000;
constexpr int kFieldColumns = 30;
constexpr char16_t kHistorySection[] = u"ExcludeMaskDialogMaskFieldSection";
// A title with a close box and a frame the user may stretch, but no window menu.
constexpr uint32_t kDialogOptions = DECOR_CAPTION | DECOR_CLOSE | DECOR_BORDER | DECOR_RESIZE;

}  // namespace

UI_DEFINE_CLASS(CvSVMaskDialog, CvOperationDialog,
                on<&CvSVMaskDialog::onCmdAccept>(SEL_COMMAND, UiDialogBox::ID_ACCEPT),
                on<&CvSVMaskDialog::onChgMask>(SEL_CHANGED, CvSVMaskDialog::ID_MASK),
                on<&CvSVMaskDialog::onCmdHelp>(SEL_COMMAND, CvOperationDialog::ID_HELP));

CvSVMaskDialog::CvSVMaskDialog(UiWindow* owner, UiString* mask, UiIcon* icon)
    : CvOperationDialog(owner, UiString(texts::kEditMaskTitle), UiString(texts::kMaskDialogText),
                        icon, kDialogOptions),
      mask_(mask) {
  setHelpTopic(kHelpTopic);
}

void CvSVMaskDialog::create() {
  // The widgets are built the first time; a later call goes straight to the base class.
  if (!built_) {
    built_ = true;
    new UiLabel(content(), UiString(texts::kMaskLabel), nullptr, JUSTIFY_LEFT | LAYOUT_FILL_X, {},
                {0, 0, 10, 2});
    field_ = new CvHistoryField(content(), kFieldColumns, this, ID_MASK,
                                FRAME_SUNKEN | FRAME_THICK | LAYOUT_FILL_X);
    field_->setName(kHistorySection);
    registerButton(kMaskHelpItem, field_, texts::kMaskFieldHelp.number);
    if (mask_) field_->setText(*mask_);
    buildButtons(kOk | kCancel | kHelp, kOk);
    // After the buttons, which would take it for OK.
    field_->setInitial();
    // Nothing to edit means that a mask is being added. OK can be switched off here because
    // buildButtons has already made it; typing into the field switches it on through onChgMask.
    if (!mask_ || mask_->empty()) {
      setTitle(UiString(texts::kAddMaskTitle));
      enableOk(false);
    }
  }
  CvOperationDialog::create();
}

int CvSVMaskDialog::getMinimumHeight(int /*width*/) { return getDefaultHeight(getWidth()); }

UiResult CvSVMaskDialog::onCmdAccept(const UiMessage& /*message*/) {
  // Cancel does not come here, so it leaves the caller's string as it was.
  if (field_ && mask_) {
    *mask_ = field_->getText();
    field_->addToHistory();
  }
  return CvOperationDialog::onCmdAccept();
}

UiResult CvSVMaskDialog::onChgMask(const UiMessage& /*message*/) {
  enableOk(field_ && !field_->getText().empty());
  return 1;
}

UiResult CvSVMaskDialog::onCmdHelp(const UiMessage& message) { return onCmdShellHelp(message); }
