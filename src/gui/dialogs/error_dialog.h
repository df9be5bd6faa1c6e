// The dialog of an error that escaped a handler: the error icon and the user's message, Skip to go
// on, Exit to end the program, and on demand the whole error chain with a button that puts it on
// the clipboard.
#pragma once

#include "gui/desktop/top_window.h"
#include "runtime/base/error.h"

class CvTextView;
class UiButton;
class UiCorvaneApp;
class UiHorizontalFrame;
class UiVerticalFrame;

class CvErrorDialog : public UiDialogBox {
  UI_CLASS(CvErrorDialog);

 public:
  enum : UiMessageId { ID_DETAILS = UiDialogBox::ID_LAST, ID_COPY, ID_EXIT };
  static constexpr int kMinimumWidth = 360;
  static constexpr int kMinimumHeight = 130;
  static constexpr int kWrapWidth = 420;
  static constexpr int kButtonWidth = 80;

  CvErrorDialog(UiWindow* owner, const ErrorRef& error, uint32_t options = DECOR_TITLE);
  ~CvErrorDialog() override;

  // Runs it over the active window; false when the user chose Exit.
  static bool showModal(const ErrorRef& error, UiCorvaneApp& app);

  // What the dialog shows, for the error as it stands.
  static UiString descriptionOf(const ErrorRef& error);
  static UiString detailsOf(const ErrorRef& error);

  UiVerticalFrame* detailsPane() const { return details_pane_; }
  CvTextView* descriptionView() const { return description_; }
  UiButton* detailsButton() const { return details_button_; }
  UiHorizontalFrame* buttonRow() const { return button_row_; }
  UiWindow* copyButton() const { return copy_button_; }
  const UiString& detailsText() const { return details_; }

  void create() override;
  void layout() override;
  int getDefaultWidth() override;
  int getMinimumWidth() override { return kMinimumWidth; }
  int getMinHeight() const override { return kMinimumHeight; }
  virtual void equalizeButtons();

  UiResult onCmdDetails();
  UiResult onCmdCopy();
  UiResult onCmdExit();
  UiResult onClipboardRequest(const UiMessage& message);
  UiResult onConfigure(const UiMessage& message);

 private:
  CvErrorDialog() = default;

  // Lays the text out to scroll when the dialog has less height than the text asks.
  void fitDescription();

  ErrorRef error_;
  UiString details_;
  UiHorizontalFrame* top_ = nullptr;
  CvTextView* description_ = nullptr;
  UiVerticalFrame* details_pane_ = nullptr;
  UiHorizontalFrame* button_row_ = nullptr;
  UiButton* details_button_ = nullptr;
  UiWindow* copy_button_ = nullptr;
  bool in_layout_ = false;
};
