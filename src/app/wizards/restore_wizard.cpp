#include "app/wizards/restore_wizard.h"

#include <algorithm>

#include "app/disks/da_app.h"
#include "app/disks/da_value_texts.h"
#include "app/disks/fs_choice.h"
#include "app/disks/select_page.h"
#include "app/disks/size_spinners.h"
#include "app/disks/wizard_disk_items.h"
#include "app/shell/quillon_app.h"
#include "app/wizards/archive_choice_pages.h"
#include "app/wizards/archive_password_pages.h"
#include "app/wizards/archive_restore_file_browser.h"
#include "app/wizards/backup_file_page.h"
#include "app/wizards/backup_place_browser.h"
#include "app/wizards/backup_source_file_list.h"
#include "app/wizards/check_before_restore.h"
#include "app/wizards/check_wizard.h"
#include "app/wizards/declined_read_stop.h"
#include "app/wizards/left_out_text.h"
#include "app/wizards/merged_file_page.h"
#include "app/wizards/page_heading.h"
#include "app/wizards/pits_list.h"
#include "app/wizards/restore_browser.h"
#include "app/wizards/restore_overwrite_page.h"
#include "app/wizards/restore_point_summary.h"
#include "app/wizards/restore_source_page.h"
#include "app/wizards/service_pits_list.h"
#include "disks/mount/volume_mount_manager.h"
#include "engine/core/da_api.h"
#include "engine/plan/marks.h"
#include "engine/plan/survey.h"
#include "framework/batch/batch.h"
#include "framework/text/error_format.h"
#include "framework/text/format_message.h"
#include "framework/text/markup_literal.h"
#include "gui/application/variant_ptr.h"
#include "gui/browser/file_browser_item.h"
#include "gui/controls/spinner.h"
#include "gui/dialogs/message_box.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/border.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/options.h"
#include "gui/widgets/mark_buttons.h"
#include "gui/wizard/file_page.h"
#include "gui/wizard/page_items.h"
#include "gui/wizard/page_subitems.h"
#include "gui/wizard/property_subwizard.h"
#include "gui/wizard/wizard_button.h"
#include "imaging/archive/pit_dir.h"
#include "operations/backup/archive_pit.h"
#include "operations/backup/image_stream.h"
#include "operations/backup/interruption_text.h"
#include "operations/backup/keepvault_store.h"
#include "operations/backup/summary_literal.h"
#include "operations/commit/commit.h"
#include "operations/model/factories.h"
#include "operations/model/regions.h"
#include "operations/model/selection.h"
#include "texts/backup.h"
#include "texts/check_wizard.h"
#include "texts/disk_sheets.h"
#include "texts/restore_plan.h"
#include "texts/restore_wizard.h"
#include "texts/wizard_bases.h"

UI_DEFINE_CLASS(CvRestoreSubwizard, CvArchiveSubwizard<DaProcessor::Restore>,
                on<&CvRestoreSubwizard::onViewChanged>(SEL_CHANGED,
                                                       CvRestoreSubwizard::ID_SOURCE_VIEW,
                                                       CvRestoreSubwizard::ID_TARGET_VIEW),
                on<&CvRestoreSubwizard::onFollowChecks>(SEL_CHORE,
                                                        CvRestoreSubwizard::ID_FOLLOW_CHECKS));
UI_DEFINE_CLASS(CvRestoreImageWizard, CvRestoreSubwizard);

namespace {

template <class Widget>
Widget* findChild(UiWindow* parent) {
  for (UiWindow* child = parent->getFirst(); child; child = child->getNext()) {
    if (auto* found = dynamic_cast<Widget*>(child)) return found;
    if (auto* found = findChild<Widget>(child)) return found;
  }
  return nullptr;
}

// The size page's limits stand each in a row of its own above the spinners of the place and the
// size: each ends where they end and is as wide, its field taking the room of their arrows and
// frame. Filling its row, a limit would start wherever its label ends.
constexpr uint32_t kSizeOptions = SPINNER_SIZE | SPINNER_BY_CYLINDERS | FRAME_SUNKEN | LAYOUT_RIGHT;
constexpr uint32_t kSizeSpinnerFrame = kSizeOptions & FRAME_STYLE_MASK;

class LimitSpinner : public CvSpinnerDA {
 public:
  using CvSpinnerDA::CvSpinnerDA;
  int getDefaultWidth() override {
    const int width = CvSpinnerDA::getDefaultWidth();
    if (hasArrows()) return width;
    return width + 2 * (uiBorderWidth(kSizeSpinnerFrame) - border_) + kArrowRoom;
  }
};

class LimitNumber : public CvWizardDANumber {
 public:
  static constexpr int kColumns = 10;
  LimitNumber(DaId property, const UiString& title, uint32_t options)
      : CvWizardDANumber(property, property, title, options, kColumns) {}
  void createControl(UiComposite* parent, UiObject* target, uint32_t selector) override {
    control_ = new LimitSpinner(parent, columns_, set_property_, get_property_, target, selector,
                                control_options_ & ~LAYOUT_FILL_X, {}, UiPadding::all(2));
  }
};

// The limits are sizes to read, not to change: no arrows.
constexpr uint32_t kLimitOptions =
    SPINNER_NO_ARROWS | SPINNER_SIZE | SPINNER_BY_CYLINDERS | LAYOUT_FILL_X | LAYOUT_RIGHT;
// The size page's map of the partition in its free region, the disk pages' map, and the summary's
// list of planned operations.
constexpr uint32_t kResizerOptions = 0x700C00;
constexpr uint32_t kDiskMapOptions = 0x503400;
constexpr uint32_t kScheduleOptions = 0x3C00;

constexpr uint32_t kWelcomeFlags = PAGE_VERTICAL | PAGE_WELCOME;
constexpr uint32_t kOwnWelcomeFlags = kWelcomeFlags | PAGE_KEEP;
constexpr uint32_t kGreetingOptions = 0x100C00;
constexpr uint32_t kClosingRowOptions = LAYOUT_FILL_X;
constexpr uint32_t kClosingTextOptions = 0x100400;
constexpr uint32_t kIntroOptions = 0x100C00;
// Lines of reasons shown under a list before they scroll.
constexpr int kReasonLines = 8;
constexpr uint32_t kDescriptionOptions = 0x3C03;
constexpr uint32_t kPictureOptions = IMAGE_ALPHA | IMAGE_OPAQUE;
constexpr UiColor kTransparent = UiColor(0xFF000000);
// The source page lists each disk's boot record as a choice too.
constexpr uint32_t kSourcePageOptions = DASELECT_LIST_OPTION | DASELECT_MBR;
constexpr uint32_t kFolderPageOptions = 0x4D04;
// What the destination folder list is told it serves: a restore, or one that always logs on.
constexpr uint32_t kFolderListMode = 6;
constexpr uint32_t kFolderListLogonMode = 5;
constexpr uint32_t kFilesPageOptions = 0x2D00;
// The destination folder list shows folders and every kind of volume, but no plain files.
constexpr uint32_t kFolderKinds = 0x1BF;
// What the archive file browser leaves unchecked at first: backups of mail programs' settings.
constexpr int kMailSettingsType = 143;
constexpr int kMailAccountsType = 144;
// The media kinds of a local hard disk, where a resize of the restored partitions is the rule.
constexpr int32_t kLocalDiskMedia = 131;
constexpr int32_t kLocalDiskMedia2 = 132;
// The media kinds after which the resize is asked for when the file mode's chain passes it.
constexpr int32_t kRemovableMediaFirst = 133;
constexpr int32_t kRemovableMediaLast = 135;
// What the media kind is without an archive item.
constexpr int32_t kNoArchiveItem = 137;

// The help topics of the pages.
constexpr int kHelpArchive = 100100;
constexpr int kHelpRestoreType = 100104;
constexpr int kHelpSource = 100120;
constexpr int kHelpDisk = 100130;
constexpr int kHelpClear = 100131;
constexpr int kHelpResize = 100132;
constexpr int kHelpPlace = 100133;
constexpr int kHelpMbr = 100134;
constexpr int kHelpType = 100140;
constexpr int kHelpFileSystem = 100150;
constexpr int kHelpSize = 100160;
constexpr int kHelpAnother = 100180;
constexpr int kHelpSummary = 100190;
constexpr int kHelpOverwrite = 100199;
constexpr int kHelpFiles = 100210;
constexpr int kHelpPath = 100211;
constexpr int kHelpFolder = 100212;

UiString Text(TextId id) { return UiString(id); }
Processor::String toString(const UiString& text) { return Processor::String(text.view()); }
UiString toUi(const Processor::String& text) { return UiString(text.View()); }

// The path by which the restore finds a marked entry again.
Processor::String ArchivePathOf(const CvBrowserItem& item) {
  const auto* const entry = dynamic_cast<const CvFileBrowserItem*>(&item);
  return toString(entry ? entry->getShownPath() : item.getPath());
}

// The root of a page whose items stand under a text.
CvWizardVerticalItem* IntroRoot(TextId intro) {
  auto* root = new CvWizardVerticalItem(nullptr, nullptr, UiString());
  root->addSubitem(new CvWizardTextView(Text(intro), kIntroOptions));
  return root;
}

// The root of a page of one wide row, as the lists of points fill it.
CvWizardHorizontalItem* RowRoot(CvWizardBaseSubitem* item) {
  auto* row = new CvWizardHorizontalItem(nullptr, nullptr, UiString());
  row->setOptions(0xC03);
  row->addSubitem(item);
  return row;
}

CvWizardBaseItem* ClosingRow(CvWizardBaseItem* previous, const UiString& text) {
  auto* row = new CvWizardHorizontalItem(previous, nullptr, UiString());
  row->setOptions(kClosingRowOptions);
  row->addSubitem(new CvWizardTextView(text, kClosingTextOptions));
  return row;
}

// The item under a browser item, made the engine's selection.
bool SelectItem(const CvBrowserItem& item) {
  const Processor::AutoRef<DaProcessor::Holder> holder = CvDaBrowser::holderOf(item);
  return holder && holder->Select();
}

std::vector<std::unique_ptr<CvBrowserItem>> ChildrenOf(CvBrowser& view,
                                                       const CvBrowserItem* parent) {
  std::vector<std::unique_ptr<CvBrowserItem>> items;
  for (auto walk = view.createIterator(parent); walk && walk->isValid(); walk->next()) {
    items.push_back(walk->current()->clone());
  }
  return items;
}

}  // namespace

// ---- The operation.

CvImagerRestore::CvImagerRestore(CvRestoreSubwizard* wizard)
    : Stelvarin::Restore(wizard && wizard->corvaneApp() ? wizard->corvaneApp()->getMessenger()
                                                        : nullptr),
      wizard_(wizard) {}

CvImagerRestore::~CvImagerRestore() = default;

Processor::BatchResult CvImagerRestore::GetResult(Processor::Progress* progress) {
  // Files are restored one by one, each whole or not at all; the plan of disks writes partition
  // tables and then the partitions' data as the archive is read.
  began_ = true;
  if (!IsFileArchive()) wrote_disks_ = true;
  const CvRunQuestions questions(GetCommit(), wizard_ ? wizard_->skipNoting() : nullptr);
  return Stelvarin::Restore::GetResult(progress);
}

bool CvImagerRestore::ApplyBatch(DaProcessor::Commit& commit) {
  const CvRunQuestions questions(Processor::AutoRef<DaProcessor::Commit>(&commit),
                                 wizard_ ? wizard_->skipNoting() : nullptr);
  return Stelvarin::Restore::ApplyBatch(commit);
}

// ---- The callback.

CvRestoreWizardCallback::CvRestoreWizardCallback(CvRestoreSubwizard* wizard)
    : CvSkipNotingCallback(wizard->daApp() ? wizard->daApp()->commit() : nullptr, wizard->daApp()),
      wizard_(wizard) {}

disks::HookAnswer CvRestoreWizardCallback::AskVolumeLock(uint32_t holder_id, uint32_t volume_flags,
                                                         const std::u16string& name) {
  // The messages' own numbers, by which traces and settings name them.
  constexpr uint32_t kDynamicDiskMessage = 1014;
  constexpr uint32_t kGptDiskMessage = 1029;
  constexpr uint32_t kOtherDiskMessage = 1030;
  uint32_t code = kOtherDiskMessage;
  TextId heading = texts::kMoveArchiveOther;
  TextId body = texts::kArchiveOnOtherDisk;
  switch (wizard_->archiveVolume()) {
    case plan::UnsupportedVolume::kNone:
      // The answers that would restart first are passed on unchanged: this machine goes on
      // unlocked, it never restarts for them.
      return CvSkipNotingCallback::AskVolumeLock(holder_id, volume_flags, name);
    case plan::UnsupportedVolume::kDynamicDisk:
      code = kDynamicDiskMessage;
      heading = texts::kMoveArchiveDynamic;
      body = texts::kArchiveOnDynamicDisk;
      break;
    case plan::UnsupportedVolume::kGptDisk:
      code = kGptDiskMessage;
      heading = texts::kMoveArchiveGpt;
      body = texts::kArchiveOnGptDisk;
      break;
    case plan::UnsupportedVolume::kOther:
      break;
  }
  ask({.code = code,
       .message = CatalogueText(heading),
       .details = CatalogueText(body),
       .flags = Processor::MessageFlags::kIconError});
  return disks::HookAnswer::kAbort;
}

