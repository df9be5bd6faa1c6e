/*
 * The label takes its first text from the keyboard's current layout and later ones from the data
 * of SEL_KEYMAP messages, while shownOn() finds an indicator again by searching the root window
 * instead of keeping a pointer.
 */
#include "gui/application/keyboard_indicator.h"

#include "gui/graphics/keyboard.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/composite.h"
#include "texts/shell.h"

namespace {

constexpr UiColor kBackColor = 0xFFC00000;
constexpr UiColor kTextColor = 0xFFFFFFFF;

}  // namespace

UI_DEFINE_CLASS(CvKeyboardIndicator, UiLabel, on<&CvKeyboardIndicator::onKeymap>(SEL_KEYMAP, 0));

CvKeyboardIndicator::CvKeyboardIndicator(UiComposite* parent, uint32_t options)
    : UiLabel(parent, u"EN", nullptr, options, {}, {10, 10, 2, 2}) {
  setBackColor(kBackColor);
  setTextColor(kTextColor);
  // Without a keyboard or a current layout the "EN" given to the base stays.
  if (const GrKeyboard* keyboard = grGetKeyboard(); keyboard && keyboard->currentLayout()) {
    setText(UiString(keyboard->currentLayoutName()));
  }
  setTipText(UiString(texts::kSwitchKeyboardLayout));
}

CvKeyboardIndicator* CvKeyboardIndicator::shownOn(UiApp* app) {
  UiComposite* root = app ? app->getRootWindow() : nullptr;
  if (!root) return nullptr;
  // Only direct children of the root count, and a hidden indicator is passed over.
  for (UiWindow* child : root->children()) {
    if (auto* indicator = dynamic_cast<CvKeyboardIndicator*>(child);
        indicator && indicator->shown())
      return indicator;
  }
  return nullptr;
}

UiResult CvKeyboardIndicator::onKeymap(const UiMessage& message) {
  // A message without data keeps the last name.
  if (message.data) setText(message.as<UiString>());
  setTipText(UiString(texts::kSwitchKeyboardLayout));
  return 1;
}
