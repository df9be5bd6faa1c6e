/*
 * Carries the pages, engine calls and commit steps that a disk wizard is built from. The
 * constructor makes the browsers and pages, and startWizard opens the computer and proposes disks.
 * In the partition loop the engine's trial context holds the partition being shaped, while
 * settings_ carries the choices between the pages and their controls. commitNewPartition then
 * replays these choices as a recorded operation, and an undo mark set on entering the loop lets
 * Back take the operations out again. commitPending carries out the plan; destroy drops whatever
 * was not committed.
 */
#include "app/wizards/mover_wizard.h"

#include <algorithm>
#include <cassert>
#include <optional>
#include <utility>

#include "app/disks/da_app.h"
#include "app/disks/holder_walk.h"
#include "app/disks/size_spinners.h"
#include "app/disks/wizard_disk_items.h"
#include "disks/holders/lookups.h"
#include "disks/holders/stddisk.h"
#include "engine/core/da_api.h"
#include "engine/core/fs_vocabulary.h"
#include "engine/plan/marks.h"
#include "engine/plan/survey.h"
#include "framework/text/format_message.h"
#include "framework/text/markup_literal.h"
#include "gui/dialogs/message_box.h"
#include "gui/richtext/text_view.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/options.h"
#include "gui/wizard/page_items.h"
#include "gui/wizard/page_record.h"
#include "gui/wizard/page_subitems.h"
#include "gui/wizard/wizard_button.h"
#include "imaging/resizer/factory.h"
#include "operations/model/holder.h"
#include "operations/model/selection.h"
#include "texts/commit.h"
#include "texts/disk_sheets.h"
#include "texts/mover_wizards.h"

UI_DEFINE_CLASS(CvMoverWizard, CvWizardDialog,
                on<&CvMoverWizard::onCmdCancel>(SEL_COMMAND, CvWizardDialog::ID_CANCEL),
                on<&CvMoverWizard::onSourceChanged>(SEL_CHANGED, CvMoverWizard::ID_SOURCE_CHANGED),
                on<&CvMoverWizard::onTargetChanged>(SEL_CHANGED, CvMoverWizard::ID_TARGET_CHANGED));