void CvRestoreWizardCallback::ReportError(const DaProcessor::ErrorReport& report) {
  constexpr uint32_t kPartitionErrorsFirst = 0x70005;
  constexpr uint32_t kPartitionErrorsLast = 0x7001E;
  constexpr uint32_t kArchiveReadError = 0x70003;
  constexpr uint32_t kDiskWriteError = 0x70004;
  const QuillonApp* product = app() ? QuillonApp::of(app()) : nullptr;
  // A failure of the check before the restore ends the run, and the closing box tells it in words;
  // the operation has traced it with its code already.
  const bool told_at_close = !report.goes_on && wizard_->checkingBeforeRestore();
  if (!told_at_close && !(product && const_cast<QuillonApp*>(product)->isCancelled()) &&
      !wizard_->runCancelled()) {
    Processor::String heading;
    Processor::String body = Processor::ErrorDisplayText(report.error);
    const uint32_t code = report.error.Code();
    if (code >= kPartitionErrorsFirst && code <= kPartitionErrorsLast) {
      heading = CatalogueText(texts::kRestorePartitionError);
      body = toString(
          formatMessage(Text(texts::kRestorePartitionErrorDetails), VariantPtr(toUi(body))));
    } else if (code == kArchiveReadError) {
      heading = CatalogueText(texts::kArchiveReadFailed);
      body = CatalogueText(texts::kArchiveReadFailedWhy);
    } else if (code == kDiskWriteError) {
      heading = CatalogueText(texts::kDiskWriteFailed);
      body = CatalogueText(texts::kDiskWriteFailedWhy);
    }
    using Processor::MessageFlags;
    const MessageFlags flags =
        report.goes_on ? MessageFlags(uint32_t(MessageFlags::kIconWarning) |
                                      uint32_t(MessageFlags::kOk) | uint32_t(MessageFlags::kCancel))
                       : MessageFlags::kIconError;
    const MessageFlags answer =
        ask({.code = code, .message = heading, .details = body, .flags = flags});
    if (report.goes_on && answer != MessageFlags::kOk) {
      if (const auto commit = wizard_->commit()) commit->Cancel();
    }
  }
  CvSkipNotingCallback::ReportError(report);
}

// ---- The wizard.

CvRestoreSubwizard::CvRestoreSubwizard(UiWindow* owner, uint32_t options,
                                       Processor::AutoRef<Processor::Batch> batch)
    : CvArchiveSubwizard(owner, options, std::move(batch)),
      additional_(std::make_unique<Stelvarin::RestoreAdditionalOptions>()) {
  setLooks();
  callback_ = Processor::MakeRef<CvRestoreWizardCallback>(this);
  additional_->current_date_governor = &optionWords[0];
  additional_->second_word = &optionWords[1];
  addPages();
}

CvRestoreSubwizard::~CvRestoreSubwizard() {
  if (local_opened_) da_api_reset();
}

void CvRestoreSubwizard::destroy() {
  if (auto* app = corvaneApp()) app->cancelAsync(this, ID_FOLLOW_CHECKS);
  if (source_view_) source_view_->detachFromApplication();
  if (target_view_) target_view_->detachFromApplication();
  CvArchiveSubwizard::destroy();
}

void CvRestoreSubwizard::setLooks() {
  setTitle(Text(texts::kRestoreWizardTitle));
  UiApp* app = getApp();
  setHeaderImage(app->getIconByName(u"banner_restore.png", kPictureOptions, kTransparent));
  setSideImage(app->getIconByName(u"image_restore.png", kPictureOptions, kTransparent));
  setSideImage2(app->getIconByName(u"corvane.png", kPictureOptions, kTransparent));
  setName(u"RestoreImageWizard");
  setHelpTopic(kHelpWizard);
}

void CvRestoreSubwizard::addWelcomePage(uint32_t flags) {
  CvWizardPageRecord welcome;
  welcome.id = kWelcomePage;
  welcome.flags = flags;
  welcome.helpContext = kHelpWizard;
  auto* greeting = new CvWizardVerticalItem(nullptr, nullptr, UiString());
  greeting->addSubitem(new CvWizardTextView(Text(texts::kRestoreWizardWelcome), kGreetingOptions));
  ClosingRow(greeting, Text(texts::kPressNextToContinue));
  welcome.rootItem = greeting;
  addPage(welcome);
}

CvWizardChooseItem* CvRestoreSubwizard::addRadioPage(
    int id, uint32_t flags, TextId title, TextId description, int help, TextId intro,
    int32_t* value, std::initializer_list<std::tuple<TextId, TextId, int>> radios) {
  CvWizardPageRecord record = cvPageRecord(id, flags | PAGE_VERTICAL, title, description, help);
  auto* root = IntroRoot(intro);
  auto* group = new CvWizardChooseItem(root, value, UiString());
  for (const auto& [caption, explanation, index] : radios) {
    group->addSubitem(new CvWizardRadio(index, Text(caption), Text(explanation), 0, nullptr));
  }
  // The description follows the value that the radios set.
  auto* below = new CvWizardVerticalItem(group, value, UiString());
  below->addSubitem(new CvWizardDescription(group, nullptr, kDescriptionOptions));
  record.rootItem = root;
  addPage(record);
  return group;
}

// The pages, in the order in which they are added: a page looked up by its id is the last one
// added with it, so a wizard derived from this one replaces a page by adding its own.
void CvRestoreSubwizard::addPages() {
  if (isStandaloneRun()) addWelcomePage(kWelcomeFlags);
  cvAddArchiveChoicePages(*this,
                          {.archive_title = Text(texts::kRestoreArchiveTitle),
                           .archive_description = Text(texts::kRestoreArchiveDescription),
                           .archive_help = kHelpArchive,
                           .password_title = Text(texts::kRestoreProtectionTitle),
                           .password_description = Text(texts::kRestoreProtectionDescription),
                           .password_help = kHelpArchive,
                           .keepvault_page = kKeepvaultPasswordPage,
                           .keepvault_help = kHelpArchive});
  addQuestionPages();
  addLetterPage();
  addPartitionPages();
  addPointPages();
  addRadioPage(kRestoreTypePage, 0, texts::kRestoreTypeTitle, texts::kRestoreTypeDescription,
               kHelpRestoreType, texts::kRestoreTypeIntro, &restoreTypeChoice,
               {{texts::kRestoreDisks, texts::kRestoreDisksWhy, RESTORE_DISKS},
                {texts::kRestoreFiles, texts::kRestoreFilesWhy, RESTORE_FILES}});
  makeDiskViews();
  addSourcePages();
  addTargetPages();
  addFilePages();
  if (showsDetails()) addDetailedSummaryPage();
  {
    CvWizardPageRecord record = cvPageRecord(kOverwritePage, 0, texts::kOverwriteTitle,
                                             texts::kOverwritePageDescription, kHelpOverwrite);
    CvRestoreOverwritePage::attachToItem(record, &overwriteMode);
    addPage(record);
  }
  addTransplantPages();
  addOptionsPage();
}

// The yes-or-no pages of a disk restore: resize or not, whether the target's data may go, and
// whether one more item follows.
void CvRestoreSubwizard::addQuestionPages() {
  addRadioPage(kResizePage, 0, texts::kResizeTitle, texts::kResizeDescription, kHelpResize,
               texts::kResizeIntro, &resizeChoice,
               {{texts::kResizeYes, texts::kResizeYesWhy, RESIZE_YES},
                {texts::kResizeNo, texts::kResizeNoWhy, RESIZE_NO}});
  addRadioPage(kClearTargetPage, 0, texts::kTargetHoldsDataTitle,
               texts::kTargetHoldsDataDescription, kHelpClear, texts::kTargetHoldsDataIntro,
               &clearTargetChoice,
               {{texts::kClearTargetYes, texts::kClearTargetYesWhy, CLEAR_YES},
                {texts::kClearTargetNo, texts::kClearTargetNoWhy, CLEAR_NO}});
  addRadioPage(kClearDynamicTargetPage, 0, texts::kDynamicTargetTitle,
               texts::kDynamicTargetDescription, kHelpClear, texts::kDynamicTargetIntro,
               &clearTargetChoice,
               {{texts::kClearVolumesYes, texts::kClearVolumesYesWhy, CLEAR_YES},
                {texts::kClearVolumesNo, texts::kClearVolumesNoWhy, CLEAR_NO}});
  addRadioPage(kAnotherItemPage, 0, texts::kAnotherItemTitle, texts::kAnotherItemDescription,
               kHelpAnother, texts::kAnotherItemIntro, &anotherItemChoice,
               {{texts::kAnotherItemYes, texts::kAnotherItemYesWhy, ANOTHER_YES},
                {texts::kAnotherItemNo, texts::kAnotherItemNoWhy, ANOTHER_NO}});
}

// What a restored partition becomes: its kind, its file system, and its size and place.
void CvRestoreSubwizard::addPartitionPages() {
  type_group_ =
      addRadioPage(kTypePage, 0, texts::kPartitionTypeTitle, texts::kPartitionTypeDescription,
                   kHelpType, texts::kPartitionTypeIntro, &partitionTypeChoice,
                   {{texts::kActiveRadio, texts::kActiveRadioWhy, TYPE_ACTIVE},
                    {texts::kPrimaryRadio, texts::kPrimaryRadioWhy, TYPE_PRIMARY},
                    {texts::kLogicalRadio, texts::kLogicalRadioWhy, TYPE_LOGICAL}});
  {
    CvWizardPageRecord record =
        cvPageRecord(kFileSystemPage, PAGE_VERTICAL, texts::kFileSystemTitle,
                     texts::kFileSystemDescription, kHelpFileSystem);
    auto* root = IntroRoot(texts::kFileSystemIntro);
    root->addSubitem(new CvWizardResizeParamsFS(LAYOUT_FILL));
    record.rootItem = root;
    addPage(record);
  }
  CvWizardPageRecord record =
      cvPageRecord(kSizePage, PAGE_VERTICAL, texts::kSizeTitle, texts::kSizeDescription, kHelpSize);
  auto* root = IntroRoot(texts::kSizeIntro);
  root->addSubitem(new CvWizardDaResizer(kResizerOptions));
  root->addSubitem(new LimitNumber(DaId::minimum, Text(texts::kMinimumSize), kLimitOptions));
  root->addSubitem(new LimitNumber(DaId::maximum, Text(texts::kMaximumSize), kLimitOptions));
  auto* sizes = new CvWizardVerticalItem(root, nullptr, UiString());
  sizes->addSubitem(new CvWizardDAFreeBefore(Text(texts::kFreeBefore), kSizeOptions));
  size_item_ = new CvWizardDANumber(DaId::size, DaId::full_size, Text(texts::kPartitionSize),
                                    kSizeOptions, 10);
  sizes->addSubitem(size_item_);
  sizes->addSubitem(new CvWizardDAFreeAfter(Text(texts::kFreeAfter), kSizeOptions, 10));
  record.rootItem = root;
  addPage(record);
}

// The points of the archive; then, of the Keepvault when it holds more than one archive.
void CvRestoreSubwizard::addPointPages() {
  CvWizardPageRecord record = cvPageRecord(kPointPage, PAGE_VERTICAL, texts::kPointTitle,
                                           texts::kPointDescription, kHelpArchive);
  point_list_ =
      new CvWizardPitsList(&pointInTime(), fileBrowser().get(), getArchive(), LAYOUT_FILL);
  record.rootItem = RowRoot(point_list_);
  addPage(record);
  record.id = kPlacePointPage;
  record.rootItem = RowRoot(new CvWizardServicePitsList(
      &pointInTime(), fileBrowser().get(), LAYOUT_FILL, false, &place_archive_password_));
  addPage(record);
}

// The two disk views: the archive's disks, and this machine's.
void CvRestoreSubwizard::makeDiskViews() {
  UiApp* app = getApp();
  source_view_ = Processor::MakeRef<CvDaRestoreBrowser>(app, true, this, ID_SOURCE_VIEW);
  // Sources are chosen by their check marks, targets by the selection. A disk's tick goes with
  // the ticks of its partitions, so several items may be ticked at once.
  source_view_->setOptions(CvBrowser::BROWSE_ADD | CvBrowser::BROWSE_CHOOSE_CHECKED);
  using Kind = CvDaBrowser::HolderType;
  source_view_->setAllDisabledKinds(false, false);
  for (const Kind kind : {Kind::kDisk, Kind::kPrimaryPartition, Kind::kLogicalPartition,
                          Kind::kEasyVolume, Kind::kMbr}) {
    source_view_->setDisabledKind(int(kind), true, false);
  }
  source_view_->setDisabledKind(int(Kind::kEasyVolumeDisk), false, false);
  source_view_->setUnavailableKind(int(Kind::kDynamicDisk), false, false);
  source_view_->setUnavailableKind(int(Kind::kEasyVolumeDisk), true, false);
  // Each view keeps on stack A what the user chose in it. The target view also keeps on stack B
  // what each completed item made, and marks those, so that the user sees what is restored where.
  target_view_ = Processor::MakeRef<CvDaRestoreBrowser>(app, false, this, ID_TARGET_VIEW);
  target_view_->setOptions(CvBrowser::BROWSE_SINGLE | CvBrowser::BROWSE_ADD);
}

