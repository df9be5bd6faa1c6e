#include "app/wizards/clone_wizard.h"

#include <cassert>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <utility>

#include "app/disks/da_app.h"
#include "app/disks/holder_walk.h"
#include "app/disks/size_spinners.h"
#include "app/disks/wizard_disk_items.h"
#include "engine/core/da_api.h"
#include "engine/core/fs_vocabulary.h"
#include "engine/plan/marks.h"
#include "engine/plan/survey.h"
#include "framework/text/format_message.h"
#include "framework/text/markup_literal.h"
#include "gui/dialogs/message_box.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/options.h"
#include "gui/widgets/frame.h"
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
// The help topics of the pages.
constexpr int kHelpMode = 100802;
constexpr int kHelpOldDisk = 100804;
constexpr int kHelpWipe = 100806;
constexpr int kHelpTransfer = 100808;
constexpr int kHelpSource = 100810;
constexpr int kHelpStructure = 100812;
constexpr int kHelpManual = 100814;
constexpr int kHelpChoose = 100816;
constexpr int kHelpResize = 100818;
constexpr uint32_t kDiskPageFlags = PAGE_VERTICAL;
// Back from the choice of a partition and from its size goes straight to the manual sizes' page,
// where their round starts.
constexpr uint32_t kManualPageFlags = PAGE_VERTICAL | PAGE_RETURN_POINT | PAGE_IN_GROUP;
constexpr uint32_t kChooseFlags = PAGE_IN_GROUP;
constexpr uint32_t kDiskListOptions = LAYOUT_FILL;
constexpr uint32_t kMapOptions = 0x503400;
constexpr uint32_t kAfterMapOptions = 0x3400;
constexpr uint32_t kManualMapOptions = 0x9429;
constexpr uint32_t kResultMapOptions = 0x9C29;
constexpr uint32_t kPartitionListOptions = 0x80000C00;
constexpr uint32_t kDescriptionOptions = 0x3C03;
// The limits of the size page, read only: no arrows.
constexpr uint32_t kMinimumOptions = SPINNER_NO_ARROWS | SPINNER_SIZE | SPINNER_BY_CYLINDERS |
                                     JUSTIFY_LEFT | LAYOUT_FILL_X | LAYOUT_RIGHT;
constexpr uint32_t kClosingRowOptions = LAYOUT_FILL_X;
constexpr uint32_t kClosingTextOptions = 0x100400;

// The pages of the loop, from its new-partition step on.
constexpr int kLoopPages[] = {CvMoverWizard::PAGE_NEW_PARTITION, CvMoverWizard::PAGE_FREE_SPACE,
                              CvMoverWizard::PAGE_FILE_SYSTEM,   CvMoverWizard::PAGE_PARTITION_TYPE,
                              CvMoverWizard::PAGE_SIZE,          CvMoverWizard::PAGE_LABEL};
constexpr int kLoopStarts[] = {CvCloneWizard::kFirstLoop, CvCloneWizard::kSecondLoop,
                               CvCloneWizard::kThirdLoop};

// The first step of the loop that holds `step`, or -1.
int LoopStart(int step) {
  for (const int first : kLoopStarts) {
    if (step >= first && step < first + int(std::size(kLoopPages))) return first;
  }
  return -1;
}

