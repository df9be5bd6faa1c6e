#include "gui/dialogs/error_dialog.h"

#include "framework/batch/messenger.h"
#include "framework/text/error_format.h"
#include "framework/text/format_message.h"
#include "framework/text/markup_literal.h"
#include "gui/application/application.h"
#include "gui/application/explorer_toolbar.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/messenger.h"
#include "gui/richtext/text_view.h"
#include "gui/toolkit/composite.h"
#include "gui/toolkit/image.h"
#include "gui/widgets/button.h"
#include "gui/widgets/label.h"
#include "gui/widgets/line_frames.h"
#include "gui/widgets/separator.h"
#include "pictures/dialogs.h"
#include "texts/dialogs.h"
#include "texts/messenger.h"

namespace {

constexpr UiDragType kTextTypes[] = {kUiStringType};
constexpr uint32_t kButtonOptions =
    ICON_BEFORE_TEXT | FRAME_RAISED | FRAME_THICK | LAYOUT_FIX_WIDTH | LAYOUT_CENTER_Y;
constexpr UiPadding kButtonPadding{5, 5, 2, 2};
constexpr char16_t kShownMark[] = u" <<";
constexpr char16_t kHiddenMark[] = u" >>";
// The text shows a scroll bar only where the screen leaves it less room than it needs.
constexpr uint32_t kDescriptionOptions = TEXTVIEW_BASE_COLOR | LAYOUT_FILL_X | LAYOUT_CENTER_Y;
constexpr uint32_t kTopOptions = LAYOUT_FILL_X;
constexpr uint32_t kButtonRowOptions = PACK_UNIFORM_WIDTH | LAYOUT_FILL;

}  // namespace

UI_DEFINE_CLASS(CvErrorDialog, UiDialogBox,
                on<&CvErrorDialog::onCmdDetails>(SEL_COMMAND, CvErrorDialog::ID_DETAILS),
                on<&CvErrorDialog::onCmdCopy>(SEL_COMMAND, CvErrorDialog::ID_COPY),
                on<&CvErrorDialog::onCmdExit>(SEL_COMMAND, CvErrorDialog::ID_EXIT),
                on<&CvErrorDialog::onClipboardRequest>(SEL_CLIPBOARD_REQUEST),
                on<&CvErrorDialog::onConfigure>(SEL_CONFIGURE));

UiString CvErrorDialog::descriptionOf(const ErrorRef& error) {
  Processor::String message;
  Processor::String advice;
  const uint32_t code = Processor::ErrorTexts(error, message, advice);
  // The code follows the text as in every other box that tells an error: "... (0x4000A)".
  const UiString headline(Processor::WithErrorCode(message, code));
  // An error's own advice is shown as it stands; the support paragraph is the catalogue's markup.
  if (!advice.isEmpty()) return composeMessageText(headline, UiString(advice));
  return composeMessageText(headline, UiString(texts::kErrorSupport), true);
}

UiString CvErrorDialog::detailsOf(const ErrorRef& error) {
  return UiString(
      Processor::format_message(UiString(texts::kErrorDetailsPattern).unicode(), error));
}

CvErrorDialog::CvErrorDialog(UiWindow* owner, const ErrorRef& error, uint32_t options)
    : UiDialogBox(owner, UiString(texts::kErrorTitle), nullptr, nullptr, options, {}, {4, 4, 10, 4},
                  0, 0),
      error_(error),
      details_(detailsOf(error)) {
  setFlag(FLAG_RECALC);
  UiApp* app = getApp();
  auto* column = new UiVerticalFrame(this, LAYOUT_FILL, {}, {}, 0, 0);
  top_ = new UiHorizontalFrame(column, kTopOptions, {}, {}, 4, 4);
  new UiLabel(top_, UiString(), CvMessageBox::builtInIcon(*app, MessageBoxRequest::kError),
              ICON_BEFORE_TEXT | LAYOUT_CENTER_Y, {}, {2, 2, 15, 15});
  description_ = new CvTextView(top_, nullptr, 0, kDescriptionOptions);
  description_->setText(descriptionOf(error));

  button_row_ = new UiHorizontalFrame(column, kButtonRowOptions, {}, {15, 15, 4, 4}, 15, 4);
  new UiButton(button_row_, UiString(texts::kButtonExit), nullptr, this, ID_EXIT, kButtonOptions,
               {0, 0, kButtonWidth, 0}, kButtonPadding);
  details_button_ =
      new UiButton(button_row_, UiString(texts::kErrorDetails) + kHiddenMark, nullptr, this,
                   ID_DETAILS, kButtonOptions, {0, 0, kButtonWidth, 0}, kButtonPadding);
  new UiHorizontalSeparator(button_row_, SEPARATOR_NONE | LAYOUT_FIX_WIDTH,
                            {0, 0, kButtonWidth, 0});
  auto* skip = new UiButton(button_row_, UiString(texts::kButtonSkip), nullptr, this, ID_ACCEPT,
                            kButtonOptions | LAYOUT_RIGHT, {0, 0, kButtonWidth, 0}, kButtonPadding);
  skip->setInitial();
  skip->setDefault();

  details_pane_ = new UiVerticalFrame(
      column, FRAME_LINE | LAYOUT_FILL_X | LAYOUT_FIX_HEIGHT | LAYOUT_BOTTOM, {0, 0, 200, 200});
  auto* panel = new CvExplorerToolbarPanel(details_pane_, EXPLORERPANEL_NO_MENU | LAYOUT_FILL_X);
  panel->setViewMode(VIEW_SMALL_ICONS);
  auto* bar = new CvExplorerToolbar(panel, nullptr, LAYOUT_FILL_X);
  UiIcon* copy = app->getIconFromData(pictures::dialogs::kCopyIcon,
                                      IMAGE_ALPHA | IMAGE_OPAQUE | IMAGE_THREE_STATES);
  copy_button_ = new CvExplorerButton(bar, UiString(texts::kErrorCopy), copy, copy, copy, this,
                                      ID_COPY, BUTTON_TOOLBAR, {}, UiPadding::all(6));
  auto* details =
      new CvTextView(details_pane_, nullptr, 0, TEXTVIEW_READ_ONLY | LAYOUT_FILL | FRAME_SUNKEN);
  details->setText(UiString(Processor::MarkupLiteral(details_.unicode())));
  details_pane_->hide();
}