// What to restore, first and after a yes to one more item.
void CvRestoreSubwizard::addSourcePages() {
  CvWizardPageRecord record =
      cvPageRecord(kSourcePage, 0, texts::kSourceTitle, texts::kSourceDescription, kHelpSource);
  const auto reasons = [this] { return greyed_sources_; };
  describeRestoreSourcePage(record, source_view_.get(), Text(texts::kSourceIntro),
                            kSourcePageOptions, reasons);
  addPage(record);
  record.id = kNextSourcePage;
  describeRestoreSourcePage(record, source_view_.get(), Text(texts::kNextSourceIntro),
                            kSourcePageOptions, reasons);
  addPage(record);
}

// Where it goes: the place of a partition, the disk of a disk or of a boot record.
void CvRestoreSubwizard::addTargetPages() {
  {
    CvWizardPageRecord record = cvPageRecord(kPartitionTargetPage, 0, texts::kPlaceTitle,
                                             texts::kPlaceDescription, kHelpPlace);
    describeRestoreSourcePage(record, target_view_.get(), Text(texts::kPlaceIntro), 0,
                              [this] { return greyed_places_; });
    addPage(record);
  }
  for (const auto& [id, title, description, intro, help] :
       {std::tuple{kDiskTargetPage, texts::kDiskTitle, texts::kDiskDescription, texts::kDiskIntro,
                   kHelpDisk},
        std::tuple{kMbrTargetPage, texts::kMbrTitle, texts::kMbrDescription, texts::kMbrIntro,
                   kHelpMbr}}) {
    CvWizardPageRecord record = cvPageRecord(id, PAGE_VERTICAL, title, description, help);
    // The text keeps its lines, and the list and the map share the height left, each scrolling
    // its own rows: a map given all that its disks take pushed the text and the list out of view.
    auto* root = new CvWizardVerticalItem(nullptr, nullptr, UiString());
    root->addSubitem(new CvWizardTextView(Text(intro), kIntroOptions & ~LAYOUT_FILL_Y));
    root->addSubitem(new CvWizardDaDiskList(target_view_, LAYOUT_FILL));
    if (id == kDiskTargetPage) {
      unfit_disks_view_ = new CvWizardTextView(UiString(), kIntroOptions & ~LAYOUT_FILL_Y);
      // A line for each disk that cannot take the restore: more scroll below the list.
      unfit_disks_view_->setMaximumLines(kReasonLines);
      root->addSubitem(unfit_disks_view_);
    }
    auto* map = new CvWizardHorizontalItem(root, nullptr, UiString());
    map->setOptions(FRAME_SUNKEN | LAYOUT_FILL);
    map->addSubitem(new CvWizardDaGraphView(target_view_, kDiskMapOptions | LAYOUT_FILL_Y));
    auto* legend = new CvWizardHorizontalItem(map, nullptr, UiString());
    legend->setOptions(PACK_UNIFORM_WIDTH | LAYOUT_FILL_X);
    legend->addSubitem(new CvWizardDaColorPanel(target_view_, LAYOUT_FILL_X));
    record.rootItem = root;
    addPage(record);
  }
}

// Files: where they go, and which.
void CvRestoreSubwizard::addFilePages() {
  UiApp* app = getApp();
  addRadioPage(kRestorePathPage, 0, texts::kRestorePathTitle, texts::kRestorePathDescription,
               kHelpPath, texts::kRestorePathIntro, &restorePathChoice,
               {{texts::kOldPlace, texts::kOldPlaceWhy, PATH_OLD},
                {texts::kOtherPlace, texts::kOtherPlaceWhy, PATH_OTHER}});
  folders_ = BackupSourceFileList::create(
      app, this, ID_FOLDERS, alwaysAskLogon() ? kFolderListLogonMode : kFolderListMode, false);
  folders_->setKindMask(kFolderKinds);
  {
    CvWizardPageRecord record = cvPageRecord(kFolderPage, 0, texts::kRestorePathTitle,
                                             texts::kFolderDescription, kHelpFolder);
    CvWizardFilePage::initRecord(record, folders_, kFolderPageOptions);
    addPage(record);
  }
  archive_files_ = Processor::MakeRef<CvArchiveRestoreFileBrowser>(
      nullptr, app, this, 0, Processor::AutoRef<CvBrowser>(fileBrowser()));
  // The files to restore are the checked ones, with the unchecked ones inside them left out.
  archive_files_->setOptions(CvBrowser::BROWSE_CHOOSE_CHECKED | CvBrowser::BROWSE_TRISTATE);
  CvWizardPageRecord record =
      cvPageRecord(kFilesPage, 0, texts::kFilesTitle, texts::kFilesDescription, kHelpFiles);
  CvWizardFilePage::initRecord(record, archive_files_, kFilesPageOptions);
  addPage(record);
  record.id = kOldPlaceFilesPage;
  CvWizardFilePage::initRecord(record, archive_files_, kFilesPageOptions,
                               &CvWizardMergedFilePage::metaClass);
  addPage(record);
}

// The summary that lists the disk operations planned.
void CvRestoreSubwizard::addDetailedSummaryPage() {
  CvWizardPageRecord summary;
  summary.id = kSummaryPage;
  summary.flags = PAGE_WELCOME | PAGE_PROCEED;
  summary.helpContext = kHelpSummary;
  auto* content = IntroRoot(texts::kRestoreSummaryTitle);
  content->addSubitem(new CvWizardDASchedule(kScheduleOptions, false));
  ClosingRow(content, Text(texts::kSummaryProceed));
  summary.rootItem = content;
  addPage(summary);
}

Processor::AutoRef<DaProcessor::Restore> CvRestoreSubwizard::createOperation() {
  return Processor::MakeRef<CvImagerRestore>(this);
}

Processor::AutoRef<CvDaBrowser> CvRestoreSubwizard::archiveBrowser() {
  return Processor::AutoRef<CvDaBrowser>(source_view_.get());
}

Processor::AutoRef<DaProcessor::Callback> CvRestoreSubwizard::commitGuard() {
  return Processor::Query<DaProcessor::Callback>(callback_);
}

bool CvRestoreSubwizard::runCancelled() {
  const auto operation = wizardOperation();
  const auto* restore = dynamic_cast<CvImagerRestore*>(operation.get());
  return (restore && restore->cancelled()) || (check_before_ && check_before_->cancelled());
}

Processor::AutoRef<CvSkipNotingCallback> CvRestoreSubwizard::skipNoting() const {
  return Processor::AutoRef<CvSkipNotingCallback>(callback_);
}

int CvRestoreSubwizard::pointCount() {
  const auto target = getArchive();
  int count = 0;
  if (target && target->GetState() == DaProcessor::OpenResult::kDone) {
    for (const auto walk = target->CreatePitsIterator(); walk && walk->IsValid(); walk->Next()) {
      ++count;
    }
  }
  return count;
}

ErrorRef CvRestoreSubwizard::lostLaterPoints() {
  const auto target = getArchive();
  if (isPlaceSelected() || !target || target->GetState() != DaProcessor::OpenResult::kDone ||
      !target->GetStream()) {
    return {};
  }
  return DaProcessor::LostLaterPoints(*target->GetStream());
}

void CvRestoreSubwizard::tellLostLaterPoints() {
  const ErrorRef lost = lostLaterPoints();
  if (!lost) return;
  const auto target = getArchive();
  MessageBoxRequest::show(
      this, MessageBoxRequest::kWarning,
      formatMessage(UiString(texts::kLatestPointsLost),
                    {VariantPtr(Processor::MarkupLiteral(target->GetLocationText())),
                     VariantPtr(Processor::MarkupLiteral(Processor::ErrorDisplayText(lost)))}));
}

bool CvRestoreSubwizard::isFileRestore() {
  const auto target = getArchive();
  if (target && target->GetState() == DaProcessor::OpenResult::kDone &&
      target->GetKind() != DaProcessor::ArchiveKind::kImage) {
    return true;
  }
  return restoreTypeChoice == RESTORE_FILES;
}

plan::UnsupportedVolume CvRestoreSubwizard::archiveVolume() {
  const auto files = fileBrowser();
  CvFileBrowserItem* item = files ? files->getCurrentFileItem() : nullptr;
  if (!item) return plan::UnsupportedVolume::kNone;
  return plan::ClassifyArchiveVolume(item->getItemDirectory().get());
}

plan::ArchiveLocation CvRestoreSubwizard::archiveLocation() {
  const auto target = getArchive();
  if (isPlaceSelected()) {
    if (const auto place = selectedPlace()) place->Select();
    return plan::ArchiveLocation::InSelectedPlace();
  }
  file_object* directory =
      target && target->GetStream() ? target->GetStream()->GetDirectory() : nullptr;
  return directory ? plan::ArchiveLocation::InDirectory(*directory) : plan::ArchiveLocation{};
}

bool CvRestoreSubwizard::confirm(const Processor::String& question) {
  // "Да" and "Нет", the second the default: going over a Keepvault takes a deliberate yes.
  constexpr uint32_t kButtons =
      MessageBoxRequest::kYes | MessageBoxRequest::kNo | MessageBoxRequest::defaultIndex(1);
  return MessageBoxRequest::show(this, MessageBoxRequest::kQuestion, toUi(question), {},
                                 kButtons) == MessageBoxRequest::kYes;
}

void CvRestoreSubwizard::refuse(const plan::Verdict& verdict, TextId otherwise) {
  const UiString message = !verdict.message.isEmpty() ? toUi(verdict.message)
                           : otherwise != TextId{}    ? Text(otherwise)
                                                      : UiString();
  if (!message.empty()) MessageBoxRequest::show(this, MessageBoxRequest::kError, message);
}

std::unique_ptr<CvBrowserItem> CvRestoreSubwizard::chosenOf(CvDaRestoreBrowser& view) {
  if (auto* page = dynamic_cast<CvWizardDaSelectPage*>(currentPage())) {
    auto chosen = page->chosenItems();
    std::unique_ptr<CvBrowserItem> first;
    for (auto& item : chosen) {
      if (CvDaBrowser::isDisk(*item)) return std::move(item);
      if (!first) first = std::move(item);
    }
    if (first) return first;
  }
  if (auto disk = CvDaRestoreBrowser::firstSelectedDisk(view)) return disk;
  return view.getCurrent() ? view.getCurrent()->clone() : nullptr;
}

bool CvRestoreSubwizard::openLocalComputer() {
  if (!local_opened_) {
    if (!prepare()) return false;
    local_opened_ = true;
  }
  // The disk browser of the base shows the local computer.
  const Processor::AutoRef<CvDaBrowser> local = diskBrowser();
  const CvBrowserItem* root = local ? local->getRoot() : nullptr;
  if (root && (!target_view_->getRoot() || !target_view_->getRoot()->isSame(*root))) {
    target_view_->setRoot(*root);
  }
  target_view_->requestUpdate(CvBrowser::UPDATE_ALL);
  return true;
}

bool CvRestoreSubwizard::keepsOnlyTheKeepvault(const CvBrowserItem& disk) {
  if (!isPlaceSelected()) return false;
  bool only = false;
  callInWorker([&] {
    const DaProcessor::PushSelection kept;
    const uint32_t number = diskNumberOf(&disk);
    only = number && archiveLocation().IsOnlyPartitionOf(number);
    return true;
  });
  return only;
}

bool CvRestoreSubwizard::sourceIsDisk() {
  const CvBrowserItem* source = source_view_->lastChoice(true);
  return source && CvDaBrowser::isDisk(*source);
}

bool CvRestoreSubwizard::sourceIsMbr() {
  const CvBrowserItem* source = source_view_->lastChoice(true);
  return source && CvDaBrowser::isMbr(*source);
}

uint32_t CvRestoreSubwizard::diskNumberOf(const CvBrowserItem* item) {
  if (!item) return 0;
  const DaProcessor::PushSelection kept;
  if (!SelectItem(*item)) return 0;
  return da_api_get(DaId::cur_disk);
}

uint32_t CvRestoreSubwizard::sourceDisk(const CvBrowserItem* source) {
  if (!source || !selectArchiveInEngine()) return 0;
  return diskNumberOf(source);
}

// ---- Planning. The engine's part of each step runs on a worker, the window's part here.

// The partition chosen last starts its plan; nothing is planned yet.
bool CvRestoreSubwizard::recordSource() {
  const std::unique_ptr<CvBrowserItem> source = cvClone(source_view_->lastChoice(true));
  if (!source || CvDaBrowser::isDisk(*source) || CvDaBrowser::isMbr(*source)) return true;
  const plan::Resize resize =
      resizeChoice == RESIZE_YES ? plan::Resize::kProportional : plan::Resize::kNo;
  std::optional<plan::PartitionRestore> restore;
  const bool begun = callInWorker([&] {
    if (!selectArchiveInEngine() || !SelectItem(*source)) return false;
    restore = plan::PartitionRestore::Begin(da_api_get(DaId::id), resize);
    return restore.has_value();
  });
  if (!begun) return false;
  if (restore->resize_is_settled()) resizeChoice = RESIZE_NO;
  partitions_.push_back(std::move(*restore));
  return true;
}

