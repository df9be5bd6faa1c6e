// A window that can take the focus and paints one colour, for the tests of the toolkit's core.
#pragma once

#include "gui/toolkit/dc.h"
#include "support/ui/test_ui.h"

class Probe : public UiComposite {
 public:
  Probe(UiComposite* parent, const UiRectangle& bounds, UiObject* target = nullptr,
        UiMessageId id = 0)
      : UiComposite(parent, 0, bounds) {
    setTarget(target);
    setMessage(id);
    setFlag(FLAG_SHOWN);
  }

  bool canFocus() const override { return !getFirst(); }
  void drawBackground(UiDC& dc, const UiRectangle&) override {
    ++paints;
    dc.fillRectangle(area(), back_color_);
    dc.setForeground(kUiBlack);
    dc.drawOutline(area());
  }

  int paints = 0;
};

inline std::vector<UiMessageId> Ids(const std::vector<UiMessage>& messages) {
  std::vector<UiMessageId> ids;
  for (const UiMessage& message : messages) ids.push_back(message.id());
  return ids;
}