// The page of the loop at `step`, or -1.
int LoopPage(int step) {
  const int first = LoopStart(step);
  return first < 0 ? -1 : kLoopPages[step - first];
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
                    Picture(owner->getApp(), u"banner_url.png"), texts::kReadyToCopy) {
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
        pageRecord(PAGE_MODE, texts::kModeTitle, texts::kModeDescription, 0, kHelpMode);
    record.rootItem = Choices(&mode_, texts::kModeLabel,
                              {{MODE_AUTOMATIC, texts::kModeAutomatic, texts::kModeAutomaticAbout},
                               {MODE_MANUAL, texts::kModeManual, texts::kModeManualAbout}});
    addPage(record);
  }
  {
    CvWizardPageRecord record = pageRecord(PAGE_OLD_DISK, texts::kOldDiskTitle,
                                           texts::kOldDiskDescription, 0, kHelpOldDisk);
    CvWizardBaseItem* group =
        Choices(&old_disk_use_, texts::kOldDiskLabel,
                {{OLD_REPARTITION, texts::kOldDiskRepartition, texts::kOldDiskRepartitionAbout},
                 {OLD_KEEP, texts::kOldDiskKeep, texts::kOldDiskKeepAbout},
                 {OLD_DESTROY, texts::kOldDiskDestroy, texts::kOldDiskDestroyAbout}});
    for (CvWizardBaseSubitem* item = group->firstSubitem(); item; item = item->getNext()) {
      if (item->id() == OLD_REPARTITION) old_repartition_radio_ = item;
      if (item->id() == OLD_DESTROY) old_destroy_radio_ = item;
    }
    // The box of the description follows the choices; the reason for greyed ones comes after it.
    attentionLine(group->getNext(), UiString(), &old_read_only_icon_, &old_read_only_text_);
    record.rootItem = group;
    addPage(record);
  }
  {
    CvWizardPageRecord record =
        pageRecord(PAGE_WIPE, texts::kWipeTitle, texts::kWipeDescription, 0, kHelpWipe);
    record.rootItem = Choices(&wipe_method_, texts::kWipeLabel,
                              {{WIPE_FAST, texts::kWipeFast, texts::kWipeFastAbout},
                               {WIPE_NORMAL, texts::kWipeNormal, texts::kWipeNormalAbout}});
    addPage(record);
  }
  {
    CvWizardPageRecord record = pageRecord(PAGE_TRANSFER, texts::kTransferTitle,
                                           texts::kTransferDescription, 0, kHelpTransfer);
    record.rootItem = Choices(
        &transfer_, texts::kTransferLabel,
        {{TRANSFER_ONE_TO_ONE, texts::kTransferOneToOne, texts::kTransferOneToOneAbout},
         {TRANSFER_PROPORTIONAL, texts::kTransferProportional, texts::kTransferProportionalAbout},
         {TRANSFER_MANUAL, texts::kTransferManual, texts::kTransferManualAbout}});
    addPage(record);
  }
  {
    CvWizardPageRecord record =
        pageRecord(PAGE_SOURCE, texts::kSourceDiskTitle, texts::kSourceDiskDescription,
                   kDiskPageFlags, kHelpSource);
    auto* list = new CvWizardVerticalItem(nullptr, nullptr, UiString(texts::kSourceDiskList));
    list->addSubitem(new CvWizardDaDiskList(source_browser_, kDiskListOptions));
    list->addSubitem(new CvWizardDaGraphView(source_browser_, kMapOptions));
    list->addSubitem(new CvWizardDaColorPanel(source_browser_, 0));
    record.rootItem = list;
    addPage(record);
  }
  {
    CvWizardPageRecord record =
        pageRecord(PAGE_STRUCTURE, texts::kStructureTitle, texts::kStructureDescription,
                   kDiskPageFlags, kHelpStructure);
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
                   kManualPageFlags, kHelpManual);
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
                   kChooseFlags, kHelpChoose);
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
                                           texts::kSizePageDescription, kChooseFlags, kHelpResize);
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

std::optional<uint32_t> CvCloneWizard::readOnlySourceNumber() const {
  const CvBrowserItem* item = source_browser_ ? source_browser_->getCurrent() : nullptr;
  const auto disk =
      item ? Processor::Query<DaProcessor::Disk>(CvDaBrowser::holderOf(*item)) : nullptr;
  if (!disk || plan::DiskFacts::Of(disk->GetHandle()).writable) return std::nullopt;
  return disk->GetNumber();
}

// Partitioning the old disk anew and wiping it both write to it: with a source that can only be
// read, both are greyed, and the line below the choices says why.
void CvCloneWizard::showOldDiskChoices() {
  const std::optional<uint32_t> read_only = readOnlySourceNumber();
  for (CvWizardBaseSubitem* radio : {old_repartition_radio_, old_destroy_radio_}) {
    UiWindow* control = radio ? radio->control() : nullptr;
    if (!control) continue;
    if (read_only) {
      control->disable();
    } else {
      control->enable();
    }
  }
  if (auto* view = dynamic_cast<CvWizardTextView*>(old_read_only_text_); view && read_only) {
    view->setText(UiString(Processor::format_message(Processor::String(texts::kOldDiskReadOnly),
                                                     int64_t(*read_only))));
  }
  showControl(old_read_only_icon_, read_only.has_value());
  showControl(old_read_only_text_, read_only.has_value());
}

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