// Only the places that can take the source may be chosen.
void CvRestoreSubwizard::markTargets(bool disks) {
  const std::unique_ptr<CvBrowserItem> source = cvClone(source_view_->lastChoice(true));
  const plan::Resize resize =
      resizeChoice == RESIZE_YES ? plan::Resize::kProportional : plan::Resize::kNo;
  plan::PartitionRestore* restore = currentPartition();
  std::vector<uint32_t> taken;
  for (size_t i = 0; i + 1 < partitions_.size(); ++i) taken.push_back(partitions_[i].item().new_id);
  std::vector<std::pair<uint32_t, plan::DiskFit>> disk_fits;
  callInWorker([&] {
    const plan::KeptSelection kept;
    if (disks) {
      const uint32_t from = sourceDisk(source.get());
      for (const uint32_t disk : plan::LocalDisks()) {
        disk_fits.emplace_back(disk, plan::FitOfTargetDisk(from, disk, resize));
      }
    }
    return true;
  });
  openLocalComputer();
  // The disks, or the regions of each disk with their disk, that the page shows.
  std::vector<std::unique_ptr<CvBrowserItem>> items;
  std::vector<const CvBrowserItem*> disk_of;
  std::vector<std::unique_ptr<CvBrowserItem>> region_disks;
  for (auto& disk : ChildrenOf(*target_view_, nullptr)) {
    if (!CvDaBrowser::isDisk(*disk)) continue;
    if (disks) {
      disk_of.push_back(disk.get());
      items.push_back(std::move(disk));
      continue;
    }
    for (auto& region : ChildrenOf(*target_view_, disk.get())) {
      if (!CvDaBrowser::isDiskSpace(*region)) continue;
      disk_of.push_back(disk.get());
      items.push_back(std::move(region));
    }
    region_disks.push_back(std::move(disk));
  }
  std::vector<char> usable(items.size(), 0);
  // For each item, why it cannot be chosen; unknown ones are refused without a word.
  std::vector<std::optional<plan::DiskFit>> fits(items.size());
  std::vector<std::optional<plan::PlaceFit>> place_fits(items.size());
  callInWorker([&] {
    const plan::KeptSelection kept;
    for (size_t i = 0; i < items.size(); ++i) {
      if (!SelectItem(*items[i])) continue;
      if (disks) {
        const uint32_t disk = da_api_get(DaId::cur_disk);
        const auto fit =
            std::ranges::find(disk_fits, disk, &std::pair<uint32_t, plan::DiskFit>::first);
        if (fit != disk_fits.end()) fits[i] = fit->second;
        usable[i] = fits[i] == plan::DiskFit::kFits;
      } else if (restore) {
        place_fits[i] = restore->FitOf(plan::Extent::OfSelection(), taken);
        usable[i] = place_fits[i] == plan::PlaceFit::kFits;
      }
    }
    return true;
  });
  UiString why;
  for (size_t i = 0; i < items.size(); ++i) {
    target_view_->mark(CvBrowser::MARK_DISABLED, *items[i], !usable[i], false);
    // A boot record is never a place for a partition, which the page's text says already.
    if (usable[i] || CvDaBrowser::isMbr(*items[i])) continue;
    if (!why.empty()) why += u"<br/>";
    why += disks ? unfitDiskText(*items[i], fits[i])
                 : unfitPlaceText(*items[i], *disk_of[i], place_fits[i]);
  }
  if (disks && unfit_disks_view_) unfit_disks_view_->setText(why);
  if (!disks) greyed_places_ = why;
  target_view_->requestUpdate(CvBrowser::UPDATE_ALL);
}

UiString CvRestoreSubwizard::unfitPlaceText(const CvBrowserItem& place, const CvBrowserItem& disk,
                                            std::optional<plan::PlaceFit> fit) {
  TextId reason = texts::kPlaceUnfit;
  switch (fit.value_or(plan::PlaceFit::kNoRoom)) {
    case plan::PlaceFit::kReadOnly:
      reason = texts::kPlaceUnfitReadOnly;
      break;
    case plan::PlaceFit::kTablesUnread:
      reason = texts::kPlaceUnfitTablesUnread;
      break;
    case plan::PlaceFit::kTaken:
      reason = texts::kPlaceUnfitTaken;
      break;
    case plan::PlaceFit::kSectorCopy:
      reason = texts::kPlaceUnfitSectorCopy;
      break;
    case plan::PlaceFit::kNoResize:
      reason = texts::kPlaceUnfitNoResize;
      break;
    case plan::PlaceFit::kTooSmall:
      reason = texts::kPlaceUnfitTooSmall;
      break;
    case plan::PlaceFit::kNoTableSlot:
      reason = texts::kPlaceUnfitNoSlot;
      break;
    case plan::PlaceFit::kNoRoom:
    case plan::PlaceFit::kFits:
      break;
  }
  const auto text_of = [](const CvBrowserItem& item, int column) {
    Processor::String text;
    const auto* row = dynamic_cast<const CvDaBrowserItem*>(&item);
    if (!row || !row->text(column, text)) text = Processor::String(u"?");
    return text;
  };
  return UiString(Processor::format_message(
      Processor::String(reason), Processor::MarkupLiteral(text_of(place, DaProcessor::kColumnName)),
      Processor::MarkupLiteral(text_of(disk, DaProcessor::kColumnNumber))));
}

UiString CvRestoreSubwizard::unfitDiskText(const CvBrowserItem& disk,
                                           std::optional<plan::DiskFit> fit) {
  TextId reason = texts::kDiskUnfit;
  switch (fit.value_or(plan::DiskFit::kFits)) {
    case plan::DiskFit::kPartialSource:
      reason = texts::kDiskUnfitPartialSource;
      break;
    case plan::DiskFit::kReadOnly:
      reason = texts::kTargetDiskUnwritable;
      break;
    case plan::DiskFit::kTablesUnread:
      reason = texts::kTargetDiskTablesUnread;
      break;
    case plan::DiskFit::kTooSmall:
      reason = texts::kDiskUnfitTooSmall;
      break;
    case plan::DiskFit::kOtherGeometry:
      reason = texts::kDiskUnfitGeometry;
      break;
    case plan::DiskFit::kNoRoom:
      reason = texts::kDiskUnfitNoRoom;
      break;
    case plan::DiskFit::kSectorCopy:
      reason = texts::kDiskUnfitSectorCopy;
      break;
    case plan::DiskFit::kFits:
      break;
  }
  return diskText(reason, disk);
}

UiString CvRestoreSubwizard::diskText(TextId pattern, const CvBrowserItem& disk) {
  Processor::String number;
  const auto* item = dynamic_cast<const CvDaBrowserItem*>(&disk);
  if (!item || !item->text(DaProcessor::kColumnNumber, number)) number = Processor::String(u"?");
  return UiString(
      Processor::format_message(Processor::String(pattern), Processor::MarkupLiteral(number)));
}

bool CvRestoreSubwizard::planOntoTarget() {
  std::unique_ptr<CvBrowserItem> target = chosenOf(*target_view_);
  if (!target) return false;
  const bool onto_disk = CvDaBrowser::isDisk(*target);
  if (onto_disk && sourceIsMbr()) {
    target_view_->pushChoice(std::move(target), true);
    return true;
  }
  plan::PartitionRestore* restore = onto_disk ? nullptr : currentPartition();
  if (!onto_disk && !restore) return false;
  const std::unique_ptr<CvBrowserItem> source = cvClone(source_view_->lastChoice(true));
  // The questions are boxes of their own, shown from the worker.
  const plan::Confirm ask = [this](const Processor::String& question) { return confirm(question); };
  plan::Verdict verdict;
  const bool accepted = callInWorker([&] {
    if (onto_disk) {
      const uint32_t from = sourceDisk(source.get());
      const uint32_t disk = diskNumberOf(target.get());
      if (!disk) return false;
      verdict = plan::CheckTargetDisk(from, disk, archiveLocation(), ask);
    } else {
      plan::Extent extent;
      {
        const DaProcessor::PushSelection kept;
        if (!SelectItem(*target)) return false;
        extent = plan::Extent::OfSelection();
      }
      verdict = restore->PlanOnto(extent, archiveLocation(), ask);
    }
    return verdict.accepted;
  });
  if (!accepted) {
    refuse(verdict, onto_disk ? TextId{} : texts::kCannotRestoreHere);
    return false;
  }
  if (!onto_disk) planned_.push_back({getCurrent(), Planned::kPartitionTarget});
  target_view_->pushChoice(std::move(target), true);
  return true;
}

bool CvRestoreSubwizard::completeItem() {
  const CvBrowserItem* target = target_view_->lastChoice(true);
  if (!target) return false;
  if (!CvDaBrowser::isDisk(*target)) {
    target_view_->pushChoice(completedObject(*target), false);
    return true;
  }
  const std::unique_ptr<CvBrowserItem> onto = target->clone();
  const std::unique_ptr<CvBrowserItem> source = cvClone(source_view_->lastChoice(true));
  const bool mbr = sourceIsMbr();
  const bool disk = sourceIsDisk();
  plan::Verdict verdict = plan::Verdict::Accepted();
  plan::LayoutResult layout;
  callInWorker([&] {
    const uint32_t from = sourceDisk(source.get());
    const uint32_t to = diskNumberOf(onto.get());
    if (mbr) {
      verdict = plan::PlanMbrRestore(from, to);
    } else if (disk) {
      layout = plan::PlanDiskRestore(from, to, archiveLocation());
    }
    return true;
  });
  if (!verdict) {
    refuse(verdict, texts::kCannotRestoreHere);
    return false;
  }
  if (!layout) {
    // A partition imaged sector by sector takes its old size or nothing: that is the reason then.
    MessageBoxRequest::show(
        this, MessageBoxRequest::kError,
        Text(layout.holds_sector_copy ? texts::kSectorCopyDoesNotFit : texts::kDiskDoesNotFit));
    return false;
  }
  planned_.push_back({getCurrent(), Planned::kStep});
  target_view_->pushChoice(completedObject(*onto), false);
  return true;
}

std::unique_ptr<CvBrowserItem> CvRestoreSubwizard::completedObject(const CvBrowserItem& target) {
  if (CvDaBrowser::isDisk(target)) return target.clone();
  const plan::PartitionRestore* restore = currentPartition();
  if (restore && restore->item().new_id) {
    const DaProcessor::PushSelection kept;
    da_api_set(DaId::id, restore->item().new_id);
    if (std::unique_ptr<CvBrowserItem> made = target_view_->currentSelectionItem()) return made;
  }
  return target.clone();
}

// Takes back what leaving `page` planned, newest first.
void CvRestoreSubwizard::undoStepsOf(int page) {
  while (!planned_.empty() && planned_.back().page == page) {
    if (planned_.back().kind == Planned::kPartitionTarget && !partitions_.empty()) {
      partitions_.back().UndoTarget();
    } else {
      plan::UndoRestoreStep();
    }
    planned_.pop_back();
  }
}

void CvRestoreSubwizard::forgetLocation() {
  forgetPlan();
  source_view_->clearSet(CvBrowser::MARK_CHECKED, true);
  da_api_reset();
  local_opened_ = false;
  resetLocation();
  keepvault_password_ = UiString();
  place_archive_password_ = UiString();
  if (const auto target = getArchive()) target->SetPassword({});
}

size_t CvRestoreSubwizard::placeArchives() {
  place_points_.clear();
  // Without a password, what the archive page's Next surveyed already.
  std::vector<DaProcessor::KeepvaultArchive> opened;
  if (!place_archive_password_.empty()) surveyPlace(place_archive_password_, opened);
  for (const auto& archive : place_archive_password_.empty() ? placeSurvey() : opened) {
    for (const auto& point : archive.points) place_points_.push_back(point.id);
  }
  if (place_points_.size() == 1) {
    pointInTime() = place_points_.front();
    place_point_taken_ = true;
  }
  return place_points_.size();
}

bool CvRestoreSubwizard::checkPassword(const UiString& text) {
  // With the Keepvault chosen, the archive password page is about the archives in it.
  if (isPlaceSelected() && getCurrent() == kArchivePasswordPage) return placeOpensWith(text);
  return CvArchiveSubwizard::checkPassword(text);
}

bool CvRestoreSubwizard::openPlacePoint(const Uuid& point) {
  const auto target = getArchive();
  if (target && target->SelectPit(point) && openArchive() == 0) return true;
  MessageBoxRequest::show(
      this, MessageBoxRequest::kError,
      Text(isPlaceSelected() ? texts::kKeepvaultArchiveNotOpened : texts::kPlaceArchiveNotOpened));
  return false;
}

void CvRestoreSubwizard::forgetPlan() {
  planned_.clear();
  partitions_.clear();
  while (source_view_->stackSize(true)) source_view_->popChoice(true);
  while (target_view_->stackSize(true)) target_view_->popChoice(true);
  while (target_view_->stackSize(false)) target_view_->popChoice(false);
}

// ---- The flow.
//
// A page's work stands in up to four places, which the header's table lists page by page: the
// decision after it (nextPage), the check as it is left and the set-up as the next page is entered
// (leavePage: checkLeaving, then prepareEntering), and what Back takes back (enterPage: backFrom
// the page left, then backTo the page shown again).

