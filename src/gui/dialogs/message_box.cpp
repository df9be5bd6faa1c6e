#include "gui/dialogs/message_box.h"

#include "gui/application/application.h"
#include "gui/application/variant_ptr.h"
#include "gui/base/settings.h"
#include "gui/richtext/text_view.h"
#include "gui/toolkit/composite.h"
#include "gui/toolkit/image.h"
#include "gui/widgets/button.h"
#include "gui/widgets/label.h"
#include "gui/widgets/line_frames.h"
#include "gui/widgets/mark_buttons.h"
#include "gui/widgets/scrollbar.h"
#include "pictures/dialogs.h"
#include "texts/dialogs.h"
#include "texts/messenger.h"

namespace {

constexpr char16_t kDontShowSection[] = u"DontShow";
constexpr uint32_t kDialogOptions = DECOR_TITLE & ~DECOR_MENU;  // caption, close and border
constexpr uint32_t kIconOptions = ICON_BEFORE_TEXT | LAYOUT_CENTER_Y;
// The body shows a scroll bar only where the screen leaves it less room than its text needs.
constexpr uint32_t kBodyOptions = TEXTVIEW_BASE_COLOR | LAYOUT_FILL_X | LAYOUT_CENTER_Y;
constexpr uint32_t kRowOptions = LAYOUT_FILL_X;
constexpr uint32_t kButtonBarOptions =
    PACK_UNIFORM_WIDTH | LAYOUT_CENTER_X | LAYOUT_FILL_Y | LAYOUT_BOTTOM;
constexpr uint32_t kButtonOptions =
    ICON_BEFORE_TEXT | FRAME_RAISED | FRAME_THICK | LAYOUT_FIX_WIDTH;
constexpr UiPadding kButtonPadding{5, 5, 2, 2};
constexpr int kDefaultCountdown = 15;
constexpr uint32_t kCountdownMilliseconds = 1000;
enum : UiMessageId { ID_TICK = CvMessageBox::ID_LAST_BUTTON + 1 };

struct IconType {
  UiPngData picture;
  TextId title;
  uint32_t buttons;
};

IconType TypeOf(uint32_t type) {
  using namespace pictures::dialogs;
  switch (type) {
    case MessageBoxRequest::kError:
      return {kErrorIcon, texts::kTitleError, MessageBoxRequest::kOk};
    case MessageBoxRequest::kInformation:
      return {kInformationIcon, texts::kTitleInformation, MessageBoxRequest::kOk};
    case MessageBoxRequest::kQuestion:
      return {kQuestionIcon, texts::kTitleQuestion,
              MessageBoxRequest::kYes | MessageBoxRequest::kNo};
    default:
      return {kWarningIcon, texts::kTitleWarning, MessageBoxRequest::kOk};
  }
}

UiString LabelOf(uint32_t bit, const UiString& custom) {
  switch (bit) {
    case MessageBoxRequest::kOk:
      return UiString(texts::kButtonOk);
    case MessageBoxRequest::kCancel:
      return UiString(texts::kButtonCancel);
    case MessageBoxRequest::kYes:
      return UiString(texts::kButtonYes);
    case MessageBoxRequest::kNo:
      return UiString(texts::kButtonNo);
    case MessageBoxRequest::kExit:
      return UiString(texts::kButtonExit);
    case MessageBoxRequest::kReboot:
      return UiString(texts::kButtonReboot);
    case MessageBoxRequest::kRetry:
      return UiString(texts::kButtonRetry);
    case MessageBoxRequest::kSkip:
      return UiString(texts::kButtonSkip);
    case MessageBoxRequest::kSkipAll:
      return UiString(texts::kButtonSkipAll);
    default:
      break;
  }
  // The n-th tab-separated section for the n-th custom button.
  int section = 0;
  for (uint32_t b = MessageBoxRequest::kCustom1; b < bit; b <<= 1) ++section;
  return custom.section(section, u'\t');
}

}  // namespace

intptr_t MessageBoxRequest::show(UiWindow* owner, uint32_t flags, const UiString& text,
                                 const UiString& title, uint32_t buttons,
                                 const UiString& custom_labels, const UiString& check_text) {
  MessageBoxRequest request;
  request.owner = owner;
  request.flags = flags;
  request.text = text;
  request.title = title;
  request.buttons = buttons;
  request.custom_labels = custom_labels;
  request.check_text = check_text;
  return CvMessageBox::showMessage(request);
}