namespace {

using resizer::FsType;

// The page options and item options of the shared pages.
constexpr uint32_t kTargetPageFlags = PAGE_VERTICAL;
constexpr uint32_t kSummaryPageFlags = PAGE_WELCOME | PAGE_PROCEED;
constexpr uint32_t kTerminalPageFlags = PAGE_WELCOME | PAGE_FINISH;
// Back from a page of the loop goes straight to its new-partition page.
constexpr uint32_t kLoopPageFlags = PAGE_IN_GROUP;
// In this code the new-partition page alone carries PAGE_RETURN_POINT. enterNewPartitionPage
// relies on that: it compares its step with getReturnPoint to tell another round of the loop from
// a first entry.
constexpr uint32_t kNewPartitionFlags = PAGE_VERTICAL | PAGE_RETURN_POINT | PAGE_IN_GROUP;
constexpr uint32_t kFreeSpaceFlags = PAGE_VERTICAL | PAGE_IN_GROUP;
constexpr uint32_t kWelcomeFlags = PAGE_VERTICAL | PAGE_WELCOME;
constexpr uint32_t kDiskListOptions = LAYOUT_FILL;
constexpr uint32_t kTargetMapOptions = 0x503400;
constexpr uint32_t kMapOptions = 0x3400;
constexpr uint32_t kNewPartitionMapOptions = 0x103400;
constexpr uint32_t kPartitionListOptions = 0x80000C00;
constexpr uint32_t kScheduleOptions = 0x3C00;
// The icon of a reason line keeps its own width; the text beside it takes the rest of the row.
constexpr uint32_t kAttentionOptions = 0x28C00 & ~LAYOUT_FILL_X;
constexpr uint32_t kReasonTextOptions = LAYOUT_FILL_X;
constexpr uint32_t kSummaryAttentionOptions = 0x128410;
constexpr uint32_t kSummaryViewOptions = 0x100400;
// Lines of reasons shown under a list before they scroll.
constexpr int kReasonLines = 4;
constexpr uint32_t kDescriptionOptions = 0x3C03;
constexpr uint32_t kFsRadioOptions = 0x108000;
constexpr uint32_t kCreateCheckOptions = 0x100028;
constexpr uint32_t kResizerOptions = 0x700C00;
// The limits of a size are read only: no arrows.
constexpr uint32_t kLimitOptions =
    SPINNER_NO_ARROWS | SPINNER_SIZE | SPINNER_BY_CYLINDERS | LAYOUT_FILL_X | LAYOUT_RIGHT;
constexpr uint32_t kSizeOptions = SPINNER_SIZE | SPINNER_BY_CYLINDERS | FRAME_SUNKEN | LAYOUT_RIGHT;
constexpr uint32_t kLabelOptions = 0x10001008;
constexpr uint32_t kGreetingOptions = 0x100C00;
constexpr uint32_t kClosingRowOptions = LAYOUT_FILL_X;
constexpr uint32_t kClosingTextOptions = 0x100400;
constexpr UiRectangle kBounds{10, 10, 500, 400};
// The pictures are read by name; their clear pixels are black.
constexpr uint32_t kPictureOptions = IMAGE_ALPHA | IMAGE_OPAQUE;
constexpr UiColor kTransparent = UiColor(0xFF000000);

// Help topics of the shared pages.
constexpr int kHelpTarget = 100834;
constexpr int kHelpTargetPartitions = 100836;
constexpr int kHelpSummary = 100840;
constexpr int kHelpInvalid = 100838;
constexpr int kHelpCannotTransfer = 100820;
constexpr int kHelpFileSystem = 100822;
constexpr int kHelpPartitionType = 100824;
constexpr int kHelpSize = 100826;
constexpr int kHelpLabel = 100828;
constexpr int kHelpNewPartition = 100830;
constexpr int kHelpFreeSpace = 100832;

// What the engine answers for a dynamic disk in disk_unsup.
constexpr uint32_t kDynamicDisk = 66;
// The first sector of a disk: boot code, four partition entries from 446, the signature at 510.
constexpr size_t kMbrSectorSize = 512;
// Four entries of 16 bytes take 64 bytes, and 446 + 64 = 510, so the table fills exactly the span
// between this offset and the signature.
constexpr size_t kMbrEntriesAt = 446;
constexpr size_t kMbrSignatureAt = 510;

// One row of the file system table: the engine's type, the caption of its radio button and the
// description shown when it is chosen.
struct FsEntry {
  FsType type;
  TextId caption;
  TextId about;
};
// A row's index is also its index in fs_radios_ and in settings_.possible, so the three must stay
// in step. The order matters twice more: it is the order of the radio buttons, and scanFileSystems
// takes the first possible row after row 0 as its fallback. A new row needs a larger kFsTypes, and
// a kFsTypes without its row would leave an entry of zeros at the end.
constexpr std::array<FsEntry, CvMoverWizard::kFsTypes> kFsTable{{
    {FsType::kNone, texts::kFsCaptionNone, texts::kFsAboutNone},
    {FsType::kFat16, texts::kFsCaptionFat16, texts::kFsAboutFat16},
    {FsType::kFat32, texts::kFsCaptionFat32, texts::kFsAboutFat32},
    {FsType::kNtfs, texts::kFsCaptionNtfs, texts::kFsAboutNtfs},
    {FsType::kExt2, texts::kFsCaptionExt2, texts::kFsAboutExt2},
    {FsType::kExt3, texts::kFsCaptionExt3, texts::kFsAboutExt3},
    {FsType::kLinuxSwap, texts::kFsCaptionSwap, texts::kFsAboutSwap},
    {FsType::kReiser, texts::kFsCaptionReiser, texts::kFsAboutReiser},
    {FsType::kXfs, texts::kFsCaptionXfs, texts::kFsAboutXfs},
    {FsType::kJfs, texts::kFsCaptionJfs, texts::kFsAboutJfs},
    {FsType::kReiser4, texts::kFsCaptionReiser4, texts::kFsAboutReiser4},
}};

uint32_t Get(DaId id) { return da_api_get(id).Number(); }

// Nothing when no holder is selected.
std::optional<DaHolder> SelectedHolder() {
  const DaValue holder = da_api_get(DaId::holder);
  if (const DaHolder* name = holder.Find<DaHolder>()) return *name;
  return std::nullopt;
}

// Clears the holder too, so that the disk itself is selected and not a partition or region chosen
// before. The engine's selection is shared, so a caller that must not disturb it pushes it first.
void SelectDisk(uint32_t disk) {
  da_api_set(DaId::cur_disk, disk);
  da_api_set(DaId::sort_disk, disk);
  da_api_set(DaId::holder, 0);
}

// Whether the first sector of a disk without partitions holds anything but an empty table. A sector
// that cannot be read counts as data: nothing is known of what lies there.
bool HoldsUntabledData(uint32_t handle) {
  disks::stddisk* disk = disks::FindDiskByHandle(handle);
  if (!disk) return false;
  std::array<uint8_t, kMbrSectorSize> sector{};
  // RawIo answers nonzero for a failure, which is the unreadable case described above.
  if (disk->RawIo(Fdisk::IoCode::kRead, 0, sector.data(), 1)) return true;
  const auto blank = [&](size_t from, size_t to) {
    return std::all_of(sector.begin() + from, sector.begin() + to,
                       [](uint8_t b) { return b == 0; });
  };
  // A sector of zeros has no signature either, so it must be let through before the test below,
  // which would take the missing signature for a sign of data.
  if (blank(0, sector.size())) return false;
  const bool signed_table = sector[kMbrSignatureAt] == 0x55 && sector[kMbrSignatureAt + 1] == 0xAA;
  // Boot code alone does not count as data: with the signature in place and bytes 446 to 509 zero,
  // the disk passes as empty whatever the first 446 bytes hold. A nonzero sector without the
  // signature, or with a single nonzero byte in the entries, counts as data.
  return !(signed_table && blank(kMbrEntriesAt, kMbrSignatureAt));
}

// A fresh root over the model as it is now, with the same object current.
void Refresh(CvDaBrowser* browser) {
  if (!browser) return;
  const CvBrowserItem* current = browser->getCurrent();
  // The holder is taken before refreshRoot, because the current item belongs to the tree that is
  // about to be replaced. The item for the new tree is then made from the engine's selection.
  const auto holder = current ? CvDaBrowser::holderOf(*current) : nullptr;
  browser->refreshRoot();
  if (!holder) return;
  // Select below moves the engine's selection, which a mere redraw must not change for the caller.
  const DaProcessor::PushSelection saved;
  if (!holder->Select()) return;
  if (std::unique_ptr<CvBrowserItem> item = browser->currentSelectionItem()) {
    browser->setCurrent(item.get(), false, 0);
  }
}

// A row is chained to the item before it through the constructor. A page's rootItem is therefore
// the first item of its chain, and later rows need no further registration.
CvWizardBaseItem* ClosingRow(CvWizardBaseItem* previous, const UiString& text) {
  auto* row = new CvWizardHorizontalItem(previous, nullptr, UiString());
  row->setOptions(kClosingRowOptions);
  row->addSubitem(new CvWizardTextView(text, kClosingTextOptions));
  return row;
}

CvWizardPageRecord Record(int id, std::optional<TextId> title, std::optional<TextId> description,
                          uint32_t flags, int help) {
  CvWizardPageRecord record;
  record.id = id;
  if (title) record.title = UiString(*title);
  if (description) record.description = UiString(*description);
  record.flags = flags;
  record.helpContext = help;
  return record;
}

// A choose item of two radios bound to `value`, with the description of the one chosen.
CvWizardBaseItem* TwoChoices(int32_t* value, TextId text, int first_value, TextId first,
                             TextId first_about, int second_value, TextId second,
                             TextId second_about, CvWizardBaseSubitem** first_radio = nullptr,
                             CvWizardBaseSubitem** second_radio = nullptr) {
  // The group and the description box are bound to the same value. The group is returned, not the
  // box, since it heads the chain and serves the caller as rootItem.
  auto* group = new CvWizardChooseItem(nullptr, value, UiString(text));
  auto* a = new CvWizardRadio(first_value, UiString(first), UiString(first_about), 0, nullptr);
  auto* b = new CvWizardRadio(second_value, UiString(second), UiString(second_about), 0, nullptr);
  group->addSubitem(a);
  group->addSubitem(b);
  // Passed back for pages that grey one of the two choices later; a page that does not need them
  // leaves the pointers null.
  if (first_radio) *first_radio = a;
  if (second_radio) *second_radio = b;
  auto* box = new CvWizardVerticalItem(group, value, UiString());
  box->addSubitem(new CvWizardDescription(group, nullptr, kDescriptionOptions));
  return group;
}

void Enable(CvWizardBaseSubitem* subitem, bool on) {
  UiWindow* control = subitem ? subitem->control() : nullptr;
  // A subitem may have no control yet, as when its page has not been built. There is nothing to
  // switch then, and updateLoopControls has to be called again once there is.
  if (!control) return;
  if (on) {
    control->enable();
  } else {
    control->disable();
  }
}

void Show(CvWizardBaseSubitem* subitem, bool on) {
  UiWindow* control = subitem ? subitem->control() : nullptr;
  // Leaving early when nothing changes spares the parent a new layout.
  if (!control || control->shown() == on) return;
  if (on) {
    control->show();
  } else {
    control->hide();
  }
  // A hidden control gives its room back, and a shown one needs some, so the parent must lay
  // itself out again.
  if (UiWindow* parent = control->getParent()) parent->recalc();
}

}  // namespace

// The order of the body matters. The icon and the two browsers must exist before the pages are
// added, because the page items take them as they are built.
CvMoverWizard::CvMoverWizard(UiWindow* owner, const UiString& title, UiIcon* header_image,
                             UiIcon* operation_image, UiIcon* banner_image, TextId schedule_heading)
    : CvWizardDialog(owner, title, operation_image, header_image, banner_image, {}, {}, 0,
                     owner && owner->getApp()->dialogsUndecorated() ? 0xF2720000u : 0xE0720000u,
                     kBounds, 4, 4) {
  UiApp* app = getApp();
  callback_ = Processor::MakeRef<CvMoverCallback>(CvDaApp::of(app));
  // attentionLine and the summary page hand this icon to their items, so it is loaded ahead of
  // addPartitionPages.
  attention_icon_ = app->getIconByName(u"attention.png", kPictureOptions, kTransparent);
  target_browser_ = CvDaBrowser::create(app, this, ID_TARGET_CHANGED);
  target_browser_->setDisabledKind(int(CvDaBrowser::HolderType::kEasyVolumeDisk), false, false);
  target_browser_->setUnavailableKind(int(CvDaBrowser::HolderType::kEasyVolumeDisk), false, false);
  // Unlike the target browser, this one is given no window or message id, and the message map has
  // no entry for it. The loop's controls are brought up to date by updateLoopControls instead.
  free_browser_ = CvDaBrowser::create(app);
  // The call for every kind comes first and the one for free space after it; the other way round,
  // the blanket call would overwrite the exception.
  free_browser_->setAllDisabledKinds(false, false);
  free_browser_->setDisabledKind(int(CvDaBrowser::HolderType::kFreeSpace), true, false);
  free_browser_->setUnavailableKind(int(CvDaBrowser::HolderType::kEasyVolumeDisk), false, false);
  addPartitionPages();
  addSharedPages(schedule_heading);
}