int CvRestoreSubwizard::nextPage(int index) {
  switch (index) {
    case kWizardBeforeFirst:
      if (hasParentWizard()) return kArchivePage;
      break;
    case kAfterArchive:
      if (isPlaceSelected() || !checkArchivePassword()) return kSkipArchivePassword;
      break;
    case kArchivePasswordPage:
      return afterArchivePassword();
    case kAfterLogonPage:
      if (!isPlaceSelected() || !checkArchivePassword()) return kSkipKeepvaultPassword;
      break;
    case kSkipKeepvaultPassword:
      return afterKeepvaultPassword();
    case kPointPage:
    case kPlacePointPage:
      if (pointInTime().IsNil()) return kWizardRefuse;
      break;
    case kAfterPoint:
      if (!isPlaceSelected()) return kAfterPlacePoint;
      // The one archive of the Keepvault is taken as if it had been chosen on its page.
      if (placeArchives() == 1) {
        return openPlacePoint(pointInTime()) ? kAfterPlacePoint : kWizardRefuse;
      }
      break;
    case kBeforeRestoreType:
      return beforeRestoreType();
    case kBeforeSource:
    case kBeforeNextSource:
    case kBeforePartitionTarget:
    case kBeforeDiskTarget:
    case kBeforeMbrTarget:
    case kBeforeClearTarget:
    case kBeforeClearDynamicTarget:
    case kBeforeType:
    case kBeforeFileSystem:
    case kBeforeSize:
    case kBeforeAnotherItem:
      // A restore of files passes the disk pages by: two on from the decision before such a page
      // is the decision after it.
      if (isFileRestore()) return index + 2;
      break;
    case kSourcePage:
    case kNextSourcePage:
      return afterSourceChoice();
    case kBeforeResize:
      return beforeResize();
    case kResizePage:
      return sourceIsDisk() ? kDiskTargetPage : kPartitionTargetPage;
    case kPartitionTargetPage:
      return afterPartitionTarget();
    case kDiskTargetPage:
      return afterDiskTarget();
    case kClearTargetPage:
    case kClearDynamicTargetPage:
      // Only a yes to deleting what the disk holds lets the restore go on.
      return clearTargetChoice == CLEAR_YES ? kAnotherItemPage : kWizardRefuse;
    case kMbrTargetPage:
      return kAnotherItemPage;
    case kBeforeRestorePath:
      return beforeRestorePath();
    case kBeforeFolder:
      return isFileRestore() && restorePathChoice == PATH_OTHER ? kFolderPage : kBeforeFiles;
    case kBeforeFiles:
      return isFileRestore() && restorePathChoice == PATH_OTHER ? kFilesPage : kBeforeOldPlaceFiles;
    case kBeforeOldPlaceFiles:
      return isFileRestore() && restorePathChoice == PATH_OLD ? kOldPlaceFilesPage
                                                              : kBeforeClearTarget;
    case kTypePage: {
      plan::PartitionRestore* restore = currentPartition();
      return restore && restore->OffersFileSystemChoice() ? kFileSystemPage : kSizePage;
    }
    case kFileSystemPage: {
      // A volume of a dynamic disk keeps the size of its place.
      const CvBrowserItem* target = target_view_->lastChoice(true);
      return target && CvDaBrowser::isEasyVolume(*target) ? letterDecision() : kSizePage;
    }
    case kSizePage:
      // The letter page is shown only when the wizard is made with kLetterPageOption: without it
      // the letters of restored partitions are the archive's.
      return letterDecision();
    case kBeforeLetter:
      return kBeforeAnotherItem;
    case kAnotherItemPage:
      if (anotherItemChoice == ANOTHER_YES) return kNextSourcePage;
      break;
    case kBeforeTransplant:
      return beforeTransplant();
    case kBeforeStorageDrivers:
      return transplantChoice == TRANSPLANT_YES ? kStorageDriversPage : kBeforeOptions;
    case kBeforeOverwrite:
      return isFileRestore() ? kOverwritePage : kAfterOverwrite;
    case kOverwritePage:
      return hasParentWizard() ? kWizardPastLast : kSummaryPage;
    default:
      break;
  }
  return onwards(index);
}

int CvRestoreSubwizard::onwards(int index) { return CvArchiveSubwizard::nextPage(index); }

// With the Keepvault chosen, the page asked for the password of its archives, which checkPassword
// tried: they are listed and opened with it.
int CvRestoreSubwizard::afterArchivePassword() {
  if (isPlaceSelected()) {
    place_archive_password_ = password().password;
    if (const auto target = getArchive()) target->SetPassword(toString(place_archive_password_));
    return kAfterPoint;
  }
  if (openArchive() != 0) return kWizardRefuse;
  return onwards(kArchivePasswordPage);
}

int CvRestoreSubwizard::afterKeepvaultPassword() {
  // Archives in the Keepvault that have a password of their own are listed only with it: it is
  // asked on the archive's password page, after the Keepvault's own.
  if (isPlaceSelected()) {
    return placeHoldsProtectedArchives() ? kArchivePasswordPage : kAfterPoint;
  }
  // Without a volume below later points, even a single point left is the user's to choose.
  return pointCount() > 1 || lostLaterPoints() ? kPointPage : kAfterPoint;
}

// A file archive asks for no kind of restore: it restores files.
int CvRestoreSubwizard::beforeRestoreType() {
  if (isPlaceSelected() && !openPlacePoint(pointInTime())) return kWizardRefuse;
  const auto target = getArchive();
  if (target && target->GetKind() != DaProcessor::ArchiveKind::kImage) return kAfterRestoreType;
  return kRestoreTypePage;
}

// Asked before the source page is left (takeChosenSource keeps the choice): the marks say what is
// being chosen. Where the resize is no question, the answer is taken here.
int CvRestoreSubwizard::afterSourceChoice() {
  const std::unique_ptr<CvBrowserItem> source = chosenOf(*source_view_);
  if (!source) return kWizardRefuse;
  if (CvDaBrowser::isMbr(*source)) return kMbrTargetPage;
  const auto partition = Processor::Query<DaProcessor::Partition>(CvDaBrowser::holderOf(*source));
  const int32_t media = archiveMediaKind();
  if (partition &&
      (partition->GetFileSystem() == resizer::FsType::kNone || partition->GetFsError() != 0)) {
    // A partition without a file system it can read keeps its size.
    resizeChoice = RESIZE_NO;
  } else if (isPlaceSelected() || media == kLocalDiskMedia || media == kLocalDiskMedia2) {
    resizeChoice = RESIZE_YES;
  } else {
    return kResizePage;
  }
  return CvDaBrowser::isDisk(*source) ? kDiskTargetPage : kPartitionTargetPage;
}

// The way to the resize page in the chain of decisions, which the source page's own answer passes
// by: an archive on removable media asks.
int CvRestoreSubwizard::beforeResize() {
  const int32_t media = archiveMediaKind();
  const bool other_media =
      media != kNoArchiveItem && (media < kRemovableMediaFirst || media > kRemovableMediaLast);
  return isFileRestore() || other_media ? kBeforePartitionTarget : kResizePage;
}

// The place chosen was marked when the page was left (planOntoTarget); a volume of a dynamic disk
// has no kind of partition to ask for.
int CvRestoreSubwizard::afterPartitionTarget() {
  const std::unique_ptr<CvBrowserItem> target = chosenOf(*target_view_);
  if (!target) return kWizardRefuse;
  if (!CvDaBrowser::isEasyVolume(*target)) return kTypePage;
  plan::PartitionRestore* restore = currentPartition();
  return restore && restore->OffersFileSystemChoice() ? kFileSystemPage : letterDecision();
}

// A disk whose partitions the restore deletes asks first, unless it holds only the Keepvault that
// the restore goes around. A region of a table that the engine does not read (a GPT, a dynamic
// disk's) holds partitions too, which the restore deletes as well.
int CvRestoreSubwizard::afterDiskTarget() {
  const std::unique_ptr<CvBrowserItem> target = chosenOf(*target_view_);
  if (!target) return kWizardRefuse;
  bool holds_partition = false;
  for (auto& region : ChildrenOf(*target_view_, target.get())) {
    holds_partition = holds_partition || CvDaBrowser::isPartition(*region) ||
                      CvDaBrowser::isUnsupportedRegion(*region);
  }
  if (!holds_partition || keepsOnlyTheKeepvault(*target)) return kAnotherItemPage;
  return CvDaBrowser::isEasyVolumeDisk(*target) ? kClearDynamicTargetPage : kClearTargetPage;
}

// The way into the file pages: the archive's tree is made here, and the files of an image go to
// another place, without the path page.
int CvRestoreSubwizard::beforeRestorePath() {
  if (!isFileRestore()) return kBeforeFolder;
  if (!prepareFileBrowser()) return kWizardRefuse;
  if (holdsOnlyMailSettings()) {
    MessageBoxRequest::show(this, MessageBoxRequest::kError, Text(texts::kMailSettingsOnly));
    return kWizardRefuse;
  }
  if (const auto target = getArchive();
      target && target->GetKind() == DaProcessor::ArchiveKind::kImage) {
    if (!user_path_choice_) user_path_choice_ = restorePathChoice;
    restorePathChoice = PATH_OTHER;
    return kBeforeFolder;
  }
  // A file archive after an image one: the path page shows what the user chose there.
  if (user_path_choice_) restorePathChoice = *std::exchange(user_path_choice_, std::nullopt);
  return onwards(kBeforeRestorePath);
}

// The driver pages are for a restore of disks that brings back a Windows.
int CvRestoreSubwizard::beforeTransplant() {
  bool offered = false;
  {
    const DaProcessor::PushSelection kept;
    selectArchiveInEngine();
    offered = !isFileRestore() && restoresWindows();
  }
  if (offered) return onwards(kBeforeTransplant);
  transplantChoice = TRANSPLANT_NO;
  return kBeforeStorageDrivers;
}

int CvRestoreSubwizard::leavePage(int index) {
  UiCorvaneApp* app = corvaneApp();
  std::optional<WaitCursorGuard> wait;
  if (app) wait.emplace(*app);
  const int current = getCurrent();
  if (current == kWelcomePage || (current < 0 && !isStandaloneRun())) {
    if (!openLocalComputer() && current == kWelcomePage) return 0;
  }
  if (!checkLeaving(current) || !prepareEntering(index)) return 0;
  return CvArchiveSubwizard::leavePage(index);
}

// The check of the page being left, and what leaving it plans; false keeps the wizard on it, after
// the message.
bool CvRestoreSubwizard::checkLeaving(int page) {
  switch (page) {
    case kArchivePage:
      return takeChosenArchive();
    case kKeepvaultPasswordPage:
      keepvault_password_ = password().password;
      return true;
    case kPointPage:
      return takeChosenPoint();
    case kPlacePointPage:
      return takePlacePoint();
    case kSourcePage:
    case kNextSourcePage:
      return takeChosenSource();
    case kPartitionTargetPage:
    case kDiskTargetPage:
    case kMbrTargetPage:
      return planOntoTarget();
    case kFolderPage:
      if (folders_->getCurrentPath().empty()) {
        MessageBoxRequest::show(this, MessageBoxRequest::kError,
                                Text(texts::kCannotRestoreFilesHere));
        return false;
      }
      return true;
    case kTypePage:
      return applyTypeChoice();
    case kFileSystemPage:
      return applyFileSystemChoice();
    case kSizePage:
      return applySizeChoice();
    case kLetterPage:
      applyLetterChoice();
      return true;
    case kAnotherItemPage:
      keepAnotherItemAnswer();
      if (anotherItemChoice == ANOTHER_YES) selectArchiveInEngine();
      return true;
    default:
      return true;
  }
}

// What the page about to be shown starts from; false keeps the wizard where it is.
bool CvRestoreSubwizard::prepareEntering(int page) {
  switch (page) {
    case kArchivePasswordPage:
      // The field shows the archives' password, never the Keepvault's.
      if (isPlaceSelected()) password().password = place_archive_password_;
      return true;
    case kPointPage:
      offerPoint();
      return true;
    case kPlacePointPage:
      offerPlacePoint();
      return true;
    case kSourcePage:
    case kNextSourcePage:
      prepareSourcePage();
      return true;
    case kPartitionTargetPage:
      // A new item: nothing that Back kept for an earlier one.
      kept_fs_.reset();
      if (!recordSource()) return false;
      markTargets(false);
      return true;
    case kDiskTargetPage:
      markTargets(true);
      return true;
    case kMbrTargetPage:
      openLocalComputer();
      return true;
    case kTypePage:
      showPlannedType();
      return true;
    case kSizePage:
      showKeptSizes();
      return true;
    case kLetterPage:
      showPlannedLetter();
      return true;
    case kAnotherItemPage:
      if (!completeItem()) return false;
      windows_list_.push_back(detectWindows() ? 1 : 0);
      showAnotherItemAnswer();
      return true;
    case kOptionsPage:
      optionWords[0] = isFileRestore() ? 0 : 1;
      showOptionEntries();
      return true;
    default:
      return true;
  }
}

// Which kind of archive the Keepvault holds is known once one of its points is open.
bool CvRestoreSubwizard::takeChosenArchive() {
  if (!cvAcceptChosenArchive(*this)) return false;
  const auto target = getArchive();
  if (isPlaceSelected() && target && target->GetState() == DaProcessor::OpenResult::kDone &&
      target->GetKind() != DaProcessor::ArchiveKind::kImage) {
    restoreTypeChoice = RESTORE_FILES;
  }
  return true;
}

// Why the point chosen on the archive's page of points cannot be restored; empty where it can.
UiString CvRestoreSubwizard::chosenPointUnrestorable() {
  const auto* list = point_list_ ? dynamic_cast<CvPitsList*>(point_list_->list()) : nullptr;
  return list ? list->unrestorableReason(pointInTime()) : UiString();
}

bool CvRestoreSubwizard::takeChosenPoint() {
  // Such a point is never opened: that would ask for the file that it needs.
  if (const UiString reason = chosenPointUnrestorable(); !reason.empty()) {
    MessageBoxRequest::show(this, MessageBoxRequest::kError, reason);
    return false;
  }
  point_history_.push_back(pointInTime());
  const auto target = getArchive();
  if (!target || !target->SelectPit(pointInTime()) || openArchive() != 0) {
    point_history_.pop_back();
    return false;
  }
  return true;
}

