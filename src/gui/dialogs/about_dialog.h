// Two dialogs with a rich-text body laid out otherwise than the message box: the update message
// box, a framed body with an optional "do not show again" box and Cancel; and the About dialog,
// with the banner column beside the program's name and version, or in an information box.
#pragma once

#include <cstdint>

#include "gui/desktop/top_window.h"

class UiHorizontalFrame;
class UiIcon;
class UiVerticalFrame;

class CvUpdateMessageBox : public UiDialogBox {
  UI_CLASS(CvUpdateMessageBox);

 public:
  enum : UiMessageId { ID_CHECK = UiDialogBox::ID_LAST, ID_BUTTON_BASE };
  static constexpr int kWrapWidth = 450;

  struct Request {
    UiWindow* owner = nullptr;  // not null
    UiString text;              // markup
    UiString title;
    UiString key;  // under "DontShow"; may be empty
    bool with_check = false;
  };

  CvUpdateMessageBox(UiWindow* owner, const UiString& title, const UiString& text, bool with_check);
  ~CvUpdateMessageBox() override;

  // Any thread. 2 (Cancel) at once when the key was remembered.
  static int show(const Request& request);

  bool isChecked() const { return checked_; }
  UiHorizontalFrame* buttonBar() const { return button_bar_; }

  void create() override;
  void layout() override;
  int getDefaultWidth() override;
  virtual void equalizeButtons();

  UiResult onCheck(const UiMessage& message);
  UiResult onButton(const UiMessage& message);

 private:
  CvUpdateMessageBox() = default;

  // Where the screen holds less than the box asks for, the body takes the height that the rows
  // below it leave, and scrolls.
  void fitBody();

  UiVerticalFrame* body_frame_ = nullptr;
  UiHorizontalFrame* button_bar_ = nullptr;
  bool checked_ = false;
};

// The flags of showAboutDialog.
inline constexpr uint32_t ABOUT_REGISTERED = 0x1;      // the name carries "®" in the text
inline constexpr uint32_t ABOUT_MAJOR_MINOR = 0x2;     // the version as major.minor
inline constexpr uint32_t ABOUT_MAJOR_ONLY = 0x4;      // the first number alone
inline constexpr uint32_t ABOUT_WITH_BANNER = 0x1000;  // a dialog with the banner column
inline constexpr int kAboutMinimumWidth = 500;

// The text and title of the About dialog; outside parts are shown as they stand.
UiString cvAboutText(const UiString& program, uint32_t flags, int major, int minor, int build,
                     const UiString& extra);
UiString cvAboutTitle(const UiString& program);
// The body of the dialog with the banner: the banner column beside the text.
UiString cvAboutBody(const UiString& text);

// The result of the dialog or box.
int showAboutDialog(UiWindow* owner, const UiString& program, uint32_t flags, int major, int minor,
                    int build, UiIcon* icon, const UiString& extra = {}, int minimum_width = 0);