UI_DEFINE_CLASS(CvMessageBox, UiDialogBox);

CvMessageBox::CvMessageBox(UiWindow* owner, const UiString& title, uint32_t options)
    : UiDialogBox(owner, title, nullptr, nullptr, options, {}, UiPadding::all(10), 4, 4) {}

UiWindow* CvMessageBox::shownOwner(UiApp& app, UiWindow* owner) {
  for (UiWindow* window = owner; window; window = window->getOwner()) {
    if (window->shown()) return window;
  }
  return app.getRootWindow();
}

void CvMessageBox::sizeToContent(UiTopWindow& window) {
  if (window.isCreated() || (window.getWidth() >= 2 && window.getHeight() >= 2)) return;
  const int width = window.getWidth() >= 2 ? window.getWidth() : window.getDefaultWidth();
  window.resize(width, window.getDefaultHeight(width));
}

void CvMessageBox::fitToScreen(UiTopWindow& window) {
  const UiWindow* root = window.getApp() ? window.getApp()->getRootWindow() : nullptr;
  if (!root || !window.isCreated()) return;
  const int frame = window.toFrameRect(window.bounds()).w - window.getWidth();
  const int room = root->getWidth() - frame;
  if (window.getWidth() <= room || room < 2) return;
  window.resize(room, window.getDefaultHeight(room));
}

bool CvMessageBox::isShortOfRoom(UiWindow& box) {
  return box.getHeight() < box.getDefaultHeight(box.getWidth());
}

int CvMessageBox::widthForScreen(UiWindow& box, CvTextView& text, int width) {
  const UiWindow* root = box.getApp() ? box.getApp()->getRootWindow() : nullptr;
  if (root && box.getDefaultHeight(width) > root->getHeight()) {
    return width + text.verticalScrollbar()->getDefaultWidth();
  }
  return width;
}

void CvMessageBox::create() {
  sizeToContent(*this);
  UiDialogBox::create();
  fitToScreen(*this);
}

UiIcon* CvMessageBox::builtInIcon(UiApp& app, uint32_t type) {
  return app.getIconFromData(TypeOf(type).picture, IMAGE_ALPHA | IMAGE_OPAQUE, 0xFF000000);
}

namespace {

// Whether the key was remembered as answered.
bool Remembered(UiApp& app, const MessageBoxRequest& request) {
  if (!(request.flags &
        (MessageBoxRequest::kOfferDontShow | MessageBoxRequest::kOfferDontShowToo)) ||
      request.key.empty()) {
    return false;
  }
  UiRegistry* registry = app.getRegistry();
  return registry && registry->readIntEntry(kDontShowSection, request.key, 0) == 1;
}

void Remember(UiApp& app, const MessageBoxRequest& request, intptr_t result) {
  if ((result & MessageBoxRequest::kDontShowTicked) && (result & MessageBoxRequest::kOk) &&
      !request.key.empty()) {
    if (UiRegistry* registry = app.getRegistry()) {
      registry->writeIntEntry(kDontShowSection, request.key, 1);
    }
  }
}

}  // namespace

intptr_t CvMessageBox::showMessage(const MessageBoxRequest& request) {
  UiCorvaneApp* app =
      request.owner ? UiCorvaneApp::of(request.owner->getApp()) : UiCorvaneApp::instance();
  if (!app) return 0;
  if (Remembered(*app, request)) return MessageBoxRequest::kOk;
  return app->callLocked([&]() -> intptr_t {
    MessageBoxRequest placed = request;
    placed.owner = shownOwner(*app, request.owner);
    const std::unique_ptr<CvMessageBoxImpl> box = makeBox(placed);
    const intptr_t result = box->execute(PLACEMENT_OWNER);
    Remember(*app, placed, result);
    return result;
  });
}

std::unique_ptr<CvMessageBoxImpl> CvMessageBox::makeBox(const MessageBoxRequest& request) {
  MessageBoxRequest request_copy = request;
  MessageBoxRequest& r = request_copy;
  UiApp* app = r.owner ? r.owner->getApp() : UiCorvaneApp::instance();
  if (!r.owner && app) r.owner = app->getRootWindow();
  const uint32_t type = r.flags & MessageBoxRequest::kIconMask;
  if (type >= MessageBoxRequest::kError && type <= MessageBoxRequest::kWarning) {
    const IconType defaults = TypeOf(type);
    if (!(r.flags & MessageBoxRequest::kNoBuiltInIcon) && !r.icon && app) {
      r.icon = builtInIcon(*app, type);
    }
    if (r.title.empty()) r.title = UiString(defaults.title);
    if ((r.buttons & MessageBoxRequest::kButtonMask) == 0) r.buttons |= defaults.buttons;
  }
  if ((r.flags & MessageBoxRequest::kCountdown) && r.countdown == 0)
    r.countdown = kDefaultCountdown;
  if (r.flags & MessageBoxRequest::kOfferDontShowToo) r.flags |= MessageBoxRequest::kOfferDontShow;
  return std::make_unique<CvMessageBoxImpl>(r);
}

