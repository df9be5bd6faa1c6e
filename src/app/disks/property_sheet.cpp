#include "app/disks/property_sheet.h"

#include <algorithm>

#include "app/disks/da_browser.h"
#include "app/disks/engine_turn.h"
#include "app/disks/property_items.h"
#include "app/disks/property_pages.h"
#include "engine/core/da_api.h"
#include "engine/core/fs_vocabulary.h"
#include "framework/text/format_message.h"
#include "gui/application/application.h"
#include "operations/commit/callback.h"
#include "operations/model/regions.h"
#include "texts/disk_sheets.h"

namespace {

using DaProcessor::HookAnswer;
using resizer::FsType;

constexpr uint32_t kViewOptions = PROPERTYVIEW_TREE | PROPERTYVIEW_EXPANDED | LAYOUT_FILL;
// The sheet's entry in the dialog's help texts of its controls.
constexpr uint32_t kViewHelpKey = 5;

// What the engine asks while it gathers: the volume is read without its lock, and the progress
// goes to the sheet's bar.
class GatheringCallback : public DaProcessor::CallbackDelegator {
 public:
  GatheringCallback(CvDaPropertyView* view, UiCorvaneApp* app) : view_(view), app_(app) {}

  HookAnswer AskVolumeLock(uint32_t, uint32_t, const std::u16string&) override {
    return HookAnswer::kSkip;
  }
  void OnLockProgress(uint32_t, uint32_t, uint32_t, bool) override {}
  void OnCheckProgress(uint32_t, bool, uint32_t done, uint32_t total) override {
    // The engine's own commands clear its cancel flag as they begin: a stop that came before the
    // check is raised again as the check starts.
    if (view_->isStopping()) da_api_set(DaId::cancel_flag, 1u);
    if (!app_) return;
    app_->callLocked([&] {
      view_->onEngineProgress(done, total);
      return intptr_t{0};
    });
    if (app_->isGuiThread()) app_->runWhileEvents();
  }

 private:
  CvDaPropertyView* view_;
  UiCorvaneApp* app_;
};

}  // namespace

UI_DEFINE_CLASS(CvDaPropertyView, CvPropertyView,
                on<&CvDaPropertyView::onProgressTimer>(SEL_TIMEOUT,
                                                       CvDaPropertyView::ID_PROGRESS_TIMER));

CvDaPropertyView::CvDaPropertyView(UiComposite* parent, CvDaBrowser* browser, uint32_t options)
    : CvPropertyView(parent, Processor::AutoRef<CvBrowser>(browser), options) {
  enableChangeUpdates();
}

CvDaPropertyView::~CvDaPropertyView() {
  if (UiApp* app = getApp()) timer_ = app->removeTimeout(timer_);
}

CvDaBrowser* CvDaPropertyView::daBrowser() const { return static_cast<CvDaBrowser*>(browser()); }

void CvDaPropertyView::create() {
  const bool first = !isCreated();
  CvPropertyView::create();
  if (!first) return;
  if (browser()) send(browser(), SEL_CREATE, 0);
  pending_changes_ |= CvBrowser::UPDATE_ROOT;
  getApp()->refresh(this);
}

void CvDaPropertyView::destroy() {
  if (isCreated()) {
    hideStatusRow();
    if (browser()) send(browser(), SEL_DESTROY, 0);
  }
  CvPropertyView::destroy();
}

void CvDaPropertyView::processPendingChanges(uint32_t mask) {
  // A worker has the engine; the pages are built when it is back.
  if (daEngineElsewhere(getApp())) {
    pending_changes_ |= mask;
    return;
  }
  if (mask & CvBrowser::UPDATE_ROOT) buildItems();
  if (mask & CvBrowser::UPDATE_RESELECT) refreshCurrent();
}

void CvDaPropertyView::buildItems() {
  clearItems();
  CvDaBrowser* browser = daBrowser();
  const CvBrowserItem* current = browser ? browser->getCurrent() : nullptr;
  if (!current) return;
  auto* root = addItem(nullptr, new CvDaPropertyItem(browser, 0));
  const auto holder = CvDaBrowser::holderOf(*current);
  const auto add = [&](CvPropertyItem* parent, int32_t page) {
    return addItem(parent, new CvDaParitionProperty(browser, page));
  };
  if (Query<DaProcessor::DiskSpace>(holder)) {
    // Where the region lies is a page of its own only for a volume of the easy-volume kind.
    if (CvDaBrowser::isEasyVolume(*current)) add(root, PARTITION_PAGE_POSITION);
    if (const auto partition = Query<DaProcessor::Partition>(holder)) {
      const FsType type = partition->GetFileSystem();
      add(root, PARTITION_PAGE_SIGNATURE);
      CvPropertyItem* file_system = add(nullptr, PARTITION_PAGE_FILE_SYSTEM);
      if (da_fs_has_statistics(type)) add(file_system, PARTITION_PAGE_SPECIAL);
      add(file_system,
          da_is_windows_fs_type(type) ? PARTITION_PAGE_CLUSTERS : PARTITION_PAGE_BLOCKS);
      if (da_fs_type_counts_inodes(type)) {
        add(file_system,
            da_is_windows_fs_type(type) ? PARTITION_PAGE_FILE_RECORDS : PARTITION_PAGE_INODES);
      }
      if (da_fs_has_statistics(type)) add(file_system, PARTITION_PAGE_STATISTICS);
      add(file_system, PARTITION_PAGE_ERRORS);
      // The object's own errors, once it is the selection.
      holder->Select();
      if (uint32_t(da_api_get(DaId::struct_errs)) != 0) {
        add(nullptr, PARTITION_PAGE_STRUCTURE_ERRORS);
      }
    }
    buildTree();
    holder->Select();
    if (uint32_t(da_api_get(DaId::check)) == 0) showStatusRow();
  } else if (Query<DaProcessor::Disk>(holder)) {
    if (!CvDaBrowser::isEasyVolumeDisk(*current)) {
      addItem(root, new CvDaDiskProperty(browser, DISK_PAGE_SPECIAL));
      addItem(root, new CvDaDiskProperty(browser, DISK_PAGE_GEOMETRY));
    }
    buildTree();
  } else if (Query<DaProcessor::Computer>(holder)) {
    buildTree();
  }
}