CvErrorDialog::~CvErrorDialog() = default;

bool CvErrorDialog::showModal(const ErrorRef& error, UiCorvaneApp& app) {
  UiWindow* owner = app.getActiveWindow(true);
  CvErrorDialog dialog(owner, error, DECOR_TITLE & ~DECOR_MENU);
  return dialog.execute(PLACEMENT_OWNER) != ID_EXIT;
}

void CvErrorDialog::create() {
  CvMessageBox::sizeToContent(*this);
  UiDialogBox::create();
  CvMessageBox::fitToScreen(*this);
}

void CvErrorDialog::equalizeButtons() {
  int widest = kButtonWidth;
  for (UiWindow* child = button_row_->getFirst(); child; child = child->getNext()) {
    widest = std::max(widest, child->getDefaultWidth());
  }
  for (UiWindow* child = button_row_->getFirst(); child; child = child->getNext()) {
    if (child->getWidth() != widest) child->setWidth(widest);
  }
  setFlag(FLAG_RECALC, false);
}

void CvErrorDialog::fitDescription() {
  const bool short_of_room = CvMessageBox::isShortOfRoom(*this);
  top_->setLayoutHints(short_of_room ? kTopOptions | LAYOUT_FILL_Y : kTopOptions);
  description_->setLayoutHints(short_of_room
                                   ? (kDescriptionOptions & ~LAYOUT_CENTER_Y) | LAYOUT_FILL_Y
                                   : kDescriptionOptions);
  button_row_->setLayoutHints(short_of_room ? kButtonRowOptions & ~LAYOUT_FILL_Y
                                            : kButtonRowOptions);
}

void CvErrorDialog::layout() {
  in_layout_ = true;
  equalizeButtons();
  fitDescription();
  UiDialogBox::layout();
  in_layout_ = false;
  setFlag(FLAG_DIRTY, false);
}

int CvErrorDialog::getDefaultWidth() {
  if (hasFlag(FLAG_RECALC)) equalizeButtons();
  const int width = UiDialogBox::getDefaultWidth();
  const int wrapped =
      width <= kWrapWidth
          ? width
          : std::max(kWrapWidth, button_row_->getDefaultWidth() + getPadLeft() + getPadRight());
  return CvMessageBox::widthForScreen(*this, *description_, wrapped);
}

UiResult CvErrorDialog::onCmdDetails() {
  const bool show = !details_pane_->shown();
  if (show) {
    details_pane_->show();
  } else {
    details_pane_->hide();
  }
  details_button_->setText(UiString(texts::kErrorDetails) + (show ? kShownMark : kHiddenMark));
  // The dialog grows down as far as the screen lets it; a text that no longer fits then scrolls.
  int height = getDefaultHeight(width_);
  if (const UiWindow* root = getApp()->getRootWindow()) {
    height = std::min(height, root->getHeight() - translateToRoot({}).y);
  }
  setHeight(height);
  recalc();
  return 1;
}

UiResult CvErrorDialog::onCmdCopy() {
  acquireClipboard(kTextTypes);
  return 1;
}

UiResult CvErrorDialog::onClipboardRequest(const UiMessage& message) {
  if (forward(message)) return 1;
  if (message.event().dragType != kUiStringType) return 0;
  setDNDText(ORIGIN_CLIPBOARD, kUiStringType, details_);
  return 1;
}

UiResult CvErrorDialog::onCmdExit() {
  getApp()->stopModalFor(this, ID_EXIT);
  hide();
  return 1;
}

UiResult CvErrorDialog::onConfigure(const UiMessage& message) {
  if (in_layout_) return 1;
  return UiShell::onConfigure(message);
}
