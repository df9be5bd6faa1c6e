// The restore wizard: the user picks an archive and, when it has several, a point in time, then
// either disks and partitions of it and where each goes, or files and folders and where they go.
// Each disk or partition restore is planned in the disk model as the user leaves its page, so the
// target view shows the layout to come and the summary lists what will be done; nothing is written
// before Proceed. The main window's verb "restore_image" opens CvRestoreImageWizard.
//
//   1     welcome                        3023  the target disk of a disk
//   1001  the archive                    3025  the target disk of a boot record
//   2001  its password                   3035  the target disk holds data (3037 a dynamic one)
//   3005  the point in time              3041  primary, logical or active
//   3011  disks or files                 3043  the file system
//   3015  what to restore (3017 more)    3045  the size and place
//   3019  resize the partitions or not   3049  one more item or not
//   3021  the place of a partition       3047  its drive letter (only with kLetterPageOption)
//   3051  adapt a restored Windows       3053  the storage drivers it gets by force
//   3027-3033, 3057  files: where to, which, overwrite
//   3055  further options                10000 the summary
//
// Each step that plans something is one marked operation of the engine, owned by the page that was
// being left: Back to that page takes exactly those steps back, so a Back and a Next again leave
// the plan as a straight path would have.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/wizards/archive_subwizard.h"
#include "app/wizards/check_before_restore.h"
#include "app/wizards/driver_injection_page.h"
#include "app/wizards/driver_sources_page.h"
#include "app/wizards/product_install_drivers_op.h"
#include "app/wizards/restore_additional_options.h"
#include "app/wizards/run_shortfall.h"
#include "app/wizards/skip_noting_callback.h"
#include "engine/plan/partition_restore.h"
#include "operations/backup/keepvault_store.h"
#include "operations/backup/product.h"
#include "operations/commit/callback.h"

class BackupSourceFileList;
class CvArchiveRestoreFileBrowser;
class CvRestoreLetterBox;
class CvResizeParamsFS;
class CvDaRestoreBrowser;
class CvRestoreSubwizard;
class CvWizardPitsList;
class CvWizardPropertyItem;
class CvWizardPropertyViewItem;
class CvWizardBaseSubitem;
class CvWizardTextView;
class CvWizardChooseItem;
class CvWizardRadio;

// The wizard's restore: its questions go to the application's messenger, and an archive that does
// not open fails with its error instead of asking for the medium with the last volume.
class CvImagerRestore : public Stelvarin::Restore {
 public:
  explicit CvImagerRestore(CvRestoreSubwizard* wizard);
  ~CvImagerRestore() override;

  CvRestoreSubwizard* wizard() const { return wizard_; }
  ErrorRef OnOpenError(const ErrorRef& error) override { return error; }
  // Notes that the run has come to the work on the disks.
  Processor::BatchResult GetResult(Processor::Progress* progress) override;
  // The wizard's callback words each failure of the run: the operation's leaves it to that.
  bool CallerTellsFailures() override { return true; }

  // Since the last forgetRun, a run has carried its plan out on the disks, however far it got: a
  // run cut short there may have left the targets partly written.
  bool wroteDisks() const { return wrote_disks_; }
  // Since the last forgetRun, a run has come to the restore itself, past any check before it.
  bool began() const { return began_; }
  // Whether the run under way, or the last one, is cancelled.
  bool cancelled() const {
    const auto commit = GetCommit();
    return commit && commit->IsCancelled();
  }
  void forgetRun() {
    wrote_disks_ = false;
    began_ = false;
  }

 protected:
  // The plan reads the archive already: a read declined there stops the run too.
  bool ApplyBatch(DaProcessor::Commit& commit) override;

 private:
  CvRestoreSubwizard* wizard_;  // not counted: the wizard owns the operation
  std::atomic<bool> wrote_disks_ = false;
  std::atomic<bool> began_ = false;
};

// Put before the application's commit while a restore runs: a lock that cannot be had is refused
// at once when the archive lies where the machine could not reach it, the errors of a partition,
// of reading the archive and of writing a disk are said in the product's words, and the sectors
// that the user let the run pass over are remembered.
class CvRestoreWizardCallback : public CvSkipNotingCallback {
 public:
  explicit CvRestoreWizardCallback(CvRestoreSubwizard* wizard);