CvMoverWizard::~CvMoverWizard() {
  // destroy may have detached the callback already, so a second detach has to be harmless. This
  // one covers a wizard that goes without having opened the computer.
  if (callback_) callback_->DetachFromController();
}

// Gives kFsTypes, one past the last row, for a type that the table does not hold. Callers must
// test for it before they use the result as an index.
int CvMoverWizard::fsTypeIndex(uint32_t fs) {
  for (int index = 0; index < kFsTypes; ++index) {
    if (uint32_t(kFsTable[size_t(index)].type) == fs) return index;
  }
  return kFsTypes;
}

uint32_t CvMoverWizard::fsTypeAt(int index) {
  // Answers 0 for an index outside the table, so a caller may pass the result of a failed
  // fsTypeIndex without reading past the end.
  return index >= 0 && index < kFsTypes ? uint32_t(kFsTable[size_t(index)].type) : 0;
}

// ---- Pages.

void CvMoverWizard::addWelcomePage(const UiString& welcome) {
  CvWizardPageRecord record = Record(PAGE_WELCOME_ID, {}, {}, kWelcomeFlags, 0);
  auto* greeting = new CvWizardVerticalItem(nullptr, nullptr, UiString());
  greeting->addSubitem(new CvWizardTextView(welcome, kGreetingOptions));
  ClosingRow(greeting, UiString(texts::kPressNextToContinue));
  record.rootItem = greeting;
  addPage(record);
}

// The numbers in the comments below are page ids, not the order in which the pages are added. A
// wizard finds a page by its id, so these blocks can be moved without changing the path through
// the loop.
void CvMoverWizard::addPartitionPages() {
  // 3: the file system.
  {
    CvWizardPageRecord record = Record(PAGE_FILE_SYSTEM, texts::kFsPageTitle,
                                       texts::kFsPageDescription, kLoopPageFlags, kHelpFileSystem);
    auto* matrix =
        new CvWizardMatrixItem(nullptr, &settings_.file_system, UiString(texts::kFsPageLabel), 4);
    for (int index = 0; index < kFsTypes; ++index) {
      const FsEntry& entry = kFsTable[size_t(index)];
      // The radio's value is the file system type and not the table index, since
      // settings_.file_system holds a type. Code that needs the index goes through fsTypeIndex.
      auto* radio = new CvWizardRadio(int(entry.type), UiString(entry.caption),
                                      UiString(entry.about), kFsRadioOptions, nullptr);
      fs_radios_[size_t(index)] = radio;
      matrix->addSubitem(radio);
    }
    auto* box = new CvWizardVerticalItem(matrix, &settings_.file_system, UiString());
    box->addSubitem(new CvWizardDescription(matrix, nullptr, kDescriptionOptions));
    // The line starts without text; showGreyedFileSystems fills it, or hides it when no file
    // system is greyed.
    attentionLine(box, UiString(), &fs_greyed_icon_, &fs_greyed_text_);
    record.rootItem = matrix;
    addPage(record);
  }
  // 4: primary or logical.
  {
    CvWizardPageRecord record =
        Record(PAGE_PARTITION_TYPE, texts::kTypePageTitle, texts::kTypePageDescription,
               kLoopPageFlags, kHelpPartitionType);
    // The values 1 and 0 are the ones that the engine takes and gives for DaId::primary, so
    // leavePartitionTypePage can pass the setting on unchanged.
    record.rootItem =
        TwoChoices(&settings_.primary, texts::kTypePageLabel, 1, texts::kPrimaryPartition,
                   texts::kPrimaryPartitionAbout, 0, texts::kLogicalDrive,
                   texts::kLogicalDriveAbout, &primary_radio_, &logical_radio_);
    addPage(record);
  }
  // 5: size and location.
  {
    CvWizardPageRecord record = Record(PAGE_SIZE, texts::kSizePageTitle,
                                       texts::kSizePageDescription, kLoopPageFlags, kHelpSize);
    record.rootItem = sizeItems(kLimitOptions);
    addPage(record);
  }
  // 6: the label.
  {
    CvWizardPageRecord record = Record(PAGE_LABEL, texts::kLabelPageTitle,
                                       texts::kLabelPageDescription, kLoopPageFlags, kHelpLabel);
    auto* row = new CvWizardHorizontalItem(nullptr, nullptr, UiString(texts::kLabelPageLabel));
    row->addSubitem(new CvWizardDALabel(&settings_.label, UiString(), kLabelOptions));
    record.rootItem = row;
    addPage(record);
  }
  // 1: another partition, or none.
  {
    CvWizardPageRecord record =
        Record(PAGE_NEW_PARTITION, texts::kNewPartitionTitle, texts::kNewPartitionDescription,
               kNewPartitionFlags, kHelpNewPartition);
    auto* map = new CvWizardHorizontalItem(nullptr, nullptr, UiString(texts::kNewPartitionMap));
    map->addSubitem(new CvWizardDaGraphView(free_browser_, kNewPartitionMapOptions));
    auto* legend = new CvWizardHorizontalItem(map, nullptr, UiString());
    legend->addSubitem(new CvWizardDaColorPanel(free_browser_, 0));
    auto* choice = new CvWizardVerticalItem(legend, nullptr, UiString());
    // Ticked, the box writes 1 into create_flag_. findCreatableSpace sets the flag in advance, and
    // updateLoopControls clears it where no partition can be made.
    auto* check = new CvWizardCheck(1, UiString(texts::kCreateNewPartition), UiString(),
                                    kCreateCheckOptions, &create_flag_);
    create_check_ = check;
    choice->addSubitem(check);
    // updateLoopControls shows this line from the second visit on, when going back would undo the
    // partitions planned in earlier rounds.
    attentionLine(choice, UiString(texts::kNewPartitionBackWarning), &warning_icon_,
                  &warning_text_);
    record.rootItem = map;
    addPage(record);
  }
  // 2: the free region.
  {
    CvWizardPageRecord record =
        Record(PAGE_FREE_SPACE, texts::kFreeSpaceTitle, texts::kFreeSpaceDescription,
               kFreeSpaceFlags, kHelpFreeSpace);
    auto* map = new CvWizardHorizontalItem(nullptr, nullptr, UiString(texts::kFreeSpaceMap));
    map->addSubitem(new CvWizardDaGraphView(free_browser_, kMapOptions));
    auto* list = new CvWizardVerticalItem(map, nullptr, UiString());
    list->addSubitem(new CvWizardDaPartitionList(free_browser_, kPartitionListOptions));
    list->addSubitem(new CvWizardDaColorPanel(free_browser_, 0));
    record.rootItem = map;
    addPage(record);
  }
}

