// The question put when a volume that an operation must write cannot be locked. The caller chooses
// which ways out are offered; the dialog answers which one the user took:
//
//   CvDaLockDialog dialog(owner, DECOR_TITLE | LOCK_RETRY | LOCK_OTHER_DISK);
//   switch (dialog.execute()) { case LOCK_RESULT_RETRY: ... }
//
// The link in the text sends the dialog's target SEL_COMMAND with the dialog's own message.
#pragma once

#include <cstdint>

#include "gui/desktop/top_window.h"

// The choices offered, in the high bits of the dialog's options. Another disk is the bit of the
// close box, which answers the same.
inline constexpr uint32_t LOCK_OTHER_DISK = 0x00100000;
inline constexpr uint32_t LOCK_DISCONNECT = 0x08000000;
inline constexpr uint32_t LOCK_RETRY = 0x10000000;
// The one reboot choice, if any.
inline constexpr uint32_t LOCK_REBOOT_MASK = 0xE0000000;
inline constexpr uint32_t LOCK_REBOOT_CONTINUE = 0x20000000;      // and go on afterwards
inline constexpr uint32_t LOCK_REBOOT_BEFORE_START = 0x40000000;  // run the operations first
inline constexpr uint32_t LOCK_REBOOT_BASIC = 0x60000000;  // a dynamic volume comes back basic
inline constexpr uint32_t LOCK_RESCUE_MEDIA = 0x80000000;  // start from the rescue media

// What execute answers. Closing the dialog answers the same as another disk.
enum : int {
  LOCK_RESULT_OTHER_DISK = 0,
  LOCK_RESULT_RETRY = 1,
  LOCK_RESULT_DISCONNECT = 2,
  LOCK_RESULT_REBOOT = 3,  // every reboot choice but the one before start
  LOCK_RESULT_REBOOT_BEFORE_START = 4,
};

class CvDaLockDialog : public UiDialogBox {
  UI_CLASS(CvDaLockDialog);

 public:
  enum : UiMessageId {
    ID_LINK = UiDialogBox::ID_LAST,
    ID_CHOICE,  // + a result
    ID_LAST_CHOICE = ID_CHOICE + LOCK_RESULT_REBOOT_BEFORE_START,
    ID_LAST_LOCK,
  };
  static constexpr int kMaximumWidth = 400;

  CvDaLockDialog(UiWindow* owner, uint32_t options);
  ~CvDaLockDialog() override;

  int getDefaultWidth() override;

  UiResult onChoice(const UiMessage& message);
  UiResult onLink(const UiMessage& message);

 private:
  CvDaLockDialog() = default;
};