  disks::HookAnswer AskVolumeLock(uint32_t holder_id, uint32_t volume_flags,
                                  const std::u16string& name) override;
  void ReportError(const DaProcessor::ErrorReport& report) override;

 private:
  CvRestoreSubwizard* wizard_;
};

// The browser's root holds first-level items, and each of them that is a file item is a backup of
// a mail program's settings.
bool HoldsOnlyMailSettings(CvBrowser& browser);

class CvRestoreSubwizard : public CvArchiveSubwizard<DaProcessor::Restore> {
  UI_CLASS(CvRestoreSubwizard);

 public:
  // The pages, which the head of this file lists.
  enum : int {
    kWelcomePage = 1,
    kKeepvaultPasswordPage = 3003,
    kPointPage = 3005,
    kPlacePointPage = 3007,
    kRestoreTypePage = 3011,
    kSourcePage = 3015,
    kNextSourcePage = 3017,
    kResizePage = 3019,
    kPartitionTargetPage = 3021,
    kDiskTargetPage = 3023,
    kMbrTargetPage = 3025,
    kRestorePathPage = 3027,
    kFolderPage = 3029,
    kFilesPage = 3031,
    kOldPlaceFilesPage = 3033,
    kClearTargetPage = 3035,
    kClearDynamicTargetPage = 3037,
    kTypePage = 3041,
    kFileSystemPage = 3043,
    kSizePage = 3045,
    kLetterPage = 3047,
    kAnotherItemPage = 3049,
    kTransplantPage = 3051,
    kStorageDriversPage = 3053,
    kOptionsPage = 3055,
    kOverwritePage = 3057,
    // The decisions between the pages. The frame asks nextPage at each id on its way, and one that
    // nextPage does not name leads to the id after it; those of the archive choice are in
    // archive_choice_pages.h.
    kAfterPoint = 3006,
    kAfterPlacePoint = 3008,
    kBeforeRestoreType = 3010,
    kAfterRestoreType = 3012,
    kBeforeSource = 3014,
    kBeforeNextSource = 3016,
    kBeforeResize = 3018,
    kBeforePartitionTarget = 3020,
    kBeforeDiskTarget = 3022,
    kBeforeMbrTarget = 3024,
    kBeforeRestorePath = 3026,
    kBeforeFolder = 3028,
    kBeforeFiles = 3030,
    kBeforeOldPlaceFiles = 3032,
    kBeforeClearTarget = 3034,
    kBeforeClearDynamicTarget = 3036,
    kBeforeType = 3040,
    kBeforeFileSystem = 3042,
    kBeforeSize = 3044,
    kBeforeLetter = 3046,
    kBeforeAnotherItem = 3048,
    kBeforeTransplant = 3050,
    kBeforeStorageDrivers = 3052,
    kBeforeOptions = 3054,
    kBeforeOverwrite = 3056,
    kAfterOverwrite = 3058,
  };
  // The answers of the pages' radios: resize the restored partitions or not, let the target's
  // data go or not, and so on.
  enum : int32_t { RESIZE_YES = 0, RESIZE_NO = 1 };
  enum : int32_t { CLEAR_YES = 0, CLEAR_NO = 1 };
  enum : int32_t { TYPE_PRIMARY = 0, TYPE_LOGICAL = 1, TYPE_ACTIVE = 2 };
  enum : int32_t { LETTER_NONE = 0, LETTER_ASSIGN = 1 };
  enum : int32_t { ANOTHER_YES = 0, ANOTHER_NO = 1 };
  enum : int32_t { OVERWRITE_ALWAYS = 0, OVERWRITE_OLDER = 1, OVERWRITE_NEVER = 2 };
  enum : int32_t { RESTORE_DISKS = 0, RESTORE_FILES = 1 };
  enum : int32_t { PATH_OTHER = 0, PATH_OLD = 1 };
  enum : int32_t { TRANSPLANT_NO = 0, TRANSPLANT_YES = 1 };
  enum : UiMessageId { ID_SOURCE_VIEW = 20078, ID_TARGET_VIEW = 20079, ID_FOLDERS = 20076 };
  enum : UiMessageId { ID_FOLLOW_CHECKS = 1 };  // SEL_CHORE
  // The wizard's help topic.
  static constexpr int kHelpWizard = 100101;
  // Of the wizard's options: a restored partition's drive letter is asked for on its own page.
  static constexpr uint32_t kLetterPageOption = 0x20000;

