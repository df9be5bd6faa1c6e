#include "app/wizards/clone_wizard.h"

#include <functional>
#include <initializer_list>
#include <utility>

#include "app/disks/da_app.h"
#include "app/disks/wizard_disk_items.h"
#include "engine/core/da_api.h"
#include "engine/core/fs_vocabulary.h"
#include "engine/plan/marks.h"
#include "gui/dialogs/message_box.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/image.h"
#include "gui/wizard/page_items.h"
#include "gui/wizard/page_subitems.h"
#include "operations/model/factories.h"
#include "operations/model/holder.h"
#include "operations/model/selection.h"
#include "texts/mover_wizards.h"

UI_DEFINE_CLASS(CvCloneWizard, CvMoverWizard);

namespace {

using plan::DiskLayout;
using plan::LayoutResult;

constexpr uint32_t kPictureOptions = IMAGE_ALPHA | IMAGE_OPAQUE;
constexpr UiColor kTransparent = UiColor(0xFF000000);
constexpr int kHelpWizard = 100801;
constexpr uint32_t kDiskPageFlags = 0x20000;
constexpr uint32_t kManualPageFlags = 0x2000C;
constexpr uint32_t kChooseFlags = 0x8;
constexpr uint32_t kDiskListOptions = 0xC00;
constexpr uint32_t kMapOptions = 0x503400;
constexpr uint32_t kAfterMapOptions = 0x3400;
constexpr uint32_t kManualMapOptions = 0x9429;
constexpr uint32_t kResultMapOptions = 0x9C29;
constexpr uint32_t kPartitionListOptions = 0x80000C00;
constexpr uint32_t kDescriptionOptions = 0x3C03;
constexpr uint32_t kMinimumOptions = 0x2A8404;
constexpr uint32_t kClosingRowOptions = 0x400;
constexpr uint32_t kClosingTextOptions = 0x100400;
// What the engine answers for a dynamic disk in disk_unsup.
constexpr uint32_t kDynamicDisk = 66;

// Steps of the flow.
enum : int {
  kMode = 4,
  kSource = 5,
  kTarget = 6,
  kTargetPartitions = 7,
  kTargetDynamic = 8,
  kStructure = 9,
  kAutomaticSummary = 10,
  kManualSource = 11,
  kManualTarget = 12,
  kManualTargetPartitions = 13,
  kManualTargetDynamic = 14,
  kOldDisk = 15,
  kWipe = 16,
  kTransfer = 17,
  kOneToOneStructure = 18,
  kFirstLoop = 19,  // 19 to 24
  kProportionalStructure = 25,
  kSecondLoop = 26,  // 26 to 31
  kManualSizes = 32,
  kChoose = 33,
  kResize = 34,
  kThirdLoop = 35,  // 35 to 40
  kManualTransfer = 41,
  kKeptStructure = 42,
  kProportionalOnly = 43,
  kManualSizesOnly = 44,
  kChooseOnly = 45,
  kResizeOnly = 46,
};

// The six pages of the loop, from its new-partition step on.
constexpr int kLoopPages[] = {CvMoverWizard::PAGE_NEW_PARTITION, CvMoverWizard::PAGE_FREE_SPACE,
                              CvMoverWizard::PAGE_FILE_SYSTEM,   CvMoverWizard::PAGE_PARTITION_TYPE,
                              CvMoverWizard::PAGE_SIZE,          CvMoverWizard::PAGE_LABEL};

// The page of the loop at `step`, or -1.
int LoopPage(int step) {
  for (const int first : {kFirstLoop, kSecondLoop, kThirdLoop}) {
    if (step >= first && step < first + 6) return kLoopPages[step - first];
  }
  return -1;
}
int LoopStart(int step) {
  for (const int first : {kFirstLoop, kSecondLoop, kThirdLoop}) {
    if (step >= first && step < first + 6) return first;
  }
  return -1;
}

uint32_t Get(DaId id) { return da_api_get(id).Number(); }

UiIcon* Picture(UiApp* app, const char16_t* name) {
  return app->getIconByName(name, kPictureOptions, kTransparent);
}

struct Choice {
  int value;
  TextId title;
  TextId about;
};

CvWizardBaseItem* Choices(int32_t* value, TextId text, std::initializer_list<Choice> choices) {
  auto* group = new CvWizardChooseItem(nullptr, value, UiString(text));
  for (const Choice& choice : choices) {
    group->addSubitem(new CvWizardRadio(choice.value, UiString(choice.title),
                                        UiString(choice.about), 0, nullptr));
  }
  auto* box = new CvWizardVerticalItem(group, value, UiString());
  box->addSubitem(new CvWizardDescription(group, nullptr, kDescriptionOptions));
  return group;
}

// The browser shows the disk that is its current item alone, or, with `disk` false, every disk
// again; the current item stays.
void ShowDiskAlone(CvDaBrowser* browser, bool disk) {
  const CvBrowserItem* current = browser->getCurrent();
  const std::unique_ptr<CvBrowserItem> kept = current ? current->clone() : nullptr;
  if (disk) {
    if (!kept) return;
    browser->setRoot(*kept);
  } else {
    const auto computer = DaProcessor::CreateComputerObject();
    if (!computer) return;
    browser->setRoot(CvDaBrowserItem(Processor::Query<DaProcessor::BrowserItem>(computer.get())));
  }
  if (kept) browser->setCurrent(kept.get(), false, 0);
}

uint32_t DiskHandleOf(const CvBrowserItem& item) {
  const auto disk = Processor::Query<DaProcessor::Disk>(CvDaBrowser::holderOf(item));
  return disk && CvDaBrowser::isDisk(item) ? disk->GetHandle() : 0;
}

// The disks that the browser lists, below its root or below the computer there.
void ForEachDisk(CvDaBrowser& browser, const std::function<void(const CvBrowserItem&)>& visit) {
  std::function<void(const CvBrowserItem&, int)> walk = [&](const CvBrowserItem& parent,
                                                            int depth) {
    for (auto child = browser.createIterator(&parent); child && child->isValid(); child->next()) {
      const CvBrowserItem& item = *child->current();
      if (DiskHandleOf(item)) {
        visit(item);
      } else if (depth == 0 && item.isContainer()) {
        walk(item, depth + 1);
      }
    }
  };
  if (const CvBrowserItem* root = browser.getRoot()) walk(*root, 0);
}

// The pages whose maps show the source disk, then the target, each alone.
bool ShowsTwoDisks(int page) {
  return page == CvCloneWizard::PAGE_STRUCTURE || page == CvCloneWizard::PAGE_MANUAL;
}

}  // namespace

