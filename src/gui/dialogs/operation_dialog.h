// The frame of the program's operation and property dialogs: an optional banner (a gradient band
// with a markup text and an icon), a content frame that the subclass fills, and a row of Help, OK,
// Cancel and Apply. OK and Cancel ask the subclass first; while its work still runs, the dialog
// shows the wait cursor, greys its buttons and polls from an idle chore until isReady, then closes
// with the result that was asked for. It never blocks the loop.
#pragma once

#include <cstdint>

#include "gui/desktop/top_window.h"

class CvGradientFrame;
class CvTextView;
class UiButton;
class UiHorizontalFrame;
class UiIcon;
class UiLabel;
class UiVerticalFrame;

class CvOperationDialog : public UiDialogBox {
  UI_CLASS(CvOperationDialog);

 public:
  enum : UiMessageId {
    ID_APPLY = UiDialogBox::ID_LAST,
    ID_POLL,
    ID_HELP,  // for subclasses; this class does not handle it
    ID_LAST_OPERATION,
  };
  // The bits of buildButtons.
  static constexpr uint32_t kOk = 0x1;
  static constexpr uint32_t kCancel = 0x2;
  static constexpr uint32_t kApply = 0x4;
  static constexpr uint32_t kHelp = 0x8;
  static constexpr int kMinimumWidth = 350;

  // With an icon or a text, the dialog has a banner.
  CvOperationDialog(UiApp* app, const UiString& title, const UiString& text = {},
                    UiIcon* icon = nullptr, uint32_t options = DECOR_TITLE);
  CvOperationDialog(UiWindow* owner, const UiString& title, const UiString& text = {},
                    UiIcon* icon = nullptr, uint32_t options = DECOR_TITLE);
  ~CvOperationDialog() override;

  UiVerticalFrame* content() const { return content_; }
  CvGradientFrame* banner() const { return banner_; }
  UiButton* okButton() const { return ok_; }
  UiButton* cancelButton() const { return cancel_; }
  UiButton* applyButton() const { return apply_; }
  UiButton* helpButton() const { return help_; }
  // The row of OK, Cancel and Apply, once buildButtons made it.
  UiHorizontalFrame* buttonFrame() const { return button_frame_; }
  bool isWaiting() const { return static_cast<bool>(chore_); }

  // `defaults` names which of OK, Cancel and Apply is the default button. Help shows only when
  // the application has help.
  void buildButtons(uint32_t buttons, uint32_t defaults = kOk);
  void setBannerColors(const UiColorRef& gradient, const UiColorRef& background);
  void setBannerTextColor(const UiColorRef& color);
  void setOkText(const UiString& text);
  void setCancelText(const UiString& text);
  void enableOk(bool enable);
  void enableCancel(bool enable);
  void enableApply(bool enable);

  virtual bool mayAccept() { return true; }
  virtual bool mayCancel() { return true; }
  virtual bool mayApply() { return true; }
  // Whether the work is done, so that the dialog may close now.
  virtual bool isReady() { return true; }

  void create() override;
  void destroy() override;
  void layout() override;
  int getDefaultWidth() override;
  int getMinimumWidth() override { return kMinimumWidth; }

  UiResult onCmdAccept();
  UiResult onCmdCancel();
  UiResult onCmdApply();
  UiResult onPoll();

 protected:
  CvOperationDialog() = default;

 private:
  void build(const UiString& text, UiIcon* icon);
  void beginWait(bool accept);
  void finish(bool accept);

  UiVerticalFrame* content_ = nullptr;
  UiVerticalFrame* holder_ = nullptr;
  CvGradientFrame* banner_ = nullptr;
  CvTextView* banner_text_ = nullptr;
  UiLabel* banner_icon_ = nullptr;
  UiButton* apply_ = nullptr;
  UiButton* ok_ = nullptr;
  UiButton* cancel_ = nullptr;
  UiButton* help_ = nullptr;
  UiHorizontalFrame* button_frame_ = nullptr;
  UiChore chore_;
  bool pending_result_ = false;
  bool waiting_cursor_ = false;
};