  CvRestoreSubwizard(UiWindow* owner, uint32_t options,
                     Processor::AutoRef<Processor::Batch> batch = nullptr);
  ~CvRestoreSubwizard() override;
  void destroy() override;

  int nextPage(int index) override;
  int leavePage(int index) override;
  bool enterPage(int index) override;
  void onPageReady(int index) override;
  UiResult onPageCommand(UiObject* sender, int index, void* data) override;
  // A view's choice changed: Next follows it.
  UiResult onViewChanged(const UiMessage& message);
  UiResult onFollowChecks(const UiMessage& message);
  bool applySettings() override;
  // On the archive password page with the Keepvault chosen: whether an archive in it opens with
  // the text, or, with none, whether one has no password.
  bool checkPassword(const UiString& text) override;
  bool runBatch() override;
  int32_t completeRun() override;
  UiString captionText(int result) override;
  uint32_t captionIcon(int result) override;
  Processor::AutoRef<CvDaBrowser> archiveBrowser() override;
  Processor::AutoRef<DaProcessor::Callback> commitGuard() override;
  // The callback that notes the sectors that the user lets a run pass over.
  Processor::AutoRef<CvSkipNotingCallback> skipNoting() const;
  // Whether the check before the restore is running now: its failures are told by the closing box.
  bool checkingBeforeRestore() const { return check_before_ && check_before_->running(); }
  // Whether the run, or the check before it, is cancelled: a failure that follows, as that of the
  // read that the user declined, is no news to tell in a box of its own.
  bool runCancelled();

  // The points in time of the open archive.
  int pointCount();
  // What is missing where the archive chosen reads as it was before its later points: a volume
  // below them. Empty otherwise, and for the Keepvault.
  ErrorRef lostLaterPoints();
  void tellLostLaterPoints();
  // A file archive, or the user chose to restore files.
  bool isFileRestore();
  // The archive's file tree for the file pages; false, with the message, when it does not open.
  bool prepareFileBrowser();
  // Every first-level item of the archive is a backup of a mail program's settings.
  bool holdsOnlyMailSettings();
  UiString restoreDescription();
  // The include and exclude lists of a file restore; false when nothing is included.
  bool applyFileSelection();

  // Where the archive file lies: 0, or the kind of disk that the model does not support.
  virtual plan::UnsupportedVolume archiveVolume();

  CvDaRestoreBrowser* sourceView() const { return source_view_.get(); }
  CvDaRestoreBrowser* targetView() const { return target_view_.get(); }
  BackupSourceFileList* folderView() const { return folders_.get(); }
  CvArchiveRestoreFileBrowser* archiveFiles() const { return archive_files_.get(); }
  Stelvarin::RestoreAdditionalOptions& additionalOptions() { return *additional_; }

  // The pages' values.
  int32_t resizeChoice = RESIZE_NO;
  int32_t clearTargetChoice = CLEAR_NO;
  int32_t partitionTypeChoice = TYPE_ACTIVE;
  int32_t letterChoice = LETTER_NONE;
  int32_t anotherItemChoice = ANOTHER_NO;
  int32_t overwriteMode = OVERWRITE_OLDER;
  uint8_t keepSecurity = 1;
  int32_t restoreTypeChoice = RESTORE_DISKS;
  int32_t restorePathChoice = PATH_OLD;
  int32_t transplantChoice = TRANSPLANT_NO;  // TRANSPLANT_YES adapts a restored Windows
  uint8_t letter = 'C';                      // with LETTER_ASSIGN
  int32_t optionWords[2] = {0, 1};

  // One flag a completed item, the newest last: it brings back a Windows of the NT family that
  // is no server.
  const std::vector<uint8_t>& windowsList() const { return windows_list_; }
  bool restoresWindows() const;
  // What the driver pages edit: the drivers installed by force, and where to look for others.
  ZazedadOzudedurSettings& driverSettings() { return *driver_settings_; }
  ZazedadOzudedurSharesSettings& driverSources() { return *driver_sources_; }
  // The driver injection of the run, made when first needed.
  const Processor::AutoRef<Stelvarin::InstallDriversOp>& driversOperation() const {
    return drivers_op_;
  }
  // The entries of the options page that follow the restore's kind.
  CvWizardPropertyItem* securityEntry() const { return security_entry_; }
  CvWizardPropertyItem* driverSourcesEntry() const { return driver_sources_entry_; }