CvCloneWizard::CvCloneWizard(UiWindow* owner)
    : CvMoverWizard(owner, UiString(texts::kCloneTitle),
                    Picture(owner->getApp(), u"banner_clone_hdd.png"),
                    Picture(owner->getApp(), u"image_operation_disk_clone.png"),
                    Picture(owner->getApp(), u"banner_url.png")) {
  setName(u"CloneWizard");
  setHelpTopic(kHelpWizard);
  UiApp* app = getApp();
  // Dynamic and GPT disks cannot be copied: the source list leaves them out. Any other structure
  // that the engine does not support is refused when the page is left.
  source_browser_ = CvDaBrowser::create(app, this, ID_SOURCE_CHANGED);
  for (const auto kind :
       {CvDaBrowser::HolderType::kEasyVolumeDisk, CvDaBrowser::HolderType::kGptDisk,
        CvDaBrowser::HolderType::kDynamicDisk}) {
    source_browser_->setDisabledKind(int(kind), false, false);
    source_browser_->setUnavailableKind(int(kind), false, false);
  }
  // Of the target as it will be, only its partitions may be chosen for resizing; with them left
  // out of the enabled kinds, the first partition would be the only choice.
  result_browser_ = CvDaBrowser::create(app);
  result_browser_->setAllDisabledKinds(false, false);
  result_browser_->setDisabledKind(int(CvDaBrowser::HolderType::kPrimaryPartition), true, false);
  result_browser_->setDisabledKind(int(CvDaBrowser::HolderType::kLogicalPartition), true, false);
  result_browser_->setUnavailableKind(int(CvDaBrowser::HolderType::kEasyVolumeDisk), false, false);
  addWelcomePage(UiString(texts::kCloneWelcome));
  addPages();
}

CvCloneWizard::~CvCloneWizard() = default;