void CvMoverWizard::addSharedPages(TextId schedule_heading) {
  // 7: the target disk.
  {
    CvWizardPageRecord record =
        Record(PAGE_TARGET, texts::kTargetDiskTitle, texts::kTargetDiskDescription,
               kTargetPageFlags, kHelpTarget);
    auto* list = new CvWizardVerticalItem(nullptr, nullptr, UiString(texts::kTargetDiskList));
    list->addSubitem(new CvWizardDaDiskList(target_browser_, kDiskListOptions));
    list->addSubitem(new CvWizardDaGraphView(target_browser_, kTargetMapOptions));
    list->addSubitem(new CvWizardDaColorPanel(target_browser_, 0));
    // greyUnwritableTargets writes the reasons here, and hides icon and text when there are none.
    attentionLine(list, UiString(), &unwritable_icon_, &unwritable_text_);
    // A line for each disk that can only be read: more scroll, and leave the list its room.
    static_cast<CvWizardTextView*>(unwritable_text_)->setMaximumLines(kReasonLines);
    record.rootItem = list;
    addPage(record);
  }
  // 8 and 9: the target already holds partitions.
  {
    CvWizardPageRecord record =
        Record(PAGE_TARGET_PARTITIONS, texts::kTargetHasPartitionsTitle,
               texts::kTargetHasPartitionsDescription, 0, kHelpTargetPartitions);
    // This page and the one for a dynamic disk share delete_choice_: 1 deletes what the disk
    // holds, 0 keeps it. Whichever page was shown, the wizard reads the same member.
    record.rootItem = TwoChoices(&delete_choice_, texts::kTargetHasPartitionsText, 1,
                                 texts::kDeleteAllPartitions, texts::kDeleteAllPartitionsAbout, 0,
                                 texts::kKeepPartitions, texts::kKeepPartitionsAbout);
    addPage(record);
  }
  {
    CvWizardPageRecord record = Record(PAGE_TARGET_DYNAMIC, texts::kTargetDynamicTitle,
                                       texts::kTargetDynamicDescription, 0, kHelpTargetPartitions);
    record.rootItem = TwoChoices(&delete_choice_, texts::kTargetDynamicText, 1,
                                 texts::kDeleteDynamicVolumes, texts::kDeleteDynamicVolumesAbout, 0,
                                 texts::kKeepDynamicVolumes, texts::kKeepDynamicVolumesAbout);
    addPage(record);
  }
  // 10: the summary.
  {
    CvWizardPageRecord record = Record(PAGE_SUMMARY, {}, {}, kSummaryPageFlags, kHelpSummary);
    auto* schedule = new CvWizardVerticalItem(nullptr, nullptr, UiString(schedule_heading));
    schedule->addSubitem(new CvWizardDASchedule(kScheduleOptions, false));
    auto* closing = new CvWizardHorizontalItem(schedule, nullptr, UiString());
    closing->addSubitem(new CvWizardStatic(UiString(), attention_icon_, kSummaryAttentionOptions));
    // Left empty here, because the text can depend on choices not yet made; onPageReady asks
    // summaryText for it when the summary is shown.
    auto* view = new CvWizardTextView(UiString(), kSummaryViewOptions);
    summary_view_ = view;
    closing->addSubitem(view);
    record.rootItem = schedule;
    addPage(record);
  }
  // 12 and 11: the ends that commit nothing.
  {
    CvWizardPageRecord record = Record(PAGE_INVALID, {}, {}, kTerminalPageFlags, kHelpInvalid);
    auto* text = new CvWizardVerticalItem(nullptr, nullptr, UiString());
    text->addSubitem(new CvWizardTextView(UiString(texts::kInvalidAction), 0));
    record.rootItem = text;
    addPage(record);
  }
  {
    CvWizardPageRecord record =
        Record(PAGE_CANNOT_TRANSFER, {}, {}, kTerminalPageFlags, kHelpCannotTransfer);
    // The text takes at most the page's height, so that a long one, as a damaged source's list
    // of faults, scrolls within it rather than running past its foot: the page's row of it gives
    // way to the page, and a row of uniform height would give it all its lines.
    auto* text = new CvWizardHorizontalItem(nullptr, nullptr, UiString());
    text->setOptions(LAYOUT_FILL | LAYOUT_FILL_ROW | LAYOUT_FILL_COLUMN);
    // This text is a starting value: onShowPage replaces it with the answer of cannotTransferText
    // before the page is laid out.
    cannot_transfer_view_ = new CvWizardTextView(UiString(texts::kNoRoomOnNewDisk), 0);
    text->addSubitem(cannot_transfer_view_);
    record.rootItem = text;
    addPage(record);
  }
}

// ---- The frame.

void CvMoverWizard::destroy() {
  // The reset comes while the computer is still open, as the plan belongs to it. Clearing the flag
  // at the end keeps a second destroy from closing the computer again, and a wizard whose start
  // failed on opening skips the whole block.
  if (computer_opened_) {
    // What the wizard planned and did not commit goes with it.
    da_api_reset();
    if (CvDaApp* app = CvDaApp::of(getApp())) app->closeComputer({});
    if (callback_) callback_->DetachFromController();
    computer_opened_ = false;
  }
  CvWizardDialog::destroy();
}

// Knows the four steps that have a constant of their own and answers kNoPage for the rest.
// onSourceChanged and onTargetChanged compare this answer with their page's id and do nothing when
// it differs.
int CvMoverWizard::pageIdOfIndex(int step) {
  switch (step) {
    case STEP_WELCOME:
      return PAGE_WELCOME_ID;
    case STEP_SUMMARY:
      return PAGE_SUMMARY;
    case STEP_CANNOT_TRANSFER:
      return PAGE_CANNOT_TRANSFER;
    case STEP_INVALID:
      return PAGE_INVALID;
    default:
      return kNoPage;
  }
}

bool CvMoverWizard::enterPage(int /*step*/) {
  const int current = getCurrent();
  // Judged by the current page, not by the step passed in. The flag tells findCreatableSpace to
  // leave the tick as the user set it, where it would otherwise propose one again; that call also
  // clears the flag, so it serves once.
  if (current == STEP_SUMMARY && settings_.creatable_space) flags_ |= kKeepCreateFlag;
  // The counterpart of onPageReady, which turns the commit off for the two ends that commit
  // nothing. Without this line, a user who goes back from such an end and chooses differently
  // would finish without a commit.
  if (current == STEP_CANNOT_TRANSFER || current == STEP_INVALID) commit_on_finish_ = true;
  return true;
}

void CvMoverWizard::onPageReady(int step) {
  if (step == STEP_SUMMARY && summary_view_) {
    static_cast<CvWizardTextView*>(summary_view_)->setText(summaryText());
  }
  if (step == STEP_CANNOT_TRANSFER || step == STEP_INVALID) commit_on_finish_ = false;
}

// Before the page is laid out, which gives the text its room.
void CvMoverWizard::onShowPage(int step) {
  if (step == STEP_CANNOT_TRANSFER && cannot_transfer_view_) {
    cannot_transfer_view_->setText(cannotTransferText());
  }
}

void CvMoverWizard::showControl(CvWizardBaseSubitem* subitem, bool on) { Show(subitem, on); }

CvWizardPageRecord CvMoverWizard::pageRecord(int id, std::optional<TextId> title,
                                             std::optional<TextId> description, uint32_t flags,
                                             int help) {
  return Record(id, title, description, flags, help);
}

