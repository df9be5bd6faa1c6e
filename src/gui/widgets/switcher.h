// A stack of pages, of which one shows. It is as large as the largest page.
#pragma once

#include "gui/widgets/packer.h"

class UiSwitcher : public UiPacker {
  UI_CLASS(UiSwitcher);

 public:
  // ID_OPEN_FIRST + n opens page n, or the next one when page n is open already.
  enum : UiMessageId { ID_OPEN_FIRST = ID_FIRST_OWN, ID_OPEN_LAST = ID_OPEN_FIRST + 100 };

  explicit UiSwitcher(UiComposite* parent, uint32_t options = 0, const UiRectangle& bounds = {},
                      const UiPadding& padding = {})
      : UiPacker(parent, options, bounds, padding) {}

  int getCurrent() const { return current_; }
  // A negative index is ignored, and one past the last page shows none. With `tell_target`, a
  // change sends SEL_COMMAND with the index as its data.
  void setCurrent(int index, bool tell_target = false);

  int getDefaultWidth() override;
  int getDefaultHeight(int width) override;
  void layout() override;
  void drawBackground(UiDC& dc, const UiRectangle& rectangle) override;
  // Reaches only the current page.
  void processPendingChanges(uint32_t mask) override;

  void save(UiStream& stream) const override;
  void load(UiStream& stream) override;

 protected:
  UiSwitcher() = default;

 private:
  void onCmdOpen(const UiMessage& message);
  void onUpdOpen(const UiMessage& message);
  void onCmdSetValue(const UiMessage& message) { setCurrent(message.integer()); }
  void onCmdSetIntValue(const UiMessage& message) { setCurrent(message.as<int32_t>()); }
  void onCmdGetIntValue(const UiMessage& message) { message.as<int32_t>() = current_; }

  int32_t current_ = 0;
};