  // What was planned so far, the newest last.
  struct Planned {
    int page;  // the page that was being left
    enum Kind { kPartitionTarget, kStep } kind;
  };
  const std::vector<Planned>& planned() const { return planned_; }
  size_t partitionCount() const { return partitions_.size(); }

 protected:
  Processor::AutoRef<DaProcessor::Restore> createOperation() override;
  // Where the archive file lies, as its item in the file browser tells: on this host a local disk.
  virtual int32_t archiveMediaKind() { return currentMediaKind(); }
  void setLooks();
  void addWelcomePage(uint32_t flags);

 private:
  void addPages();
  void addQuestionPages();
  void addPartitionPages();
  void addPointPages();
  void makeDiskViews();
  void addSourcePages();
  void addTargetPages();
  void addFilePages();
  void addDetailedSummaryPage();
  void addTransplantPages();
  void addOptionsPage();
  void addLetterPage();

  // ---- The flow: where each page's work stands. The decision after a page is nextPage's, which
  // hands the longer ones to the helpers named; leaving a page runs its check (checkLeaving), then
  // the set-up of the page entered (prepareEntering); Back runs backFrom the page left, then backTo
  // the page shown again.
  //
  //   page                     nextPage                check as it is left    set-up as entered
  //   kArchivePage                                     takeChosenArchive
  //   kArchivePasswordPage     afterArchivePassword                           its password shown
  //   kKeepvaultPasswordPage   afterKeepvaultPassword  its password kept
  //   kPointPage               none chosen: refused    takeChosenPoint        offerPoint
  //   kPlacePointPage          none chosen: refused    takePlacePoint         offerPlacePoint
  //   kRestoreTypePage         beforeRestoreType
  //   kSourcePage, kNext...    afterSourceChoice       takeChosenSource       prepareSourcePage
  //   kResizePage              beforeResize
  //   kPartitionTargetPage     afterPartitionTarget    planOntoTarget         recordSource
  //   kDiskTargetPage          afterDiskTarget         planOntoTarget         markTargets
  //   kMbrTargetPage                                   planOntoTarget
  //   kTypePage                                        applyTypeChoice        showPlannedType
  //   kFileSystemPage                                  applyFileSystemChoice  (onPageReady)
  //   kSizePage                                        applySizeChoice        showKeptSizes
  //   kLetterPage                                      applyLetterChoice      showPlannedLetter
  //   kAnotherItemPage         yes: kNextSourcePage    keepAnotherItemAnswer  completeItem
  //   kRestorePathPage         beforeRestorePath
  //   kTransplantPage          beforeTransplant
  //   kOptionsPage                                                            showOptionEntries
  //
  // What leaving planned is owned by the page that was left (planned_): Back to it takes that back
  // in enterPage, and backTo shows the page as it was (forgetLocation for the archive page,
  // backToPlacePoint, showChoiceAgain for the pages of the two views, showKeptSizes).
  // The base's rule: the id after `index`, with what the archive base does on the way.
  int onwards(int index);
  int afterArchivePassword();
  int afterKeepvaultPassword();
  int beforeRestoreType();
  int afterSourceChoice();
  int beforeResize();
  int afterPartitionTarget();
  int afterDiskTarget();
  int beforeRestorePath();
  int beforeTransplant();
  bool checkLeaving(int page);
  bool prepareEntering(int page);
  bool takeChosenArchive();
  bool takeChosenPoint();
  bool takePlacePoint();
  bool takeChosenSource();
  bool keepStep(const plan::Verdict& verdict, TextId otherwise);
  bool applyTypeChoice();
  bool applyFileSystemChoice();
  bool applySizeChoice();
  void applyLetterChoice();
  void offerPoint();
  void offerPlacePoint();
  void showPlannedType();
  void showPlannedLetter();
  void backFrom(int page, int to);
  void backTo(int page);
  void backToPlacePoint();
  // Whether the item completed last brings a Windows back, by the systems of the archive.
  bool detectWindows();
  // Which options page entries are offered, by the restore's kind and the Transplant choice.
  void showOptionEntries();
  // Adds the driver injection to the restore's stage, after the restore.
  void applyDriverInjection(Processor::BatchStage& stage);
  // What makes the archive's partitions a place of drivers during the run; empty without them.
  Stelvarin::RunDriverSource archiveDriverSource();
  int letterDecision();
  // The letter list is for a choice to assign one.
  void updateLetterBox();
  // Next on the pages of points in time: only once one is chosen.
  void updatePointNext();
  UiString chosenPointUnrestorable();
  // Of the kinds of partition, those that the planned place allows.
  void updateTypeRadios();
  // The size of a partition can be chosen when it has a file system to resize.
  void updateSizeControl();
  // Answers the radios' group.
  CvWizardChooseItem* addRadioPage(int id, uint32_t flags, TextId title, TextId description,
                                   int help, TextId intro, int32_t* value,
                                   std::initializer_list<std::tuple<TextId, TextId, int>> radios);
  plan::ArchiveLocation archiveLocation();
  bool confirm(const Processor::String& question);
  void refuse(const plan::Verdict& verdict, TextId otherwise);
  // The first chosen item of a view: on a select page its marks, else its selection.
  std::unique_ptr<CvBrowserItem> chosenOf(CvDaRestoreBrowser& view);
  bool openLocalComputer();
  void updateTargetNext();
  // Next on the pages that ask whether the target's data may go: only after a yes.
  void updateClearNext();
  // A disk's tick ticks its partitions and its untick unticks them; on the source page unticking a
  // partition of a ticked disk leaves that partition alone ticked.
  void noteCheck(bool source);
  // Before the size page: the place and size kept over Back, where they still fit.
  void showKeptSizes();
  // The control of the file system page while that page stands.
  CvResizeParamsFS* fileSystemControl();
  // Back to a page of a view: it shows the choice made on it again, ticked or selected and current.
  void showChoiceAgain(CvDaRestoreBrowser& view);
  // Before a source page: no ticks, and a disk may be ticked only when the archive holds it whole.
  void prepareSourcePage();

