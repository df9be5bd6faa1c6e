// The application object's life, its windows, cursors and small services.
#include "gui/toolkit/app.h"

#include <unicode/brkiter.h>
#include <unicode/coll.h>

#include <algorithm>

#include "gui/base/report.h"
#include "gui/base/settings.h"
#include "gui/graphics/graphics.h"
#include "gui/toolkit/font.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/screen_window.h"
#include "gui/toolkit/theme.h"
#include "runtime/utilities/machine_services.h"

namespace {

constexpr size_t kMostDragTypes = 128;
// Marks the result of endWaitCursor(WAIT_SAVE). The sign says that the cursor was suspended.
constexpr int32_t kWaitToken = 1 << 30;
constexpr int32_t kWaitSuspended = INT32_MIN;

bool application_exists = false;

// Made at its first use, and not tried again when that fails.
template <typename Service>
class LocaleService {
 public:
  Service* get(Service* (*make)(const icu::Locale&, UErrorCode&)) {
    if (!std::exchange(tried_, true)) {
      UErrorCode status = U_ZERO_ERROR;
      service_.reset(make(icu::Locale::getDefault(), status));
      if (U_FAILURE(status)) service_.reset();
    }
    return service_.get();
  }

 private:
  std::unique_ptr<Service> service_;
  bool tried_ = false;
};

}  // namespace

struct UiApp::TextServices {
  LocaleService<icu::BreakIterator> words;
  LocaleService<icu::BreakIterator> lines;
  LocaleService<icu::BreakIterator> characters;
  LocaleService<icu::Collator> collator;
};

UI_DEFINE_CLASS(UiApp, UiObject, on<&UiApp::onQuit>(SEL_COMMAND, ID_APP_QUIT),
                on<&UiApp::onHandled>(SEL_COMMAND, ID_APP_NOOP));

UiApp::UiApp(UiString name, UiString vendor, UiDesktopParts parts)
    : UiStockResources(*this),
      name_(std::move(name)),
      vendor_(std::move(vendor)),
      parts_(std::move(parts)),
      drag_types_{u"", u"*** STRING ***"},
      text_services_(std::make_unique<TextServices>()) {
  if (std::exchange(application_exists, true)) {
    uifatal("Warning: Trying to construct multiple application objects.\n");
  }
  resetPreferences();
  for (int which = 0; which < CURSOR_COUNT; ++which) {
    own_cursors_.push_back(UiCursor::makeStock(this, static_cast<UiStockCursor>(which)));
    cursors_[which] = own_cursors_.back().get();
  }
  createTheme();
  root_ = parts_.make_root ? parts_.make_root(this, default_visual_)
                           : std::make_unique<UiScreenWindow>(this, default_visual_);
  core_.active_window = root_.get();
}

UiApp::~UiApp() {
  registry_.reset();
  root_.reset();
  own_cursors_.clear();
  forEachStockFont(&UiFont::destroy);
  closeDisplay();
  application_exists = false;
}

void UiApp::requireDisplay(const char* operation, const char* advice) const {
  if (!display_open_)
    uifatal("%s::%s: %s open display first.\n", getClassName(), operation, advice);
}

void UiApp::setDefaultVisual(UiVisual* visual) {
  if (!visual) uifatal("%s::setDefaultVisual: NULL visual.\n", getClassName());
  default_visual_ = visual;
}

UiWindow* UiApp::getActiveWindow(bool modal_first) const {
  for (UiWindow* window = modal_first ? getModalWindow() : nullptr; window;
       window = window->getOwner()) {
    if (window->shown()) return window;
  }
  return core_.active_window && core_.active_window->shown() ? core_.active_window : root_.get();
}

UiWindow* UiApp::windowOfNode(const GrWindowNode* node) {
  return node ? static_cast<UiWindow*>(node->user_data) : nullptr;
}

UiWindow* UiApp::getWindowAt(int x, int y) const {
  UiWindow* window = windowOfNode(grWindowAt(x, y, /*with_shadows=*/false));
  if (!window || !window->hasFlag(FLAG_PAINTS_CHILDREN)) return window;
  return window->getWindowAt(window->translateFromRoot({x, y}));
}

void UiApp::updateAll() { root_->forceRefresh(); }

