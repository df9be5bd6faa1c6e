/*
 * Shows two kinds of modal box: a message box that a "don't show again" tick can suppress for
 * good, and the about box. The first goes through show(), which checks the registry for the
 * request's key, runs the box under the application's lock and stores the tick once the box has
 * ended. Its layout code gives the buttons one common width and decides whether the text or the
 * button row takes the spare height. The about functions build marked-up text from the program's
 * name and version, and showAboutDialog() puts it either in a plain message box or in a dialog
 * with a banner column. Both kinds borrow their sizing from CvMessageBox.
 */
#include "gui/dialogs/about_dialog.h"

#include <string>

#include "framework/text/markup_literal.h"
#include "gui/application/application.h"
#include "gui/application/variant_ptr.h"
#include "gui/base/settings.h"
#include "gui/dialogs/message_box.h"
#include "gui/richtext/text_view.h"
#include "gui/toolkit/composite.h"
#include "gui/widgets/button.h"
#include "gui/widgets/label.h"
#include "gui/widgets/line_frames.h"
#include "gui/widgets/mark_buttons.h"
#include "texts/dialogs.h"
#include "texts/messenger.h"

namespace {

constexpr char16_t kDontShowSection[] = u"DontShow";
constexpr int kMinimumButtonWidth = 80;
// Both the offset of the Cancel button's id from ID_BUTTON_BASE and the result of a suppressed
// box, so a caller sees the two as the same answer.
constexpr int kCancelCode = 2;
constexpr uint32_t kButtonOptions = ICON_BEFORE_TEXT | FRAME_RAISED | FRAME_THICK;
constexpr uint32_t kBodyFrameOptions = FRAME_LINE | LAYOUT_FILL_X;
constexpr uint32_t kButtonBarOptions =
    PACK_UNIFORM_WIDTH | LAYOUT_CENTER_X | LAYOUT_BOTTOM | LAYOUT_FILL_Y;

// Escapes text that is to stand inside markup, so that a name such as "A<B" is shown as written
// and not read as a tag.
UiString Literal(const UiString& text) {
  return UiString(Processor::MarkupLiteral(text.unicode()));
}

}  // namespace

// ---- The update message box.

UI_DEFINE_CLASS(CvUpdateMessageBox, UiDialogBox,
                on<&CvUpdateMessageBox::onCheck>(SEL_COMMAND, CvUpdateMessageBox::ID_CHECK),
                on<&CvUpdateMessageBox::onButton>(SEL_COMMAND,
                                                  CvUpdateMessageBox::ID_BUTTON_BASE + 1,
                                                  CvUpdateMessageBox::ID_BUTTON_BASE + 2));

CvUpdateMessageBox::CvUpdateMessageBox(UiWindow* owner, const UiString& title, const UiString& text,
                                       bool with_check)
    : UiDialogBox(owner, title, nullptr, nullptr, DECOR_TITLE & ~DECOR_MENU, {}, UiPadding::all(10),
                  4, 4) {
  // Marks the button widths as stale, so that the first getDefaultWidth() evens them out before it
  // measures.
  setFlag(FLAG_RECALC);
  auto* outer = new UiVerticalFrame(this, LAYOUT_FILL, {}, {}, 4, 4);
  body_frame_ = new UiVerticalFrame(outer, kBodyFrameOptions, {}, {}, 4, 4);
  auto* body = new CvTextView(body_frame_, nullptr, 0, LAYOUT_FILL);
  body->setText(text);
  if (with_check) {
    new UiCheckButton(outer, UiString(texts::kDontShowAgain), this, ID_CHECK,
                      UiMarkButton::kUsualOptions, {}, UiPadding::all(2));
  }
  button_bar_ = new UiHorizontalFrame(outer, kButtonBarOptions, {}, {20, 20, 0, 0}, 20, 4);
  // The width is fixed because equalizeButtons() sets it; the button's own wish counts only as
  // input to the common width.
  auto* cancel = new UiButton(button_bar_, UiString(texts::kButtonCancel), nullptr, this,
                              ID_BUTTON_BASE + kCancelCode, kButtonOptions | LAYOUT_FIX_WIDTH, {},
                              {5, 5, 2, 2});
  cancel->setInitial();
  cancel->setDefault();
}

CvUpdateMessageBox::~CvUpdateMessageBox() = default;

UiResult CvUpdateMessageBox::onCheck(const UiMessage& message) {
  // The check button's new state comes in the message's data: null means unticked.
  checked_ = message.data != nullptr;
  return 0;
}