void CvCloneWizard::addPages() {
  {
    CvWizardPageRecord record =
        pageRecord(PAGE_MODE, texts::kModeTitle, texts::kModeDescription, 0, 100802);
    record.rootItem = Choices(&mode_, texts::kModeLabel,
                              {{MODE_AUTOMATIC, texts::kModeAutomatic, texts::kModeAutomaticAbout},
                               {MODE_MANUAL, texts::kModeManual, texts::kModeManualAbout}});
    addPage(record);
  }
  {
    CvWizardPageRecord record =
        pageRecord(PAGE_OLD_DISK, texts::kOldDiskTitle, texts::kOldDiskDescription, 0, 100804);
    record.rootItem =
        Choices(&old_disk_use_, texts::kOldDiskLabel,
                {{OLD_REPARTITION, texts::kOldDiskRepartition, texts::kOldDiskRepartitionAbout},
                 {OLD_KEEP, texts::kOldDiskKeep, texts::kOldDiskKeepAbout},
                 {OLD_DESTROY, texts::kOldDiskDestroy, texts::kOldDiskDestroyAbout}});
    addPage(record);
  }
  {
    CvWizardPageRecord record =
        pageRecord(PAGE_WIPE, texts::kWipeTitle, texts::kWipeDescription, 0, 100806);
    record.rootItem = Choices(&wipe_method_, texts::kWipeLabel,
                              {{0, texts::kWipeFast, texts::kWipeFastAbout},
                               {1, texts::kWipeNormal, texts::kWipeNormalAbout}});
    addPage(record);
  }
  {
    CvWizardPageRecord record =
        pageRecord(PAGE_TRANSFER, texts::kTransferTitle, texts::kTransferDescription, 0, 100808);
    record.rootItem = Choices(
        &transfer_, texts::kTransferLabel,
        {{TRANSFER_ONE_TO_ONE, texts::kTransferOneToOne, texts::kTransferOneToOneAbout},
         {TRANSFER_PROPORTIONAL, texts::kTransferProportional, texts::kTransferProportionalAbout},
         {TRANSFER_MANUAL, texts::kTransferManual, texts::kTransferManualAbout}});
    addPage(record);
  }
  {
    CvWizardPageRecord record = pageRecord(PAGE_SOURCE, texts::kSourceDiskTitle,
                                           texts::kSourceDiskDescription, kDiskPageFlags, 100810);
    auto* list = new CvWizardVerticalItem(nullptr, nullptr, UiString(texts::kSourceDiskList));
    list->addSubitem(new CvWizardDaDiskList(source_browser_, kDiskListOptions));
    list->addSubitem(new CvWizardDaGraphView(source_browser_, kMapOptions));
    list->addSubitem(new CvWizardDaColorPanel(source_browser_, 0));
    record.rootItem = list;
    addPage(record);
  }
  {
    CvWizardPageRecord record = pageRecord(PAGE_STRUCTURE, texts::kStructureTitle,
                                           texts::kStructureDescription, kDiskPageFlags, 100812);
    auto* before = new CvWizardHorizontalItem(nullptr, nullptr, UiString(texts::kBeforeCloning));
    CvWizardBaseItem* after = sourceAndTargetMaps(before, kAfterMapOptions);
    auto* legend = new CvWizardHorizontalItem(after, nullptr, UiString());
    legend->addSubitem(new CvWizardDaColorPanel(target_browser_, 0));
    CvWizardBaseItem* line = attentionLine(legend, UiString(texts::kPartitionsWithErrors),
                                           &structure_error_icon_, &structure_error_text_);
    auto* closing = new CvWizardHorizontalItem(line, nullptr, UiString());
    closing->setOptions(kClosingRowOptions);
    closing->addSubitem(
        new CvWizardTextView(UiString(texts::kPressNextToGoOn), kClosingTextOptions));
    record.rootItem = before;
    addPage(record);
  }
  {
    CvWizardPageRecord record =
        pageRecord(PAGE_MANUAL, texts::kManualSizesTitle, texts::kManualSizesDescription,
                   kManualPageFlags, 100814);
    auto* before = new CvWizardHorizontalItem(nullptr, nullptr, UiString(texts::kManualSizesLabel));
    CvWizardBaseItem* after = sourceAndTargetMaps(before, kManualMapOptions);
    auto* check = new CvWizardVerticalItem(after, nullptr, UiString());
    check->addSubitem(
        new CvWizardCheck(1, UiString(texts::kResizePartitions), UiString(), 0, &resize_flag_));
    CvWizardBaseItem* errors = attentionLine(check, UiString(texts::kPartitionsWithErrors),
                                             &manual_error_icon_, &manual_error_text_);
    attentionLine(errors, UiString(texts::kManualBackWarning), &manual_back_icon_,
                  &manual_back_text_);
    record.rootItem = before;
    addPage(record);
  }
  {
    CvWizardPageRecord record =
        pageRecord(PAGE_CHOOSE, texts::kChoosePartitionTitle, texts::kChoosePartitionDescription,
                   kChooseFlags, 100816);
    auto* map = new CvWizardHorizontalItem(nullptr, nullptr, UiString(texts::kChoosePartitionMap));
    map->addSubitem(new CvWizardDaGraphView(result_browser_, kResultMapOptions));
    auto* list = new CvWizardVerticalItem(map, nullptr, UiString());
    list->addSubitem(new CvWizardDaPartitionList(result_browser_, kPartitionListOptions));
    attentionLine(list, UiString(texts::kChoosePartitionHint), &choose_hint_icon_,
                  &choose_hint_text_);
    record.rootItem = map;
    addPage(record);
  }
  {
    CvWizardPageRecord record = pageRecord(PAGE_RESIZE, texts::kSizePageTitle,
                                           texts::kSizePageDescription, kChooseFlags, 100818);
    record.rootItem = sizeItems(kMinimumOptions);
    addPage(record);
  }
}

