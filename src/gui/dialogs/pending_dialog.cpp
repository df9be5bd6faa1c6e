#include "gui/dialogs/pending_dialog.h"

#include <chrono>

#include "framework/batch/progress_line.h"
#include "gui/application/application.h"
#include "gui/dialogs/message_box.h"
#include "gui/richtext/text_view.h"
#include "gui/toolkit/composite.h"
#include "gui/toolkit/image.h"
#include "gui/widgets/button.h"
#include "gui/widgets/label.h"
#include "gui/widgets/line_frames.h"
#include "gui/widgets/progress_bar.h"
#include "gui/widgets/switcher.h"
#include "platform/clock.h"
#include "texts/dialogs.h"
#include "texts/messenger.h"

namespace {

constexpr char16_t kBannerName[] = u"banner.png";
constexpr char16_t kLogoName[] = u"corvane.png";
constexpr uint32_t kLabelOptions = JUSTIFY_LEFT | LAYOUT_FILL_X;
constexpr uint32_t kButtonOptions = ICON_BEFORE_TEXT | FRAME_RAISED | FRAME_THICK;
constexpr UiPadding kButtonPadding{20, 20, 2, 2};
// The estimate waits this long after timing began, and is rewritten when it grows only this
// seconds apart.
constexpr int64_t kQuietSeconds = 10;
constexpr uint64_t kUnknownRemaining = 0xFFFFFFFF;

}  // namespace

UI_DEFINE_CLASS(
    CvPendingDialog, UiDialogBox, on<&CvPendingDialog::onKeyPress>(SEL_KEYPRESS),
    on<&CvPendingDialog::onClose>(SEL_CLOSE),
    on<&CvPendingDialog::onClose>(SEL_COMMAND, CvPendingDialog::ID_CLOSE),
    on<&CvPendingDialog::onCmdCancel>(SEL_COMMAND, UiDialogBox::ID_CANCEL),
    on<&CvPendingDialog::onCmdDescription>(SEL_COMMAND, CvPendingDialog::ID_DESCRIPTION),
    on<&CvPendingDialog::onCmdProgress>(SEL_COMMAND, CvPendingDialog::ID_PROGRESS),
    on<&CvPendingDialog::onCmdTotal>(SEL_COMMAND, CvPendingDialog::ID_TOTAL),
    on<&CvPendingDialog::onCmdText>(SEL_COMMAND, CvPendingDialog::ID_TEXT),
    on<&CvPendingDialog::onHandled>(SEL_COMMAND, CvPendingDialog::ID_MODE),
    on<&CvPendingDialog::onCmdOverallProgress>(SEL_COMMAND, CvPendingDialog::ID_OVERALL_PROGRESS),
    on<&CvPendingDialog::onCmdOverallTotal>(SEL_COMMAND, CvPendingDialog::ID_OVERALL_TOTAL),
    on<&CvPendingDialog::onCmdElapsed>(SEL_COMMAND, CvPendingDialog::ID_ELAPSED),
    on<&CvPendingDialog::onCmdEnableCancel>(SEL_COMMAND, CvPendingDialog::ID_ENABLE_CANCEL),
    on<&CvPendingDialog::onCmdAnswer>(SEL_COMMAND, CvPendingDialog::ID_ANSWER),
    on<&CvPendingDialog::onChoreAnswer>(SEL_CHORE, CvPendingDialog::ID_ANSWER));

CvPendingDialog::CvPendingDialog(UiWindow* owner, const UiString& title, uint32_t options,
                                 const UiRectangle& bounds, const UiPadding& padding, int h_spacing,
                                 int v_spacing)
    : UiDialogBox(owner, title, nullptr, nullptr, options | PENDING_CANCEL, bounds, padding,
                  h_spacing, v_spacing) {}

CvPendingDialog::~CvPendingDialog() {
  if (auto* app = UiCorvaneApp::of(getApp())) app->cancelAsync(this, 0);
}

// ---- The contents, made when the window is.