void UiApp::deleteRootWindow() {
  if (root_) root_->destroy();
  root_.reset();
}

void UiApp::windowDestroyed(UiWindow* window) {
  core_.forget(*window);
  timers_.removeTarget(window);
  chores_.removeTarget(window);
  forgetInLoops(window);
  if (!root_) return;
  for (UiWindow* shell : root_->children()) {
    if (shell->getOwner() == window) shell->setOwner(nullptr);
  }
}

void UiApp::setDefaultCursor(UiStockCursor which, UiCursor* cursor) {
  if (!cursor) uifatal("%s::setDefaultCursor: NULL default cursor.\n", getClassName());
  cursors_[which] = cursor;
}

void UiApp::showCursor(UiCursor* cursor) {
  if (cursor && !isWaitCursorShown()) cursor->makeCurrent();
}

void UiApp::setWaitCursor(UiCursor* cursor) {
  requireDisplay(__func__, "should");
  if (!cursor) uifatal("%s::setWaitCursor: NULL wait cursor.\n", getClassName());
  cursors_[CURSOR_WAIT] = cursor;
  if (isWaitCursorShown()) cursor->makeCurrent();
}

void UiApp::beginWaitCursor(int32_t levels) {
  // An ordinary negative number has the token's bit too, but no count that a token could hold.
  const int32_t saved_levels = levels & (kWaitToken - 1);
  if ((levels & kWaitToken) && saved_levels < kWaitToken / 2) {
    wait_suspended_ = levels < 0;
    wait_levels_ = saved_levels;
  } else if (levels < 0) {
    wait_suspended_ = false;
  } else {
    wait_levels_ += levels;
  }
  if (isWaitCursorShown()) getWaitCursor()->makeCurrent();
}

int32_t UiApp::endWaitCursor(UiWaitEnd mode) {
  requireDisplay(__func__, "should");
  int32_t result = wait_levels_ | (wait_suspended_ ? kWaitSuspended : 0);
  if (mode == WAIT_LEAVE) {
    if (wait_levels_ == 0) return result;
    --wait_levels_;
  } else {
    wait_suspended_ = true;
    result |= mode == WAIT_SAVE ? kWaitToken : kWaitSuspended;
  }
  showCursor(core_.cursor_window ? core_.cursor_window->getDefaultCursor()
                                 : cursors_[CURSOR_ARROW]);
  return result;
}

UiImage* UiApp::getImage(const PictureSource& source, uint32_t options) {
  return source.data.empty() ? nullptr : new UiPNGImage(this, source.data, options);
}

UiIcon* UiApp::getIcon(const PictureSource& source, uint32_t options, UiColor transparent) {
  return source.data.empty() ? nullptr : new UiPNGIcon(this, source.data, transparent, options);
}

void UiApp::releaseResourceImpl(UiId* resource) {
  if (resource) resource->destroy();
  delete resource;
}

std::unique_ptr<UiRegistry> UiApp::createRegistry() {
  return std::make_unique<UiRegistry>(name_, vendor_);
}

UiDragType UiApp::registerDragType(const UiString& name) {
  requireDisplay(__func__, "Should");
  const size_t type = std::ranges::find(drag_types_, name) - drag_types_.begin();
  if (type == kMostDragTypes) return 0;
  if (type == drag_types_.size()) drag_types_.push_back(name);
  return type;
}

UiString UiApp::getDragTypeName(UiDragType type) const {
  requireDisplay(__func__, "Should");
  return type >= 0 && type < std::ssize(drag_types_) ? drag_types_[type] : UiString();
}

icu::BreakIterator* UiApp::getWordIterator() {
  return text_services_->words.get(icu::BreakIterator::createWordInstance);
}

icu::BreakIterator* UiApp::getLineBreakIterator() {
  return text_services_->lines.get(icu::BreakIterator::createLineInstance);
}

icu::BreakIterator* UiApp::getCharacterIterator() {
  return text_services_->characters.get(icu::BreakIterator::createCharacterInstance);
}

icu::Collator* UiApp::getCollator() {
  return text_services_->collator.get(icu::Collator::createInstance);
}

void UiApp::beep() { grBeep(); }

void UiApp::powerOff() { power_off_machine(); }

void UiApp::reboot() { reboot_machine(); }