CvWizardBaseItem* CvCloneWizard::sourceAndTargetMaps(CvWizardBaseItem* source_row,
                                                     uint32_t options) {
  source_row->addSubitem(new CvWizardDaGraphView(source_browser_, options));
  auto* target_row =
      new CvWizardHorizontalItem(source_row, nullptr, UiString(texts::kAfterCloning));
  target_row->addSubitem(new CvWizardDaGraphView(target_browser_, options));
  return target_row;
}

uint32_t CvCloneWizard::sourceDisk() const { return diskOf(source_browser_.get()); }

int CvCloneWizard::pageIdOfIndex(int step) {
  if (const int page = LoopPage(step); page >= 0) return page;
  switch (step) {
    case kMode:
      return PAGE_MODE;
    case kSource:
    case kManualSource:
      return PAGE_SOURCE;
    case kTarget:
    case kManualTarget:
      return PAGE_TARGET;
    case kTargetPartitions:
    case kManualTargetPartitions:
      return PAGE_TARGET_PARTITIONS;
    case kTargetDynamic:
    case kManualTargetDynamic:
      return PAGE_TARGET_DYNAMIC;
    case kStructure:
    case kOneToOneStructure:
    case kProportionalStructure:
    case kKeptStructure:
    case kProportionalOnly:
      return PAGE_STRUCTURE;
    case kAutomaticSummary:
      return PAGE_SUMMARY;
    case kOldDisk:
      return PAGE_OLD_DISK;
    case kWipe:
      return PAGE_WIPE;
    case kTransfer:
    case kManualTransfer:
      return PAGE_TRANSFER;
    case kManualSizes:
    case kManualSizesOnly:
      return PAGE_MANUAL;
    case kChoose:
    case kChooseOnly:
      return PAGE_CHOOSE;
    case kResize:
    case kResizeOnly:
      return PAGE_RESIZE;
    default:
      return CvMoverWizard::pageIdOfIndex(step);
  }
}

int CvCloneWizard::nextPage(int step) {
  // The loops: the new-partition page goes on when a partition is to be made, else to the summary.
  if (const int first = LoopStart(step); first >= 0) {
    const int offset = step - first;
    if (offset == 0) return create_flag_ ? step + 1 : int(STEP_SUMMARY);
    if (offset < 4) return step + 1;
    // After the size page the label page, unless the file system has no label; then the loop's
    // start again. The first loop comes back to its own start, where its partitions are counted.
    if (offset == 4 && settings_.label_length != 0) return step + 1;
    return first == kFirstLoop ? kFirstLoop : first == kSecondLoop ? kSecondLoop : kThirdLoop;
  }
  const auto target_next = [&](int dynamic, int partitions, int empty) {
    const uint32_t disk = targetDisk();
    if (isDynamicDisk(disk)) return dynamic;
    return isDiskEmpty(disk) ? empty : partitions;
  };
  switch (step) {
    case kWizardBeforeFirst:
      return STEP_WELCOME;
    case STEP_WELCOME:
      return kMode;
    case kMode:
      return mode_ == MODE_AUTOMATIC ? kSource : kManualSource;
    case kSource:
      return kTarget;
    case kTarget:
      return target_next(kTargetDynamic, kTargetPartitions, kStructure);
    case kTargetPartitions:
    case kTargetDynamic:
      return kStructure;
    case kStructure:
      return kAutomaticSummary;
    case kManualSource:
      return kManualTarget;
    case kManualTarget:
      return target_next(kManualTargetDynamic, kManualTargetPartitions, kOldDisk);
    case kManualTargetPartitions:
    case kManualTargetDynamic:
      return kOldDisk;
    case kOldDisk:
      return old_disk_use_ == OLD_REPARTITION ? kTransfer
             : old_disk_use_ == OLD_KEEP      ? kManualTransfer
                                              : kWipe;
    case kWipe:
      return kManualTransfer;
    case kTransfer:
      return transfer_ == TRANSFER_ONE_TO_ONE     ? kOneToOneStructure
             : transfer_ == TRANSFER_PROPORTIONAL ? kProportionalStructure
                                                  : kManualSizes;
    case kOneToOneStructure:
      return kFirstLoop;
    case kProportionalStructure:
      return kSecondLoop;
    case kManualSizes:
      return resize_flag_ ? kChoose : kThirdLoop;
    case kChoose:
      return kResize;
    case kResize:
      return kManualSizes;
    case kManualTransfer:
      return transfer_ == TRANSFER_ONE_TO_ONE     ? kKeptStructure
             : transfer_ == TRANSFER_PROPORTIONAL ? kProportionalOnly
                                                  : kManualSizesOnly;
    case kKeptStructure:
    case kProportionalOnly:
      return STEP_SUMMARY;
    case kManualSizesOnly:
      return resize_flag_ ? int(kChooseOnly) : int(STEP_SUMMARY);
    case kChooseOnly:
      return kResizeOnly;
    case kResizeOnly:
      return kManualSizesOnly;
    default:
      return kWizardPastLast;
  }
}