void CvPendingDialog::create() {
  if (!built_) {
    built_ = true;
    UiApp* app = getApp();
    auto* row = new UiHorizontalFrame(this, LAYOUT_FILL, {}, {}, 4, 4);
    banner_icon_ = app->getIconByName(kBannerName, IMAGE_ALPHA | IMAGE_OPAQUE, 0xff000000);
    if (banner_icon_) {
      logo_icon_ = app->getIconByName(kLogoName, IMAGE_ALPHA | IMAGE_OPAQUE, 0xff000000);
      banner_ = new UiVerticalFrame(row, FRAME_LINE | LAYOUT_FIX_WIDTH | LAYOUT_FILL_Y,
                                    {0, 0, banner_icon_->getWidth(), 0}, {}, 0, 0);
      new UiLabel(banner_, UiString(), banner_icon_, LAYOUT_CENTER_X | LAYOUT_FILL_Y | LAYOUT_TOP);
      new UiLabel(banner_, UiString(), logo_icon_,
                  LAYOUT_CENTER_X | LAYOUT_FILL_Y | LAYOUT_BOTTOM | LAYOUT_SIDE_BOTTOM);
      const UiColor color = banner_color_;
      banner_color_ = ~color;
      setBannerColor(color);
    }
    auto* right = new UiVerticalFrame(row, LAYOUT_FILL, {}, {}, 0, 0);
    auto* text_frame = new UiVerticalFrame(right, FRAME_LINE | FRAME_THICK | LAYOUT_FILL, {},
                                           UiPadding::all(4), 4, 4);
    text_frame->setBackColor(app->getBackColor());
    description_ = new CvTextView(text_frame, nullptr, 0, LAYOUT_FILL);
    auto* bars =
        new UiVerticalFrame(right, LAYOUT_FILL_X | LAYOUT_SIDE_BOTTOM, {}, {0, 0, 4, 4}, 4, 4);
    caption_label_ = new UiLabel(bars, UiString(texts::kPendingCurrent), nullptr, kLabelOptions, {},
                                 UiPadding::all(2));
    switcher_ =
        new UiSwitcher(bars, LAYOUT_FILL_X | LAYOUT_FIX_HEIGHT | LAYOUT_FILL_Y, {0, 0, 0, 30});
    operation_bar_ = new UiProgressBar(
        switcher_, nullptr, 0, FRAME_SUNKEN | FRAME_THICK | LAYOUT_FILL, {}, UiPadding::all(2));
    checking_label_ = new UiLabel(switcher_, UiString(texts::kPendingChecking), nullptr,
                                  kLabelOptions, {}, UiPadding::all(2));
    cancelling_label_ = new UiLabel(switcher_, UiString(texts::kPendingCancelling), nullptr,
                                    kLabelOptions, {}, UiPadding::all(2));
    auto* totals = new UiHorizontalFrame(bars, LAYOUT_FILL_X, {}, {}, 0, 0);
    overall_label_ = new UiLabel(totals, UiString(texts::kPendingTotal), nullptr,
                                 JUSTIFY_LEFT | LAYOUT_FILL_Y, {}, UiPadding::all(2));
    remaining_label_ = new UiLabel(totals, UiString(), nullptr, JUSTIFY_RIGHT | LAYOUT_FILL_X, {},
                                   UiPadding::all(2));
    overall_bar_ = new UiProgressBar(bars, nullptr, 0,
                                     FRAME_SUNKEN | FRAME_THICK | LAYOUT_FILL_X | LAYOUT_FIX_HEIGHT,
                                     {0, 0, 0, 30}, UiPadding::all(2));
    if (hasOption(PENDING_CANCEL | PENDING_CLOSE)) {
      auto* buttons = new UiHorizontalFrame(
          right, PACK_UNIFORM_WIDTH | LAYOUT_RIGHT | LAYOUT_SIDE_BOTTOM, {}, {0, 0, 4, 4}, 4, 4);
      if (hasOption(PENDING_CANCEL)) {
        cancel_button_ = new UiButton(buttons, UiString(texts::kButtonCancel), nullptr, this,
                                      ID_CANCEL, kButtonOptions, {}, kButtonPadding);
      }
      if (hasOption(PENDING_CLOSE)) {
        const bool own = getOwner() == nullptr || getOwner() == getApp()->getRootWindow();
        close_button_ = new UiButton(
            buttons, UiString(own ? texts::kPendingClose : texts::kPendingHide), nullptr, this,
            ID_CLOSE, kButtonOptions | BUTTON_DEFAULT | BUTTON_INITIAL, {}, kButtonPadding);
      }
    }
    last_estimate_ = 0;
    timing_ = false;
    start_time_ = 0;
    last_shown_.reset();
  }
  CvMessageBox::sizeToContent(*this);
  UiDialogBox::create();
}

void CvPendingDialog::destroy() {
  if (confirmation_) {
    if (getApp()->isModal(confirmation_.get()))
      getApp()->endModalFor(confirmation_.get(), false, false);
    confirmation_->destroy();
    confirmation_.reset();
  }
  UiDialogBox::destroy();
}

int CvPendingDialog::getDefaultWidth() { return kWidth + (banner_ ? banner_->getWidth() : 0); }

int CvPendingDialog::getDefaultHeight(int width) {
  if (!banner_) return kHeight;
  return banner_->getDefaultHeight(width - getPadLeft() - getPadRight()) + getPadTop() +
         getPadBottom();
}