  // The flow's steps.
  bool recordSource();
  bool planOntoTarget();
  bool completeItem();
  // What a completed item made, as the target view lists it: the disk restored whole, else the
  // planned partition.
  std::unique_ptr<CvBrowserItem> completedObject(const CvBrowserItem& target);
  void markTargets(bool disks);
  // Why the disk item cannot take the source, in the user's words.
  static UiString unfitDiskText(const CvBrowserItem& disk, std::optional<plan::DiskFit> fit);
  // Why the region of `disk` cannot take the partition, in the user's words.
  static UiString unfitPlaceText(const CvBrowserItem& place, const CvBrowserItem& disk,
                                 std::optional<plan::PlaceFit> fit);
  // The pattern with the disk item's number for {0}.
  static UiString diskText(TextId pattern, const CvBrowserItem& disk);
  void keepAnotherItemAnswer();
  void showAnotherItemAnswer();
  void undoStepsOf(int page);
  void forgetPlan();
  // Back to the archive: no plan, no archive's computer, no password.
  void forgetLocation();
  // Lists the points of the Keepvault's archives; the one there is becomes the point in time.
  size_t placeArchives();
  // The archive of the point opened, or false with the message.
  bool openPlacePoint(const Uuid& point);
  plan::PartitionRestore* currentPartition() {
    return partitions_.empty() ? nullptr : &partitions_.back();
  }
  // The Keepvault that holds the archive is the disk's only partition: a restore of a disk onto
  // it goes around the Keepvault, and nothing else on it is lost.
  bool keepsOnlyTheKeepvault(const CvBrowserItem& disk);
  bool sourceIsDisk();
  bool sourceIsMbr();
  // The number of the disk of a disk or region item, as the engine's selection stands.
  static uint32_t diskNumberOf(const CvBrowserItem* item);
  // The number of the archive's disk of a source item.
  uint32_t sourceDisk(const CvBrowserItem* source);