UiResult CvUpdateMessageBox::onButton(const UiMessage& message) {
  // The result is the id's distance from the base: ID_BUTTON_BASE + 2 gives 2, which is
  // kCancelCode.
  const int code = int(message.id()) - ID_BUTTON_BASE;
  // A target, if there is one, is asked first. When it answers non-zero the press counts as
  // handled and the box stays open; otherwise the modal loop ends with the code and the box is
  // hidden.
  if (target_ && send(target_, SEL_COMMAND, message_, uiToData(code))) return 1;
  getApp()->stopModalFor(this, code);
  hide();
  return 1;
}

// The size is taken from the content before the window is created, and fitted to the screen
// afterwards. Running the box with execute() creates it, so show() needs no sizing of its own.
void CvUpdateMessageBox::create() {
  CvMessageBox::sizeToContent(*this);
  UiDialogBox::create();
  CvMessageBox::fitToScreen(*this);
}

// Gives all buttons the width of the widest, but at least kMinimumButtonWidth: wishes of 64 and 95
// make both 95, a lone 64 becomes 80. Clears FLAG_RECALC, so getDefaultWidth() does not repeat the
// work until the flag is set again.
void CvUpdateMessageBox::equalizeButtons() {
  int widest = kMinimumButtonWidth;
  for (UiWindow* child = button_bar_->getFirst(); child; child = child->getNext()) {
    widest = std::max(widest, child->getDefaultWidth());
  }
  for (UiWindow* child = button_bar_->getFirst(); child; child = child->getNext()) {
    if (child->getWidth() != widest) child->setWidth(widest);
  }
  setFlag(FLAG_RECALC, false);
}

// Hands the vertical fill to one side only. Normally the button row has it and the text keeps its
// own height; when room is short the text frame gets it instead. Both sets of hints are rebuilt
// from the constants, so repeated calls can switch back and forth.
void CvUpdateMessageBox::fitBody() {
  const bool short_of_room = CvMessageBox::isShortOfRoom(*this);
  body_frame_->setLayoutHints(short_of_room ? kBodyFrameOptions | LAYOUT_FILL_Y
                                            : kBodyFrameOptions);
  button_bar_->setLayoutHints(short_of_room ? kButtonBarOptions & ~LAYOUT_FILL_Y
                                            : kButtonBarOptions);
}

void CvUpdateMessageBox::layout() {
  // Widths and hints must be settled before the base class places the children, since it works
  // from them.
  equalizeButtons();
  fitBody();
  UiDialogBox::layout();
  setFlag(FLAG_DIRTY, false);
}

int CvUpdateMessageBox::getDefaultWidth() {
  if (hasFlag(FLAG_RECALC)) equalizeButtons();
  const int width = UiDialogBox::getDefaultWidth();
  // A long text would ask for a very wide box, so the width is cut to kWrapWidth, but only if the
  // button row and the window's padding fit in it. With 10 pixels of padding on each side, the row
  // may take up to kWrapWidth - 20; a wider row keeps the full width.
  if (width > kWrapWidth &&
      button_bar_->getDefaultWidth() + getPadLeft() + getPadRight() <= kWrapWidth) {
    return kWrapWidth;
  }
  return width;
}

// Returns the code of the button that ended the box, or 0 when there is no application to show it
// in. Without an owner the application's single instance is used.
int CvUpdateMessageBox::show(const Request& request) {
  UiCorvaneApp* app =
      request.owner ? UiCorvaneApp::of(request.owner->getApp()) : UiCorvaneApp::instance();
  if (!app) return 0;
  UiRegistry* registry = app->getRegistry();
  // Only a stored 1 suppresses the box; a missing entry reads as 0 and lets it show. An empty key
  // is neither looked up nor stored.
  if (!request.key.empty() && registry &&
      registry->readIntEntry(kDontShowSection, request.key, 0) == 1) {
    return kCancelCode;
  }
  return int(app->callLocked([&]() -> intptr_t {
    UiWindow* owner = CvMessageBox::shownOwner(*app, request.owner);
    CvUpdateMessageBox box(owner, request.title, request.text, request.with_check);
    const int code = box.execute(PLACEMENT_SCREEN);
    // The tick is read from the box after it has closed, while the object still exists. It is
    // stored whichever button was pressed, Cancel included.
    if (box.isChecked() && !request.key.empty() && registry) {
      registry->writeIntEntry(kDontShowSection, request.key, 1);
    }
    return code;
  }));
}

