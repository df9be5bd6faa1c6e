#include "app/disks/lock_dialog.h"

#include <algorithm>

#include "gui/richtext/text_view.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/image.h"
#include "gui/widgets/button.h"
#include "gui/widgets/frame.h"
#include "gui/widgets/line_frames.h"
#include "pictures/lock_dialog.h"
#include "texts/disk_app.h"

namespace {

constexpr uint32_t kButtonOptions =
    BUTTON_TOOLBAR | ICON_BEFORE_TEXT | JUSTIFY_LEFT | FRAME_RAISED | LAYOUT_FILL_X;
constexpr uint32_t kTextOptions =
    TEXTVIEW_BASE_COLOR | VSCROLLBAR_NEVER | LAYOUT_FILL_X | LAYOUT_CENTER_Y;
constexpr UiColor kIconTransparent = 0xFF000000;

struct Choice {
  bool (*offered)(uint32_t options);
  TextId text;
  const UiPngData& icon;
  int result;
};

uint32_t Reboot(uint32_t options) { return options & LOCK_REBOOT_MASK; }

const Choice kChoices[] = {
    {[](uint32_t o) { return (o & LOCK_RETRY) != 0; }, texts::kLockRetry,
     pictures::lock_dialog::kRetry, LOCK_RESULT_RETRY},
    {[](uint32_t o) { return (o & LOCK_DISCONNECT) != 0; }, texts::kLockDisconnect,
     pictures::lock_dialog::kDisconnect, LOCK_RESULT_DISCONNECT},
    {[](uint32_t o) { return Reboot(o) == LOCK_REBOOT_CONTINUE; }, texts::kLockRebootContinue,
     pictures::lock_dialog::kReboot, LOCK_RESULT_REBOOT},
    {[](uint32_t o) { return Reboot(o) == LOCK_REBOOT_BEFORE_START; },
     texts::kLockRebootBeforeStart, pictures::lock_dialog::kReboot,
     LOCK_RESULT_REBOOT_BEFORE_START},
    {[](uint32_t o) { return Reboot(o) == LOCK_REBOOT_BASIC; }, texts::kLockRebootBasic,
     pictures::lock_dialog::kReboot, LOCK_RESULT_REBOOT},
    {[](uint32_t o) { return Reboot(o) == LOCK_RESCUE_MEDIA; }, texts::kLockRescueMedia,
     pictures::lock_dialog::kReboot, LOCK_RESULT_REBOOT},
    {[](uint32_t o) { return (o & LOCK_OTHER_DISK) != 0; }, texts::kLockOtherDisk,
     pictures::lock_dialog::kOtherDisk, LOCK_RESULT_OTHER_DISK},
};

}  // namespace

UI_DEFINE_CLASS(CvDaLockDialog, UiDialogBox,
                on<&CvDaLockDialog::onChoice>(SEL_COMMAND, CvDaLockDialog::ID_CHOICE,
                                              CvDaLockDialog::ID_LAST_CHOICE),
                on<&CvDaLockDialog::onLink>(SEL_COMMAND, CvDaLockDialog::ID_LINK));

CvDaLockDialog::CvDaLockDialog(UiWindow* owner, uint32_t options)
    : UiDialogBox(owner, UiString(texts::kLockTitle), nullptr, nullptr, options, {},
                  UiPadding::all(10), 4, 4) {
  auto* top = new UiHorizontalFrame(this, LAYOUT_FILL_X, {}, {}, 4, 4);
  auto* text = new CvTextView(top, this, ID_LINK, kTextOptions);
  text->setText(UiString(Reboot(options) == LOCK_RESCUE_MEDIA ? texts::kLockBusyText
                                                              : texts::kLockInUseText));
  auto* buttons =
      new UiVerticalFrame(this, PACK_UNIFORM_HEIGHT | LAYOUT_FILL_Y | LAYOUT_FILL_X, {}, {}, 4, 4);
  for (const Choice& choice : kChoices) {
    if (!choice.offered(options)) continue;
    UiIcon* icon = getApp()->getIconFromData(choice.icon, IMAGE_THREE_STATES, kIconTransparent);
    new UiButton(buttons, UiString(choice.text), icon, this, ID_CHOICE + choice.result,
                 kButtonOptions, {}, UiPadding::all(2));
  }
}

CvDaLockDialog::~CvDaLockDialog() = default;

int CvDaLockDialog::getDefaultWidth() {
  return std::min(UiDialogBox::getDefaultWidth(), kMaximumWidth);
}

UiResult CvDaLockDialog::onChoice(const UiMessage& message) {
  getApp()->stopModalFor(this, int(message.id() - ID_CHOICE));
  hide();
  return 1;
}

UiResult CvDaLockDialog::onLink(const UiMessage& /*message*/) {
  if (target_) send(target_, SEL_COMMAND, message_, nullptr);
  return 1;
}
