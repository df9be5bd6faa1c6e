#include "app/wizards/backup_subwizard.h"

#include <optional>

#include "app/disks/da_app.h"
#include "app/wizards/archive_password_pages.h"
#include "app/wizards/backup_compress_page.h"
#include "app/wizards/backup_file_page.h"
#include "app/wizards/backup_mode_page.h"
#include "app/wizards/backup_select_page.h"
#include "app/wizards/backup_source_file_list.h"
#include "app/wizards/backup_split_page.h"
#include "app/wizards/filter_page.h"
#include "app/wizards/imager_operations.h"
#include "app/wizards/left_out_text.h"
#include "app/wizards/manage_hidden_wizard.h"
#include "app/wizards/option_items.h"
#include "app/wizards/other_options_page.h"
#include "app/wizards/page_heading.h"
#include "app/wizards/source_file_page.h"
#include "disks/mount/volume_mount_manager.h"
#include "framework/batch/batch.h"
#include "framework/batch/batch_texts.h"
#include "framework/text/markup_literal.h"
#include "framework/text/trace_dispatcher.h"
#include "gui/application/variant_ptr.h"
#include "gui/browser/file_browser_item.h"
#include "gui/dialogs/message_box.h"
#include "gui/lists/text_field.h"
#include "gui/widgets/label.h"
#include "gui/wizard/page_items.h"
#include "gui/wizard/page_subitems.h"
#include "gui/wizard/property_subwizard.h"
#include "operations/backup/archive_pit.h"
#include "operations/backup/helpers.h"
#include "operations/backup/image_texts.h"
#include "operations/backup/kept_damage.h"
#include "operations/model/regions.h"
#include "runtime/base/file_error.h"
#include "texts/backup.h"
#include "texts/backup_wizard.h"
#include "texts/check_wizard.h"
#include "texts/disk_app.h"
#include "texts/option_pages.h"

UI_DEFINE_CLASS(CvBackupSubwizard, CvArchiveSubwizard<DaProcessor::Backup>);