bool CvRestoreSubwizard::takePlacePoint() {
  place_history_.push_back(pointInTime());
  if (!openPlacePoint(pointInTime())) {
    place_history_.pop_back();
    return false;
  }
  return true;
}

bool CvRestoreSubwizard::takeChosenSource() {
  std::unique_ptr<CvBrowserItem> source = chosenOf(*source_view_);
  if (!source) return false;
  source_view_->pushChoice(std::move(source), true);
  return true;
}

// A step that leaving the current page planned, for Back to that page to take back; or why it
// could not be planned.
bool CvRestoreSubwizard::keepStep(const plan::Verdict& verdict, TextId otherwise) {
  if (!verdict) {
    refuse(verdict, otherwise);
    return false;
  }
  planned_.push_back({getCurrent(), Planned::kStep});
  return true;
}

bool CvRestoreSubwizard::applyTypeChoice() {
  plan::PartitionRestore* restore = currentPartition();
  if (!restore) return true;
  const plan::PartitionRole role =
      partitionTypeChoice == TYPE_LOGICAL  ? plan::PartitionRole::kLogical
      : partitionTypeChoice == TYPE_ACTIVE ? plan::PartitionRole::kActive
                                           : plan::PartitionRole::kPrimary;
  return keepStep(restore->ApplyType(role), TextId{});
}

bool CvRestoreSubwizard::applyFileSystemChoice() {
  plan::PartitionRestore* restore = currentPartition();
  CvResizeParamsFS* control = fileSystemControl();
  if (!restore || !control) return true;
  const resizer::FsType fs = control->chosenFsType();
  return keepStep(restore->ApplyFileSystem(fs, fsShortNameFor(fs, 0)), TextId{});
}

bool CvRestoreSubwizard::applySizeChoice() {
  plan::PartitionRestore* restore = currentPartition();
  if (!restore) return true;
  return keepStep(restore->ApplySize(da_api_get(DaId::full_begin), da_api_get(DaId::full_size)),
                  texts::kCannotChangeSize);
}

void CvRestoreSubwizard::applyLetterChoice() {
  plan::PartitionRestore* restore = currentPartition();
  if (!restore) return;
  restore->ApplyLetter(letterChoice == LETTER_ASSIGN ? char(letter) : 0);
  planned_.push_back({getCurrent(), Planned::kStep});
}

// The list offers the newest archive until the user picks another, of those that the password
// given opens.
void CvRestoreSubwizard::offerPlacePoint() {
  if (!place_points_.empty() &&
      (place_point_taken_ || std::ranges::count(place_points_, pointInTime()) == 0)) {
    pointInTime() = place_points_.back();
  }
  place_point_taken_ = false;
}

// The list offers the newest point until the user picks another of this archive: a point kept from
// an archive chosen before Back is none of its points. Where later points could not be read, the
// newest left is not the latest, and nothing is offered.
void CvRestoreSubwizard::offerPoint() {
  const auto target = getArchive();
  if (!target) return;
  const bool lost = bool(lostLaterPoints());
  Uuid newest;
  bool kept = false;
  for (auto walk = target->CreatePitsIterator(); walk && walk->IsValid(); walk->Next()) {
    if (const auto pit = walk->GetCurrentItem()) {
      newest = pit->GetId();
      kept = kept || newest == pointInTime();
    }
  }
  if (!kept && lost) {
    pointInTime() = {};
  } else if (!kept && !newest.IsNil()) {
    pointInTime() = newest;
  }
}

// The radios start from what the plan made of the partition.
void CvRestoreSubwizard::showPlannedType() {
  const plan::PartitionRestore* restore = currentPartition();
  if (!restore) return;
  const plan::RestoreItem& item = restore->item();
  partitionTypeChoice = item.active ? TYPE_ACTIVE : item.primary ? TYPE_PRIMARY : TYPE_LOGICAL;
}

// The radios and the list start from the partition's letter; the list offers the letters free
// beside it.
void CvRestoreSubwizard::showPlannedLetter() {
  const plan::PartitionRestore* restore = currentPartition();
  if (!restore) return;
  // What the user chose before going back stays the choice.
  const char own = kept_letter_ ? kept_letter_->second : restore->item().letter;
  const bool lettered = own >= 'C' && own <= 'Z';
  letterChoice = kept_letter_ ? kept_letter_->first : lettered ? LETTER_ASSIGN : LETTER_NONE;
  if (lettered) letter = uint8_t(own);
  kept_letter_.reset();
  da_api_set(DaId::id, restore->item().new_id);
}

bool CvRestoreSubwizard::enterPage(int index) {
  UiCorvaneApp* app = corvaneApp();
  std::optional<WaitCursorGuard> wait;
  if (app) wait.emplace(*app);
  backFrom(getCurrent(), index);
  // Back to `index`: what leaving it planned is taken back.
  undoStepsOf(index);
  // Entering the place page recorded the partition; Back past it forgets the record.
  if (getCurrent() == kPartitionTargetPage && !partitions_.empty()) partitions_.pop_back();
  backTo(index);
  return CvArchiveSubwizard::enterPage(index);
}

// Back from `page` to `to`: what the page shows now is kept for its next showing, and what entering
// it made goes.
void CvRestoreSubwizard::backFrom(int page, int to) {
  switch (page) {
    case kAnotherItemPage:
      // What the page's entering completed and its Windows flag go with it.
      keepAnotherItemAnswer();
      if (target_view_->lastChoice(true)) target_view_->popChoice(false);
      if (!windows_list_.empty()) windows_list_.pop_back();
      break;
    case kLetterPage:
      kept_letter_.emplace(letterChoice, char(letter));
      break;
    case kSizePage:
      kept_sizes_.emplace(da_api_get(DaId::full_begin), da_api_get(DaId::full_size));
      break;
    case kFileSystemPage:
      // The file system picked stays the choice when its page is shown again for the same item.
      if (CvResizeParamsFS* control = fileSystemControl()) kept_fs_ = control->chosenFsType();
      break;
    case kArchivePasswordPage:
      // Back from the archives' password to the Keepvault's: each page shows its own.
      if (!isPlaceSelected()) break;
      place_archive_password_ = password().password;
      if (to == kKeepvaultPasswordPage) password().password = keepvault_password_;
      break;
    default:
      break;
  }
  // Back to the file system or size page from a later one: what leaving it planned stays the
  // choice.
  if (page != kFileSystemPage && to == kFileSystemPage && currentPartition()) {
    kept_fs_ = currentPartition()->item().fs;
  }
  if (page != kSizePage && to == kSizePage && currentPartition()) {
    const plan::RestoreItem& item = currentPartition()->item();
    kept_sizes_.emplace(item.new_begin, item.new_size);
  }
}

// The page that Back shows again, as it was before it was left.
void CvRestoreSubwizard::backTo(int page) {
  switch (page) {
    case kPointPage:
      // Leaving it again pushes the point chosen then.
      if (!point_history_.empty()) point_history_.pop_back();
      if (!point_history_.empty()) pointInTime() = point_history_.back();
      break;
    case kPlacePointPage:
      backToPlacePoint();
      break;
    case kArchivePage:
      forgetLocation();
      break;
    case kSourcePage:
    case kNextSourcePage:
      kept_letter_.reset();
      // The page shows what was chosen on it, not the ticks of a later item's page.
      showChoiceAgain(*source_view_);
      source_view_->popChoice(true);
      selectArchiveInEngine();
      break;
    case kPartitionTargetPage:
    case kDiskTargetPage:
    case kMbrTargetPage:
      // Another place takes sizes and a file system of its own.
      kept_sizes_.reset();
      kept_fs_.reset();
      showChoiceAgain(*target_view_);
      target_view_->popChoice(true);
      openLocalComputer();
      break;
    case kSizePage:
      showKeptSizes();
      break;
    case kLetterPage:
      openLocalComputer();
      if (plan::PartitionRestore* restore = currentPartition()) {
        da_api_set(DaId::id, restore->item().new_id);
      }
      break;
    case kAnotherItemPage:
      showAnotherItemAnswer();
      break;
    default:
      break;
  }
}

// As Back to the archive page, but the passwords were given before this page and stay.
void CvRestoreSubwizard::backToPlacePoint() {
  if (!place_history_.empty()) place_history_.pop_back();
  if (!place_history_.empty()) pointInTime() = place_history_.back();
  const CvPasswordRecord given = password();
  const UiString own = keepvault_password_;
  const UiString archives = place_archive_password_;
  forgetLocation();
  password() = given;
  keepvault_password_ = own;
  place_archive_password_ = archives;
  if (const auto target = getArchive()) target->SetPassword(toString(archives));
}

// The place and size typed before Back went from the size page stay, where they still fit.
void CvRestoreSubwizard::showKeptSizes() {
  if (kept_sizes_ && currentPartition()) {
    const uint32_t begin = da_api_get(DaId::full_begin);
    const uint32_t size = da_api_get(DaId::full_size);
    da_api_set(DaId::begin, kept_sizes_->first);
    da_api_set(DaId::size, kept_sizes_->second);
    if (!da_api_get(DaId::is_context_filled).As<bool>()) {
      da_api_set(DaId::begin, begin);
      da_api_set(DaId::size, size);
    }
  }
  kept_sizes_.reset();
}

CvResizeParamsFS* CvRestoreSubwizard::fileSystemControl() {
  if (getCurrent() != kFileSystemPage) return nullptr;
  CvWizardPage* page = currentPage();
  return page && page->getFrame() ? findChild<CvResizeParamsFS>(page->getFrame()) : nullptr;
}

void CvRestoreSubwizard::showChoiceAgain(CvDaRestoreBrowser& view) {
  const std::unique_ptr<CvBrowserItem> chosen = cvClone(view.lastChoice(true));
  if (!chosen) return;
  if (view.getOptions() & CvBrowser::BROWSE_CHOOSE_CHECKED) {
    view.clearSet(CvBrowser::MARK_CHECKED, true);
    const auto tick = [&view](const CvBrowserItem& item) {
      view.checkItem(item, 0, true, CvBrowser::CHECK_ON);
    };
    tick(*chosen);
    // A disk's tick goes with those of its partitions.
    if (CvDaBrowser::isDisk(*chosen)) {
      for (auto& region : ChildrenOf(view, chosen.get())) {
        if (CvDaBrowser::isPartition(*region)) tick(*region);
      }
    }
  } else {
    view.clearSet(CvBrowser::MARK_SELECTED, true);
    view.mark(CvBrowser::MARK_SELECTED, *chosen, true, true);
  }
  view.setCurrentItem(chosen.get(), false);
}

// The another-item page is shown once for each item planned, and each showing keeps its own
// answer: Back to an earlier item shows what was answered for it, a later item starts from "no".
// The showing is told by the Windows flags, one for each item completed so far.
void CvRestoreSubwizard::keepAnotherItemAnswer() {
  if (windows_list_.empty()) return;
  const size_t visit = windows_list_.size() - 1;
  if (another_item_answers_.size() <= visit) another_item_answers_.resize(visit + 1, ANOTHER_NO);
  another_item_answers_[visit] = anotherItemChoice;
}

void CvRestoreSubwizard::showAnotherItemAnswer() {
  if (windows_list_.empty()) return;
  const size_t visit = windows_list_.size() - 1;
  anotherItemChoice =
      visit < another_item_answers_.size() ? another_item_answers_[visit] : int32_t(ANOTHER_NO);
}

void CvRestoreSubwizard::onPageReady(int index) {
  CvArchiveSubwizard::onPageReady(index);
  // Next waits for a choice on the pages of the two views.
  if (auto* page = dynamic_cast<CvWizardDaSelectPage*>(currentPage())) page->updateNextButton();
  if (index == kDiskTargetPage || index == kMbrTargetPage) {
    // What an earlier item chose on a page of places is no disk: the computer stands for no
    // choice until the user picks one.
    const CvBrowserItem* current = target_view_->getCurrent();
    const CvBrowserItem* computer = target_view_->getRoot();
    if ((!current || !CvDaBrowser::isDisk(*current)) && computer) {
      target_view_->setCurrentItem(computer, false);
    }
    updateTargetNext();
  }
  if (index == kClearTargetPage || index == kClearDynamicTargetPage) updateClearNext();
  if (index == kLetterPage) updateLetterBox();
  if (index == kPlacePointPage) {
    // Another password since the list was made lists other archives.
    CvWizardPage* page = currentPage();
    if (auto* list =
            page && page->getFrame() ? findChild<CvServicePitsList>(page->getFrame()) : nullptr) {
      list->rescan();
      list->setChosenPoint(pointInTime());
    }
  }
  if (index == kTypePage) updateTypeRadios();
  if (index == kPointPage || index == kPlacePointPage) updatePointNext();
  if (index == kPointPage) tellLostLaterPoints();
  if (index == kSizePage) updateSizeControl();
  if (index == kFileSystemPage && kept_fs_) {
    CvResizeParamsFS* control = fileSystemControl();
    UiRadioButton* button = control ? control->button(*kept_fs_) : nullptr;
    if (button && button->shown()) control->choose(*kept_fs_);
    kept_fs_.reset();
  }
  // The help of the options page follows the entry chosen on it.
  if (index == kOptionsPage && options_view_) options_view_->setHelpTarget(currentRecord());
}