// The loops: the new-partition page goes on when a partition is to be made, else to the summary.
int CvCloneWizard::nextInLoop(int step, int first) const {
  switch (LoopPage(step)) {
    case PAGE_NEW_PARTITION:
      return create_flag_ ? step + 1 : int(STEP_SUMMARY);
    case PAGE_SIZE:
      // The label page follows, unless the file system has no label.
      if (settings_.label_length != 0) return step + 1;
      return first;
    case PAGE_LABEL:
      // Each loop comes back to its own start, where its partitions are counted.
      return first;
    default:
      return step + 1;
  }
}

int CvCloneWizard::nextPage(int step) {
  if (const int first = LoopStart(step); first >= 0) return nextInLoop(step, first);
  // The two paths take the same turns, each into steps of its own.
  const auto target_next = [&](int dynamic, int partitions, int empty) {
    const uint32_t disk = targetDisk();
    if (isDynamicDisk(disk)) return dynamic;
    return isDiskEmpty(disk) ? empty : partitions;
  };
  const auto transfer_next = [&](int one_to_one, int proportional, int manual) {
    return transfer_ == TRANSFER_ONE_TO_ONE     ? one_to_one
           : transfer_ == TRANSFER_PROPORTIONAL ? proportional
                                                : manual;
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
      return transfer_next(kOneToOneStructure, kProportionalStructure, kManualSizes);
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
      return transfer_next(kKeptStructure, kProportionalOnly, kManualSizesOnly);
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
  for ([[maybe_unused]] const DaValue& partition : HolderWalk(HolderKind::kPartition)) {
    if (da_is_linux_fs_type(da_api_get(DaId::fs).As<resizer::FsType>())) source_has_linux_ = true;
  }
}

int CvCloneWizard::planned(LayoutResult result) {
  refreshBrowser(target_browser_.get());
  refreshBrowser(result_browser_.get());
  if (result) return 1;
  // A disk in use keeps the wizard where it is; anything else does not fit.
  if (result.code == LayoutResult::Code::kNotLocked) return 0;
  refusal_ = result.code;
  return -int(STEP_CANNOT_TRANSFER);
}

// A source whose tables are damaged is imaged whole, never copied partition by partition: what
// stops the transfer is what is wrong with them, not the room on the new disk.
UiString CvCloneWizard::cannotTransferText() {
  const std::vector<Processor::String> faults = plan::LocalTableFaultsOf(sourceDisk());
  if (faults.empty() || refusal_ == LayoutResult::Code::kDoesNotFit) {
    return CvMoverWizard::cannotTransferText();
  }
  Processor::String text(texts::kSourceTablesDamaged);
  for (const Processor::String& line : faults) {
    text += u"<endl/>" + Processor::MarkupLiteral(line);
  }
  return UiString(text.View());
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
  refusal_ = LayoutResult::Code::kRefused;
  if (!planner_) return -int(STEP_CANNOT_TRANSFER);
  const LayoutResult result = onWorker([&] { return planner_->replanFromTarget(); });
  return planned(result) == 1 ? 1 : -int(STEP_CANNOT_TRANSFER);
}

// ---- The flow.
//
// Leaving a step runs the check of the step left (checkLeaving), then what the step entered starts
// from (prepareLoopStep or prepareEntering), whose answer is the frame's: 1 goes on, 0 stays, and
// a negative one jumps to the step of its absolute value. Back runs enterPage, which takes back
// what leaving the step queued, down to its mark.

int CvCloneWizard::leavePage(int step) {
  // A jump asks again for the step jumped to, but the step being left was left once already.
  const bool again = std::exchange(redirected_, false);
  bool cleared = false;
  if (!again && !checkLeaving(getCurrent(), cleared)) return 0;
  const int answer = LoopPage(step) >= 0 ? prepareLoopStep(step) : prepareEntering(step);
  // The structure and size pages show the two disks alone, before and after.
  if (answer > 0 && ShowsTwoDisks(pageIdOfIndex(step))) showTwoDisksAlone(true);
  // A deletion queued for a step that is not entered goes again: another disk may be chosen.
  if (answer == 0 && cleared) undoToMark(kClearDiskMark);
  redirected_ = answer < 0;
  return answer;
}

// The check of the step being left, and what leaving it queues; false stays, after the message.
// `cleared` tells that the target's partitions were queued for deletion here.
bool CvCloneWizard::checkLeaving(int step, bool& cleared) {
  if (!leaveLoopPage(LoopPage(step))) return false;
  switch (step) {
    case STEP_WELCOME:
      return startWizard();
    case kSource:
    case kManualSource:
      return takeSource();
    case kTarget:
    case kManualTarget:
      if (refuseReadOnlyTarget()) return false;
      copyGeometry();
      showDiskForPartitions(target_browser_->getCurrent());
      return true;
    case kTargetPartitions:
    case kTargetDynamic:
    case kManualTargetPartitions:
    case kManualTargetDynamic:
      return clearTarget(cleared);
    case kChoose:
    case kChooseOnly:
      refreshBrowser(result_browser_.get());
      return true;
    case kResize:
    case kResizeOnly:
      return commitNewPartition(false);
    default:
      return true;
  }
}

bool CvCloneWizard::takeSource() {
  const uint32_t source = sourceDisk();
  if (!source || !acceptSource(source)) return false;
  if (isDiskEmpty(source)) {
    MessageBoxRequest::show(this, MessageBoxRequest::kError, UiString(texts::kEmptySource));
    return false;
  }
  scanLinuxPartitions();
  if (targetDisk() == source) target_browser_->setCurrent(nullptr, false, 0);
  da_api_set(DaId::cur_disk, targetDisk());
  return true;
}

// Any other structure of the source than those that the source list leaves out, which the engine
// does not support, is refused.
bool CvCloneWizard::acceptSource(uint32_t source) {
  const DaProcessor::PushSelection saved;
  da_api_set(DaId::cur_disk, source);
  if (Get(DaId::disk_unsup) == 0) return true;
  MessageBoxRequest::show(this, MessageBoxRequest::kError, UiString(texts::kUnsupportedSource));
  return false;
}

// A target that holds partitions goes on only after the user's yes to deleting them.
bool CvCloneWizard::clearTarget(bool& cleared) {
  if (delete_choice_ == 0) {
    MessageBoxRequest::show(this, MessageBoxRequest::kError,
                            UiString(texts::kTargetStillHasPartitions),
                            UiString(texts::kCannotGoOnTitle));
    return false;
  }
  const uint32_t target = targetDisk();
  if (isDiskEmpty(target)) return true;
  if (!clearDisk(target)) return false;
  cleared = true;
  return true;
}

// A step of a new-partition loop about to be shown: 1, or 0 to stay.
int CvCloneWizard::prepareLoopStep(int step) {
  switch (LoopPage(step)) {
    case PAGE_NEW_PARTITION:
      return startNewPartitions(step) ? 1 : 0;
    case PAGE_FILE_SYSTEM:
      scanFileSystems();
      return 1;
    case PAGE_PARTITION_TYPE:
      preparePartitionType();
      return 1;
    default:
      return 1;
  }
}

// The loop's new-partition page, at its start or back there after a partition.
bool CvCloneWizard::startNewPartitions(int step) {
  if (getReturnPoint() == step) {
    ++new_partition_visits_;
    return true;
  }
  new_partition_visits_ = 0;
  // What the copy left open is closed in the history, ahead of the marks of the new partitions, so
  // that Back over them keeps it; the probes that follow are not recorded.
  {
    const plan::Recording recording;
    da_api_set(DaId::flush, 0);
  }
  // The old disk's partitions go before new ones are made there.
  if (!prepareDiskForPartitions(sourceDisk())) return false;
  clearDisk(sourceDisk());
  showDiskForPartitions(source_browser_->getCurrent());
  assert(plan::Trying());
  return true;
}

// What the step about to be shown starts from, and what it queues: the frame's answer.
int CvCloneWizard::prepareEntering(int step) {
  switch (step) {
    case STEP_SUMMARY:
    case kAutomaticSummary:
      copyBootRecord();
      if (step == STEP_SUMMARY && old_disk_use_ == OLD_DESTROY) wipeOldDisk();
      return 1;
    case kSource:
    case kManualSource:
      return prepareSourceStep();
    case kOldDisk:
      // A disk that can only be read can only be kept as it is.
      if (readOnlySourceNumber()) old_disk_use_ = OLD_KEEP;
      return 1;
    case kTarget:
    case kManualTarget:
      proposeTarget();
      return 1;
    case kStructure:
    case kProportionalStructure:
    case kProportionalOnly:
      return plan(DiskLayout::Sizes::kProportional);
    case kOneToOneStructure:
    case kKeptStructure:
      return plan(DiskLayout::Sizes::kKept);
    case kManualSizes:
    case kManualSizesOnly:
      // Back here from the size page plans again from the sizes set there.
      if (getReturnPoint() == step) {
        ++manual_visits_;
        return replan();
      }
      manual_visits_ = 0;
      return plan(DiskLayout::Sizes::kProportional);
    case kChoose:
    case kChooseOnly:
      prepareChooseStep();
      return 1;
    case kResize:
    case kResizeOnly:
      prepareResizeStep();
      return 1;
    default:
      return 1;
  }
}

// In automatic mode, with the two disks that there are, the disk pages are passed by; otherwise
// the first disk with partitions is proposed as the source.
int CvCloneWizard::prepareSourceStep() {
  if (mode_ == MODE_AUTOMATIC && autoSelectDisks()) {
    // Both disks are known, but the source is tested as on its page.
    if (!acceptSource(sourceDisk())) return 0;
    scanLinuxPartitions();
    copyGeometry();
    return -kStructure;
  }
  if (source_browser_->getCurrent()) return 1;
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
  return 1;
}

// The source is no choice of target: it leaves the list, and another disk is proposed.
void CvCloneWizard::proposeTarget() {
  refreshBrowser(target_browser_.get());
  const uint32_t source = sourceDisk();
  target_browser_->clearSet(CvBrowser::MARK_HIDDEN, false);
  ForEachDisk(*target_browser_, [&](const CvBrowserItem& disk) {
    if (DiskHandleOf(disk) == source)
      target_browser_->mark(CvBrowser::MARK_HIDDEN, disk, true, false);
  });
  // A disk that can only be read is greyed with the reason below the list, and never proposed.
  greyUnwritableTargets();
  const bool keep_choice = targetChoosable() && targetDisk() != 0 && targetDisk() != source;
  std::unique_ptr<CvBrowserItem> proposed;
  ForEachDisk(*target_browser_, [&](const CvBrowserItem& disk) {
    if (!proposed && target_browser_->isVisible(disk) && target_browser_->isEnabled(disk)) {
      proposed = disk.clone();
    }
  });
  if (!keep_choice) {
    target_browser_->clearSet(CvBrowser::MARK_SELECTED, false);
    target_browser_->setCurrent(proposed.get(), false, 0);
  }
  target_browser_->requestUpdate(CvBrowser::UPDATE_ROOT);
}

// The target as it will be, its first partition chosen unless one is.
void CvCloneWizard::prepareChooseStep() {
  const uint32_t target = targetDisk();
  const CvBrowserItem* current = result_browser_->getCurrent();
  if (!current || !CvDaBrowser::isPartition(*current)) {
    const DaProcessor::PushSelection saved;
    da_api_set(DaId::cur_disk, target);
    da_api_set(DaId::sort_disk, target);
    da_api_set(DaId::holder, 0);
    for ([[maybe_unused]] const DaValue& partition : HolderWalk(HolderKind::kPartition)) {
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
}

// The partition chosen becomes the engine's context, whose size the page changes under its mark.
void CvCloneWizard::prepareResizeStep() {
  setUndoMark(kPartitionChangeMark);
  if (const CvBrowserItem* chosen = result_browser_->getCurrent()) {
    if (const auto holder = CvDaBrowser::holderOf(*chosen)) holder->Select();
  }
  // Opened as a trial, the context only computes what the page asks of it.
  const plan::Trial trial;
  da_api_set(DaId::context, 1);
  if (Get(DaId::fs_error) != 0) {
    da_api_set(DaId::fs, 0);
  } else {
    settings_.file_system = int32_t(Get(DaId::fs));
  }
}

void CvCloneWizard::showTwoDisksAlone(bool alone) {
  ShowDiskAlone(source_browser_.get(), alone);
  ShowDiskAlone(target_browser_.get(), alone);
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
        settings_.free_region.reset();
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
    showTwoDisksAlone(false);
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
        enableNext(targetChoosable() && targetDisk() != 0 && targetDisk() != sourceDisk());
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
    case PAGE_OLD_DISK:
      showOldDiskChoices();
      break;
    case PAGE_TARGET:
      // The page's controls are made after its step was entered, shown: the warning line is shown
      // again as the disks make it, so that it never stands there empty.
      greyUnwritableTargets();
      break;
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
  // Nothing can be written to an old disk that is only read: the closing words do not advise
  // wiping it.
  const bool kept = readOnlySourceNumber().has_value();
  const uint32_t result = commitPending(sourceDisk(), targetDisk());
  reportCommit(result, UiString(kept ? texts::kCloneDoneOldDiskKept : texts::kCloneDone));
}