// Both subitems are handed back because the line is filled, shown and hidden later. The view is a
// CvWizardTextView, which the casts on the stored pointers count on.
CvWizardBaseItem* CvMoverWizard::attentionLine(CvWizardBaseItem* previous, const UiString& text,
                                               CvWizardBaseSubitem** icon,
                                               CvWizardBaseSubitem** view) {
  auto* line = new CvWizardHorizontalItem(previous, nullptr, UiString());
  *icon = new CvWizardStatic(UiString(), attention_icon_, kAttentionOptions);
  *view = new CvWizardTextView(text, kReasonTextOptions);
  line->addSubitem(*icon);
  line->addSubitem(*view);
  return line;
}

// The caller chooses the options of the minimum, while the maximum is read only. The resizer and
// the number fields show the engine's current context, so one must be open before the page
// appears.
CvWizardBaseItem* CvMoverWizard::sizeItems(uint32_t minimum_options) {
  auto* map = new CvWizardHorizontalItem(nullptr, nullptr, UiString(texts::kSizePageLabel));
  map->addSubitem(new CvWizardDaResizer(kResizerOptions));
  auto* limits = new CvWizardHorizontalItem(map, nullptr, UiString());
  limits->addSubitem(new CvWizardDANumber(DaId::unknown, DaId::minimum,
                                          UiString(texts::kMinimumSize), minimum_options, 5));
  limits->addSubitem(new CvWizardDANumber(DaId::unknown, DaId::maximum,
                                          UiString(texts::kMaximumSize), kLimitOptions, 5));
  auto* numbers = new CvWizardChooseItem(limits, nullptr, UiString());
  numbers->addSubitem(new CvWizardDAFreeBefore(UiString(texts::kFreeBefore), kSizeOptions));
  numbers->addSubitem(new CvWizardDANumber(DaId::size, DaId::full_size,
                                           UiString(texts::kPartitionSize), kSizeOptions, 10));
  numbers->addSubitem(new CvWizardDAFreeAfter(UiString(texts::kFreeAfter), kSizeOptions, 10));
  return map;
}

// False keeps the user on the page. The new partition is planned on leaving the label page, or
// already on leaving the size page when the file system takes no label.
bool CvMoverWizard::leaveLoopPage(int page) {
  switch (page) {
    case PAGE_FREE_SPACE:
      return checkFreeSpace();
    case PAGE_FILE_SYSTEM:
      return leaveFileSystemPage();
    case PAGE_PARTITION_TYPE:
      return leavePartitionTypePage();
    case PAGE_SIZE:
      return leaveSizePage();
    case PAGE_LABEL:
      return commitNewPartition(true);
    default:
      return true;
  }
}

UiString CvMoverWizard::summaryText() { return UiString(texts::kSummaryProceed); }
UiString CvMoverWizard::cannotTransferText() { return UiString(texts::kNoRoomOnNewDisk); }

UiResult CvMoverWizard::onCmdCancel(const UiMessage& message) {
  return CvWizardDialog::onCmdCancel(message);
}

UiResult CvMoverWizard::onSourceChanged(const UiMessage&) {
  // Refreshes after an undo tell the browser's change too; only the page of the list counts.
  if (pageIdOfIndex(getCurrent()) != PAGE_SOURCE) return 1;
  enableNext(source_browser_ && source_browser_->getCurrent());
  return 1;
}

UiResult CvMoverWizard::onTargetChanged(const UiMessage&) {
  if (pageIdOfIndex(getCurrent()) != PAGE_TARGET) return 1;
  enableNext(targetChoosable());
  return 1;
}

bool CvMoverWizard::targetChoosable() const {
  const CvBrowserItem* item = target_browser_ ? target_browser_->getCurrent() : nullptr;
  // Being current is not enough: a disk greyed by greyUnwritableTargets can still be the current
  // item, and Next must stay off for it.
  return item && target_browser_->isEnabled(*item);
}

void CvMoverWizard::showDiskForPartitions(const CvBrowserItem* disk) {
  if (!disk) return;
  // The item belongs to another browser, whose next refresh may drop it. The free browser is
  // therefore given a copy as its root and current item.
  const std::unique_ptr<CvBrowserItem> copy = disk->clone();
  free_browser_->setRoot(*copy);
  free_browser_->setCurrent(copy.get(), false, 0);
}

void CvMoverWizard::refreshBrowser(CvDaBrowser* browser) { Refresh(browser); }

void CvMoverWizard::enableNext(bool on) {
  CvWizardButton* next = nextButton();
  if (!next) return;
  if (on) {
    next->enable();
  } else {
    next->disable();
  }
}

// ---- Engine routines.

void CvMoverWizard::setUndoMark(uint32_t mark) { plan::setUndoMark(DaValue(mark)); }

// The engine goes back first, then the browsers are rebuilt from it. A wizard without a source has
// no source browser, which Refresh passes over.
void CvMoverWizard::undoToMark(uint32_t mark) {
  plan::undoToMark(DaValue(mark));
  for (CvDaBrowser* browser : {source_browser_.get(), target_browser_.get(), free_browser_.get()}) {
    Refresh(browser);
  }
}

bool CvMoverWizard::isDiskEmpty(uint32_t disk) {
  {
    const DaProcessor::PushSelection saved;
    SelectDisk(disk);
    // A disk that the engine does not support is not empty, even though it may list no partitions.
    if (Get(DaId::disk_unsup) != 0) return false;
    // The body runs for the first partition found, if there is one, and that settles the answer.
    for ([[maybe_unused]] const DaValue& partition : HolderWalk(HolderKind::kPartition)) {
      return false;
    }
  }
  // Without partitions, a disk may still hold data that no table describes: it is empty only when
  // its first sector is blank, or an empty partition table.
  return !HoldsUntabledData(disk);
}

bool CvMoverWizard::isDynamicDisk(uint32_t disk) {
  const DaProcessor::PushSelection saved;
  da_api_set(DaId::cur_disk, disk);
  return Get(DaId::disk_unsup) == kDynamicDisk;
}

// Plans the clearing of a disk under its own undo mark, so that undoToMark(kClearDiskMark) can
// take it back. False means that the disk could not be locked and nothing was planned.
bool CvMoverWizard::clearDisk(uint32_t disk) {
  const DaProcessor::PushSelection saved;
  da_api_set(DaId::cur_disk, disk);
  if (!da_api_set(DaId::disk_lock, 1).Number()) return false;
  const plan::MarkedOperation operation{DaValue(kClearDiskMark)};
  // The disk is named again inside the operation, so that clear_disk acts on it whatever opening
  // the operation has left selected.
  da_api_set(DaId::cur_disk, disk);
  da_api_set(DaId::clear_disk, 0);
  return true;
}

// Gives the engine's handle of the current disk, or 0 when nothing is current or the item is not a
// disk itself. 0 is also what the callback's arm takes for no disk.
uint32_t CvMoverWizard::diskOf(const CvDaBrowser* browser) {
  const CvBrowserItem* item = browser ? browser->getCurrent() : nullptr;
  if (!item) return 0;
  const auto disk = Processor::Query<DaProcessor::Disk>(CvDaBrowser::holderOf(*item));
  return disk && CvDaBrowser::isDisk(*item) ? disk->GetHandle() : 0;
}

uint32_t CvMoverWizard::targetDisk() const { return diskOf(target_browser_.get()); }

