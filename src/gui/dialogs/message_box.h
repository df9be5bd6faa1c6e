// The one dialog of every message, warning and question: an icon, a rich-text body, an optional
// countdown line and "do not show again" box, and a row of buttons. From any thread:
//
//   const intptr_t answer = MessageBoxRequest::show(window, MessageBoxRequest::kQuestion,
//       formatMessage(texts::kDeleteArchive, Processor::MarkupLiteral(name)));
//   if (answer & MessageBoxRequest::kYes) ...
//
// The body is markup: outside text (names, labels, error details) goes in through MarkupLiteral.
// The box runs on the asking thread under the display lock, so the GUI thread stays out while it
// is up. A ticked "do not show again" is remembered under "DontShow" once the user pressed OK.
#pragma once

#include <cstdint>

#include "gui/base/string.h"
#include "gui/desktop/top_window.h"
#include "gui/toolkit/app.h"

class UiApp;
class CvTextView;
class UiCheckButton;
class UiHorizontalFrame;
class UiIcon;
class UiLabel;
class UiWindow;

struct MessageBoxRequest {
  // Bits 0-2 of the flags: the icon type, which also gives the default title and buttons.
  static constexpr uint32_t kIconNone = 0;
  static constexpr uint32_t kError = 1;
  static constexpr uint32_t kInformation = 2;
  static constexpr uint32_t kQuestion = 3;
  static constexpr uint32_t kWarning = 4;
  static constexpr uint32_t kIconMask = 0x7;
  static constexpr uint32_t kOfferDontShow = 0x8;   // the check box, and the key is honoured
  static constexpr uint32_t kCountdown = 0x10;      // 15 seconds unless `countdown` says
  static constexpr uint32_t kCountdownOnly = 0x20;  // no buttons, and only the clock ends it
  static constexpr uint32_t kNoBuiltInIcon = 0x40;
  static constexpr uint32_t kOfferDontShowToo = 0x2000;  // the same as kOfferDontShow

  // Button bits, laid out in the order of kButtonOrder. Bits 28-31 of `buttons` hold the index of
  // the default button among those shown.
  static constexpr uint32_t kOk = 0x1;
  static constexpr uint32_t kCancel = 0x2;
  static constexpr uint32_t kYes = 0x4;
  static constexpr uint32_t kNo = 0x8;
  static constexpr uint32_t kExit = 0x10;
  static constexpr uint32_t kReboot = 0x20;
  static constexpr uint32_t kRetry = 0x40;
  static constexpr uint32_t kSkip = 0x80;
  static constexpr uint32_t kSkipAll = 0x100;
  static constexpr uint32_t kCustom1 = 0x200;  // labelled by the tab-separated `custom_labels`
  static constexpr uint32_t kCustom2 = 0x400;
  static constexpr uint32_t kCustom3 = 0x800;
  static constexpr uint32_t kCustom4 = 0x1000;
  static constexpr uint32_t kButtonMask = 0x1FFF;
  static constexpr int kDefaultShift = 28;
  static constexpr uint32_t defaultIndex(int index) { return uint32_t(index) << kDefaultShift; }

  // Or-ed into the result when the check box was ticked.
  static constexpr intptr_t kDontShowTicked = 0x2000;

  UiWindow* owner = nullptr;  // null, or not shown: the nearest shown owner, or the root
  uint32_t flags = 0;
  UiString text;   // markup
  UiString title;  // empty: the icon type's
  uint32_t buttons = 0;
  UiIcon* icon = nullptr;  // null: the icon type's built-in one
  UiString custom_labels;
  UiString key;         // under "DontShow"; empty remembers nothing
  UiString check_text;  // empty: "Больше не показывать это сообщение"
  int countdown = 0;    // seconds
  UiString countdown_pattern;  // "{0}" is the seconds left; empty: the default of the mode

  // The bit of the button pressed; 2 (Cancel) for Escape, the close command or the end of a
  // countdown; 0 when the box was ended from outside; with kDontShowTicked when it was ticked.
  static intptr_t show(UiWindow* owner, uint32_t flags, const UiString& text,
                       const UiString& title = {}, uint32_t buttons = 0,
                       const UiString& custom_labels = {}, const UiString& check_text = {});
};

