#include "gui/widgets/switcher.h"

#include <algorithm>

#include "gui/base/stream.h"
#include "gui/toolkit/dc.h"

UI_DEFINE_CLASS(UiSwitcher, UiPacker, on<&UiSwitcher::onCmdSetValue>(SEL_COMMAND, ID_SETVALUE),
                on<&UiSwitcher::onCmdSetIntValue>(SEL_COMMAND, ID_SETINTVALUE),
                on<&UiSwitcher::onCmdGetIntValue>(SEL_COMMAND, ID_GETINTVALUE),
                on<&UiSwitcher::onCmdOpen>(SEL_COMMAND, ID_OPEN_FIRST, ID_OPEN_LAST),
                on<&UiSwitcher::onUpdOpen>(SEL_UPDATE, ID_OPEN_FIRST, ID_OPEN_LAST));

void UiSwitcher::setCurrent(int index, bool tell_target) {
  if (index < 0 || index == current_) return;
  current_ = index;
  recalc();
  if (tell_target) notify(SEL_COMMAND, uiToData(index));
}

void UiSwitcher::onCmdOpen(const UiMessage& message) {
  const int index = message.id() - ID_OPEN_FIRST;
  if (index == current_) {
    setCurrent(index + 1);
  } else {
    setCurrent(index, /*tell_target=*/true);
  }
}

void UiSwitcher::onUpdOpen(const UiMessage& message) {
  const int index = message.id() - ID_OPEN_FIRST;
  command(message.sender, index == current_ ? ID_CHECK : ID_UNCHECK, message.data);
}

int UiSwitcher::getDefaultWidth() {
  int widest = 0;
  for (UiWindow* page : children()) widest = std::max(widest, page->getDefaultWidth());
  return widest + insets().horizontal();
}

int UiSwitcher::getDefaultHeight(int width) {
  const int inner = width - insets().horizontal();
  int tallest = 0;
  for (UiWindow* page : children()) tallest = std::max(tallest, page->getDefaultHeight(inner));
  return tallest + insets().vertical();
}

void UiSwitcher::layout() {
  const UiWindow* current = childAtIndex(current_);
  for (UiWindow* page : children()) {
    page->place(contentArea());
    page == current ? page->show() : page->hide();
  }
  setFlag(FLAG_DIRTY, false);
}

void UiSwitcher::drawBackground(UiDC& dc, const UiRectangle& rectangle) {
  dc.fillRectangle(rectangle, back_color_);
  drawFrame(dc, area());
}

// The page may have missed any change while it was hidden.
void UiSwitcher::processPendingChanges(uint32_t /*mask*/) {
  if (UiWindow* page = childAtIndex(current_)) page->processPendingChanges(~0u);
}

void UiSwitcher::save(UiStream& stream) const {
  UiPacker::save(stream);
  stream.save(current_);
}

void UiSwitcher::load(UiStream& stream) {
  UiPacker::load(stream);
  stream.load(current_);
}