  Processor::AutoRef<CvDaRestoreBrowser> source_view_;
  // The item of the archive's page of points, which the page owns.
  CvWizardPitsList* point_list_ = nullptr;
  Processor::AutoRef<CvDaRestoreBrowser> target_view_;
  // Under the disk page's list: why each greyed disk cannot be chosen.
  CvWizardTextView* unfit_disks_view_ = nullptr;
  // Under the table of the source pages: why each greyed disk cannot be chosen whole.
  UiString greyed_sources_;
  // Under the place page's table: why each greyed partition or free region cannot be chosen.
  UiString greyed_places_;
  Processor::AutoRef<BackupSourceFileList> folders_;
  Processor::AutoRef<CvArchiveRestoreFileBrowser> archive_files_;
  Processor::AutoRef<CvRestoreWizardCallback> callback_;
  std::unique_ptr<Stelvarin::RestoreAdditionalOptions> additional_;
  std::vector<plan::PartitionRestore> partitions_;
  std::vector<Planned> planned_;
  std::vector<Uuid> point_history_;
  std::vector<uint8_t> windows_list_;
  // The another-item page's answer at each of its showings, the first first.
  std::vector<int32_t> another_item_answers_;
  std::unique_ptr<ZazedadOzudedurSettings> driver_settings_;
  std::unique_ptr<ZazedadOzudedurSharesSettings> driver_sources_;
  Processor::AutoRef<Stelvarin::InstallDriversOp> drivers_op_;
  CvWizardPropertyViewItem* options_view_ = nullptr;
  CvWizardPropertyItem* security_entry_ = nullptr;
  CvWizardPropertyItem* driver_sources_entry_ = nullptr;
  CvRestoreLetterBox* letter_box_ = nullptr;
  CvWizardChooseItem* type_group_ = nullptr;
  CvWizardBaseSubitem* size_item_ = nullptr;
  // The letter page's choice when Back left it, for the same item.
  std::optional<std::pair<int32_t, char>> kept_letter_;
  // The size page's place and size (sectors before the partition's end and its size, as the page's
  // controls have them) when Back left it, for the same item.
  std::optional<std::pair<uint32_t, uint32_t>> kept_sizes_;
  // The file system page's choice when Back left it or returned to it, for the same item.
  std::optional<resizer::FsType> kept_fs_;
  // The points chosen on the Keepvault's page, and those it offers.
  std::vector<Uuid> place_history_;
  std::vector<Uuid> place_points_;
  // The point in time is the one archive that the Keepvault held, taken without the user's choice.
  bool place_point_taken_ = false;
  // The path page's choice while the files of an image took "another place" in its stead.
  std::optional<int32_t> user_path_choice_;
  // The Keepvault's own password, and that of its archives, which both pages edit in `password`.
  UiString keepvault_password_;
  UiString place_archive_password_;
  bool local_opened_ = false;
  bool following_checks_ = false;
  struct PendingCheck {
    std::unique_ptr<CvBrowserItem> item;
    bool on;
    bool source;
  };
  std::vector<PendingCheck> pending_checks_;
  // Gives a Keepvault that the run brought back its label, once a run.
  void labelRestoredKeepvaults();
  // The paragraph about the Keepvault that the run brought back, labelled or not; empty when it
  // brought none back.
  UiString restoredKeepvaultText();
  // The closing text of a run that the check before the restore stopped; empty for any other.
  UiString checkBeforeFailureText();
  // Whether the last run brought a Keepvault back; asked once a run.
  std::optional<bool> restored_keepvault_;
  // Why its label could not be written back; empty when it was, or when there was none.
  UiString keepvault_label_failure_;
  // The check that the batch runs before the restore, when the options ask for one.
  Processor::AutoRef<CvCheckBeforeRestore> check_before_;
  // What the last run left undone although it was carried out.
  RunShortfall shortfall_;
  // What the last run on files left out, for the closing box.
  UiString left_out_;
  // Whether that costs what it restored: the zeros that a disk or a partition goes back with may
  // cost it nothing, and are only named.
  bool left_out_costs_ = false;
  // The files in which a target volume left in use kept the chains that no entry named, as the
  // notice named them; the run wrote what it was asked to, but the target holds more.
  UiString chains_saved_;
  // The notices of the entries restored under names with underscores in place of characters that
  // the target refuses.
  UiString names_stood_in_;
  // What the volumes restored as their images stored them hold as their backups read them.
  UiString carried_;
  // All that it left out is kept (with the archive's zeros, or damage kept as read, with zeros,
  // cut or whole), and the closing box's first line then, in words that fit each way.
  bool damage_kept_ = false;
  TextId damage_kept_text_{};
};

class CvRestoreImageWizard : public CvRestoreSubwizard {
  UI_CLASS(CvRestoreImageWizard);

 public:
  // What the main window makes it with.
  static constexpr uint32_t kShellOptions = 0x400;

  explicit CvRestoreImageWizard(UiWindow* owner, uint32_t options = kShellOptions);
  ~CvRestoreImageWizard() override;
};