namespace {

using DaProcessor::BackupKind;

// Page flags and item options.
constexpr uint32_t kChoicePageFlags = 0x80000;
constexpr uint32_t kKindDescriptionOptions = 0x3C03;
constexpr uint32_t kSelectPageOptions = DASELECT_TOTAL | DASELECT_LIST_OPTION | 0x10;
constexpr uint32_t kSourcePageOptions = 0x6D04;
constexpr uint32_t kArchivePageOptions = 0x14675;
constexpr uint32_t kArchivePageOptionsReadOnly = 0x14635;
constexpr uint32_t kOptionsViewOptions = 0x0C2B;
constexpr uint32_t kCommentOptions = FRAME_SUNKEN | LAYOUT_FILL_X;
constexpr int kCommentColumns = 50;
// The longest comment: the archive keeps it in a record of its own, which has room for this many
// characters of ordinary text.
constexpr int kCommentLimit = 0x4000;
// The drives that the archive page lists once the settings are applied: optical writers, and no
// drive that only reads discs.
constexpr uint32_t kTargetBrowserKinds = 0x1EF;
// The kinds that the disk selection does not show.
constexpr CvDaBrowser::HolderType kHiddenKinds[] = {CvDaBrowser::HolderType::kMbr,
                                                    CvDaBrowser::HolderType::kGptDisk,
                                                    CvDaBrowser::HolderType::kDynamicDisk};

// The pages' help topics.
enum : int {
  HELP_KIND = 100024,
  HELP_DISKS = 100010,
  HELP_FILES = 100012,
  HELP_EXCLUSION = 100025,
  HELP_ARCHIVE = 100029,
  HELP_MODE = 100011,
  HELP_PASSWORD = 100021,
  HELP_COMMENT = 100022,
  HELP_OPTIONS = 100028,
};

// The rotation of a full backup: its catalogue texts by mode.
constexpr TextId kModeTexts[6] = {texts::kModeFull,         texts::kModeFullDescription,
                                  texts::kModeIncremental,  texts::kModeIncrementalDescription,
                                  texts::kModeDifferential, texts::kModeDifferentialDescription};
constexpr TextId kVaultModeTexts[6] = {
    texts::kVaultModeFull,         texts::kVaultModeFullDescription,
    texts::kVaultModeIncremental,  texts::kVaultModeIncrementalDescription,
    texts::kVaultModeDifferential, texts::kVaultModeDifferentialDescription};

constexpr int kTraceLevel = 4;
constexpr int kTraceCategory = 100;

Processor::String toString(const UiString& text) { return Processor::String(text.view()); }

bool isNotAnArchive(uint32_t code) {
  return code == uint32_t(FileError::kDamaged) || code == uint32_t(FileError::kNotSupported) ||
         code == uint32_t(FileError::kNotLastVolume);
}

bool startsWithFolder(const UiString& path, const UiString& folder) {
  std::u16string a(path.view());
  std::u16string b(folder.view());
  while (!b.empty() && b.back() == u'\\') b.pop_back();
  if (b.empty() || a.size() <= b.size()) return false;
  const auto lower = [](char16_t c) -> char16_t {
    if (c >= u'A' && c <= u'Z') return c - u'A' + u'a';
    if (c >= u'А' && c <= u'Я') return c - u'А' + u'а';
    return c;
  };
  for (size_t i = 0; i < b.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return a[b.size()] == u'\\';
}

// One radio of a choice page: the value it stores, its label and its description.
struct Choice {
  int32_t value;
  TextId label;
  TextId description;
};

// A choice of radios bound to `value`, with the description of the one chosen below them.
CvWizardBaseItem* choiceItem(int32_t* value, TextId caption,
                             std::initializer_list<Choice> choices) {
  auto* choice = new CvWizardChooseItem(nullptr, value, UiString(caption));
  for (const Choice& radio : choices) {
    choice->addSubitem(new CvWizardRadio(radio.value, UiString(radio.label),
                                         UiString(radio.description), 0, nullptr));
  }
  auto* box = new CvWizardVerticalItem(choice, value, UiString());
  box->addSubitem(new CvWizardDescription(choice, nullptr, kKindDescriptionOptions));
  return choice;
}

}  // namespace

CvBackupSubwizard::CvBackupSubwizard(UiWindow* owner, uint32_t options,
                                     Processor::AutoRef<Processor::Batch> batch)
    : CvArchiveSubwizard(owner, options | SUBWIZARD_PLACES_ROOT, std::move(batch)),
      target_mode_((options & kKeepvaultTarget) ? TARGET_KEEPVAULT : TARGET_EXISTING),
      exclusion_masks_(CvSVFilterPage::defaultMasks()),
      additional_options_(std::make_unique<Stelvarin::BackupAdditionalOptions>()),
      callback_(Processor::MakeRef<CvSkipNotingCallback>(daApp() ? daApp()->commit() : nullptr,
                                                         daApp())) {
  if (CvDaApp* app = daApp()) {
    sector_answers_ = std::make_unique<CvOpeningAnswers::Scope>(app->sectorAnswers());
  }
  additional_options_->second = 2;
  addPages();
}

// The Keepvault wizard goes before the pages that it shares.
CvBackupSubwizard::~CvBackupSubwizard() { keepvault_page_.reset(); }

Processor::AutoRef<DaProcessor::Backup> CvBackupSubwizard::createOperation() {
  return Processor::MakeRef<CvImagerBackup>(this, callback_);
}

// ---- The pages.

void CvBackupSubwizard::addPages() {
  {
    CvWizardPageRecord record = cvPageRecord(kKindPage, kChoicePageFlags, texts::kBackupKindTitle,
                                             texts::kBackupKindDescription, HELP_KIND);
    record.rootItem =
        choiceItem(&backup_kind_, texts::kBackupKindCaption,
                   {{KIND_DISKS, texts::kKindMyComputer, texts::kKindMyComputerDescription},
                    {KIND_FILES, texts::kKindMyData, texts::kKindMyDataDescription}});
    addPage(record);
  }
  if (const Processor::AutoRef<CvDaBrowser> disks = diskBrowser()) {
    for (const auto kind : kHiddenKinds) disks->setUnavailableKind(int(kind), false, false);
    // The window's easy volumes are those that fill a disk without a table: each is imaged as a
    // partition is.
    disks->setDisabledKind(int(CvDaBrowser::HolderType::kEasyVolume), true, false);
    // Such a volume is shown once, by its letter and its own size, not also as its disk's region.
    disks->setDisksOfWholeVolumesShown(false);
    CvWizardPageRecord record = cvPageRecord(kDisksPage, 0, texts::kSelectPartitionsTitle,
                                             texts::kSelectPartitionsDescription, HELP_DISKS);
    CvBackupSelectPage::describe(record, disks.get(), UiString(texts::kSelectPartitionsList),
                                 kSelectPageOptions);
    addPage(record);
  }
  {
    CvWizardPageRecord record = cvPageRecord(kFilesPage, 0, texts::kSourceFilesTitle,
                                             texts::kSourceFilesDescription, HELP_FILES);
    CvSVWizardSourceFilePage::describe(record, sourceBrowser(), kSourcePageOptions);
    addPage(record);
  }
  {
    CvWizardPageRecord record = cvPageRecord(kExclusionPage, 0, texts::kExclusionTitle,
                                             texts::kExclusionDescription, HELP_EXCLUSION);
    CvSVFilterPage::attachToItem(record, &exclusion_flags_, &exclusion_masks_,
                                 CvSVFilterPage::kWizardMode);
    addPage(record);
  }
  {
    CvWizardPageRecord record =
        cvPageRecord(kArchivePage, kChoicePageFlags, texts::kArchivePlaceTitle,
                     texts::kArchivePlaceDescription, HELP_ARCHIVE);
    const uint32_t options =
        (getOptions() & kReadOnlyHosts) ? kArchivePageOptionsReadOnly : kArchivePageOptions;
    CvBackupFilePage::initRecord(record, fileBrowser(), options, diskBrowser().get(), nullptr,
                                 &CvCreateImageFilePage::metaClass);
    addPage(record);
  }
  addModePage(kModePage, kModeTexts);
  addModePage(kKeepvaultModePage, kVaultModeTexts);
  if (getOptions() & kPolicyPage) {
    incremental_limit_ = 0;
    incremental_limit_on_ = false;
    differential_limit_ = 0;
    differential_limit_on_ = false;
    CvWizardPageRecord record =
        cvPageRecord(kPolicyPageId, 0, texts::kPolicyTitle, texts::kPolicyDescription, HELP_MODE);
    CvSVBackupModePage::attachToItem(record, &backup_mode_, &incremental_limit_,
                                     &incremental_limit_on_, &differential_limit_,
                                     &differential_limit_on_);
    addPage(record);
  }
  addOptionsPage();

  CvWizardPageRecord existing =
      cvPageRecord(kExistingPasswordPage, kChoicePageFlags, texts::kBackupProtectionTitle,
                   texts::kBackupProtectionDescription, HELP_PASSWORD);
  CvBackupPasswordPage::describe(existing, &password(), ARCHIVE_PASSWORD_EXISTING);
  addPage(existing);
  existing.id = kVaultArchivePasswordPage;
  CvBackupPasswordPage::describe(existing, &password(),
                                 ARCHIVE_PASSWORD_EXISTING | ARCHIVE_PASSWORD_MAYBE);
  addPage(existing);

  CvWizardPageRecord keepvault =
      cvPageRecord(kKeepvaultPasswordPage, kChoicePageFlags, texts::kKeepvaultProtectionTitle,
                   texts::kKeepvaultIsProtected, HELP_PASSWORD);
  CvArchivePasswordPage::describe(keepvault, &password(),
                                  ARCHIVE_PASSWORD_EXISTING | PASSWORD_QUESTION,
                                  &CvArchiveKPVPasswordPage::metaClass);
  addPage(keepvault);

  CvWizardPageRecord comment = cvPageRecord(kCommentPage, kChoicePageFlags, texts::kCommentTitle,
                                            texts::kCommentDescription, HELP_COMMENT);
  auto* fields = new CvWizardVerticalItem(nullptr, nullptr, UiString());
  fields->addSubitem(new CvWizardTextField(
      &comment_, kCommentColumns, UiString(texts::kCommentLabel), kCommentOptions, kCommentLimit));
  comment.rootItem = fields;
  addPage(comment);

  // The Keepvault wizard, embedded, without a summary, over this wizard's batch.
  keepvault_page_ = std::make_unique<CvManageHiddenSubwizard>(
      this, CvManageHiddenSubwizard::kHosted, batchStatement());
  CvWizardPageRecord creation;
  creation.id = kKeepvaultCreationPage;
  creation.kind = PAGE_KIND_SUBWIZARD;
  creation.subwizard = keepvault_page_.get();
  addPage(creation);
}

void CvBackupSubwizard::addModePage(int id, const TextId (&mode_texts)[6]) {
  CvWizardPageRecord record = cvPageRecord(id, kChoicePageFlags, texts::kBackupModeTitle,
                                           texts::kBackupModeDescription, HELP_MODE);
  record.rootItem = choiceItem(&backup_mode_, texts::kBackupModeCaption,
                               {{MODE_FULL, mode_texts[0], mode_texts[1]},
                                {MODE_INCREMENTAL, mode_texts[2], mode_texts[3]},
                                {MODE_DIFFERENTIAL, mode_texts[4], mode_texts[5]}});
  addPage(record);
}

void CvBackupSubwizard::addOptionsPage() {
  CvWizardPageRecord record =
      cvPageRecord(kOptionsPage, kChoicePageFlags, texts::kBackupOptionsTitle,
                   texts::kBackupOptionsDescription, HELP_OPTIONS);
  auto* column = new CvWizardVerticalItem(nullptr, nullptr, UiString());
  auto* view = new CvWizardPropertyViewItem(kOptionsViewOptions);
  CvOptionPageDescription description(getApp(), this, CvOptionPageDescription::kBackupWizard);
  protection_item_ =
      makeArchiveProtectionItem(description, &password(), CvBackupPasswordPage::metaClass);
  view->addPropertyItem(protection_item_);
  view->addPropertyItem(makeCompressionItem(description, [this](CvWizardPageRecord& page) {
    CvBackupCompressPage::attachToItem(page, fileBrowser().get(), diskBrowser().get(),
                                       &compression_level_, &options_mode_);
  }));
  split_item_ = makeSplitItem(description, [this](CvWizardPageRecord& page) {
    CvBackupSplitPage::attachToItem(page, &volume_size_);
  });
  view->addPropertyItem(split_item_);
  if (!(getOptions() & kNoAdditionalSettings)) {
    view->addPropertyItem(makeBackupOptionsItem(description, additional_options_.get()));
  }
  column->addSubitem(view);
  record.rootItem = column;
  addPage(record);
}

Processor::AutoRef<BackupSourceFileList> CvBackupSubwizard::sourceBrowser() {
  if (!source_browser_) {
    source_browser_ = BackupSourceFileList::create(getApp(), this, 0, 1, false);
    if (source_browser_) {
      // A ticked folder is backed up whole but for what is unticked inside it, and its boxes say
      // so: its children show ticked, and a folder with something ticked or unticked inside it
      // shows partly ticked.
      source_browser_->setOptions(source_browser_->getOptions() | CvBrowser::BROWSE_CHOOSE_CHECKED |
                                  CvBrowser::BROWSE_TRISTATE);
    }
  }
  return source_browser_;
}

bool CvBackupSubwizard::removableTarget() {
  return isOtherTargetSelected() && !isPlaceSelected() && !isExtraTargetSelected() &&
         !isMedia132Selected();
}

// ---- Navigation.

int CvBackupSubwizard::nextPage(int index) {
  switch (index) {
    case kBeforeDisks:
      if (backup_kind_ != KIND_DISKS) return kBeforeFiles;
      break;
    case kBeforeFiles:
      if (backup_kind_ != KIND_FILES) return kBeforeExclusion;
      break;
    case kBeforeExclusion:
      if (backup_kind_ != KIND_FILES) return kAfterExclusion;
      break;
    case kAfterArchive:
      // The Keepvault is chosen but does not exist yet.
      if (!isPlaceSelected() || selectedPlace()) return kAfterCreation;
      if (target_mode_ == TARGET_KEEPVAULT) {
        MessageBoxRequest::show(this, MessageBoxRequest::kWarning,
                                UiString(texts::kKeepvaultMissingNote));
        return kAfterCreation;
      }
      // Yes makes it on the way: the Keepvault wizard's pages.
      if (ask(MessageBoxRequest::kQuestion, UiString(texts::kKeepvaultMissingQuestion)) !=
          MessageBoxRequest::kYes) {
        return kWizardRefuse;
      }
      break;
    case kAfterCreation: {
      const auto target = getArchive();
      if (isPlaceSelected() || isExtraTargetSelected() || (target && isArchiveUsable(*target)) ||
          ((getOptions() & kPolicyPage) && isTargetQuery3Selected())) {
        return kBeforeVaultMode;
      }
      break;
    }
    case kBeforeVaultMode:
      if (!isPlaceSelected()) return kAfterVaultMode;
      break;
    case kAfterVaultMode:
      if (!isExtraTargetSelected()) return kBeforePolicy;
      break;
    case kBeforePolicy:
      if (!((getOptions() & kPolicyPage) && isTargetQuery3Selected())) return kAfterPolicy;
      break;
    case kBeforeExistingPassword:
      if (target_mode_ == TARGET_KEEPVAULT || backup_mode_ == MODE_FULL || isPlaceSelected() ||
          !checkArchivePassword()) {
        return kBeforeVaultArchivePassword;
      }
      break;
    case kBeforeVaultArchivePassword:
      // The Keepvault's archive that the backup adds to may have a password of its own, which the
      // backup needs to read it.
      if (isPlaceSelected() && backup_mode_ != MODE_FULL && extendsProtectedVaultArchive()) break;
      if (isPlaceSelected()) vault_archive_password_ = UiString();
      if (target_mode_ != TARGET_KEEPVAULT || backup_mode_ == MODE_FULL || isPlaceSelected()) {
        return kBeforeKeepvaultPassword;
      }
      break;
    case kBeforeKeepvaultPassword:
      if (!isPlaceSelected() || checkPassword(UiString())) return kAfterPasswords;
      password() = {};
      break;
    default:
      break;
  }
  return CvArchiveSubwizard::nextPage(index);
}

// Yes or No. A question whose yes replaces a file is a warning.
intptr_t CvBackupSubwizard::ask(uint32_t kind, const UiString& text) {
  return MessageBoxRequest::show(this, kind, text, {},
                                 MessageBoxRequest::kYes | MessageBoxRequest::kNo) &
         ~MessageBoxRequest::kDontShowTicked;
}

int CvBackupSubwizard::leavePage(int index) {
  const int current = getCurrent();
  if (current == kKeepvaultCreationPage && index != kKeepvaultCreationPage) {
    if (keepvault_page_->hasWork() && !keepvault_page_->startFirstStep()) return kWizardRefuse;
    setTitle(saved_title_);
  }
  if (current == kArchivePage && backup_kind_ == KIND_FILES && archiveInsideSources()) {
    MessageBoxRequest::show(this, MessageBoxRequest::kError,
                            UiString(texts::kArchiveInsideSources));
    return kWizardRefuse;
  }
  if (current == kModePage && index > current && !checkChosenMode()) return kWizardRefuse;
  // An image keeps its comment in a record of limited bytes, which some characters fill sooner
  // than the field's count of characters tells; this is where the user can still shorten it.
  if (current == kCommentPage && index > current && backup_kind_ != KIND_FILES &&
      !DaProcessor::ImageDescriptionFits(toString(comment_))) {
    MessageBoxRequest::show(this, MessageBoxRequest::kError, UiString(texts::kCommentTooLong));
    return kWizardRefuse;
  }
  if (current == kKeepvaultModePage || current == kPolicyPageId) {
    if (auto backup = wizardOperation()) backup->options().rotation = fullBackupLimit();
  }

  switch (index) {
    case kDisksPage:
      if (!prepare()) return kWizardRefuse;
      break;
    case kFilesPage:
      if (!prepare()) return kWizardRefuse;
      if (backup_kind_ == KIND_FILES) sourceBrowser();
      break;
    case kModePage:
      if (target_mode_ != TARGET_KEEPVAULT) {
        const int answer = probeTarget();
        if (answer != 1) return answer;
      }
      break;
    case kOptionsPage:
      options_mode_ = (backup_kind_ == KIND_DISKS && !(getOptions() & kNoPassword)) ? 0 : 1;
      // What the target offers is decided afresh: the target may have changed since.
      additional_options_->flags = 0;
      if (isExtraTargetSelected())
        additional_options_->flags |= CvWizardOtherOptionsPage::kExtraTarget;
      {
        const bool place = isPlaceSelected();
        // A new password is only for a new full archive: an extended one keeps its own, which the
        // password page took into the same record, and the Keepvault keeps its own too.
        protection_item_->setEnabled(backup_mode_ == MODE_FULL && !place);
        // Removable media end a volume where the medium is full; the Keepvault keeps its volumes.
        const bool removable = removableTarget();
        if (removable) additional_options_->flags |= CvWizardOtherOptionsPage::kRemovableTarget;
        split_item_->setEnabled(!removable && !place);
        if (!removable && !place && volume_size_ <= 0) volume_size_ = kAutomaticVolumes;
      }
      break;
    default:
      break;
  }
  const int answer = CvArchiveSubwizard::leavePage(index);
  if (answer > 0 && index == kKeepvaultCreationPage) {
    keepvault_visited_ = true;
    saved_title_ = getTitle();
    setTitle(keepvault_page_->getTitle());
  }
  return answer;
}

bool CvBackupSubwizard::enterPage(int index) {
  if (getCurrent() == kKeepvaultCreationPage) {
    // Back out of the Keepvault wizard: it plans nothing any more.
    keepvault_visited_ = false;
    setTitle(saved_title_);
    keepvault_page_->onLeftByHost();
  }
  if (index == kKeepvaultCreationPage) {
    saved_title_ = getTitle();
    setTitle(keepvault_page_->getTitle());
  }
  if (index == kArchivePage) {
    target_mode_ = (getOptions() & kKeepvaultTarget) ? TARGET_KEEPVAULT : TARGET_EXISTING;
    vault_archive_password_ = UiString();
  }
  // The record may hold the Keepvault's password, typed after this page.
  if (index == kVaultArchivePasswordPage && isPlaceSelected()) password() = {};
  return CvArchiveSubwizard::enterPage(index);
}

int32_t CvBackupSubwizard::fullBackupLimit() const {
  if (backup_mode_ == MODE_INCREMENTAL) {
    return incremental_limit_on_ && incremental_limit_ > 0 ? incremental_limit_ : 0;
  }
  if (backup_mode_ == MODE_DIFFERENTIAL) {
    return differential_limit_on_ && differential_limit_ > 0 ? differential_limit_ : 0;
  }
  return 0;
}

UiString CvBackupSubwizard::currentFileName() {
  const Processor::AutoRef<CvFileBrowser> files = fileBrowser();
  const auto* item = files ? dynamic_cast<const CvFileBrowserItem*>(files->getCurrent()) : nullptr;
  return item ? item->getPath() : UiString();
}

void CvBackupSubwizard::setOperationMode(int32_t mode) {
  if (const auto archive = getArchive()) {
    archive->SetBackupKind(mode == MODE_INCREMENTAL    ? BackupKind::kIncremental
                           : mode == MODE_DIFFERENTIAL ? BackupKind::kDifferential
                                                       : BackupKind::kFull);
  }
}

int CvBackupSubwizard::probeTarget() {
  // Nothing of an earlier probe counts: the file is read as it is now.
  const auto target = getArchive();
  if (target) target->Close();
  resetLocation();
  const int32_t code = openArchive();
  if (code == 0 || code == 1) {
    const int kind = checkArchiveKind();
    if (kind != 1) return kind;
    target_mode_ = TARGET_EXISTING;
    backup_mode_ = MODE_INCREMENTAL;
  } else {
    target_mode_ = TARGET_EXISTING;
    const uint32_t error = target ? target->GetLastError().Code() : 0;
    if (!isNotAnArchive(error)) {
      backup_mode_ = MODE_FULL;
      target_mode_ = TARGET_NEW;
    } else {
      setOperationMode(MODE_FULL);
      if (ask(MessageBoxRequest::kWarning, UiString(texts::kCannotAppendQuestion)) !=
          MessageBoxRequest::kYes) {
        return kWizardRefuse;
      }
      backup_mode_ = MODE_FULL;
      target_mode_ = TARGET_NEW;
      return -kAfterModes;
    }
  }
  return isExtraTargetSelected() ? -1009 : 1;
}

int CvBackupSubwizard::checkArchiveKind() {
  const auto target = getArchive();
  if (!target || target_mode_ == TARGET_KEEPVAULT) return 1;
  const DaProcessor::ArchiveKind kind = target->GetKind();
  const bool files = kind == DaProcessor::ArchiveKind::kFiles;
  const bool images = kind == DaProcessor::ArchiveKind::kImage;
  if ((files && backup_kind_ == KIND_DISKS) || (images && backup_kind_ == KIND_FILES)) {
    const TextId question =
        files ? texts::kFileArchiveToImageQuestion : texts::kImageToFileArchiveQuestion;
    if (ask(MessageBoxRequest::kWarning, UiString(question)) != MessageBoxRequest::kYes) {
      return kWizardRefuse;
    }
    // The archive of the other kind is overwritten by a new full one.
    backup_mode_ = MODE_FULL;
    target_mode_ = TARGET_NEW;
    setOperationMode(MODE_FULL);
    return -kAfterModes;
  }
  return 1;
}

bool CvBackupSubwizard::checkChosenMode() {
  if (backup_mode_ == MODE_FULL) {
    if (target_mode_ == TARGET_EXISTING) {
      // Overwriting a chain loses every backup that was added to it.
      const TextId question = holdsIncrements() ? texts::kOverwriteIncrementalQuestion
                                                : texts::kOverwriteArchiveQuestion;
      if (ask(MessageBoxRequest::kWarning, UiString(question)) != MessageBoxRequest::kYes) {
        return false;
      }
    }
    setOperationMode(MODE_FULL);
    return true;
  }
  if (target_mode_ == TARGET_KEEPVAULT) return true;
  const int32_t code = openArchive();
  if (code == 0 || code == 1) return true;
  const auto target = getArchive();
  const bool missing = target && target->GetLastError().Code() == uint32_t(FileError::kNotFound);
  const bool incremental = backup_mode_ == MODE_INCREMENTAL;
  UiString text;
  if (missing || target_mode_ == TARGET_NEW) {
    text = UiString(incremental ? texts::kNoBaseForIncremental : texts::kNoBaseForDifferential);
  } else {
    // The name comes from the user or the disk: it is shown as it stands.
    const UiString name(Processor::MarkupLiteral(toString(currentFileName())));
    text = formatMessage(
        UiString(incremental ? texts::kNotAnIncrementalBase : texts::kNotADifferentialBase),
        VariantPtr(name));
  }
  MessageBoxRequest::show(this, MessageBoxRequest::kError, text);
  return false;
}

bool CvBackupSubwizard::holdsIncrements() {
  const auto target = getArchive();
  if (!target) return false;
  for (const auto walk = target->CreatePitsIterator(); walk && walk->IsValid(); walk->Next()) {
    const auto pit = walk->GetCurrentItem();
    if (pit && pit->GetType() == DaProcessor::PitType::kIncremental) return true;
  }
  return false;
}

bool CvBackupSubwizard::archiveInsideSources() {
  const UiString archive = currentFileName();
  if (archive.empty() || !source_browser_) return false;
  // The browser's items are read here; the worker gets the paths alone.
  std::vector<UiString> folders;
  for (const auto& item : source_browser_->markSet(CvBrowser::MARK_CHECKED).members()) {
    folders.push_back(item->getPath());
  }
  const auto check = [this, &archive, &folders] { return liesInside(archive, folders); };
  UiCorvaneApp* app = corvaneApp();
  if (!app || !app->isGuiThread() || app->isAwaitingWorker()) return check();
  const WaitCursorGuard wait(*app);
  app->notify({.flags = kOpeningStatus, .text = CatalogueText(texts::kPleaseWait)});
  bool inside = false;
  try {
    inside = callInWorker(check);
  } catch (...) {
    app->notify({});
    throw;
  }
  app->notify({});
  return inside;
}

bool CvBackupSubwizard::liesInside(const UiString& archive, const std::vector<UiString>& folders) {
  for (const UiString& folder : folders) {
    if (startsWithFolder(archive, folder)) return true;
  }
  return false;
}

// ---- The archive.

int32_t CvBackupSubwizard::openArchive() {
  const Processor::AutoRef<CvFileBrowser> files = fileBrowser();
  const auto* item = files ? dynamic_cast<const CvFileBrowserItem*>(files->getCurrent()) : nullptr;
  if (!item) {
    // A place: the Keepvault's own rules.
    return isPlaceSelected() ? CvArchiveSubwizard::openArchive() : kOpenNoArchive;
  }
  const UiString path = item->getPath();
  if (cached_location_ && path == cached_path_) return cached_open_result_;
  cached_path_ = path;
  cached_location_ = this;
  const auto target = getArchive();
  if (!target || !applyArchiveLocation(target.get())) {
    cached_open_result_ = kOpenNoArchive;
    return cached_open_result_;
  }
  setOperationMode(MODE_INCREMENTAL);
  target->SetPassword(toString(password().password));
  // The probe asks nothing: an unsuitable file only answers its error.
  const auto operation = getOperation();
  SetBackupQuiet(operation.get(), true);
  const auto open = [&] { return static_cast<int32_t>(target->OpenForRead()); };
  int32_t code = 0;
  UiCorvaneApp* app = corvaneApp();
  try {
    if (app && app->isGuiThread() && !app->isAwaitingWorker()) {
      const WaitCursorGuard wait(*app);
      app->notify({.flags = kOpeningStatus, .text = CatalogueText(texts::kPleaseWait)});
      code = callInWorker32(open);
      app->notify({});
    } else {
      code = open();
    }
  } catch (...) {
    SetBackupQuiet(operation.get(), false);
    if (app) app->notify({});
    throw;
  }
  SetBackupQuiet(operation.get(), false);
  cached_open_result_ = code;
  return code;
}

void CvBackupSubwizard::resetLocation() {
  cached_location_ = nullptr;
  cached_path_ = UiString();
  CvArchiveSubwizard::resetLocation();
}

bool CvBackupSubwizard::checkPassword(const UiString& text) {
  if (isPlaceSelected()) return CvArchiveSubwizard::checkPassword(text);
  if (target_mode_ == TARGET_KEEPVAULT) return true;
  const auto target = getArchive();
  return target && target->CheckPassword(toString(text));
}

bool CvBackupSubwizard::checkPagePassword(int page, const UiString& text) {
  if (page != kVaultArchivePasswordPage || !isPlaceSelected()) return checkPassword(text);
  // Kept apart: the Keepvault's password takes the record on the next page.
  if (!vaultArchiveOpensWith(text)) return false;
  vault_archive_password_ = text;
  return true;
}

namespace {

DaProcessor::StoreKind storeKindOf(int32_t backup_kind) {
  return backup_kind == CvBackupSubwizard::KIND_FILES ? DaProcessor::StoreKind::kFiles
                                                      : DaProcessor::StoreKind::kImage;
}

}  // namespace

bool CvBackupSubwizard::extendsProtectedVaultArchive() {
  const DaProcessor::KeepvaultArchive* newest =
      DaProcessor::NewestKeepvaultArchive(placeSurvey(), storeKindOf(backup_kind_));
  return newest && newest->has_password;
}

bool CvBackupSubwizard::vaultArchiveOpensWith(const UiString& secret) {
  if (secret.empty()) return false;
  std::vector<DaProcessor::KeepvaultArchive> archives;
  if (!surveyPlace(secret, archives)) return false;
  const DaProcessor::KeepvaultArchive* newest =
      DaProcessor::NewestKeepvaultArchive(archives, storeKindOf(backup_kind_));
  return newest && newest->has_password && !newest->password_refused;
}

// ---- The settings.

bool CvBackupSubwizard::writeSources() {
  const auto backup = wizardOperation();
  if (!backup) return false;
  backup->ClearSources();
  backup->SetFileMode(backup_kind_ == KIND_FILES);
  if (backup_kind_ == KIND_DISKS) {
    const Processor::AutoRef<CvDaBrowser> disks = diskBrowser();
    if (!disks) return false;
    const auto chosen = disks->markSet(CvBrowser::MARK_CHECKED).members();
    // A ticked disk carries its partitions; only those of unticked disks go alone.
    for (const auto& item : chosen) {
      if (!CvDaBrowser::isDisk(*item)) continue;
      if (auto holder = CvDaBrowser::holderOf(*item)) backup->AddSource(std::move(holder));
    }
    for (const auto& item : chosen) {
      if (!CvDaBrowser::isPartition(*item)) continue;
      const auto* wrapped = dynamic_cast<const CvDaBrowserItem*>(item.get());
      const CvBrowserItem* disk = wrapped ? wrapped->getParentItem() : nullptr;
      if (disk && disks->isMarked(CvBrowser::MARK_CHECKED, *disk)) continue;
      if (auto holder = CvDaBrowser::holderOf(*item)) backup->AddSource(std::move(holder));
    }
    return !backup->GetSources().empty();
  }
  if (backup_kind_ == KIND_FILES) {
    if (!source_browser_) return false;
    const auto paths_of = [this](int set) {
      std::vector<Processor::String> paths;
      for (const auto& item : source_browser_->markSet(set).members()) {
        const auto* const entry = dynamic_cast<const CvFileBrowserItem*>(item.get());
        const UiString path = entry ? entry->getShownPath() : item->getPath();
        if (!path.empty()) paths.push_back(toString(path));
      }
      return paths;
    };
    const std::vector<Processor::String> paths = paths_of(CvBrowser::MARK_CHECKED);
    if (paths.empty()) return false;
    rio_dir* root = disks::mount_manager_root();
    if (!root) return false;
    const Processor::String not_found(CatalogueText(texts::kPathNotFound));
    const auto entries = DaProcessor::resolve_file_selection_paths(*root, paths, not_found);
    if (entries.empty()) return false;
    // What is unticked inside a ticked folder; one that is gone by now leaves out nothing.
    const auto excluded = DaProcessor::resolve_file_selection_paths(
        *root, paths_of(CvBrowser::MARK_EXCLUDED), not_found);
    backup->AddFileSource(Processor::CreateFileSelection(entries, excluded));
    return true;
  }
  return false;
}

bool CvBackupSubwizard::applySettings() {
  const auto backup = wizardOperation();
  const auto archive = getArchive();
  if (!backup || !archive) return false;
  // The archive's target may be a writer of discs, never a drive that only reads them.
  if (const Processor::AutoRef<CvFileBrowser> files = fileBrowser()) {
    files->setKindMask(kTargetBrowserKinds);
  }
  if (isOtherTargetSelected() && !isPlaceSelected()) {
    backup->options().silent_media_allow = additional_options_->first_medium_prompt == 1;
  }
  if (!CvArchiveSubwizard::applySettings()) return false;
  if (!writeSources()) {
    const VariantPtr arguments[] = {VariantPtr(int32_t(backup_kind_ == KIND_DISKS)),
                                    VariantPtr(UiString())};
    Processor::trace_dispatch_text(
        kTraceLevel, kTraceCategory, 1,
        Processor::String(formatMessage(UiString(texts::kSourceIdNotFound), arguments).view()));
    return false;
  }
  // The Keepvault keeps its own password and volumes.
  if (archive->IsHidden()) {
    password() = {};
    volume_size_ = kAutomaticVolumes;
  }
  if (!(getOptions() & kNoPassword)) {
    const bool extends_open = backup_mode_ != MODE_FULL && !checkArchivePassword();
    // A new archive in the Keepvault gets no password; one that the backup adds to keeps its own,
    // which page 2003 took.
    const bool extends_vault_archive = isPlaceSelected() && backup_mode_ != MODE_FULL;
    archive->SetPassword(extends_vault_archive               ? toString(vault_archive_password_)
                         : isPlaceSelected() || extends_open ? Processor::String()
                                                             : toString(password().password));
    if (!isPlaceSelected() && target_mode_ == TARGET_KEEPVAULT) {
      archive->SetPassword(toString(password().password));
    }
  }
  setOperationMode(backup_mode_);
  // A size chosen for another target before stays for Back, but removable media split where each
  // medium is full, as the greyed splitting shows.
  archive->SetVolumeSize(
      static_cast<uint64_t>(removableTarget() ? kAutomaticVolumes : volume_size_));
  backup->options().compression = static_cast<DaProcessor::Compression>(compression_level_);
  backup->options().description = toString(comment_);

  const Processor::AutoRef<Processor::Batch> batch = batchStatement();
  const Processor::AutoRef<Processor::Operation> work = processorOperation();
  if (!batch || !work) return false;
  // The Keepvault made on the way exists before the archive goes into it.
  if (keepvault_visited_ && keepvault_page_->hasWork())
    batch->Append(keepvault_page_->commandList());
  const Processor::AutoRef<Processor::BatchStage> stage =
      Processor::CreateBatchStage(Processor::Query<Processor::Interface>(work));
  // The stage stays unnamed: its name would head the summary in place of its steps.
  stage->AppendOperation(work);
  batch->Append(stage);
  batch->SetProgressValue(static_cast<uint32_t>(batch_value_));

  if (backup_kind_ == KIND_FILES) {
    using DaProcessor::ExclusionOption;
    backup->SetExclusion(ExclusionOption::kHidden, exclusion_flags_ & kExcludeHidden);
    backup->SetExclusion(ExclusionOption::kSystem, exclusion_flags_ & kExcludeSystem);
    backup->SetExclusion(ExclusionOption::kMasks, exclusion_flags_ & kExcludeMasks);
    std::vector<Processor::String> masks;
    for (const UiString& mask : exclusion_masks_) masks.push_back(toString(mask));
    backup->SetExclusionMasks(std::move(masks));
  } else {
    using DaProcessor::ExclusionOption;
    backup->SetExclusion(ExclusionOption::kHidden, false);
    backup->SetExclusion(ExclusionOption::kSystem, false);
    backup->SetExclusion(ExclusionOption::kMasks, false);
    backup->SetExclusionMasks({});
  }
  archive->SetKeepSecurity(archive_flag_);
  backup->SetBuilderFlag(false);
  if (additional_options_->verify_after_creation == 1) {
    if (!second_archive_) second_archive_ = makeSecondArchive();
    if (!second_archive_ || !setSecondLocation(*second_archive_, *batch)) return false;
  }
  return true;
}

Processor::AutoRef<DaProcessor::CheckArchive> CvBackupSubwizard::makeSecondArchive() {
  const auto check = Processor::MakeRef<CvImagerCheckArchive>(this);
  // The backup is not told as checked when the check passed over its archive for a password that
  // does not open it.
  check->RequireEveryArchive(true);
  return check;
}

bool CvBackupSubwizard::setSecondLocation(DaProcessor::CheckArchive& second,
                                          Processor::Batch& batch) {
  const auto reader = Processor::Query<DaProcessor::ImageArchive>(&second);
  const auto archive = getArchive();
  if (!reader || !archive || !applyArchiveLocation(reader.get())) return false;
  reader->SetPassword(archive->GetPassword());
  // In the Keepvault the backup's archive is the newest of its kind; the Keepvault's other
  // archives, with passwords of their own perhaps, are not the backup's to check.
  if (archive->IsHidden()) second.CheckNewestArchiveOnly(storeKindOf(backup_kind_));
  const Processor::AutoRef<Processor::Operation> check =
      Processor::Query<Processor::Operation>(&second);
  if (!check) return false;
  const Processor::AutoRef<Processor::BatchStage> stage =
      Processor::CreateBatchStage(Processor::Query<Processor::Interface>(check));
  stage->AppendOperation(check);
  batch.Append(stage);
  return true;
}

bool CvBackupSubwizard::execute() {
  if (!applySettingsAgain()) return false;
  const Processor::AutoRef<Processor::Batch> batch = batchStatement();
  const Processor::String steps = batch ? batch->GetDescription() : Processor::String();
  // What is written where heads the steps: a new archive, or a point added to which one.
  setSummaryText(archiveSummary() + UiString(steps.View()));
  return true;
}

UiString CvBackupSubwizard::archiveSummary() {
  earlier_archive_ = false;
  const auto archive = getArchive();
  const UiString where = archive ? UiString(archive->GetLocationText().View()) : UiString();
  if (where.empty()) return {};
  // Names come from the user or the disk: they are shown as they stand.
  const UiString literal(Processor::MarkupLiteral(toString(where)));
  uint32_t points = 0;
  uint32_t newest = 0;
  int32_t mode = backup_mode_;
  if (backup_mode_ != MODE_FULL && isPlaceSelected()) {
    // In the Keepvault the point goes into its newest archive of the backup's kind, which only
    // its own password, if it has one, opens.
    std::vector<DaProcessor::KeepvaultArchive> opened;
    const bool with_password =
        !vault_archive_password_.empty() && surveyPlace(vault_archive_password_, opened);
    const DaProcessor::KeepvaultArchive* extended = DaProcessor::NewestKeepvaultArchive(
        with_password ? opened : placeSurvey(), storeKindOf(backup_kind_));
    if (extended && !extended->points.empty()) {
      points = static_cast<uint32_t>(extended->points.size());
      newest = extended->points.back().time;
    }
    // With no archive of its kind there the run begins one, which holds the whole of its sources.
    if (!extended) mode = MODE_FULL;
  } else if (backup_mode_ != MODE_FULL) {
    for (const auto walk = archive->CreatePitsIterator(); walk && walk->IsValid(); walk->Next()) {
      const Processor::AutoRef<DaProcessor::ArchivePit> pit = walk->GetCurrentItem();
      if (!pit) continue;
      ++points;
      newest = pit->GetTime();
    }
  }
  const Processor::AutoRef<CvFileBrowser> files = fileBrowser();
  // The item's tests read the disk, and are not marked const.
  auto* file =
      files ? dynamic_cast<CvFileBrowserItem*>(const_cast<CvBrowserItem*>(files->getCurrent()))
            : nullptr;
  const bool replaced = backup_mode_ == MODE_FULL && !isPlaceSelected() && file && file->exists() &&
                        file->isPlainFile();
  earlier_archive_ = replaced || points != 0;
  // The comment goes into the archive with the point: the user sees it as typed.
  const UiString comment(Processor::MarkupLiteral(toString(comment_)));
  return formatMessage(
      UiString(texts::kBackupArchiveSummary),
      {VariantPtr(mode), VariantPtr(int32_t(archive->IsFileLocation() ? 1 : 0)),
       VariantPtr(literal), VariantPtr(points ? points + 1 : 0),
       VariantPtr(points ? UiString(DaProcessor::PitTimeText(newest)) : UiString()),
       VariantPtr(int32_t(replaced ? 1 : 0)), VariantPtr(int32_t(comment_.empty() ? 0 : 1)),
       VariantPtr(comment)});
}

bool CvBackupSubwizard::runBatch() {
  // The run begins with its plan, whose reads (the volume's count, its bitmap, the tables) the
  // user may pass over too: the closing message lists those with the rest.
  callback_->beginRun();
  cancel_after_copy_ = false;
  if (keepvault_visited_) return keepvault_page_->runBatch();
  return CvArchiveSubwizard::runBatch();
}

namespace {

// The closing box's first line where a damaged volume's places are all kept, in one way or in
// several: a volume kept by its image, a file kept as read and a lost record read through its copy
// are all kept as they were read.
constexpr DamageKeptLines kDamageKeptLines = {
    .as_read = texts::kBackupDoneDamageKept,
    .with_zeros = texts::kBackupDoneKeptWithZeros,
    .cut = texts::kBackupDoneKeptCut,
    .whole = texts::kBackupDoneKeptWhole,
    .found = texts::kBackupDoneFound,
    .in_ways = texts::kBackupDoneKeptInWays,
};

}  // namespace

int32_t CvBackupSubwizard::completeRun() {
  shortfall_ = {};
  int32_t result = CvArchiveSubwizard::completeRun();
  // A cancel in the check after the backup leaves the new archive where the old one was: the
  // closing message is not to say that the backup was cancelled.
  const auto backup = Processor::Query<CvImagerBackup>(processorOperation());
  // What went into an archive that the run did not keep, zeros and places kept as the volume holds
  // them, is saved nowhere: no one's to list.
  left_out_ = !backup                  ? UiString()
              : backup->wroteArchive() ? LeftOutText(backup->GetLeftOut())
                                       : LeftOutText(backup->GetLeftOut().LeftOutAlone());
  check_cancelled_ = result == static_cast<int32_t>(Processor::BatchResult::kCancelled) && backup &&
                     backup->wroteArchive();
  // Both are taken, so that neither stands for the next run.
  const bool cancelled_at_question = runAnsweredCancel() | callback_->declined();
  const std::optional<uint32_t> left = backup ? backup->VolumesLeftByCancel() : std::nullopt;
  cancelled_unwritten_ = (cancelled_at_question || left) && backup && !backup->wroteArchive();
  volumes_left_ = cancelled_unwritten_ ? left.value_or(0) : 0;
  // An image holds zeros where the sectors passed over were, and an archive lacks what did not
  // reach its disk: no success to tell. A backup of files holds what it read: a read passed over
  // costs it what the run names as left out, entries or bytes brought over as zeros, and nothing
  // where a Retry of the entry read the sector after all.
  const bool files = backup && backup->IsFileArchive();
  const CvSkippedSectors& skipped = callback_->skippedSectors();
  // Zeros written into an archive that the run did not keep are in no archive, as the closing box
  // lists them.
  using Road = CvSkippedSectors::UnreadCost::Road;
  unread_cost_ = {};
  if (backup && !backup->wroteArchive()) {
    unread_cost_.road = Road::kNoArchive;
  } else if (files) {
    const DaProcessor::LeftOut& all = backup->GetLeftOut();
    unread_cost_ = {
        .road = Road::kFiles,
        .zeros = all.ZeroedFileCount() != 0 || all.KeptCount(Kept::kWithZeros) != 0,
        .entries = all.EntryCount() != 0 || all.FolderPartsLost().count != 0,
    };
  }
  // A lost record that the volume was read without, through its copy, costs nothing.
  const bool sectors_lost =
      skipped.anyLost() && (!files || !left_out_.empty() || skipped.anyUnwritten());
  // What a damaged volume keeps (files as read, with zeros or cut, lost records through their
  // copies) is all in the archive: no omission, but no plain success either.
  const bool only_kept_as_read = backup && backup->GetLeftOut().KeptCount() != 0 &&
                                 backup->GetLeftOut().EntryCount() == 0 &&
                                 backup->GetLeftOut().FolderPartsLost().count == 0 &&
                                 backup->GetLeftOut().ZeroedFileCount() == 0;
  result = shortfall_.Judge(result, sectors_lost, !left_out_.empty() && !only_kept_as_read);
  // Known once the sources have been read whole, as the script names it: an image that keeps a
  // volume's damage as read is no plain success.
  kept_damage_ = {};
  damage_kept_ = false;
  if (only_kept_as_read && result == static_cast<int32_t>(Processor::BatchResult::kSucceeded)) {
    damage_kept_ = true;
    result = static_cast<int32_t>(Processor::BatchResult::kFailed);
  }
  // Volumes kept with damage as read, and volumes saved sector by sector as their reading failed.
  bool damage_as_read = false;
  bool reading_failed = false;
  if (backup && !files) {
    // Blocks that two files claim were named by the check's question, which is gone by now.
    bool named_in_check = false;
    std::vector<Processor::String> checked;
    std::vector<Processor::String> faulted;
    std::vector<Processor::String> lines =
        DaProcessor::KeptDamageOfSources(*backup, named_in_check, &checked, &faulted);
    lines.insert(lines.end(), checked.begin(), checked.end());
    damage_as_read = !lines.empty();
    reading_failed = !faulted.empty();
    lines.insert(lines.end(), faulted.begin(), faulted.end());
    for (const Processor::String& line : lines) {
      if (!kept_damage_.empty()) kept_damage_ += u"\n";
      kept_damage_ += UiString(Processor::MarkupLiteral(line));
    }
    if (!kept_damage_.empty() &&
        result == static_cast<int32_t>(Processor::BatchResult::kSucceeded)) {
      damage_kept_ = true;
      result = static_cast<int32_t>(Processor::BatchResult::kFailed);
    }
  }
  if (damage_kept_) {
    damage_kept_text_ =
        DamageKeptText(backup ? &backup->GetLeftOut() : nullptr, kDamageKeptLines, damage_as_read,
                       reading_failed ? std::optional(texts::kBackupDoneFaultKept) : std::nullopt);
  }
  // The archive is whole, but its medium holds files that the run did not write there: no plain
  // success, as the script ends.
  chains_saved_ = backup ? SavedChainsText(backup->GetLeftOut()) : UiString();
  chains_saved_alone_ =
      !chains_saved_.empty() && result == static_cast<int32_t>(Processor::BatchResult::kSucceeded);
  if (chains_saved_alone_) result = static_cast<int32_t>(Processor::BatchResult::kFailed);
  return result;
}

void CvBackupSubwizard::finish() {
  // The summary opened the check's archive to describe it: held, the file could be neither
  // replaced nor removed once the new archive is whole. The check opens it again when it runs.
  if (const auto reader = Processor::Query<DaProcessor::ImageArchive>(second_archive_.get());
      reader && reader->IsFileLocation()) {
    reader->Close();
  }
  CvArchiveSubwizard::finish();
  keepvault_visited_ = false;
}

// The same road as a signal's: the writer is told at once, and stops before the copy takes its
// place; after that the copy is written out to its end and the closing box says so.
UiString CvBackupSubwizard::cancelRefusal() {
  const auto backup = Processor::Query<DaProcessor::Backup>(processorOperation());
  if (!backup || backup->StopBeforeCopyMade()) return {};
  cancel_after_copy_ = true;
  return UiString(texts::kCancelAfterCopyMade);
}

UiString CvBackupSubwizard::cancelledUnwrittenText() const {
  return UiString(earlier_archive_ ? texts::kBackupCancelledNoCopy
                                   : texts::kBackupCancelledNoArchive);
}

Processor::AutoRef<DaProcessor::Callback> CvBackupSubwizard::commitGuard() {
  return Processor::Query<DaProcessor::Callback>(callback_);
}

uint32_t CvBackupSubwizard::captionIcon(int result) {
  if (result == RUN_CANCELLED && check_cancelled_) return MessageBoxRequest::kWarning;
  if (result == RUN_FAILED && (shortfall_.with_omissions || damage_kept_ || chains_saved_alone_)) {
    return MessageBoxRequest::kWarning;
  }
  return CvArchiveSubwizard::captionIcon(result);
}

UiString CvBackupSubwizard::withCancelAfterCopy(UiString text) const {
  if (cancel_after_copy_) text += u"\n\n" + UiString(texts::kCopyMadeDespiteCancel);
  return text;
}

UiString CvBackupSubwizard::withChainsSaved(UiString text) const {
  if (!chains_saved_.empty()) text += u"\n\n" + chains_saved_;
  return text;
}

UiString CvBackupSubwizard::captionText(int result) {
  switch (result) {
    case RUN_DONE:
      return withCancelAfterCopy(UiString(texts::kBackupSucceeded));
    case RUN_CANCELLED: {
      if (check_cancelled_) return withChainsSaved(UiString(texts::kBackupDoneCheckCancelled));
      // The media taken out hold volumes of an archive that was never finished.
      if (volumes_left_ != 0) {
        return UiString(texts::kOperationCancelled) + u"\n\n" +
               formatMessage(UiString(texts::kBackupCancelledVolumesLeft),
                             VariantPtr(int32_t(volumes_left_)));
      }
      // Whether stopped at a question or by Cancel, the run leaves nothing of its own.
      const auto backup = Processor::Query<CvImagerBackup>(processorOperation());
      if (!cancelled_unwritten_ && (!backup || backup->wroteArchive())) {
        return UiString(texts::kOperationCancelled);
      }
      return UiString(texts::kOperationCancelled) + u"\n\n" + cancelledUnwrittenText();
    }
    case RUN_FAILED: {
      UiString text(shortfall_.over_skips       ? texts::kBackupDoneOverSkips
                    : shortfall_.with_omissions ? texts::kBackupDoneWithOmissions
                    : damage_kept_              ? damage_kept_text_
                    : chains_saved_alone_       ? texts::kBackupDoneChainsSaved
                                                : texts::kBackupFailed);
      // A Cancel at a question stopped the run before it kept an archive: nothing that it read is
      // saved.
      if (cancelled_unwritten_) text += u"\n\n" + cancelledUnwrittenText();
      // The check after the backup names the archives of the Keepvault that it left shut.
      if (second_archive_ && additional_options_->verify_after_creation == 1) {
        const auto reader = Processor::Query<DaProcessor::ImageArchive>(second_archive_.get());
        const UiString locked(
            second_archive_->LockedArchivesText(reader && !reader->GetPassword().isEmpty(), true));
        if (!locked.empty()) text += u"\n\n" + locked;
      }
      if (callback_->sectorsSkipped()) {
        text += u"\n\n" + callback_->skippedSectors().text(unread_cost_);
      }
      // What was skipped is told however the run ended, as the script lists it.
      if (!left_out_.empty()) text += u"\n\n" + left_out_;
      if (!kept_damage_.empty()) text += u"\n\n" + kept_damage_;
      return withCancelAfterCopy(withChainsSaved(text));
    }
    default:
      return {};
  }
}