// ---- Pending operations.

void CvCloneWizard::copyGeometry() {
  const DaProcessor::PushSelection saved;
  const plan::MarkedOperation operation{DaValue(kGeometryMark)};
  da_api_set(DaId::cur_disk, targetDisk());
  da_api_set(DaId::copy_geometry, sourceDisk());
}

void CvCloneWizard::copyBootRecord() {
  const DaProcessor::PushSelection saved;
  const plan::MarkedOperation operation{DaValue(kBootRecordMark)};
  da_api_set(DaId::cur_disk, targetDisk());
  da_api_set(DaId::flush, 0);
  da_api_set(DaId::copy_mbr, sourceDisk());
}

void CvCloneWizard::wipeOldDisk() {
  const DaProcessor::PushSelection saved;
  const plan::Recording recording;
  da_api_set(DaId::cur_disk, sourceDisk());
  // 1: one pass of zeros; 2: a pass of 0xFF bytes, then one of zeros.
  da_api_set(DaId::clear_disk, uint32_t(wipe_method_ + 1));
}

bool CvCloneWizard::autoSelectDisks() {
  const uint32_t disks = Get(DaId::disks);
  if (disks <= 1) return false;
  uint32_t source = 0;
  uint32_t target = 0;
  {
    const DaProcessor::PushSelection saved;
    da_api_set(DaId::cur_disk, 0);
    for (int turn = 0; turn < 2; ++turn) {
      da_api_set(DaId::disk_next);
      const uint32_t disk = Get(DaId::cur_disk);
      if (!disk) break;
      const bool empty = isDiskEmpty(disk);
      if (empty && !target) target = disk;
      if (!empty && !source) source = disk;
    }
  }
  if (!source || !target) return false;
  const auto choose = [](CvDaBrowser* browser, uint32_t disk) {
    const DaProcessor::PushSelection saved;
    da_api_set(DaId::cur_disk, disk);
    da_api_set(DaId::holder, 0);
    if (std::unique_ptr<CvBrowserItem> item = browser->currentSelectionItem()) {
      browser->setCurrent(item.get(), false, 0);
    }
  };
  choose(source_browser_.get(), source);
  choose(target_browser_.get(), target);
  return disks == 2;
}

void CvCloneWizard::scanLinuxPartitions() {
  source_has_linux_ = false;
  const DaProcessor::PushSelection saved;
  da_api_set(DaId::cur_disk, sourceDisk());
  da_api_set(DaId::sort_disk, sourceDisk());
  da_api_set(DaId::holder, 0);
  while (DaProcessor::NextHolder(DaId::next_sort)) {
    if (Get(DaId::is_partition) &&
        da_is_linux_fs_type(da_api_get(DaId::fs).As<resizer::FsType>())) {
      source_has_linux_ = true;
    }
  }
}

int CvCloneWizard::planned(LayoutResult result) {
  refreshBrowser(target_browser_.get());
  refreshBrowser(result_browser_.get());
  if (result) return 1;
  // A disk in use keeps the wizard where it is; anything else does not fit.
  return result.code == LayoutResult::Code::kNotLocked ? 0 : -int(STEP_CANNOT_TRANSFER);
}

// Runs a planning call on a worker, the wizard busy meanwhile.
LayoutResult CvCloneWizard::onWorker(const std::function<LayoutResult()>& call) {
  CvDaApp* app = CvDaApp::of(getApp());
  LayoutResult result;
  const auto work = [&] {
    result = call();
    return intptr_t(0);
  };
  beginBusy();
  if (app) {
    app->runOnWorker(work);
  } else {
    work();
  }
  endBusy();
  return result;
}