// Marks the disks that cannot be a target and writes one line of reason for each below the list.
// With disk 2 read only and the table of disk 3 unreadable, two lines appear, joined by a break.
// The marks are set in both directions, so a disk that has become writable is freed again.
void CvMoverWizard::greyUnwritableTargets() {
  if (!target_browser_) return;
  UiString why;
  // The computer's disks, no more than the engine counts.
  const uint32_t disks = Get(DaId::disks);
  uint32_t seen = 0;
  // The count goes up for each item walked, disk or not, so the walk ends after as many items as
  // the engine has disks.
  for (auto walk = target_browser_->createIterator(nullptr);
       walk && walk->isValid() && seen < disks; walk->next(), ++seen) {
    const CvBrowserItem& item = *walk->current();
    const auto disk = Processor::Query<DaProcessor::Disk>(CvDaBrowser::holderOf(item));
    if (!disk) continue;
    // A disk that the page hides, as the clone's source, is not named.
    const plan::DiskFacts facts = plan::DiskFacts::Of(disk->GetHandle());
    const bool writable =
        !target_browser_->isVisible(item) || (facts.writable && !facts.tables_unread);
    target_browser_->mark(CvBrowser::MARK_DISABLED, item, !writable, false);
    if (writable) continue;
    if (!why.empty()) why += u"<br/>";
    // A disk may have both faults; being read only is then the one named.
    const TextId reason =
        facts.writable ? texts::kTargetDiskTablesUnread : texts::kTargetDiskUnwritable;
    why +=
        UiString(Processor::format_message(Processor::String(reason), int64_t(disk->GetNumber())));
  }
  // The marks above are set without a redraw, and one update at the end shows them together.
  target_browser_->requestUpdate(CvBrowser::UPDATE_ALL);
  if (auto* view = dynamic_cast<CvWizardTextView*>(unwritable_text_); view && !why.empty()) {
    view->setText(why);
  }
  showControl(unwritable_icon_, !why.empty());
  showControl(unwritable_text_, !why.empty());
}

// True means that the target was refused and the user has been told, so the caller must stay on
// the page. The disk's facts are asked for anew instead of trusting the grey mark. With no disk
// current it answers false, so a missing choice must be caught elsewhere.
bool CvMoverWizard::refuseReadOnlyTarget() {
  const CvBrowserItem* item = target_browser_ ? target_browser_->getCurrent() : nullptr;
  const auto disk =
      item ? Processor::Query<DaProcessor::Disk>(CvDaBrowser::holderOf(*item)) : nullptr;
  if (!disk) return false;
  const plan::DiskFacts facts = plan::DiskFacts::Of(disk->GetHandle());
  if (facts.writable && !facts.tables_unread) return false;
  // What a disk whose table does not read holds is not known: it is no blank target.
  const TextId reason =
      facts.writable ? texts::kTargetDiskTablesUnread : texts::kTargetDiskReadOnly;
  MessageBoxRequest::show(
      this, MessageBoxRequest::kError,
      UiString(Processor::format_message(Processor::String(reason), int64_t(disk->GetNumber()))),
      UiString(texts::kCannotContinueTitle));
  return true;
}

uint32_t CvMoverWizard::freeSpaceDisk() const {
  const CvBrowserItem* item = free_browser_ ? free_browser_->getCurrent() : nullptr;
  if (!item) return 0;
  const auto holder = CvDaBrowser::holderOf(*item);
  if (const auto disk = Processor::Query<DaProcessor::Disk>(holder)) return disk->GetHandle();
  // A region answers for the disk it lies on.
  const CvBrowserItem* parent = static_cast<const CvDaBrowserItem*>(item)->getParentItem();
  const auto disk =
      parent ? Processor::Query<DaProcessor::Disk>(CvDaBrowser::holderOf(*parent)) : nullptr;
  return disk ? disk->GetHandle() : 0;
}

// Can be called again after a failure: computer_opened_ keeps the computer from being opened
// twice. When fewer than two disks are found the computer stays open, and destroy closes it.
bool CvMoverWizard::startWizard() {
  CvDaApp* app = CvDaApp::of(getApp());
  if (!app) return false;
  if (!computer_opened_) {
    // The message below is for the case where opening failed for want of any disk and nobody has
    // told the user. Other failures have been reported by then, or leave disks to count.
    if (app->openComputerWithStatus({}, 3).Number() == 0) {
      // Without any disk the engine may open no computer, and then nothing has said why.
      if (Get(DaId::disks) == 0 && !app->openFailureTold()) {
        MessageBoxRequest::show(this, MessageBoxRequest::kError, UiString(texts::kNoDisksFound),
                                UiString(texts::kCannotContinueTitle));
      }
      return false;
    }
    computer_opened_ = true;
    // Attached once the computer is open, so that the callback hears what is reported from here
    // on. commitPending later moves it to another place in the chain.
    callback_->AttachToController();
  }
  const uint32_t disks = Get(DaId::disks);
  if (disks < 2) {
    MessageBoxRequest::show(this, MessageBoxRequest::kError, UiString(texts::kOnlyOneDisk),
                            UiString(texts::kCannotContinueTitle));
    return false;
  }
  // Tries the disks in the engine's numbering, from `from` to the last, and selects the first that
  // the browser shows as enabled and visible. It answers that number, or 0 if none fits or `from`
  // lies past the last disk. The pushed selection undoes the moves that the search makes in the
  // engine.
  const auto preselect = [&](CvDaBrowser* browser, uint32_t from, bool writable) -> uint32_t {
    if (!browser) return 0;
    Refresh(browser);
    const DaProcessor::PushSelection saved;
    for (uint32_t number = from; number <= disks; ++number) {
      da_api_set(DaId::disk_num, number);
      da_api_set(DaId::holder, 0);
      if (writable && !plan::DiskFacts::Of(Get(DaId::cur_disk)).writable) continue;
      std::unique_ptr<CvBrowserItem> item = browser->currentSelectionItem();
      if (item && browser->isEnabled(*item) && browser->isVisible(*item)) {
        // Selected as a click would select it, so that the list and the map show it chosen.
        browser->selectItem(*item, 0, 0, true);
        return number;
      }
    }
    return 0;
  };
  const uint32_t source = preselect(source_browser_.get(), 1, false);
  // The target is written: a disk that can only be read is never proposed, and the target page
  // greys it and says why. A wizard without a source takes the first writable disk of all; one
  // with a source, the first behind it, or the one that its target page proposes.
  const uint32_t after_source = (source ? source : 1) + 1;
  if (!preselect(target_browser_.get(), after_source, true) && !source_browser_) {
    preselect(target_browser_.get(), 1, true);
  }
  return true;
}

bool CvMoverWizard::confirmLinuxChange() {
  MessageBoxRequest request;
  request.owner = this;
  request.flags = MessageBoxRequest::kWarning | MessageBoxRequest::kOfferDontShow;
  request.text = UiString(texts::kLinuxChangeWarning);
  request.buttons = MessageBoxRequest::kOk | MessageBoxRequest::kCancel;
  // The key under which the user's wish not to see the warning again is kept.
  request.key = u"LinuxWarning";
  const intptr_t answer = CvMessageBox::showMessage(request);
  // Tested as a bit, since the answer may carry more than the button.
  return (answer & MessageBoxRequest::kOk) != 0;
}

