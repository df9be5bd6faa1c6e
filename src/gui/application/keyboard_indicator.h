// The name of the active keyboard layout, in a corner of the screen, while more than one is loaded.
#pragma once

#include "gui/widgets/label.h"

class CvKeyboardIndicator : public UiLabel {
  UI_CLASS(CvKeyboardIndicator);

 public:
  static constexpr uint32_t kOptions = 0x3014;

  CvKeyboardIndicator() = default;
  CvKeyboardIndicator(UiComposite* parent, uint32_t options);

  // The indicator shown on the application's screen, or null. It stands over every window.
  static CvKeyboardIndicator* shownOn(UiApp* app);

 private:
  UiResult onKeymap(const UiMessage& message);
};