// ---- The box.

UI_DEFINE_CLASS(CvMessageBoxImpl, CvMessageBox,
                on<&CvMessageBoxImpl::onCmdCheck>(SEL_COMMAND, CvMessageBox::ID_CHECK),
                on<&CvMessageBoxImpl::onCmdCancel>(SEL_COMMAND, UiDialogBox::ID_CANCEL),
                on<&CvMessageBoxImpl::onCmdButton>(SEL_COMMAND, CvMessageBox::ID_BUTTON + 1,
                                                   CvMessageBox::ID_LAST_BUTTON),
                on<&CvMessageBoxImpl::onCountdown>(SEL_TIMEOUT, ID_TICK),
                on<&CvMessageBoxImpl::onMotion>(SEL_MOTION));

namespace {

// A box that stands on the desktop itself, owned by nobody shown, gets the window menu too.
uint32_t BoxOptions(const UiWindow* owner) {
  const UiApp* app = owner ? owner->getApp() : nullptr;
  const bool on_root = app && owner == app->getRootWindow();
  return kDialogOptions | (on_root ? DECOR_MENU : 0);
}

}  // namespace

CvMessageBoxImpl::CvMessageBoxImpl(const MessageBoxRequest& request)
    : CvMessageBox(request.owner, request.title, BoxOptions(request.owner)),
      seconds_left_(request.countdown),
      countdown_only_((request.flags & MessageBoxRequest::kCountdownOnly) != 0) {
  pattern_ = !request.countdown_pattern.empty() ? request.countdown_pattern
             : countdown_only_                  ? UiString(texts::kCountdownOnly)
                                                : UiString(texts::kCountdownRevert);
  setFlag(FLAG_RECALC);  // the buttons are to be given one width
  auto* column = new UiVerticalFrame(this, LAYOUT_FILL, {}, {}, 4, 4);
  row_ = new UiHorizontalFrame(column, kRowOptions, {}, {}, 4, 4);
  new UiLabel(row_, UiString(), request.icon, kIconOptions, {}, UiPadding::all(2));
  body_ = new CvTextView(row_, nullptr, 0, kBodyOptions);
  body_->setText(request.text);

  if (seconds_left_ != 0) {
    auto* line = new UiHorizontalFrame(column, LAYOUT_FILL_X | LAYOUT_IGNORE_WIDTH, {},
                                       UiPadding::all(4), 4, 4);
    countdown_label_ =
        new UiLabel(line, UiString(), nullptr, ICON_BEFORE_TEXT | LAYOUT_FILL_X | LAYOUT_CENTER_X,
                    {}, UiPadding::all(2));
    showCountdown();
  }
  if (!countdown_only_) {
    if (request.flags & MessageBoxRequest::kOfferDontShow) {
      auto* line = new UiHorizontalFrame(column, LAYOUT_FILL_X, {}, UiPadding::all(4), 4, 4);
      const UiString text =
          request.check_text.empty() ? UiString(texts::kDontShowAgain) : request.check_text;
      check_button_ = new UiCheckButton(line, text, this, ID_CHECK,
                                        ICON_BEFORE_TEXT | JUSTIFY_LEFT | LAYOUT_CENTER_X, {},
                                        UiPadding::all(2));
    }
    button_bar_ = new UiHorizontalFrame(column, kButtonBarOptions, {}, {20, 20, 0, 0}, 20, 4);
    const int default_index = int(request.buttons >> MessageBoxRequest::kDefaultShift);
    int index = 0;
    for (const uint32_t bit : kMessageBoxButtonOrder) {
      if (!(request.buttons & bit)) continue;
      auto* button = new UiButton(button_bar_, LabelOf(bit, request.custom_labels), nullptr, this,
                                  UiMessageId(ID_BUTTON + bit), kButtonOptions, {}, kButtonPadding);
      // A default index past the last button names none.
      if (index++ == default_index) {
        button->setInitial();
        button->setDefault();
      }
    }
  }
}