int CvCloneWizard::plan(DiskLayout::Sizes sizes) {
  planner_ = std::make_unique<plan::ClonePlanner>(sourceDisk(), targetDisk());
  return planned(onWorker([&] { return planner_->planClone(sizes); }));
}

int CvCloneWizard::replan() {
  // The copies keep their sources: the regions of the plan that made them are matched again.
  if (!planner_) return -int(STEP_CANNOT_TRANSFER);
  const LayoutResult result = onWorker([&] { return planner_->replanFromTarget(); });
  return planned(result) == 1 ? 1 : -int(STEP_CANNOT_TRANSFER);
}

// ---- The flow.

int CvCloneWizard::leavePage(int step) {
  const int current = getCurrent();
  bool cleared = false;
  // A jump asks again for the step jumped to, but the step being left was left once already.
  const bool again = std::exchange(redirected_, false);
  if (!again && !leaveLoopPage(LoopPage(current))) return 0;
  switch (again ? kWizardBeforeFirst : current) {
    case STEP_WELCOME:
      if (!startWizard()) return 0;
      break;
    case kSource:
    case kManualSource: {
      const uint32_t source = sourceDisk();
      if (!source) return 0;
      {
        const DaProcessor::PushSelection saved;
        da_api_set(DaId::cur_disk, source);
        if (Get(DaId::disk_unsup) != 0) {
          MessageBoxRequest::show(this, MessageBoxRequest::kError,
                                  UiString(texts::kUnsupportedSource));
          return 0;
        }
      }
      if (isDiskEmpty(source)) {
        MessageBoxRequest::show(this, MessageBoxRequest::kError, UiString(texts::kEmptySource));
        return 0;
      }
      scanLinuxPartitions();
      if (targetDisk() == source) target_browser_->setCurrent(nullptr, false, 0);
      da_api_set(DaId::cur_disk, targetDisk());
      break;
    }
    case kTarget:
    case kManualTarget:
      copyGeometry();
      showDiskForPartitions(target_browser_->getCurrent());
      break;
    case kTargetPartitions:
    case kTargetDynamic:
    case kManualTargetPartitions:
    case kManualTargetDynamic: {
      if (delete_choice_ == 0) {
        MessageBoxRequest::show(this, MessageBoxRequest::kError,
                                UiString(texts::kTargetStillHasPartitions),
                                UiString(texts::kCannotGoOnTitle));
        return 0;
      }
      const uint32_t target = targetDisk();
      if (!isDiskEmpty(target)) {
        if (!clearDisk(target)) return 0;
        cleared = true;
      }
      break;
    }
    case kChoose:
    case kChooseOnly:
      refreshBrowser(result_browser_.get());
      break;
    case kResize:
    case kResizeOnly:
      if (!commitNewPartition(false)) return 0;
      break;
    default:
      break;
  }

  int answer = 1;
  if (LoopPage(step) == PAGE_NEW_PARTITION) {
    if (getReturnPoint() == step) {
      ++new_partition_visits_;
    } else {
      new_partition_visits_ = 0;
      // What the copy left open is closed in the history, ahead of the marks of the new
      // partitions, so that Back over them keeps it; the probes that follow are not recorded.
      da_api_set(DaId::tmp, 0);
      da_api_set(DaId::flush, 0);
      da_api_set(DaId::tmp, 1);
      // The old disk's partitions go before new ones are made there.
      if (prepareDiskForPartitions(sourceDisk())) {
        clearDisk(sourceDisk());
        showDiskForPartitions(source_browser_->getCurrent());
        da_api_set(DaId::tmp, 1);
      } else {
        answer = 0;
      }
    }
  } else if (LoopPage(step) == PAGE_FILE_SYSTEM) {
    scanFileSystems();
  } else if (LoopPage(step) == PAGE_PARTITION_TYPE) {
    preparePartitionType();
  }
  switch (step) {
    case STEP_SUMMARY:
    case kAutomaticSummary:
      copyBootRecord();
      if (step == STEP_SUMMARY && old_disk_use_ == OLD_DESTROY) wipeOldDisk();
      break;
    case kSource:
    case kManualSource:
      if (mode_ == MODE_AUTOMATIC && autoSelectDisks()) {
        // Both disks are known: the disk pages are passed by, but the source is tested as there.
        const uint32_t source = sourceDisk();
        const DaProcessor::PushSelection saved;
        da_api_set(DaId::cur_disk, source);
        if (Get(DaId::disk_unsup) != 0) {
          MessageBoxRequest::show(this, MessageBoxRequest::kError,
                                  UiString(texts::kUnsupportedSource));
          return 0;
        }
        scanLinuxPartitions();
        copyGeometry();
        answer = -kStructure;
      } else if (!source_browser_->getCurrent()) {
        const uint32_t disks = Get(DaId::disks);
        const DaProcessor::PushSelection saved;
        for (uint32_t number = 1; number <= disks; ++number) {
          da_api_set(DaId::disk_num, number);
          da_api_set(DaId::holder, 0);
          if (isDiskEmpty(Get(DaId::cur_disk))) continue;
          if (std::unique_ptr<CvBrowserItem> item = source_browser_->currentSelectionItem()) {
            source_browser_->setCurrent(item.get(), false, 0);
          }
          break;
        }
      }
      break;
    case kTarget:
    case kManualTarget: {
      refreshBrowser(target_browser_.get());
      // The source is no choice here: it leaves the list, and another disk is proposed.
      const uint32_t source = sourceDisk();
      const bool keep_choice = targetDisk() != 0 && targetDisk() != source;
      target_browser_->clearSet(CvBrowser::MARK_HIDDEN, false);
      std::unique_ptr<CvBrowserItem> proposed;
      ForEachDisk(*target_browser_, [&](const CvBrowserItem& disk) {
        if (DiskHandleOf(disk) == source) {
          target_browser_->mark(CvBrowser::MARK_HIDDEN, disk, true, false);
        } else if (!proposed && target_browser_->isVisible(disk)) {
          proposed = disk.clone();
        }
      });
      if (!keep_choice) target_browser_->setCurrent(proposed.get(), false, 0);
      target_browser_->requestUpdate(CvBrowser::UPDATE_ROOT);
      break;
    }
    case kStructure:
    case kProportionalStructure:
    case kProportionalOnly:
      answer = plan(DiskLayout::Sizes::kProportional);
      break;
    case kOneToOneStructure:
    case kKeptStructure:
      answer = plan(DiskLayout::Sizes::kKept);
      break;
    case kManualSizes:
    case kManualSizesOnly:
      if (getReturnPoint() == step) {
        ++manual_visits_;
        answer = replan();
      } else {
        manual_visits_ = 0;
        answer = plan(DiskLayout::Sizes::kProportional);
      }
      break;
    case kChoose:
    case kChooseOnly: {
      const uint32_t target = targetDisk();
      const CvBrowserItem* current = result_browser_->getCurrent();
      if (!current || !CvDaBrowser::isPartition(*current)) {
        const DaProcessor::PushSelection saved;
        da_api_set(DaId::cur_disk, target);
        da_api_set(DaId::sort_disk, target);
        da_api_set(DaId::holder, 0);
        while (DaProcessor::NextHolder(DaId::next_sort)) {
          if (!Get(DaId::is_partition)) continue;
          if (std::unique_ptr<CvBrowserItem> item = result_browser_->currentSelectionItem()) {
            result_browser_->setCurrent(item.get(), false, 0);
          }
          break;
        }
      }
      if (const CvBrowserItem* disk = target_browser_->getCurrent()) {
        const std::unique_ptr<CvBrowserItem> copy = disk->clone();
        const std::unique_ptr<CvBrowserItem> chosen =
            result_browser_->getCurrent() ? result_browser_->getCurrent()->clone() : nullptr;
        result_browser_->setRoot(*copy);
        if (chosen) result_browser_->setCurrent(chosen.get(), false, 0);
      }
      refreshBrowser(result_browser_.get());
      break;
    }
    case kResize:
    case kResizeOnly:
      setUndoMark(kPartitionChangeMark);
      if (const CvBrowserItem* chosen = result_browser_->getCurrent()) {
        if (const auto holder = CvDaBrowser::holderOf(*chosen)) holder->Select();
      }
      da_api_set(DaId::tmp, 1);
      da_api_set(DaId::context, 1);
      if (Get(DaId::fs_error) != 0) {
        da_api_set(DaId::fs, 0);
      } else {
        settings_.file_system = int32_t(Get(DaId::fs));
      }
      break;
    default:
      break;
  }
  // The structure and size pages show the two disks alone, before and after.
  if (answer > 0 && ShowsTwoDisks(pageIdOfIndex(step))) {
    ShowDiskAlone(source_browser_.get(), true);
    ShowDiskAlone(target_browser_.get(), true);
  }
  // A deletion queued for a step that is not entered goes again: another disk may be chosen.
  if (answer == 0 && cleared) undoToMark(kClearDiskMark);
  redirected_ = answer < 0;
  return answer;
}