void CvRestoreSubwizard::updateClearNext() {
  CvWizardButton* next = nextButton();
  CvWizardPageRecord* record = currentRecord();
  if (!next || !record) return;
  // The radios write their choice at each click.
  if (clearTargetChoice == CLEAR_YES) {
    next->enable();
  } else {
    next->disable();
  }
}

void CvRestoreSubwizard::updatePointNext() {
  CvWizardButton* next = nextButton();
  if (!next) return;
  const bool unrestorable = getCurrent() == kPointPage && !chosenPointUnrestorable().empty();
  if (pointInTime().IsNil() || unrestorable) {
    next->disable();
  } else {
    next->enable();
  }
}

void CvRestoreSubwizard::updateTypeRadios() {
  const plan::PartitionRestore* restore = currentPartition();
  if (!type_group_ || !restore) return;
  const plan::RestoreItem& item = restore->item();
  // A place that takes only one kind of partition leaves the user no choice of kind: only
  // whether a primary one is also the active one, and for a logical one nothing at all.
  const bool locked_logical = item.type_locked && partitionTypeChoice == TYPE_LOGICAL;
  const bool primary = !locked_logical && !item.may_be_active;
  const bool active = !locked_logical;
  const bool logical = !item.type_locked;
  for (CvWizardBaseSubitem* radio = type_group_->firstSubitem(); radio; radio = radio->getNext()) {
    const bool on = radio->id() == TYPE_ACTIVE    ? active
                    : radio->id() == TYPE_PRIMARY ? primary
                                                  : logical;
    if (on) {
      radio->enable();
    } else {
      radio->disable();
    }
  }
}

void CvRestoreSubwizard::updateSizeControl() {
  if (!size_item_) return;
  // A partition copied sector by sector, with no file system to resize, keeps its size.
  if (da_api_get(DaId::desired_fs).As<uint32_t>() != 0) {
    size_item_->enable();
  } else {
    size_item_->disable();
  }
}

void CvRestoreSubwizard::updateTargetNext() {
  CvWizardButton* next = nextButton();
  if (!next) return;
  const std::unique_ptr<CvBrowserItem> chosen = chosenOf(*target_view_);
  if (chosen && CvDaBrowser::isDisk(*chosen)) {
    next->enable();
  } else {
    next->disable();
  }
}

UiResult CvRestoreSubwizard::onPageCommand(UiObject* sender, int index, void* data) {
  const UiResult result = CvArchiveSubwizard::onPageCommand(sender, index, data);
  const int current = getCurrent();
  if (current == kClearTargetPage || current == kClearDynamicTargetPage) updateClearNext();
  if (current == kLetterPage) updateLetterBox();
  if (current == kPointPage || current == kPlacePointPage) updatePointNext();
  return result;
}

UiResult CvRestoreSubwizard::onViewChanged(const UiMessage& message) {
  const int current = getCurrent();
  const bool source_page = current == kSourcePage || current == kNextSourcePage;
  const bool target_page =
      current == kPartitionTargetPage || current == kDiskTargetPage || current == kMbrTargetPage;
  if ((message.id() == ID_SOURCE_VIEW && source_page) ||
      (message.id() == ID_TARGET_VIEW && target_page)) {
    noteCheck(message.id() == ID_SOURCE_VIEW);
  }
  if (auto* page = dynamic_cast<CvWizardDaSelectPage*>(currentPage())) page->updateNextButton();
  if (current == kDiskTargetPage || current == kMbrTargetPage) updateTargetNext();
  return 1;
}

void CvRestoreSubwizard::prepareSourcePage() {
  // What was chosen before shows as chosen; the ticks start afresh.
  source_view_->clearSet(CvBrowser::MARK_CHECKED, true);
  greyed_sources_ = UiString();
  if (!selectArchiveInEngine()) return;
  const plan::KeptSelection kept;
  for (auto& disk : ChildrenOf(*source_view_, nullptr)) {
    if (!CvDaBrowser::isDisk(*disk)) continue;
    // An archive of chosen partitions holds no whole disk to restore.
    std::optional<TextId> why = texts::kSourceDiskEmpty;
    if (SelectItem(*disk)) {
      const uint32_t number = da_api_get(DaId::cur_disk);
      if (!plan::DiskFacts::Of(number).whole) {
        why = texts::kSourceDiskPartial;
      } else if (!plan::PartitionsOf(number).empty()) {
        why.reset();
      }
    }
    source_view_->mark(CvBrowser::MARK_DISABLED, *disk, why.has_value(), false);
    if (!why) continue;
    if (!greyed_sources_.empty()) greyed_sources_ += u"<br/>";
    greyed_sources_ += diskText(*why, *disk);
  }
  source_view_->requestUpdate(CvBrowser::UPDATE_ALL);
}

// The notice of a tick is about an item of the browser's own set: the ticks that follow from it
// are made once the notice is over.
void CvRestoreSubwizard::noteCheck(bool source) {
  CvDaRestoreBrowser& view = source ? *source_view_ : *target_view_;
  const CvBrowser::Change& change = view.getLastChange();
  const bool checks =
      change.set == CvBrowser::MARK_CHECKED &&
      (change.code == CvBrowser::CHANGE_ADDED || change.code == CvBrowser::CHANGE_REMOVED);
  if (following_checks_ || !checks || !change.item) return;
  pending_checks_.push_back({change.item->clone(), change.code == CvBrowser::CHANGE_ADDED, source});
  if (auto* app = corvaneApp()) app->executeAsync(this, ID_FOLLOW_CHECKS, nullptr, nullptr, true);
}

UiResult CvRestoreSubwizard::onFollowChecks(const UiMessage& /*message*/) {
  std::vector<PendingCheck> pending = std::move(pending_checks_);
  pending_checks_.clear();
  following_checks_ = true;
  for (const PendingCheck& tick : pending) {
    CvDaRestoreBrowser& view = tick.source ? *source_view_ : *target_view_;
    const auto check = [&view](const CvBrowserItem& which, bool on) {
      view.checkItem(which, 0, true, on ? CvBrowser::CHECK_ON : CvBrowser::CHECK_OFF);
    };
    const auto check_partitions = [&](const CvBrowserItem& disk, bool on) {
      for (auto& region : ChildrenOf(view, &disk)) {
        if (CvDaBrowser::isPartition(*region)) check(*region, on);
      }
    };
    const CvBrowserItem& item = *tick.item;
    if (CvDaBrowser::isDisk(item)) {
      if (view.isMarked(CvBrowser::MARK_CHECKED, item) == tick.on) check_partitions(item, tick.on);
    } else if (tick.source && !tick.on && CvDaBrowser::isPartition(item)) {
      // A click on a partition of a ticked disk chooses that partition instead of the disk.
      const auto* region = dynamic_cast<const CvDaBrowserItem*>(&item);
      const CvBrowserItem* parent = region ? region->getParentItem() : nullptr;
      const std::unique_ptr<CvBrowserItem> disk = parent ? parent->clone() : nullptr;
      if (disk && view.isMarked(CvBrowser::MARK_CHECKED, *disk)) {
        check(*disk, false);
        check_partitions(*disk, false);
        check(item, true);
      }
    }
  }
  following_checks_ = false;
  if (auto* page = dynamic_cast<CvWizardDaSelectPage*>(currentPage())) page->updateNextButton();
  return 1;
}

// ---- Files.

bool CvRestoreSubwizard::prepareFileBrowser() {
  // Nothing of an earlier tree stays: its items stand in the folders of an archive or a point
  // that may be closed since, and what the user ticked, left out or chose there is no choice in
  // this one.
  archive_files_->setCurrentItem(nullptr, false);
  archive_files_->setFolderItem(nullptr, false);
  for (const int set : {CvBrowser::MARK_CHECKED, CvBrowser::MARK_EXCLUDED, CvBrowser::MARK_DISABLED,
                        CvBrowser::MARK_SELECTED}) {
    archive_files_->clearSet(set, false);
  }
  const auto restore = wizardOperation();
  std::unique_ptr<i_dir> root = restore ? restore->GetContentRoot() : nullptr;
  if (!root) {
    // The application's error report, under the message's own number, by which traces and the
    // settings name it.
    constexpr uint32_t kArchiveOpenError = 1013;
    if (UiCorvaneApp* app = corvaneApp()) {
      app->ask({.code = kArchiveOpenError,
                .message = CatalogueText(texts::kNotAnArchiveOrDamaged),
                .flags = Processor::MessageFlags::kIconError | Processor::MessageFlags::kOk,
                .caption = CatalogueText(texts::kArchiveOpenErrorTitle)});
    }
    return false;
  }
  const auto target = getArchive();
  CvArchiveRootFileBrowserItem top(CvDirectory(std::move(root)), *target);
  // The folder tree opens the root as it shows it.
  top.setFlags(top.getFlags() | CvFileBrowserItem::FLAG_EXPAND);
  archive_files_->setRoot(top);
  archive_files_->selectItem(top, 0, 0, false);
  archive_files_->setCurrentItem(&top, false);
  // Ticked and unticked again: no tick and no exclusion is left anywhere in the tree.
  archive_files_->checkItem(top, 0, false, CvBrowser::CHECK_ON);
  archive_files_->checkItem(top, 0, false, CvBrowser::CHECK_OFF);
  for (auto& child : ChildrenOf(*archive_files_, &top)) {
    const auto* file = dynamic_cast<const CvFileBrowserItem*>(child.get());
    if (!file) continue;
    const bool mail = file->rawKind() == kMailSettingsType || file->rawKind() == kMailAccountsType;
    archive_files_->checkItem(*child, 0, false, mail ? CvBrowser::CHECK_OFF : CvBrowser::CHECK_ON);
  }
  return true;
}

bool CvRestoreSubwizard::holdsOnlyMailSettings() { return HoldsOnlyMailSettings(*archive_files_); }

bool HoldsOnlyMailSettings(CvBrowser& browser) {
  const CvBrowserItem* root = browser.getRoot();
  if (!root) return false;
  bool any = false;
  for (auto& child : ChildrenOf(browser, root)) {
    // Every first-level item counts; only the file items among them are asked their type.
    any = true;
    const auto* file = dynamic_cast<const CvFileBrowserItem*>(child.get());
    if (file && file->rawKind() != kMailSettingsType) return false;
  }
  return any;
}

bool CvRestoreSubwizard::applyFileSelection() {
  const auto restore = wizardOperation();
  if (!restore) return false;
  DaProcessor::FileRestoreOptions& options = restore->file_options();
  if (!isFileRestore()) {
    // Disks chosen after Back from the file pages: the files that an earlier summary gave the
    // operation would make it a restore of files.
    options.include.clear();
    options.exclude.clear();
    options.destination = Processor::String();
    return true;
  }
  options.destination =
      restorePathChoice == PATH_OTHER ? toString(folders_->getCurrentPath()) : Processor::String();
  std::vector<std::unique_ptr<CvBrowserItem>> included;
  std::vector<std::unique_ptr<CvBrowserItem>> excluded;
  archive_files_->getMarked(CvBrowser::MARK_CHECKED, included);
  archive_files_->getMarked(CvBrowser::MARK_EXCLUDED, excluded);
  if (included.empty()) return false;
  options.include.clear();
  options.exclude.clear();
  for (const auto& item : included) options.include.push_back(ArchivePathOf(*item));
  for (const auto& item : excluded) options.exclude.push_back(ArchivePathOf(*item));
  return true;
}

// ---- The summary and the run.

UiString CvRestoreSubwizard::restoreDescription() {
  const auto target = getArchive();
  UiString name;
  // A restore of files names its archive in its own summary: its heading is the title alone.
  if (!isFileRestore()) {
    if (target) name = toUi(target->GetLocationText());
    // An archive of the Keepvault is located by the Keepvault's name already.
    if (isPlaceSelected() && name.empty()) name = Text(texts::kKeepvaultName);
  }
  // The name comes from the disk: it is shown as it stands, never read as markup.
  const UiString literal(DaProcessor::SummaryLiteral(Processor::String(name.view())));
  return formatMessage(
      Text(isFileRestore() ? texts::kFileRestoreDescription : texts::kPartitionRestoreDescription),
      {VariantPtr(literal), VariantPtr(int32_t(isPlaceSelected() ? 0 : 1))});
}

bool CvRestoreSubwizard::applySettings() {
  if (!CvArchiveSubwizard::applySettings()) return false;
  const Processor::AutoRef<Processor::Batch> batch = batchStatement();
  const auto restore = wizardOperation();
  if (!batch || !restore) return false;
  check_before_ = nullptr;
  if (additional_->verify_before_restore == 1) {
    const auto check = Processor::MakeRef<CvCheckBeforeRestore>(
        corvaneApp() ? corvaneApp()->getMessenger() : nullptr, skipNoting());
    // Nothing goes on as checked that was not: an archive of the Keepvault that the password
    // given does not open fails the check, and the restore does not start.
    check->RequireEveryArchive(true);
    check_before_ = check;
    applyArchiveLocation(check.get());
    check->SetPassword(restore->GetPassword());
    const auto stage = Processor::CreateBatchStage(Processor::Query<Processor::Interface>(check));
    stage->AppendOperation(Processor::Query<Processor::Operation>(check));
    batch->Append(stage);
  }
  if (!applyFileSelection()) return false;
  if (isFileRestore()) {
    restore->SetKeepSecurity(keepSecurity == 1);
    DaProcessor::FileRestoreOptions& options = restore->file_options();
    options.overwrite = overwriteMode == OVERWRITE_OLDER   ? DaProcessor::OverwriteMode::kOlder
                        : overwriteMode == OVERWRITE_NEVER ? DaProcessor::OverwriteMode::kNever
                                                           : DaProcessor::OverwriteMode::kAlways;
    options.renew_time = additional_->current_date == 1;
  }
  const auto operation = Processor::Query<Processor::Operation>(restore);
  const auto stage = Processor::CreateBatchStage(Processor::Query<Processor::Interface>(restore));
  // What is restored from where heads the restore's steps, in the summary and while it runs, and
  // the user confirms the point in time that goes back, and no other of the archive.
  UiString heading = restoreDescription();
  if (const auto archive = getArchive()) {
    if (auto point = findRestorePoint(*archive, archive->GetSelectedPitId())) {
      // Files go back one by one: the size of the point's partitions is not what is restored.
      if (isFileRestore()) point->bytes.reset();
      heading += restorePointSummary(*point);
    }
  }
  if (!heading.empty()) stage->SetName(toString(heading));
  stage->AppendOperation(operation);
  applyDriverInjection(*stage);
  batch->Append(stage);
  return true;
}

