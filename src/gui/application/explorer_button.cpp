/*
 * Buttons and split buttons whose icon, label and padding follow the view mode of the tool bar
 * they sit in. Both classes keep the full text and three icons, and start with an empty label. A
 * call of processPendingChanges() with CHANGE_VIEW_MODE reads the mode from the parent bar, picks
 * the icon, lets applyViewMode() set icon and label, and then asks for a new layout. Right clicks
 * are handed to the parent, on their way to the panel's menu.
 */
#include "gui/application/explorer_toolbar.h"

#include <climits>

#include "gui/toolkit/image.h"
#include "gui/widgets/control.h"

namespace {

constexpr int kTextPadding = 2;
constexpr int kTipField = 1;
constexpr int kHelpField = 2;

// Only the direct parent counts: inside anything but a CvExplorerToolbar a button gets large icons
// and no label bit.
uint32_t viewModeAbove(const UiWindow& button) {
  const auto* bar = dynamic_cast<const CvExplorerToolbar*>(button.getParent());
  return bar ? bar->getViewMode() : VIEW_LARGE_ICONS;
}

// The label bit is masked off first, so 0x12 gives 2, the medium icon. A size that is neither
// small nor medium, 0 included, falls to the large icon. The result is null where no such icon was
// given.
UiIcon* iconFor(uint32_t mode, UiIcon* small, UiIcon* medium, UiIcon* large) {
  switch (mode & VIEW_ICON_SIZE_MASK) {
    case VIEW_SMALL_ICONS:
      return small;
    case VIEW_MEDIUM_ICONS:
      return medium;
    default:
      return large;
  }
}

// Takes the icon of the mode, and the text when it shows; answers the paddings that go with it.
int applyViewMode(UiLabel& button, uint32_t mode, bool text_always, const UiString& full_text,
                  UiIcon* icon) {
  // An icon given to a button that is already created has to be created here, before it is drawn.
  if (icon && button.hasFlag(FLAG_CREATED)) icon->create();
  button.setIcon(icon);
  if (text_always || (mode & VIEW_TEXT_LABELS)) {
    button.setText(full_text);
    button.setHelpText(full_text.section(kHelpField, u'\t'));
    return kTextPadding;
  }
  button.setText({});
  // Without a label the padding grows with the icon: a state height of 32 gives 8, one of 24 gives
  // 6.
  return icon ? icon->getStateHeight() / 4 : kTextPadding;
}

}  // namespace

UI_DEFINE_CLASS(CvExplorerButton, UiButton,
                on<&CvExplorerButton::onRightBtnPress>(SEL_RIGHTBUTTONPRESS),
                on<&CvExplorerButton::onCmdSetStringValue>(SEL_COMMAND, ID_SETSTRINGVALUE));

CvExplorerButton::CvExplorerButton() = default;

CvExplorerButton::CvExplorerButton(UiComposite* parent, const UiString& text, UiIcon* small_icon,
                                   UiIcon* medium_icon, UiIcon* large_icon, UiObject* target,
                                   UiMessageId message, uint32_t options, const UiRectangle& bounds,
                                   const UiPadding& padding)
    : UiButton(parent, text, medium_icon, target, message, options, bounds, padding),
      small_(small_icon),
      medium_(medium_icon),
      large_(large_icon),
      full_text_(text) {
  // The tip has to be taken before the next line clears the text that it comes from.
  if (getTipText().empty()) setTipText(getText());
  setText({});
  // This runs the override below, so it also sets FLAG_CHANGE_UPDATES and, with
  // EXPLORERBUTTON_TEXT_BESIDE, takes LABEL_ELLIPSIS out again.
  setLabelStyle(getLabelStyle() | LABEL_ELLIPSIS);
}

CvExplorerButton::~CvExplorerButton() = default;

