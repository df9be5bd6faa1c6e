/*
 * Runs the commands of a disk browser and keeps the engine from rebuilding its model meanwhile. A
 * command passes through executeOperation, which holds the prevention for the whole call; the
 * properties command then takes the browser's current object and shows its sheet in a modal
 * dialog. The file system manager is made lazily, from a subclass if it offers one, otherwise from
 * the application's own rules.
 */
#include "app/disks/da_processor.h"

#include "app/disks/da_app.h"
#include "app/disks/da_browser.h"
#include "app/disks/property_sheet.h"
#include "engine/core/da_api.h"

namespace {

// The file systems that the application allows.
class AllowedFileSystems : public DaProcessor::FsManager {
 public:
  explicit AllowedFileSystems(CvDaApp* app) : app_(app) {}
  // Without a CvDaApp every type is available.
  bool IsAvailable(resizer::FsType type) const override {
    return !app_ || app_->fileSystemAllowed(uint32_t(type));
  }

 private:
  CvDaApp* app_;
};

// Keeps the engine from rebuilding its model for a scope.
class RefreshPrevented {
 public:
  RefreshPrevented() { da_api_set(DaId::refresh_prevent, 1u); }
  RefreshPrevented(const RefreshPrevented&) = delete;
  RefreshPrevented& operator=(const RefreshPrevented&) = delete;
  ~RefreshPrevented() { da_api_set(DaId::refresh_prevent, 0u); }
};

constexpr const char16_t* kPropertiesIcon = u"icon_operation_show_properties_32.png";

}  // namespace

CvDaProcessor::CvDaProcessor(UiApp* app, CvDaBrowser* browser, UiObject* target,
                             UiMessageId message)
    : CvProcessor(app, target, message), browser_(browser) {}

CvDaProcessor::~CvDaProcessor() = default;

CvBrowser* CvDaProcessor::getDaBrowser() const { return browser_; }

UiResult CvDaProcessor::executeOperation(CvProcessorOperation& operation, void* data) {
  // Released by its destructor, so an exception or an early return inside the command also lifts
  // the prevention.
  const RefreshPrevented prevented;
  return CvProcessor::executeOperation(operation, data);
}

UiWindow* CvDaProcessor::dialogOwner() { return getApp()->getActiveWindow(true); }

DaProcessor::FsManager& CvDaProcessor::fsManager() {
  // The subclass hook is virtual and so cannot be called from the constructor; it is asked here on
  // first use.
  if (!fs_manager_) fs_manager_ = makeFsManager();
  if (!fs_manager_) fs_manager_ = std::make_unique<AllowedFileSystems>(CvDaApp::of(getApp()));
  return *fs_manager_;
}

UiResult CvDaProperties::update(UiObject* sender, void* data) {
  CvDaBrowser* browser = processor().browser();
  // Non-null data enables the sender even without a current object, so execute checks for one
  // again.
  return enableSender(sender, data || (browser && browser->getCurrent()));
}

UiResult CvDaProperties::execute(void*) {
  CvDaBrowser* browser = processor().browser();
  if (!browser || !browser->getCurrent()) return 1;
  UiWindow* owner = processor().dialogOwner();
  UiIcon* icon = browser->getApp()->getIconByName(UiString(kPropertiesIcon));
  auto dialog = std::make_unique<CvDaPropertiesDialog>(
      owner, Processor::AutoRef<CvBrowser>(browser), UiString(), UiString(), icon, kDialogOptions);
  dialog->execute(PLACEMENT_OWNER);
  dialog->destroy();
  return 1;
}
