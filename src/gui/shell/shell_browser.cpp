#include "gui/shell/shell_browser.h"

#include <algorithm>

#include "gui/toolkit/app.h"
#include "gui/toolkit/window.h"

UI_DEFINE_CLASS(CvShellBrowser, UiObject, on<&CvShellBrowser::onCreate>(SEL_CREATE, 0, 0xFFFF),
                on<&CvShellBrowser::onDestroy>(SEL_DESTROY, 0, 0xFFFF),
                on<&CvShellBrowser::onQueryItemHelp>(SEL_UPDATE, ID_QUERY_ITEM_HELP));

CvShellBrowser::~CvShellBrowser() = default;

void CvShellBrowser::onCreate(const UiMessage& message) {
  if (message.sender && std::ranges::find(listeners_, message.sender) == listeners_.end()) {
    listeners_.push_back(message.sender);
  }
}

void CvShellBrowser::onDestroy(const UiMessage& message) { std::erase(listeners_, message.sender); }

void CvShellBrowser::notifyChanged(uint32_t mask) {
  UiApp* app = nullptr;
  for (UiObject* listener : listeners_) {
    auto* window = dynamic_cast<UiWindow*>(listener);
    if (!window) continue;
    // Kept until the window's next update, which then asks its widgets' targets again.
    window->handle(nullptr, uiSelector(SEL_CHANGED, ID_PENDING_CHANGES), uiToData(mask));
    app = window->getApp();
  }
  if (app) app->refresh();
}