bool CvRestoreSubwizard::runBatch() {
  // The run starts here: taking the engine's plan reads the disks, and the user may pass over a
  // sector of them already.
  if (callback_) callback_->beginRun();
  restored_keepvault_.reset();
  keepvault_label_failure_ = UiString();
  const auto operation = wizardOperation();
  if (auto* restore = dynamic_cast<CvImagerRestore*>(operation.get())) restore->forgetRun();
  // The engine's plan goes with the operation; the run loads it again.
  if (!isFileRestore()) {
    const auto native = Processor::Query<DaProcessor::DaNativeBatch>(wizardOperation());
    if (!native || !native->CaptureJournal()) return false;
  }
  return CvArchiveSubwizard::runBatch();
}

namespace {

// The closing box's first line where all that a restore left out is kept: files with the zeros
// that the archive holds in place of what its backup could not read have a line of their own.
constexpr DamageKeptLines kDamageKeptLines = {
    .as_read = texts::kRestoreDoneKeptAsRead,
    .with_zeros = texts::kRestoreDoneKeptWithZeros,
    .cut = texts::kRestoreDoneKeptCut,
    .whole = texts::kRestoreDoneKeptWhole,
    .found = texts::kRestoreDoneFound,
    .in_ways = texts::kRestoreDoneKeptInWays,
};

}  // namespace

int32_t CvRestoreSubwizard::completeRun() {
  shortfall_ = {};
  const int32_t result = CvArchiveSubwizard::completeRun();
  const auto restore = wizardOperation();
  left_out_ = restore ? LeftOutText(restore->GetLeftOut()) : UiString();
  // The zeros that a disk or a partition goes back with cost it nothing where they stand for free
  // records or for a record restored from its sound copy: they are named, but no shortfall, as
  // the script judges them too.
  const auto written = Processor::Query<DaProcessor::Restore>(restore);
  left_out_costs_ =
      !left_out_.empty() && (!written || written->IsFileArchive() || written->CarriedStoredZeros());
  // All that it restored is there, but with the zeros that the backup wrote, or files of a
  // damaged volume kept as the backup or this run read them: the first line says how.
  const DaProcessor::LeftOut* left = restore ? &restore->GetLeftOut() : nullptr;
  damage_kept_ =
      left_out_costs_ && left && left->EntryCount() == 0 && left->FolderPartsLost().count == 0 &&
      (left->ZeroedFileCount() != 0 || left->KeptCount() != 0 || left->HasUnnamedDamage());
  if (damage_kept_) {
    std::optional<TextId> beside;
    if (left->ZeroedFileCount() != 0) {
      beside = texts::kRestoreDoneWithZeros;
    } else if (left->HasUnnamedDamage()) {
      beside = texts::kRestoreDoneUnnamedDamage;
    }
    damage_kept_text_ = DamageKeptText(left, kDamageKeptLines, /*as_read_too=*/false, beside);
  }
  chains_saved_ = left ? SavedChainsText(*left) : UiString();
  names_stood_in_ = left ? NamesStoodInText(*left) : UiString();
  // A volume restored as its image stored it holds the damage that its backup kept as read, or
  // the chains that no entry reached, which a volume written anew holds as found files.
  carried_ = {};
  if (written) {
    for (const auto* lines : {&written->FoundChainsWritten(), &written->DamageCarried()}) {
      for (const Processor::String& line : *lines) {
        if (!carried_.empty()) carried_ += u"\n\n";
        carried_ += UiString(Processor::MarkupLiteral(line));
      }
    }
  }
  // A sector passed over leaves zeros where data of the archive or of a disk were, a restore
  // lacks some of the files that the user chose, a target holds chains that the run did not
  // write, or a volume came back with the damage that its backup read: no success to tell.
  return shortfall_.Judge(
      result, callback_ && callback_->sectorsSkipped(),
      left_out_costs_ || !chains_saved_.empty() || !carried_.empty() || !names_stood_in_.empty());
}

UiString CvRestoreSubwizard::captionText(int result) {
  const bool keepvault = isPlaceSelected();
  switch (result) {
    case RUN_DONE: {
      UiString text = Text(keepvault ? texts::kKeepvaultRestoreDone : texts::kRestoreDone);
      const UiString vault = restoredKeepvaultText();
      // The system is back, but drivers that it was given lack files that were left out.
      const auto restore = wizardOperation();
      if (drivers_op_ && restore && restore->IsTransplantRestore() && drivers_op_->LeftOutFiles()) {
        text += u"\n\n";
        text += Text(texts::kDriverFilesLeftOut);
      }
      if (!vault.empty()) text += u"\n\n" + vault;
      // Zeros that cost the restored disks nothing are still named, as the script names them.
      if (!left_out_.empty()) text += u"\n\n" + left_out_;
      return text;
    }
    case RUN_FAILED:
      if (UiString why = checkBeforeFailureText(); !why.empty()) {
        // What the check read as zeros may be what it found wrong.
        if (callback_ && callback_->sectorsSkipped()) {
          why += u"\n\n" + callback_->skippedSectors().text();
        }
        return why;
      }
      [[fallthrough]];
    case RUN_CANCELLED: {
      const bool done = shortfall_.over_skips || shortfall_.with_omissions;
      UiString text = Text(result == RUN_CANCELLED ? texts::kOperationCancelled
                           : shortfall_.with_omissions
                               ? (damage_kept_             ? damage_kept_text_
                                  : left_out_costs_        ? texts::kRestoreDoneWithOmissions
                                  : !chains_saved_.empty() ? texts::kRestoreDoneChainsSaved
                                  : !carried_.empty()      ? texts::kRestoreDoneCarried
                                                           : texts::kRestoreDoneNamesStoodIn)
                           : keepvault && !done ? texts::kKeepvaultArchiveNotOpened
                                                : texts::kFinishedWithErrors);
      // A run stopped while it wrote the disks leaves them as far as it got, not as they were.
      const auto operation = wizardOperation();
      const auto* restore = dynamic_cast<const CvImagerRestore*>(operation.get());
      if (restore && restore->wroteDisks() && !done) {
        text += u"\n\n";
        text += Text(texts::kRestoreCutShort);
      } else if (restore && !done && operation &&
                 (!operation->IsFileArchive() || !restore->GetRefusal().isEmpty())) {
        // Stopped before the plan reached the disks, as at a volume of the archive not found, or
        // before a restore of files wrote any: the user is told why, where the restore said so,
        // and that the disks are as they were, which the refusal of a restore of files says itself.
        if (const Processor::String& why = restore->GetRefusal(); !why.isEmpty()) {
          text += u"\n\n" + UiString(Processor::MarkupLiteral(why));
        }
        if (!operation->IsFileArchive()) {
          text += u"\n\n";
          text += Text(texts::kNothingRestored);
        }
      }
      if (result == RUN_CANCELLED && restore) {
        // The file cut short, which is not on the target, and what stands there whole.
        if (const auto kept = DaProcessor::StoppedRestoreText(*restore, true); !kept.isEmpty()) {
          text += u"\n\n" + UiString(kept);
        }
      }
      // Only a Keepvault has archives that a check before the restore can leave shut.
      const UiString locked =
          check_before_ && result == RUN_FAILED
              ? UiString(check_before_->LockedArchivesText(!place_archive_password_.empty(), true))
              : UiString();
      if (!locked.empty()) text += u"\n\n" + locked;
      if (result == RUN_FAILED && callback_ && callback_->sectorsSkipped()) {
        text += u"\n\n" + callback_->skippedSectors().text();
      }
      // What was skipped is told however the run ended, as the script lists it.
      if (result == RUN_FAILED && !left_out_.empty()) text += u"\n\n" + left_out_;
      if (result == RUN_FAILED && !chains_saved_.empty()) text += u"\n\n" + chains_saved_;
      if (result == RUN_FAILED && !carried_.empty()) text += u"\n\n" + carried_;
      if (result == RUN_FAILED && !names_stood_in_.empty()) text += u"\n\n" + names_stood_in_;
      // A run that went to its end over what was passed over brought back a Keepvault as well,
      // which is found again only by its label.
      if (result == RUN_FAILED && done) {
        const UiString vault = restoredKeepvaultText();
        if (!vault.empty()) text += u"\n\n" + vault;
      }
      return text;
    }
    default:
      return {};
  }
}

// A check before the restore that failed stopped the run before the restore began: the closing
// box says in words what the check found and that the disks were left alone. The error's code is
// in the log. Empty for any other run.
UiString CvRestoreSubwizard::checkBeforeFailureText() {
  const auto operation = wizardOperation();
  const auto* restore = dynamic_cast<const CvImagerRestore*>(operation.get());
  // A Keepvault's check fails for the archives that its password leaves shut, which the general
  // closing text names.
  if (!check_before_ || !check_before_->failed() || !restore || restore->began() ||
      isPlaceSelected()) {
    return {};
  }
  const ErrorRef why = da_api_error() == DaError::kNone ? ErrorRef() : da_api_last_failure();
  // Zeros read in place of sectors passed over are no damage of the archive; the closing message
  // lists those sectors.
  if (callback_ && callback_->sectorsSkipped() &&
      (!why || callback_->skippedSectors().mayExplain(why))) {
    return Text(texts::kCheckBeforeRestoreFailed);
  }
  // A volume file that is missing is named with the points that need it, as the check found it.
  const Processor::String& missing = check_before_->MissingVolumesText();
  if (missing.isEmpty() && (!why || DaProcessor::IsDamage(why))) {
    return Text(texts::kCheckBeforeRestoreFoundDamage);
  }
  UiString text = Text(texts::kCheckBeforeRestoreFailed);
  const UiString words(missing.isEmpty() ? DaProcessor::ErrorText(why) : missing);
  // What the engine says is shown as it stands, never read as markup.
  if (!words.empty()) {
    text += u"\n\n" + UiString(Processor::MarkupLiteral(Processor::String(words.view())));
  }
  return text;
}

UiString CvRestoreSubwizard::restoredKeepvaultText() {
  // Labelling writes the disk: once a run, however often the text is asked for.
  if (!restored_keepvault_) labelRestoredKeepvaults();
  // The data are back, the Keepvault's label is not: the user is told both.
  if (!keepvault_label_failure_.empty()) {
    return formatMessage(Text(texts::kRestoredKeepvaultNotLabelled),
                         {VariantPtr(keepvault_label_failure_)});
  }
  if (!*restored_keepvault_) return {};
  return Text(da_api_get(DaId::deact_part).As<bool>() ? texts::kRestoredKeepvaultInactive
                                                      : texts::kRestoredKeepvault);
}

void CvRestoreSubwizard::labelRestoredKeepvaults() {
  try {
    restored_keepvault_ =
        CvDaRestoreBrowser::labelRestoredKeepvaults(source_view_.get(), target_view_.get());
  } catch (const Common::Error& failure) {
    // The restore itself is done: a label that could not be written is no failed restore.
    restored_keepvault_ = false;
    UiString why(DaProcessor::ErrorText(failure));
    if (why.empty()) why = UiString(Processor::FormatErrorChain(failure));
    // What the engine says is shown as it stands, never read as markup.
    keepvault_label_failure_ = UiString(Processor::MarkupLiteral(Processor::String(why.view())));
  }
}

uint32_t CvRestoreSubwizard::captionIcon(int result) {
  if (result == RUN_DONE && !keepvault_label_failure_.empty()) return MessageBoxRequest::kWarning;
  if (result == RUN_FAILED && shortfall_.with_omissions) return MessageBoxRequest::kWarning;
  // A restore cancelled after it began to write has left its disks unfit for use.
  const auto operation = wizardOperation();
  const auto* restore = dynamic_cast<const CvImagerRestore*>(operation.get());
  if (result == RUN_CANCELLED && restore && restore->wroteDisks())
    return MessageBoxRequest::kWarning;
  return CvArchiveSubwizard::captionIcon(result);
}

// ---- The wizard of the main window.

CvRestoreImageWizard::CvRestoreImageWizard(UiWindow* owner, uint32_t options)
    : CvRestoreSubwizard(owner, options) {
  setLooks();
  if (!(options & SUBWIZARD_NOT_STANDALONE)) addWelcomePage(kOwnWelcomeFlags | PAGE_KEEP);
  addSummaryPage(Text(texts::kRestoreSummaryTitle), false);
}

CvRestoreImageWizard::~CvRestoreImageWizard() = default;