void CvPendingDialog::setBannerColor(UiColor color) {
  if (color == banner_color_) return;
  banner_color_ = color;
  if (!banner_) return;
  banner_->setBackColor(color);
  for (UiWindow* child = banner_->getFirst(); child; child = child->getNext()) {
    child->setBackColor(color);
  }
}

// ---- The setters.

void CvPendingDialog::sendLocked(UiMessageId id, void* data) {
  auto* app = UiCorvaneApp::of(getApp());
  app->lockDisplay();
  struct Unlock {
    UiCorvaneApp* app;
    ~Unlock() { app->unlockDisplay(true); }
  } unlock{app};
  handle(this, uiSelector(SEL_COMMAND, id), data);
}

void CvPendingDialog::setDescription(const UiString& markup) {
  sendLocked(ID_DESCRIPTION, const_cast<UiString*>(&markup));
}
void CvPendingDialog::setProgress(uint32_t value) { sendLocked(ID_PROGRESS, uiToData(value)); }
void CvPendingDialog::setTotal(uint32_t total) { sendLocked(ID_TOTAL, uiToData(total)); }
void CvPendingDialog::setText(const UiString& text) {
  sendLocked(ID_TEXT, const_cast<UiString*>(&text));
}
void CvPendingDialog::setOverallProgress(uint32_t value) {
  sendLocked(ID_OVERALL_PROGRESS, uiToData(value));
}
void CvPendingDialog::setOverallTotal(uint32_t total) {
  sendLocked(ID_OVERALL_TOTAL, uiToData(total));
}
void CvPendingDialog::setElapsed(uint64_t seconds) {
  sendLocked(ID_ELAPSED, uiToData(intptr_t(seconds)));
}
void CvPendingDialog::enableCancel(bool enable) {
  sendLocked(ID_ENABLE_CANCEL, uiToData(enable ? 1 : 0));
}
void CvPendingDialog::setModeChecking() { sendLocked(ID_MODE, nullptr); }
void CvPendingDialog::setModeCancelling() { sendLocked(ID_MODE, nullptr); }
void CvPendingDialog::setModeWorking() { sendLocked(ID_MODE, nullptr); }

uint32_t CvPendingDialog::getOverallProgress() const {
  return overall_bar_ ? overall_bar_->getProgress() : 0;
}
uint32_t CvPendingDialog::getOverallTotal() const {
  return overall_bar_ ? overall_bar_->getTotal() : 0;
}
uint32_t CvPendingDialog::getProgress() const {
  return operation_bar_ ? operation_bar_->getProgress() : 0;
}
uint32_t CvPendingDialog::getTotal() const {
  return operation_bar_ ? operation_bar_->getTotal() : 0;
}

UiResult CvPendingDialog::onCmdDescription(const UiMessage& message) {
  if (description_) description_->setText(message.as<UiString>());
  return 1;
}

UiResult CvPendingDialog::onCmdProgress(const UiMessage& message) {
  if (operation_bar_) operation_bar_->setProgress(uint32_t(message.integer()));
  return 1;
}

UiResult CvPendingDialog::onCmdTotal(const UiMessage& message) {
  if (operation_bar_) operation_bar_->setTotal(uint32_t(message.integer()));
  return 1;
}

UiResult CvPendingDialog::onCmdText(const UiMessage& message) {
  if (caption_label_) caption_label_->setText(message.as<UiString>());
  return 1;
}

UiResult CvPendingDialog::onCmdOverallProgress(const UiMessage& message) {
  setOverallProgressValue(uint32_t(message.integer()));
  return 1;
}

UiResult CvPendingDialog::onCmdOverallTotal(const UiMessage& message) {
  if (overall_bar_) overall_bar_->setTotal(uint32_t(message.integer()));
  return 1;
}

UiResult CvPendingDialog::onCmdElapsed(const UiMessage& message) {
  updateEstimate(uint64_t(message.integer()));
  return 1;
}

UiResult CvPendingDialog::onCmdEnableCancel(const UiMessage& message) {
  if (cancel_button_) {
    if (message.integer()) {
      cancel_button_->enable();
    } else {
      cancel_button_->disable();
    }
  }
  return 1;
}

// ---- Closing and cancelling.

UiResult CvPendingDialog::onKeyPress(const UiMessage& message) {
  return hasOption(PENDING_CANCEL) ? UiDialogBox::onKeyPress(message) : 0;
}

UiResult CvPendingDialog::onClose(const UiMessage& message) {
  if (hasOption(PENDING_CLOSE)) {
    getApp()->stopModalFor(this, 0);
    return 1;
  }
  return UiDialogBox::onClose(message);
}