bool CvMoverWizard::anyPendingOperation() {
  const DaScope saved({DaId::op_mode});
  da_api_set(DaId::op_mode, 1);
  // Setting op_next to 0 puts the walk at its start, so the read that follows gives the first
  // pending operation, or 0 when there is none.
  da_api_set(DaId::op_next, 0);
  const bool any = Get(DaId::op_next) != 0;
  da_api_set(DaId::op_mode, 0);
  return any;
}

// Carries out the plan and gives the engine's result, 0 for success. Without an application it
// answers kCancelled, which reportCommit passes over in silence.
uint32_t CvMoverWizard::commitPending(uint32_t source_disk, uint32_t target_disk) {
  CvDaApp* app = CvDaApp::of(getApp());
  if (!app) return kCancelled;
  // Arming clears the skipped sectors and the cancel of an earlier run, so what reportCommit reads
  // afterwards belongs to this commit.
  callback_->arm(source_disk, target_disk);
  // The commit's own hooks were attached after the wizard's: for the run, the wizard's go last,
  // before the commit they hand on to.
  if (const auto commit = app->commit()) callback_->SetNext(commit);
  // It must leave its old place in the chain before the guard below attaches it again. The guard
  // lives until the function returns, so the callback is in place for the whole commit.
  callback_->DetachFromController();
  const DaProcessor::AttachedCallback attached(callback_);
  const uint32_t result = app->commitWithProgress();
  return result;
}

// Tells the user how the run ended, with at most one message. The order of the tests counts: a
// cancel is silent, then errors and skipped sectors are told, and a restart is considered after a
// clean run alone.
void CvMoverWizard::reportCommit(uint32_t result, const UiString& done) {
  // A cancel at a question about a sector is the user's, wherever in the run it came: the source
  // is read once more after its copy, and a cancel there is no run that was done.
  if (result == kCancelled || (result == 0 && callback_ && callback_->stoppedByUser())) return;
  // Sectors passed over leave the target with holes or zeros where data was: no success to tell,
  // and the message names them.
  const bool skipped = callback_ && callback_->sectorsSkipped();
  // A result of 0 with skipped sectors comes here as well, and the list of sectors is added to the
  // text. With an error and no skipped sector, the general text stands alone.
  if (result != 0 || skipped) {
    UiString text(texts::kFinishedWithErrors);
    if (skipped) text += u"\n\n" + callback_->skippedSectors().text();
    MessageBoxRequest::show(nullptr, MessageBoxRequest::kError, text);
    return;
  }
  if (Get(DaId::need_reboot_after)) {
    MessageBoxRequest::show(nullptr, MessageBoxRequest::kInformation,
                            done + u"<br/><br/>" + UiString(texts::kRestartNeeded));
    getApp()->reboot();
    return;
  }
  MessageBoxRequest::show(nullptr, MessageBoxRequest::kInformation, done);
}

// ---- The partition loop.

bool CvMoverWizard::prepareDiskForPartitions(uint32_t disk) {
  // The mark comes before any change, so that undoing to it takes back every partition planned in
  // the loop.
  setUndoMark(kNewPartitionsMark);
  SelectDisk(disk);
  if (std::unique_ptr<CvBrowserItem> item = free_browser_->currentSelectionItem()) {
    free_browser_->setCurrent(item.get(), false, 0);
  }
  // The result is whether the disk could be locked; enterNewPartitionPage refuses the page without
  // the lock.
  return da_api_set(DaId::disk_lock, 1).Number() != 0;
}

// Decides whether the disk has room for another partition and which region to propose. A region
// that takes a logical drive is preferred and ends the search. If the disk has just a region for a
// primary partition, `any` is true but nothing is found: the box can be ticked, yet starts
// unticked and no region is proposed. With a second region that takes a logical drive, that one is
// proposed and the box starts ticked.
void CvMoverWizard::findCreatableSpace() {
  const uint32_t disk = freeSpaceDisk();
  std::unique_ptr<CvBrowserItem> found;
  bool any = false;
  if (disk) {
    const DaProcessor::PushSelection saved;
    SelectDisk(disk);
    for ([[maybe_unused]] const DaValue& region : HolderWalk(HolderKind::kFree)) {
      if (!Get(DaId::is_creatable)) continue;
      any = true;
      if (Get(DaId::is_creatable_log)) {
        found = free_browser_->currentSelectionItem();
        break;
      }
    }
  }
  settings_.creatable_space = any;
  if (!any) {
    create_flag_ = 0;
  } else {
    // Skipped once after the summary, where the user's own tick must survive; enterPage sets the
    // flag for that.
    if (!(flags_ & kKeepCreateFlag)) create_flag_ = found != nullptr;
    if (found) {
      free_browser_->setCurrent(found.get(), false, 0);
      // The pushed selection has been restored by now, so the region is selected anew and stays
      // selected for the pages that follow.
      if (const auto holder = CvDaBrowser::holderOf(*found)) holder->Select();
      settings_.free_region = SelectedHolder();
    }
  }
  // Cleared in every case, so that the next round of the loop proposes a tick again.
  flags_ &= ~kKeepCreateFlag;
  Refresh(free_browser_.get());
}

// Takes over the chosen region and opens a new partition in it. The region's holder is kept in
// settings_ because commitNewPartition must return to it when it replays the creation.
bool CvMoverWizard::checkFreeSpace() {
  const CvBrowserItem* item = free_browser_->getCurrent();
  if (item && CvDaBrowser::isFreeSpace(*item)) {
    const auto holder = CvDaBrowser::holderOf(*item);
    if (holder) holder->Select();
  }
  settings_.free_region = SelectedHolder();
  settings_.begin = Get(DaId::begin);
  bool opened = false;
  {
    // The pages that follow set their values on a trial context of this region, which only
    // computes.
    const plan::Trial trial;
    // The conditions run from cheap to binding: create is tried only on a free region that the
    // engine calls creatable. A zero answer from create means that no partition could be opened
    // there.
    opened = item && CvDaBrowser::isFreeSpace(*item) && Get(DaId::is_creatable) &&
             da_api_set(DaId::create, 0).Number() != 0;
  }
  if (!opened) {
    MessageBoxRequest::show(this, MessageBoxRequest::kError, UiString(texts::kCannotCreateHere),
                            UiString(texts::kCannotContinueWorkTitle));
    return false;
  }
  return true;
}