bool CvCloneWizard::enterPage(int step) {
  const int current = getCurrent();
  if (LoopPage(current) == PAGE_NEW_PARTITION) {
    backFromNewPartitionPage();
  } else {
    switch (current) {
      case STEP_SUMMARY:
      case kAutomaticSummary:
        undoToMark(kBootRecordMark);
        break;
      case kStructure:
      case kOneToOneStructure:
      case kProportionalStructure:
      case kManualSizes:
      case kKeptStructure:
      case kProportionalOnly:
      case kManualSizesOnly:
        undoToMark(plan::kCloneMark);
        manual_visits_ = 0;
        settings_.free_region = 0;
        break;
      case kResize:
      case kResizeOnly:
        da_api_set(DaId::context_none);
        undoToMark(kPartitionChangeMark);
        break;
      default:
        break;
    }
  }
  if (LoopPage(step) == PAGE_FREE_SPACE) da_api_set(DaId::flush, 0);
  // The disk pages list every disk again.
  if (ShowsTwoDisks(pageIdOfIndex(current)) && !ShowsTwoDisks(pageIdOfIndex(step))) {
    ShowDiskAlone(source_browser_.get(), false);
    ShowDiskAlone(target_browser_.get(), false);
  }
  switch (step) {
    case kMode:
      da_api_reset();
      for (CvDaBrowser* browser : {source_browser_.get(), target_browser_.get(),
                                   free_browser_.get(), result_browser_.get()}) {
        refreshBrowser(browser);
      }
      break;
    case kSource:
    case kManualSource:
      delete_choice_ = 0;
      undoToMark(kGeometryMark);
      break;
    case kTarget:
    case kManualTarget:
      undoToMark(kGeometryMark);
      break;
    case kTargetPartitions:
    case kTargetDynamic:
    case kManualTargetPartitions:
    case kManualTargetDynamic:
      if (delete_choice_ != 0) undoToMark(kClearDiskMark);
      break;
    default:
      break;
  }
  return CvMoverWizard::enterPage(step);
}

