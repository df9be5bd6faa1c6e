// The dialog under which queued operations run: a banner, a description of the operations, the
// caption and bar of the current operation, the overall bar with the time remaining, and Cancel,
// whose use a question confirms.
//
// A worker drives it through the thread-safe setters, each of which takes the display lock,
// changes one widget and wakes the loop; report only values that changed. The GUI thread may send
// the same ids as commands. Subclasses extend cancelConfirmed to stop their work.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "gui/desktop/top_window.h"

class CvMessageBoxImpl;
class CvTextView;
class UiButton;
class UiIcon;
class UiLabel;
class UiProgressBar;
class UiSwitcher;
class UiVerticalFrame;

// The dialog has a Cancel button; the constructor always sets it.
inline constexpr uint32_t PENDING_CANCEL = 0x100000;
// A Close button; closing ends the modal loop with 0 instead of asking to cancel.
inline constexpr uint32_t PENDING_CLOSE = 0x4000000;
// No timing and no estimate.
inline constexpr uint32_t PENDING_NO_ESTIMATE = 0x8000000;

class CvPendingDialog : public UiDialogBox {
  UI_CLASS(CvPendingDialog);

 public:
  enum : UiMessageId {
    ID_DESCRIPTION = UiDialogBox::ID_LAST,  // data: const UiString*, markup
    ID_PROGRESS,                            // data: the value, as intptr_t
    ID_TOTAL,
    ID_TEXT,  // data: const UiString*
    ID_MODE,  // nothing
    ID_OVERALL_PROGRESS,
    ID_OVERALL_TOTAL,
    ID_ELAPSED,        // data: seconds
    ID_ENABLE_CANCEL,  // data: not 0 enables
    ID_ANSWER,         // from the confirmation box; data: its result
    ID_CLOSE,
    ID_LAST_PENDING,
  };
  static constexpr UiColor kDefaultBannerColor = 0xff00ff00;
  static constexpr int kWidth = 370;
  static constexpr int kHeight = 400;

  CvPendingDialog(UiWindow* owner, const UiString& title, uint32_t options = DECOR_TITLE,
                  const UiRectangle& bounds = {}, const UiPadding& padding = {}, int h_spacing = 0,
                  int v_spacing = 0);
  ~CvPendingDialog() override;

  // ---- From any thread.
  void setDescription(const UiString& markup);
  void setProgress(uint32_t value);
  void setTotal(uint32_t total);
  void setText(const UiString& text);
  void setOverallProgress(uint32_t value);
  void setOverallTotal(uint32_t total);
  void setElapsed(uint64_t seconds);
  void enableCancel(bool enable);
  // The three modes of a commit's progress record; they change nothing on the screen.
  void setModeChecking();
  void setModeCancelling();
  void setModeWorking();

  // Without a lock.
  uint32_t getOverallProgress() const;
  uint32_t getOverallTotal() const;
  uint32_t getProgress() const;
  uint32_t getTotal() const;

  // ---- The GUI thread.
  void startTiming();
  void pauseTiming();
  void resumeTiming();
  void setBannerColor(UiColor color);
  bool isCancelConfirmed() const { return cancel_confirmed_; }
  CvMessageBoxImpl* confirmationBox() const { return confirmation_.get(); }
  UiLabel* remainingLabel() const { return remaining_label_; }
  UiLabel* captionLabel() const { return caption_label_; }
  UiButton* cancelButton() const { return cancel_button_; }
  UiButton* closeButton() const { return close_button_; }
  CvTextView* descriptionView() const { return description_; }
  UiVerticalFrame* bannerColumn() const { return banner_; }
  uint64_t pausedMilliseconds() const { return paused_ms_; }
  bool isPaused() const { return pause_mark_.has_value(); }
  int64_t startTime() const { return start_time_; }

  // The text of the remaining-time label for so many seconds.
  static UiString remainingText(uint64_t seconds);
  // ((total - progress) * elapsed) / progress, rounded up; 0xFFFFFFFF when it does not fit.
  static uint64_t estimate(uint64_t progress, uint64_t total, uint64_t elapsed);

  virtual void cancelConfirmed();
  // When the work ends while the question is open.
  virtual void hideConfirmation();
  virtual void setOverallProgressValue(uint32_t value);
  virtual void updateEstimate(uint64_t elapsed_seconds);
  virtual void showRemaining(uint64_t seconds);

  void create() override;
  void destroy() override;
  int getDefaultWidth() override;
  int getDefaultHeight(int width) override;

  UiResult onKeyPress(const UiMessage& message);
  UiResult onClose(const UiMessage& message);
  UiResult onCmdCancel(const UiMessage& message);
  UiResult onCmdDescription(const UiMessage& message);
  UiResult onCmdProgress(const UiMessage& message);
  UiResult onCmdTotal(const UiMessage& message);
  UiResult onCmdText(const UiMessage& message);
  UiResult onCmdOverallProgress(const UiMessage& message);
  UiResult onCmdOverallTotal(const UiMessage& message);
  UiResult onCmdElapsed(const UiMessage& message);
  UiResult onCmdEnableCancel(const UiMessage& message);
  UiResult onCmdAnswer(const UiMessage& message);
  UiResult onChoreAnswer(const UiMessage& message);

 protected:
  CvPendingDialog() = default;

 private:
  // Runs the handler of `id` under the display lock, then wakes the loop.
  void sendLocked(UiMessageId id, void* data);
  // Seconds and milliseconds of the clock.
  static int64_t nowSeconds();
  static int64_t nowMilliseconds();

  CvTextView* description_ = nullptr;
  UiLabel* remaining_label_ = nullptr;
  UiLabel* caption_label_ = nullptr;
  UiLabel* overall_label_ = nullptr;
  UiSwitcher* switcher_ = nullptr;
  UiProgressBar* operation_bar_ = nullptr;
  UiLabel* checking_label_ = nullptr;
  UiLabel* cancelling_label_ = nullptr;
  UiProgressBar* overall_bar_ = nullptr;
  UiButton* cancel_button_ = nullptr;
  UiButton* close_button_ = nullptr;
  UiVerticalFrame* banner_ = nullptr;
  UiIcon* banner_icon_ = nullptr;
  UiIcon* logo_icon_ = nullptr;
  // Seconds and milliseconds of the clock, 64 bits wide, so that they never wrap.
  bool timing_ = false;
  int64_t start_time_ = 0;
  std::optional<int64_t> last_shown_;
  uint64_t paused_ms_ = 0;
  std::optional<int64_t> pause_mark_;
  uint64_t last_estimate_ = 0;
  bool built_ = false;
  bool cancel_confirmed_ = false;
  std::unique_ptr<CvMessageBoxImpl> confirmation_;
  UiColor banner_color_ = kDefaultBannerColor;
};
