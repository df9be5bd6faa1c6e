// The editor that an icon list puts over a label to rename it in place. The list shows, places,
// hides and focuses it; the editor tells the list when its text changes and when it moves.
#pragma once

#include "gui/editor/text.h"

class CvIconListEditFiled : public UiText {
  UI_CLASS(CvIconListEditFiled);

 public:
  static constexpr uint32_t kOptions = 0x00253000;

  CvIconListEditFiled(UiComposite* parent, UiObject* target, UiMessageId message);

  // Tells the target with SEL_CONFIGURE.
  void position(int x, int y, int width, int height) override;

 protected:
  CvIconListEditFiled() = default;
};