CvMessageBoxImpl::~CvMessageBoxImpl() {
  if (timer_) timer_ = getApp()->removeTimeout(timer_);
}

UiWindow* CvMessageBoxImpl::buttonOf(uint32_t bit) const {
  if (!button_bar_) return nullptr;
  for (UiWindow* child = button_bar_->getFirst(); child; child = child->getNext()) {
    if (child->getMessage() == UiMessageId(ID_BUTTON + bit)) return child;
  }
  return nullptr;
}

int CvMessageBoxImpl::execute(UiPlacement placement) {
  if (seconds_left_ != 0 && !timer_) {
    timer_ = getApp()->addTimeout(kCountdownMilliseconds, this, ID_TICK);
  }
  int result = CvMessageBox::execute(placement);
  if (checked_) result |= MessageBoxRequest::kDontShowTicked;
  return result;
}

void CvMessageBoxImpl::equalizeButtons() {
  setFlag(FLAG_RECALC, false);
  if (!button_bar_) return;
  int widest = kMinimumButtonWidth;
  for (UiWindow* child = button_bar_->getFirst(); child; child = child->getNext()) {
    widest = std::max(widest, child->getDefaultWidth());
  }
  for (UiWindow* child = button_bar_->getFirst(); child; child = child->getNext()) {
    if (child->getWidth() != widest) child->setWidth(widest);
  }
}

void CvMessageBoxImpl::fitBody() {
  if (!row_ || !body_) return;
  // A long list would push the box past the screen, which keeps the frame on it and so takes the
  // room from the box: the buttons keep theirs, and the body takes the rest and scrolls.
  const bool short_of_room = isShortOfRoom(*this);
  row_->setLayoutHints(short_of_room ? kRowOptions | LAYOUT_FILL_Y : kRowOptions);
  body_->setLayoutHints(short_of_room ? (kBodyOptions & ~LAYOUT_CENTER_Y) | LAYOUT_FILL_Y
                                      : kBodyOptions);
  if (button_bar_) {
    button_bar_->setLayoutHints(short_of_room ? kButtonBarOptions & ~LAYOUT_FILL_Y
                                              : kButtonBarOptions);
  }
}

void CvMessageBoxImpl::layout() {
  equalizeButtons();
  fitBody();
  CvMessageBox::layout();
  setFlag(FLAG_DIRTY, false);
}

int CvMessageBoxImpl::getDefaultWidth() {
  if (hasFlag(FLAG_RECALC)) equalizeButtons();
  const int width = CvMessageBox::getDefaultWidth();
  const int bar = button_bar_ ? button_bar_->getDefaultWidth() : 0;
  const int wrapped =
      width > kWrapWidth && bar + getPadLeft() + getPadRight() <= kWrapWidth ? kWrapWidth : width;
  return body_ ? widthForScreen(*this, *body_, wrapped) : wrapped;
}

UiResult CvMessageBoxImpl::onCmdCheck(const UiMessage& message) {
  checked_ = message.data != nullptr;
  return 0;
}

UiResult CvMessageBoxImpl::onCmdCancel() { return press(MessageBoxRequest::kCancel); }

UiResult CvMessageBoxImpl::onCmdButton(const UiMessage& message) {
  return press(intptr_t(message.id()) - ID_BUTTON);
}

UiResult CvMessageBoxImpl::press(intptr_t result) {
  if (seconds_left_ > 0 && countdown_only_) return 1;
  if (target_ && send(target_, SEL_COMMAND, message_, reinterpret_cast<void*>(result))) return 1;
  getApp()->stopModalFor(this, int(result));
  hide();
  return 1;
}

void CvMessageBoxImpl::showCountdown() {
  if (countdown_label_) {
    countdown_label_->setText(formatMessage(pattern_, VariantPtr(int32_t(seconds_left_))));
  }
}

UiResult CvMessageBoxImpl::onCountdown() {
  --seconds_left_;
  timer_ = {};
  showCountdown();
  if (seconds_left_ <= 0) {
    seconds_left_ = 0;
    command(this, UiDialogBox::ID_CANCEL);
  } else {
    timer_ = getApp()->addTimeout(kCountdownMilliseconds, this, ID_TICK);
  }
  return 1;
}

UiResult CvMessageBoxImpl::onMotion(const UiMessage& message) {
  return target_ && send(target_, SEL_MOTION, message_, message.data) ? 1 : 0;
}