// Turns the values in the engine's current context into a recorded operation. With from_engine it
// makes a new partition in settings_.free_region; without it, it changes the existing partition
// whose id the context holds. False means that the engine refused the values, that nothing was
// recorded and that the user has been told.
bool CvMoverWizard::commitNewPartition(bool from_engine) {
  uint32_t id = 0;
  if (from_engine) {
    settings_.primary = int32_t(Get(DaId::primary));
    settings_.file_system = int32_t(Get(DaId::fs));
  } else {
    id = Get(DaId::id);
  }
  // The values are read before the flush below, which ends the context that holds them.
  settings_.begin = Get(DaId::full_begin);
  settings_.size = Get(DaId::full_size);
  // Run twice with the same values, once on trial and once for the record, so it must not change
  // what it reads. It starts from the region or the id each time and does not rely on what an
  // earlier run left selected.
  const auto fill = [&] {
    if (from_engine) {
      if (!settings_.free_region) return false;
      da_api_set(DaId::holder, *settings_.free_region);
      if (!SelectedHolder()) return false;
      da_api_set(DaId::create, 0);
      da_api_set(DaId::fs, settings_.file_system);
      da_api_set(DaId::primary, settings_.primary);
    } else {
      da_api_set(DaId::id, id);
      da_api_set(DaId::context, 1);
    }
    da_api_set(DaId::begin, settings_.begin);
    da_api_set(DaId::size, settings_.size);
    // A label only for a partition made here: a partition resized by hand keeps its own.
    if (from_engine && settings_.label_length != 0 && !settings_.label.empty()) {
      // The name is cut to what the file system takes: with a limit of 11, "Data partition"
      // becomes "Data partit". The limit was stored by leaveFileSystemPage, and 0 means that the
      // file system has no label.
      const std::u16string text(settings_.label.view().substr(
          0, std::min<size_t>(settings_.label.length(), settings_.label_length)));
      da_set_volume_label(text);
    }
    return Get(DaId::is_context_filled) != 0;
  };
  // Tried first, so that a refused partition leaves nothing in the history.
  da_api_set(DaId::flush, 0);
  bool fits = false;
  {
    const plan::Trial trial;
    fits = fill();
    // Drops the trial's context, so that the recorded run below starts from nothing.
    da_api_set(DaId::context_none);
  }
  if (fits) {
    {
      const plan::Recording recording;
      // The answer is not looked at, since the same values have just passed the trial.
      fill();
      da_api_set(DaId::flush, 0);
    }
    Refresh(free_browser_.get());
    return true;
  }
  MessageBoxRequest::show(this, MessageBoxRequest::kError, UiString(texts::kCannotCreateHere),
                          UiString(texts::kCannotContinueWorkTitle));
  return false;
}

bool CvMoverWizard::enterNewPartitionPage(int step, uint32_t disk) {
  // Coming round the loop again, the page keeps the first visit's undo mark and lock. Setting the
  // mark anew would put the partitions already planned out of reach of Back. The count makes the
  // page show its warning.
  if (getReturnPoint() == step) {
    ++new_partition_visits_;
    return true;
  }
  new_partition_visits_ = 0;
  if (!prepareDiskForPartitions(disk)) return false;
  // The pages that follow give the region's trial context its values: nothing of that is recorded.
  assert(plan::Trying());
  return true;
}

// Tries each file system on the open context and notes which ones the engine accepts there. If the
// user's earlier choice no longer fits, the first possible one after row 0 takes its place: with
// rows 0, 1 and 4 possible and row 3 chosen before, row 1 is taken. When nothing but row 0 is
// possible, the setting stays 0.
void CvMoverWizard::scanFileSystems() {
  for (int index = 0; index < kFsTypes; ++index) {
    da_api_set(DaId::fs, fsTypeAt(index));
    settings_.possible[size_t(index)] = Get(DaId::is_context_filled) != 0;
  }
  const int chosen = fsTypeIndex(uint32_t(settings_.file_system));
  if (chosen >= kFsTypes || !settings_.possible[size_t(chosen)]) {
    settings_.file_system = 0;
    for (int index = 1; index < kFsTypes; ++index) {
      if (settings_.possible[size_t(index)]) {
        settings_.file_system = int32_t(fsTypeAt(index));
        break;
      }
    }
  }
  // The scan has left the last type of the table in the context, so the chosen one must be set
  // again before the size limits are read.
  da_api_set(DaId::fs, settings_.file_system);
}

// The greyed file systems, named below the choices: those that no driver here can make, and
// those that the chosen region cannot take.
void CvMoverWizard::showGreyedFileSystems() {
  const uint32_t made = resizer::TypesWithProcessor();
  UiString never;
  UiString not_here;
  for (int index = 0; index < kFsTypes; ++index) {
    if (settings_.possible[size_t(index)]) continue;
    const FsEntry& entry = kFsTable[size_t(index)];
    // A type that some driver can make was refused by this region; one that no driver can make is
    // greyed everywhere.
    UiString& list = made & resizer::TypeBit(entry.type) ? not_here : never;
    if (!list.empty()) list += u", ";
    // The caption serves a radio button, so its part after a tab and its mnemonic sign are taken
    // off for running text.
    list += UiString(entry.caption).sectionStripped(0, u'\t', u'&');
  }
  UiString why;
  for (const auto& [list, pattern] :
       {std::pair{&never, texts::kFsNotCreated}, std::pair{&not_here, texts::kFsNotHere}}) {
    if (list->empty()) continue;
    if (!why.empty()) why += u"<br/>";
    why += UiString(Processor::format_message(
        Processor::String(pattern), Processor::MarkupLiteral(Processor::String(list->view()))));
  }
  if (auto* view = dynamic_cast<CvWizardTextView*>(fs_greyed_text_); view && !why.empty()) {
    view->setText(why);
  }
  Show(fs_greyed_icon_, !why.empty());
  Show(fs_greyed_text_, !why.empty());
}

bool CvMoverWizard::leaveFileSystemPage() {
  da_api_set(DaId::fs, settings_.file_system);
  if (da_api_error() != DaError::kNone) return false;
  // Kept for the pages that follow: leaveSizePage reads it to see whether a label is still to
  // come, and commitNewPartition cuts the label by it.
  settings_.label_length = da_fs_label_max_length(FsType(settings_.file_system));
  return true;
}

void CvMoverWizard::preparePartitionType() {
  settings_.primary = int32_t(Get(DaId::primary));
  settings_.primary_locked = Get(DaId::is_primary_locked) != 0;
  // When the engine leaves the choice open, logical is proposed. When it is locked, the engine's
  // own value stays, and updateLoopControls greys the other radio.
  if (!settings_.primary_locked) settings_.primary = 0;
}

bool CvMoverWizard::leavePartitionTypePage() {
  da_api_set(DaId::primary, settings_.primary);
  return da_api_error() == DaError::kNone;
}

// A file system that takes labels goes on to the label page, which does the commit when it is
// left. Otherwise this is the last page of the round, and the partition is planned here.
bool CvMoverWizard::leaveSizePage() {
  if (settings_.label_length != 0) return true;
  return commitNewPartition(true);
}

// Leaving the loop backwards gives up each partition planned in it, not just the last. The region
// is forgotten as well, since it was chosen on a plan that no longer exists.
void CvMoverWizard::backFromNewPartitionPage() {
  undoToMark(kNewPartitionsMark);
  new_partition_visits_ = 0;
  settings_.free_region.reset();
}

void CvMoverWizard::updateLoopControls(int page) {
  switch (page) {
    case PAGE_NEW_PARTITION:
      if (!settings_.creatable_space) {
        create_flag_ = 0;
        // The flag was changed behind the control's back, so the box has to read it again.
        if (create_check_ && create_check_->control()) create_check_->load();
      }
      Enable(create_check_, settings_.creatable_space);
      Show(warning_icon_, new_partition_visits_ != 0);
      Show(warning_text_, new_partition_visits_ != 0);
      break;
    case PAGE_FREE_SPACE: {
      const CvBrowserItem* item = free_browser_->getCurrent();
      enableNext(item && CvDaBrowser::isFreeSpace(*item) && Get(DaId::is_creatable));
      break;
    }
    case PAGE_FILE_SYSTEM:
      for (int index = 0; index < kFsTypes; ++index) {
        Enable(fs_radios_[size_t(index)], settings_.possible[size_t(index)]);
      }
      showGreyedFileSystems();
      break;
    case PAGE_PARTITION_TYPE:
      if (settings_.primary_locked) {
        Enable(primary_radio_, settings_.primary == 1);
        Enable(logical_radio_, settings_.primary == 0);
      }
      break;
    default:
      break;
  }
}