// ---- About.

UiString cvAboutText(const UiString& program, uint32_t flags, int major, int minor, int build,
                     const UiString& extra) {
  UiString name = Literal(program);
  // Added after the escaping, so the sign is not part of the text that Literal() handles.
  if (flags & ABOUT_REGISTERED) name += u'\u00AE';
  // ABOUT_MAJOR_MINOR wins when both flags are set, and with neither the minor number is shown
  // too: for 7 and 2 the text is "7" with ABOUT_MAJOR_ONLY alone and "7.2" otherwise.
  const UiString version = (flags & ABOUT_MAJOR_ONLY) && !(flags & ABOUT_MAJOR_MINOR)
                               ? formatMessage(u"{0}", VariantPtr(major))
                               : formatMessage(u"{0}.{1}", {VariantPtr(major), VariantPtr(minor)});
  // The build number goes in as a string of plain digits. The message also gets a boolean telling
  // whether there is extra text, next to the escaped text itself.
  return formatMessage(
      UiString(texts::kAboutText),
      {VariantPtr(name), VariantPtr(version), VariantPtr(UiString::fromUtf8(std::to_string(build))),
       VariantPtr(!extra.empty()), VariantPtr(Literal(extra))});
}

UiString cvAboutTitle(const UiString& program) {
  return formatMessage(UiString(texts::kAboutTitle), VariantPtr(program));
}

// Wraps the text in a table with the banner images in a narrow left column. The text is inserted
// as markup without escaping, so anything literal in it must have been escaped before, as
// cvAboutText() does for the name and the extra text.
UiString cvAboutBody(const UiString& text) {
  return UiString(
             u"<table width=\"100%\"><row>"
             u"<column bgcolor=\"bannergradient1\" height=\"100%\" width=\"1\">"
             u"<table height=\"100%\"><row><column><image src=\"banner.png\"/></column></row>"
             u"<row height=\"100%\" valign=\"bottom\"><column valign=\"bottom\">"
             u"<image src=\"corvane.png\"/></column></row></table></column>"
             u"<column width=\"100%\"><indent value=10>") +
         text + UiString(u"</indent></column></row></table>");
}

// Without ABOUT_WITH_BANNER the text goes to the ordinary message box, with the caller's icon in
// place of the built-in one. The banner dialog uses neither the icon nor the message box, and
// minimum_width matters only there: it can raise the width above kAboutMinimumWidth but not lower
// it.
int showAboutDialog(UiWindow* owner, const UiString& program, uint32_t flags, int major, int minor,
                    int build, UiIcon* icon, const UiString& extra, int minimum_width) {
  const UiString text = cvAboutText(program, flags, major, minor, build, extra);
  const UiString title = cvAboutTitle(program);
  if (!(flags & ABOUT_WITH_BANNER)) {
    MessageBoxRequest request;
    request.owner = owner;
    request.flags = MessageBoxRequest::kInformation | MessageBoxRequest::kNoBuiltInIcon;
    request.icon = icon;
    request.title = title;
    request.text = text;
    return int(CvMessageBox::showMessage(request));
  }
  UiDialogBox dialog(owner, title, nullptr, nullptr, DECOR_TITLE & ~DECOR_MENU,
                     {0, 0, std::max(minimum_width, kAboutMinimumWidth), 0}, UiPadding::all(4), 0,
                     0);
  // The button's row is placed first, at the foot: the text takes the height left above it,
  // which on a screen too small for the whole text is less than it asks for, and scrolls there.
  auto* bar = new UiHorizontalFrame(&dialog, LAYOUT_RIGHT | LAYOUT_SIDE_BOTTOM);
  auto* ok = new UiButton(bar, UiString(texts::kButtonOk), nullptr, &dialog, UiDialogBox::ID_ACCEPT,
                          kButtonOptions, {}, {20, 20, 2, 2});
  ok->setInitial();
  ok->setDefault();
  auto* view = new CvTextView(&dialog, nullptr, 0, LAYOUT_FILL | TEXTVIEW_READ_ONLY);
  view->setText(cvAboutBody(text));
  CvMessageBox::sizeToContent(dialog);
  // Created here, ahead of execute(), because the fitting to the screen comes after creation and
  // this plain UiDialogBox has no create() of its own that would do it.
  dialog.create();
  CvMessageBox::fitToScreen(dialog);
  return dialog.execute(PLACEMENT_OWNER);
}