UiResult CvCloneWizard::onPageUpdate(UiObject* sender, int step, void* data) {
  if (const int page = LoopPage(step); page >= 0) {
    updateLoopControls(page);
  } else {
    switch (step) {
      case kSource:
      case kManualSource:
        enableNext(sourceDisk() != 0);
        break;
      case kTarget:
      case kManualTarget:
        enableNext(targetDisk() != 0 && targetDisk() != sourceDisk());
        break;
      case kTargetPartitions:
      case kTargetDynamic:
      case kManualTargetPartitions:
      case kManualTargetDynamic:
        enableNext(delete_choice_ == 1);
        break;
      case kChoose:
      case kChooseOnly: {
        const CvBrowserItem* current = result_browser_->getCurrent();
        const bool partition = current && CvDaBrowser::isPartition(*current);
        enableNext(partition);
        showControl(choose_hint_icon_, !partition);
        showControl(choose_hint_text_, !partition);
        break;
      }
      default:
        break;
    }
  }
  return CvMoverWizard::onPageUpdate(sender, step, data);
}

void CvCloneWizard::onPageReady(int step) {
  const bool errors = callback_ && callback_->recordedError() != 0;
  if (const int page = LoopPage(step); page == PAGE_NEW_PARTITION || page == PAGE_FREE_SPACE) {
    findCreatableSpace();
    updateLoopControls(page);
  } else if (page >= 0) {
    updateLoopControls(page);
  }
  switch (pageIdOfIndex(step)) {
    case PAGE_STRUCTURE:
      showControl(structure_error_icon_, errors);
      showControl(structure_error_text_, errors);
      break;
    case PAGE_MANUAL:
      showControl(manual_back_icon_, manual_visits_ != 0);
      showControl(manual_back_text_, manual_visits_ != 0);
      showControl(manual_error_icon_, errors);
      showControl(manual_error_text_, errors);
      break;
    default:
      break;
  }
  if (step == kAutomaticSummary) CvMoverWizard::onPageReady(STEP_SUMMARY);
  CvMoverWizard::onPageReady(step);
}

void CvCloneWizard::onFinish() {
  if (!commit_on_finish_) return;
  hide();
  const bool sizes_change = mode_ == MODE_AUTOMATIC || transfer_ != TRANSFER_ONE_TO_ONE;
  if (source_has_linux_ && sizes_change && !confirmLinuxChange()) return;
  const uint32_t result = commitPending(sourceDisk(), targetDisk());
  reportCommit(result, UiString(texts::kCloneDone));
}