void CvDaPropertyView::showStatusRow() {
  CvPropertyView::showStatusRow();
  if (busy_) return;
  auto* app = dynamic_cast<UiCorvaneApp*>(getApp());
  if (!timer_) timer_ = getApp()->addTimeout(kTimerMilliseconds, this, ID_PROGRESS_TIMER);
  busy_ = true;
  stopping_ = false;
  {
    const DaProcessor::AttachedCallback attached(Processor::MakeRef<GatheringCallback>(this, app));
    const auto gather = [this, app]() -> intptr_t {
      da_api_set(DaId::lock, 1u);
      const intptr_t result =
          stopping_ ? intptr_t{0} : intptr_t(uint32_t(da_api_set(DaId::check, 1u)));
      if (app) {
        app->callLocked([this] {
          gatheringDone();
          return intptr_t{0};
        });
      } else {
        gatheringDone();
      }
      da_api_set(DaId::lock, 0u);
      return result;
    };
    if (app) {
      app->runOnWorker(gather);
    } else {
      gather();
    }
  }
}

void CvDaPropertyView::gatheringDone() {
  busy_ = false;
  hideStatusRow();
  // A page shown meanwhile waits for the engine, so it is built again also when the figures did
  // not come.
  if (browser()) browser()->requestUpdate(CvBrowser::UPDATE_RESELECT);
}

void CvDaPropertyView::hideStatusRow() {
  UiApp* app = getApp();
  auto* corvane = dynamic_cast<UiCorvaneApp*>(app);
  std::optional<WaitCursorGuard> wait;
  if (corvane) wait.emplace(*corvane);
  if (app) timer_ = app->removeTimeout(timer_);
  if (busy_) {
    // The one value that the GUI thread sets while the worker has the engine.
    stopping_ = true;
    da_api_set(DaId::cancel_flag, 1u);
    while (busy_ && app) app->runOneEvent();
  }
  CvPropertyView::hideStatusRow();
}

void CvDaPropertyView::onEngineProgress(uint32_t done, uint32_t total) {
  if (total == 0) return;
  const uint64_t percent = uint64_t(done) * 100 / total;
  if (percent < uint64_t(getProgress())) setProgress(uint32_t(percent));
}

UiResult CvDaPropertyView::onProgressTimer(const UiMessage&) {
  timer_ = {};
  const int value = getProgress() + 1;
  if (value <= kTimerLimit) {
    setProgress(uint32_t(value));
    timer_ = getApp()->addTimeout(kTimerMilliseconds, this, ID_PROGRESS_TIMER);
  }
  return 0;
}

UI_DEFINE_CLASS(CvDaPropertiesDialog, CvPropertyDialog);

namespace {

UiString DefaultTitle(CvBrowser* browser) {
  const CvBrowserItem* current = browser ? browser->getCurrent() : nullptr;
  const UiString name = current ? browser->getText(*current) : UiString();
  return UiString(Processor::format_message(CatalogueText(texts::kPropertiesOf), name.view()));
}

}  // namespace

CvDaPropertiesDialog::CvDaPropertiesDialog(UiWindow* owner, Processor::AutoRef<CvBrowser> browser,
                                           const UiString& title, const UiString& text,
                                           UiIcon* icon, uint32_t options)
    : CvPropertyDialog(owner, browser, title.empty() ? DefaultTitle(browser.get()) : title,
                       text.empty() ? UiString(texts::kPropertiesText) : text, icon, options),
      browser_(browser.get()) {}

void CvDaPropertiesDialog::create() {
  CvPropertyDialog::create();
  const int width = std::max(getWidth(), getMinimumWidth());
  resize(width, std::max(getHeight(), getMinimumHeight(width)));
}

CvPropertyView* CvDaPropertiesDialog::createView(UiComposite* parent) {
  auto* view = new CvDaPropertyView(parent, static_cast<CvDaBrowser*>(browser_), kViewOptions);
  setControlHelp(kViewHelpKey, view, UiString(texts::kPropertiesHelp));
  return view;
}