void CvExplorerButton::processPendingChanges(uint32_t mask) {
  // The target is asked whatever the mask holds; the look is redone for CHANGE_VIEW_MODE only.
  if (target_) notify(SEL_UPDATE, getUserData());
  if (!(mask & CHANGE_VIEW_MODE)) return;
  const uint32_t mode = viewModeAbove(*this);
  const int pad = applyViewMode(*this, mode, getLabelStyle() & EXPLORERBUTTON_TEXT_BESIDE,
                                full_text_, iconFor(mode, small_, medium_, large_));
  if (!(getLabelStyle() & EXPLORERBUTTON_KEEP_PADDING)) setPadding(UiPadding::all(pad));
  // A tip that is already set survives a change of the view mode. onCmdSetStringValue() empties it
  // so that the new text can supply one here.
  if (!full_text_.empty() && getTipText().empty()) {
    const UiString tip = full_text_.section(kTipField, u'\t');
    setTipText(tip.empty() ? getText() : tip);
  }
  recalc();
}

// A button that does not always ask its target asks only after changes.
void CvExplorerButton::setLabelStyle(uint32_t style) {
  setFlag(FLAG_CHANGE_UPDATES, !(style & EXPLORERBUTTON_ALWAYS_UPDATE));
  if (style & EXPLORERBUTTON_TEXT_BESIDE) {
    replaceOptions(JUSTIFY_MASK | ICON_POSITION_MASK, JUSTIFY_LEFT | ICON_BEFORE_TEXT);
    // Without the ellipsis getMaxWidth() no longer limits the button to 100, so the text beside
    // the icon keeps its full width.
    style &= ~LABEL_ELLIPSIS;
  }
  UiButton::setLabelStyle(style);
}

int CvExplorerButton::getMaxWidth() { return getLabelStyle() & LABEL_ELLIPSIS ? 100 : INT_MAX; }

UiResult CvExplorerButton::onRightBtnPress(const UiMessage& message) {
  return getParent() ? getParent()->handle(message) : 0;
}

UiResult CvExplorerButton::onCmdSetStringValue(const UiMessage& message) {
  full_text_ = uiStringArgument(*this, message);
  setTipText({});
  // The new text is not shown yet: this bit leaves it to the next pass over the pending changes,
  // which sets label, tip and padding together.
  pending_changes_ |= CHANGE_VIEW_MODE;
  return 1;
}

UI_DEFINE_CLASS(CvExplorerComboButton, CvComboButton,
                on<&CvExplorerComboButton::onRightBtnPress>(SEL_RIGHTBUTTONPRESS));

CvExplorerComboButton::CvExplorerComboButton() = default;

CvExplorerComboButton::CvExplorerComboButton(UiComposite* parent, const UiString& text,
                                             UiIcon* small_icon, UiIcon* medium_icon,
                                             UiIcon* large_icon, UiPopup* popup, UiObject* target,
                                             UiMessageId message)
    : CvComboButton(parent, text, medium_icon, popup, target, message),
      small_(small_icon),
      medium_(medium_icon),
      large_(large_icon),
      full_text_(text) {
  setPaddings(6, 6, 6, 6);
  setFlag(FLAG_CHANGE_UPDATES);
  setTipText(getText());
  setText({});
  UiLabel::setLabelStyle(getLabelStyle() | LABEL_ELLIPSIS);
}

CvExplorerComboButton::~CvExplorerComboButton() = default;

void CvExplorerComboButton::processPendingChanges(uint32_t mask) {
  if (target_) notify(SEL_UPDATE, getUserData());
  if (!(mask & CHANGE_VIEW_MODE)) return;
  const uint32_t mode = viewModeAbove(*this);
  // The label depends on the mode alone here, as no style of the split button forces it.
  const int pad =
      applyViewMode(*this, mode, false, full_text_, iconFor(mode, small_, medium_, large_));
  setPaddings(pad, pad, pad, pad);
  // Unlike in CvExplorerButton, the tip is taken anew from the full text at every change of the
  // mode.
  if (!full_text_.empty()) setTipText(full_text_.section(kTipField, u'\t'));
  recalc();
}

UiResult CvExplorerComboButton::onRightBtnPress(const UiMessage& message) {
  return getParent() ? getParent()->handle(message) : 0;
}