UiResult CvPendingDialog::onCmdCancel(const UiMessage&) {
  if (hasOption(PENDING_CANCEL) && (!cancel_button_ || !cancel_button_->isEnabled())) return 0;
  UiApp* app = getApp();
  if (confirmation_ && !confirmation_->isCreated()) confirmation_.reset();
  if (!confirmation_) {
    MessageBoxRequest request;
    request.owner = this;
    request.flags = MessageBoxRequest::kQuestion;
    request.text = UiString(texts::kPendingCancelQuestion);
    request.title = UiString(texts::kPendingCancelTitle);
    confirmation_ = CvMessageBox::makeBox(request);
    confirmation_->create();
    confirmation_->setTarget(this);
    confirmation_->setMessage(ID_ANSWER);
    app->pumpEvents();
  }
  if (!confirmation_->shown()) {
    confirmation_->show(PLACEMENT_OWNER);
    app->beginModalFor(confirmation_.get());
    confirmation_->setFocus();
    app->pumpEvents();
  }
  return 1;
}

// The box answers from inside its own handler, so it goes in a later turn.
UiResult CvPendingDialog::onCmdAnswer(const UiMessage& message) {
  UiCorvaneApp::of(getApp())->executeAsync(this, ID_ANSWER, nullptr, message.data);
  return 1;
}

UiResult CvPendingDialog::onChoreAnswer(const UiMessage& message) {
  UiApp* app = getApp();
  if (confirmation_) {
    if (app->isModal(confirmation_.get())) app->endModalFor(confirmation_.get(), true, true);
    confirmation_->destroy();
    confirmation_.reset();
  }
  app->pumpEvents();
  if (message.integer() == MessageBoxRequest::kYes) cancelConfirmed();
  return 1;
}

void CvPendingDialog::cancelConfirmed() { cancel_confirmed_ = true; }

void CvPendingDialog::hideConfirmation() {
  if (confirmation_ && confirmation_->shown()) {
    if (getApp()->isModal(confirmation_.get())) {
      getApp()->endModalFor(confirmation_.get(), true, true);
    }
    confirmation_->hide();
  }
}

// ---- Timing and the estimate.

int64_t CvPendingDialog::nowMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(platform::Uptime()).count();
}

int64_t CvPendingDialog::nowSeconds() { return nowMilliseconds() / 1000; }

void CvPendingDialog::startTiming() {
  last_estimate_ = 0;
  timing_ = true;
  start_time_ = nowSeconds();
  last_shown_ = start_time_ - kQuietSeconds;
}

void CvPendingDialog::pauseTiming() {
  if (hasOption(PENDING_NO_ESTIMATE)) return;
  pause_mark_ = nowMilliseconds();
}

void CvPendingDialog::resumeTiming() {
  if (hasOption(PENDING_NO_ESTIMATE) || !pause_mark_) return;
  const int64_t paused = std::max<int64_t>(0, nowMilliseconds() - *pause_mark_);
  paused_ms_ += uint64_t(paused);
  start_time_ += paused / 1000;
  pause_mark_.reset();
}

void CvPendingDialog::setOverallProgressValue(uint32_t value) {
  if (overall_bar_) overall_bar_->setProgress(value);
  if (hasOption(PENDING_NO_ESTIMATE)) return;
  if (!timing_) startTiming();
  if (value != 0 && value < getOverallTotal()) {
    updateEstimate(uint64_t(std::max<int64_t>(0, nowSeconds() - start_time_)));
  }
}

uint64_t CvPendingDialog::estimate(uint64_t progress, uint64_t total, uint64_t elapsed) {
  if (progress == 0 || progress >= total) return 0;
  const unsigned __int128 left =
      (static_cast<unsigned __int128>(total - progress) * elapsed + progress - 1) / progress;
  return left > kUnknownRemaining ? kUnknownRemaining : uint64_t(left);
}

void CvPendingDialog::updateEstimate(uint64_t elapsed_seconds) {
  const uint32_t progress = getOverallProgress();
  if (elapsed_seconds <= uint64_t(kQuietSeconds) || progress == 0) return;
  showRemaining(estimate(progress, getOverallTotal(), elapsed_seconds));
}

void CvPendingDialog::showRemaining(uint64_t seconds) {
  const int64_t now = nowSeconds();
  if (!last_shown_) last_shown_ = now - kQuietSeconds - 1;
  if (!(seconds < last_estimate_ || now - *last_shown_ > kQuietSeconds)) return;
  if (remaining_label_) remaining_label_->setText(remainingText(seconds));
  last_shown_ = now;
  last_estimate_ = seconds;
}

UiString CvPendingDialog::remainingText(uint64_t seconds) {
  return UiString(Processor::RemainingTimeText(std::chrono::seconds(seconds)));
}