inline constexpr uint32_t kMessageBoxButtonOrder[] = {
    MessageBoxRequest::kOk,      MessageBoxRequest::kYes,     MessageBoxRequest::kExit,
    MessageBoxRequest::kReboot,  MessageBoxRequest::kRetry,   MessageBoxRequest::kSkip,
    MessageBoxRequest::kSkipAll, MessageBoxRequest::kNo,      MessageBoxRequest::kCancel,
    MessageBoxRequest::kCustom1, MessageBoxRequest::kCustom2, MessageBoxRequest::kCustom3,
    MessageBoxRequest::kCustom4};

class CvMessageBoxImpl;

class CvMessageBox : public UiDialogBox {
  UI_CLASS(CvMessageBox);

 public:
  // The check box, then each button at ID_BUTTON + its bit.
  enum : UiMessageId {
    ID_CHECK = UiDialogBox::ID_LAST,
    ID_BUTTON,
    ID_LAST_BUTTON = ID_BUTTON + 0x1000
  };

  CvMessageBox(UiWindow* owner, const UiString& title, uint32_t options);

  // Any thread. Answers as MessageBoxRequest::show does.
  static intptr_t showMessage(const MessageBoxRequest& request);
  // The box of the request with its defaults applied, neither created nor shown.
  static std::unique_ptr<CvMessageBoxImpl> makeBox(const MessageBoxRequest& request);
  // The built-in 60 x 60 icon of a type (1 to 4), through the application's cache.
  static UiIcon* builtInIcon(UiApp& app, uint32_t type);
  // The shown window at or above `owner` along the owners, or the root.
  static UiWindow* shownOwner(UiApp& app, UiWindow* owner);
  // Gives a window that has no size yet its default one, before its frame is made around it.
  static void sizeToContent(UiTopWindow& window);
  // Once its frame is made: a window whose frame is wider than the screen is narrowed to what the
  // screen holds, and takes the height that its content asks for at that width, so that a text
  // that wraps into more lines there pushes the rows below it down instead of running into them.
  static void fitToScreen(UiTopWindow& window);
  // A box taller than the screen is held on it by its frame, and so has less height than it asks
  // for: its text then takes the room that its buttons leave, and scrolls.
  static bool isShortOfRoom(UiWindow& box);
  // The width of a box for the default width it asks for: where the screen cannot hold it, the
  // scroll bar of its text takes no width from the text.
  static int widthForScreen(UiWindow& box, CvTextView& text, int width);

  void create() override;

 protected:
  CvMessageBox() = default;
};

class CvMessageBoxImpl : public CvMessageBox {
  UI_CLASS(CvMessageBoxImpl);

 public:
  explicit CvMessageBoxImpl(const MessageBoxRequest& request);
  ~CvMessageBoxImpl() override;

  // Also or-s in kDontShowTicked when the box is ticked.
  int execute(UiPlacement placement = PLACEMENT_OWNER) override;
  void layout() override;
  int getDefaultWidth() override;
  virtual void equalizeButtons();

  bool isChecked() const { return checked_; }
  UiHorizontalFrame* buttonBar() const { return button_bar_; }
  UiLabel* countdownLabel() const { return countdown_label_; }
  CvTextView* body() const { return body_; }
  UiCheckButton* checkButton() const { return check_button_; }
  // The button of a bit, or null.
  UiWindow* buttonOf(uint32_t bit) const;

  UiResult onCmdCheck(const UiMessage& message);
  UiResult onCmdCancel();
  UiResult onCmdButton(const UiMessage& message);
  UiResult onCountdown();
  UiResult onMotion(const UiMessage& message);

  static constexpr int kWrapWidth = 470;
  static constexpr int kMinimumButtonWidth = 80;

 private:
  CvMessageBoxImpl() = default;
  UiResult press(intptr_t result);
  void showCountdown();
  // Lays the body out to scroll when the box has less height than its text asks.
  void fitBody();

  bool checked_ = false;
  UiHorizontalFrame* row_ = nullptr;
  CvTextView* body_ = nullptr;
  UiHorizontalFrame* button_bar_ = nullptr;
  UiLabel* countdown_label_ = nullptr;
  UiCheckButton* check_button_ = nullptr;
  UiTimer timer_;
  int seconds_left_ = 0;
  bool countdown_only_ = false;
  UiString pattern_;
};
