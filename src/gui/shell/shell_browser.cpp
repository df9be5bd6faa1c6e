#include "gui/shell/shell_browser.h"

#include <algorithm>

#include "gui/application/application.h"
#include "gui/shell/shell_window.h"
#include "gui/toolkit/window.h"

UI_DEFINE_CLASS(CvShellBrowser, UiObject, on<&CvShellBrowser::onCreate>(SEL_CREATE, 0, 0xFFFF),
                on<&CvShellBrowser::onDestroy>(SEL_DESTROY, 0, 0xFFFF),
                on<&CvShellBrowser::onQueryItemHelp>(SEL_UPDATE, ID_QUERY_ITEM_HELP),
                on<&CvShellBrowser::onTellListeners>(SEL_CHORE, ID_TELL_LISTENERS));

void CvShellBrowser::onCreate(const UiMessage& message) {
  if (message.sender && std::ranges::find(listeners_, message.sender) == listeners_.end()) {
    listeners_.push_back(message.sender);
  }
}

void CvShellBrowser::onDestroy(const UiMessage& message) { std::erase(listeners_, message.sender); }

CvShellBrowser::~CvShellBrowser() {
  if (UiCorvaneApp* app = owner_ ? UiCorvaneApp::of(owner_->getApp()) : nullptr) {
    app->cancelAsync(this, 0);
  }
}

void CvShellBrowser::notifyChanged(uint32_t mask) {
  UiCorvaneApp* app = owner_ ? UiCorvaneApp::of(owner_->getApp()) : nullptr;
  if (!app) return tellListeners(mask);
  // The change reaches the listeners in the next turn, whatever the caller is doing meanwhile.
  pending_ |= mask;
  app->executeAsync(this, ID_TELL_LISTENERS, nullptr, nullptr, /*replace=*/true);
}

UiResult CvShellBrowser::onTellListeners() {
  tellListeners(std::exchange(pending_, 0));
  return 1;
}

void CvShellBrowser::tellListeners(uint32_t mask) {
  if (mask == 0) return;
  // A listener may go while it is told.
  const std::vector<UiObject*> listeners = listeners_;
  for (UiObject* listener : listeners) {
    if (std::ranges::find(listeners_, listener) == listeners_.end()) continue;
    listener->handle(this, uiSelector(SEL_CHANGED, ID_PENDING_CHANGES), uiToData(mask));
  }
  if (UiWindow* owner = owner_) owner->getApp()->refresh();
}
