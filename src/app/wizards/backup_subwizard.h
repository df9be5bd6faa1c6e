// The create-image wizard without its welcome and summary pages: what is backed up (disks and
// partitions, or files and folders), where the archive goes, whether it is a full, incremental or
// differential one, its options, password and comment. The values live in the wizard; the pages
// edit them in place, and applySettings copies them into the backup operation.
//
//   6     my computer or my data
//   8     the disks and partitions, ticked             (my computer)
//   10    the files and folders, ticked                (my data)
//   12    the files left out                           (my data)
//   1001  the archive file
//   1005  full, incremental or differential            (an existing file archive or image)
//   1007  the same for the Keepvault
//   1011  the backup policy                            (only with kPolicyPage)
//   3003  compression, protection, splitting and more
//   2001  the password of an existing protected archive
//   2003  the same for the Keepvault's archive that an incremental or differential backup adds to
//   2005  the Keepvault's password
//   3005  the comment
//   1003  the Keepvault wizard's pages, when the chosen Keepvault does not exist yet
//
// Entering 1005 probes the chosen file: an archive of the right kind proposes incremental, a new
// name full, a file that is no archive asks whether to overwrite it. Nothing is written before the
// run.
//
// Page 1003 hosts a Keepvault wizard over this wizard's batch: its commands go into the batch
// ahead of the backup, so that the run makes the Keepvault first and then writes the archive into
// it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/disks/opening_answers.h"
#include "app/wizards/archive_subwizard.h"
#include "app/wizards/run_shortfall.h"
#include "app/wizards/skip_noting_callback.h"
#include "operations/backup/product.h"

class BackupSourceFileList;
class CvPropertyItem;
class CvManageHiddenSubwizard;

class CvBackupSubwizard : public CvArchiveSubwizard<DaProcessor::Backup> {
  UI_CLASS(CvBackupSubwizard);

 public:
  // Option bits of the backup wizard.
  static constexpr uint32_t kReadOnlyHosts = 0x80;      // the archive page offers no new folder
  static constexpr uint32_t kKeepvaultTarget = 0x4000;  // the archive goes to the Keepvault
  static constexpr uint32_t kNoPassword = 0x10000;      // applySettings leaves the password alone
  static constexpr uint32_t kPolicyPage = 0x20000;      // the policy page 1011
  static constexpr uint32_t kNoAdditionalSettings = 0x40000;  // the options page leaves them out

  // The pages.
  enum : int {
    kKindPage = 6,
    kDisksPage = 8,
    kFilesPage = 10,
    kExclusionPage = 12,
    kModePage = 1005,
    kKeepvaultModePage = 1007,
    kPolicyPageId = 1011,
    kOptionsPage = 3003,
    kExistingPasswordPage = 2001,
    kVaultArchivePasswordPage = 2003,
    kKeepvaultPasswordPage = 2005,
    kCommentPage = 3005,
    kKeepvaultCreationPage = 1003,
    // The decisions between the pages; one that nextPage does not name leads to the id after it.
    kBeforeDisks = 7,
    kBeforeFiles = 9,
    kBeforeExclusion = 11,
    kAfterExclusion = 13,
    kAfterArchive = 1002,
    kAfterCreation = 1004,
    kBeforeVaultMode = 1006,
    kAfterVaultMode = 1008,
    kBeforePolicy = 1010,
    kAfterPolicy = 1012,
    kAfterModes = 1013,
    kBeforeExistingPassword = 2000,
    kBeforeVaultArchivePassword = 2002,
    kBeforeKeepvaultPassword = 2004,
    kAfterPasswords = 2006,
  };
  enum : int32_t { KIND_FILES = 0, KIND_DISKS = 1, KIND_NONE = 2 };
  enum : int32_t { MODE_FULL = 0, MODE_INCREMENTAL = 1, MODE_DIFFERENTIAL = 2 };
  enum : uint8_t { TARGET_EXISTING = 0, TARGET_NEW = 1, TARGET_KEEPVAULT = 2 };
  static constexpr int64_t kAutomaticVolumes = INT64_MAX;

  CvBackupSubwizard(UiWindow* owner, uint32_t options,
                    Processor::AutoRef<Processor::Batch> batch = nullptr);
  ~CvBackupSubwizard() override;

  int nextPage(int index) override;
  int leavePage(int index) override;
  bool enterPage(int index) override;
  int32_t openArchive() override;
  void resetLocation() override;
  bool checkPassword(const UiString& text) override;
  bool checkPagePassword(int page, const UiString& text) override;
  bool applySettings() override;
  bool runBatch() override;
  int32_t completeRun() override;
  UiString cancelRefusal() override;
  void finish() override;
  // The summary: where the archive goes and how, then the batch's steps.
  using CvArchiveSubwizard::execute;
  bool execute() override;
  UiString captionText(int result) override;
  uint32_t captionIcon(int result) override;
  Processor::AutoRef<DaProcessor::Callback> commitGuard() override;

  // ---- Its own.

  // The sources into the operation; false when there is nothing to back up.
  virtual bool writeSources();
  bool isIncremental() const { return backup_mode_ == MODE_INCREMENTAL; }
  bool isNoSourceKind() const { return backup_kind_ == KIND_NONE; }
  // The tree of a file backup's sources, made on first use.
  Processor::AutoRef<BackupSourceFileList> sourceBrowser();

  int32_t& backupKind() { return backup_kind_; }
  int32_t& backupMode() { return backup_mode_; }
  uint8_t targetMode() const { return target_mode_; }
  int64_t& volumeSize() { return volume_size_; }
  int32_t& compressionLevel() { return compression_level_; }
  int32_t optionsMode() const { return options_mode_; }
  UiString& comment() { return comment_; }
  uint32_t& exclusionFlags() { return exclusion_flags_; }
  std::vector<UiString>& exclusionMasks() { return exclusion_masks_; }
  Stelvarin::BackupAdditionalOptions& additionalOptions() { return *additional_options_; }
  int32_t fullBackupLimit() const;
  // The Keepvault wizard of page 1003, and whether the way went through it.
  CvManageHiddenSubwizard* keepvaultWizard() const { return keepvault_page_.get(); }
  bool keepvaultVisited() const { return keepvault_visited_; }
  // The second archive over the new one's location, which reads it back once it is written; made
  // by applySettings when the archive is to be verified after its creation.
  Processor::AutoRef<DaProcessor::CheckArchive> secondArchive() const { return second_archive_; }

 protected:
  Processor::AutoRef<DaProcessor::Backup> createOperation() override;
  // Whether the archive's path lies inside one of the folders; run on a worker, under the wait
  // cursor, when page 1001 of a file backup is left.
  virtual bool liesInside(const UiString& archive, const std::vector<UiString>& folders);

 private:
  void addPages();
  // The closing box's `text` with the files named in which the archive's medium kept chains.
  UiString withChainsSaved(UiString text) const;
  // With the line of a Cancel that came once the new copy had taken its place, if one did.
  UiString withCancelAfterCopy(UiString text) const;
  // What a run stopped before its copy was made leaves: no archive, or the earlier one as it was.
  UiString cancelledUnwrittenText() const;
  void addModePage(int id, const TextId (&texts)[6]);
  void addOptionsPage();
  // 1005 is about to be entered: the chosen file decides the target and the proposed mode.
  int probeTarget();
  // The target is removable media, which end a volume where a medium is full: splitting is theirs.
  bool removableTarget();
  // An incremental or differential backup into the Keepvault adds to its newest archive of the
  // backup's kind; whether that one has a password of its own, and whether `secret` opens it.
  bool extendsProtectedVaultArchive();
  bool vaultArchiveOpensWith(const UiString& secret);
  // Whether the archive's content suits the backup's kind; may ask to overwrite it.
  int checkArchiveKind();
  // Leaving 1005: the chosen mode suits the file.
  bool checkChosenMode();
  bool archiveInsideSources();
  // The existing archive holds incremental backups after its full one.
  bool holdsIncrements();
  UiString currentFileName();
  // The summary's head: a new archive, replacing a file of its name or not, or a point added to a
  // named archive, with its place among the archive's points.
  UiString archiveSummary();
  void setOperationMode(int32_t mode);
  Processor::AutoRef<DaProcessor::CheckArchive> makeSecondArchive();
  // Sets the second archive's location and password from the main one's, and appends its check to
  // the batch after the backup.
  bool setSecondLocation(DaProcessor::CheckArchive& second, Processor::Batch& batch);
  intptr_t ask(uint32_t kind, const UiString& text);

  Processor::AutoRef<BackupSourceFileList> source_browser_;
  const void* cached_location_ = nullptr;
  UiString cached_path_;
  int32_t cached_open_result_ = 0;
  int32_t backup_kind_ = KIND_DISKS;
  int32_t backup_mode_ = MODE_INCREMENTAL;
  int32_t incremental_limit_ = 0;
  bool incremental_limit_on_ = false;
  int32_t differential_limit_ = 0;
  bool differential_limit_on_ = false;
  int64_t volume_size_ = kAutomaticVolumes;
  int32_t compression_level_ = 1;
  int32_t options_mode_ = 0;
  UiString comment_;
  uint8_t target_mode_;
  uint32_t exclusion_flags_ = 4;
  std::vector<UiString> exclusion_masks_;
  std::unique_ptr<Stelvarin::BackupAdditionalOptions> additional_options_;
  // The value of the batch's first progress report.
  int32_t batch_value_ = 1;
  // Whether a file backup keeps the files' security settings.
  bool archive_flag_ = true;
  Processor::AutoRef<DaProcessor::CheckArchive> second_archive_;
  // The password of the Keepvault's archive that the backup adds to, as page 2003 accepted it:
  // the Keepvault's own password takes the password record after it.
  UiString vault_archive_password_;
  // Entries of the options page that the target and the mode enable; the page owns them.
  CvPropertyItem* protection_item_ = nullptr;
  CvPropertyItem* split_item_ = nullptr;
  std::unique_ptr<CvManageHiddenSubwizard> keepvault_page_;
  bool keepvault_visited_ = false;
  // Before the application's commit in the batch's chain, it notes the sectors that the user lets
  // a run pass over.
  Processor::AutoRef<CvSkipNotingCallback> callback_;
  // An answer about a failed sector holds for that sector from the wizard's start to its end: the
  // tree of files that lists and ticks a folder, and the run after it, read it again and again.
  std::unique_ptr<CvOpeningAnswers::Scope> sector_answers_;
  // What the last run left undone although it was carried out.
  RunShortfall shortfall_;
  // What the last run on files left out or brought over with zeros, for the closing box.
  UiString left_out_;
  // What the last run made of the sectors that it could not read, for the closing box.
  CvSkippedSectors::UnreadCost unread_cost_;
  // What the last image backup kept as it was read of damaged volumes, a line for each, and whether
  // that alone made the run no success.
  UiString kept_damage_;
  bool damage_kept_ = false;
  // The closing box's first line then, in words that fit each way the damage was kept.
  TextId damage_kept_text_{};
  // The files in which the archive's medium, a volume left in use, kept the chains of clusters
  // that no entry named, as the run's notices named them; and whether the run would have been a
  // success but for them.
  UiString chains_saved_;
  bool chains_saved_alone_ = false;
  // The last run was cancelled in the check after the backup, which had written its archive.
  bool check_cancelled_ = false;
  // The user stopped the last run with Cancel at one of its questions, before it wrote an archive.
  bool cancelled_unwritten_ = false;
  // The volumes that the last run, so stopped where it asked for a medium, left on media taken out.
  uint32_t volumes_left_ = 0;
  // The run adds its copy to an archive, or replaces a file, which a run that stops before its
  // copy is made leaves as it was.
  bool earlier_archive_ = false;
  // The user confirmed Cancel in the last run once its new copy had taken its place.
  std::atomic<bool> cancel_after_copy_ = false;
  // This wizard's title while page 1003 shows the Keepvault wizard's.
  UiString saved_title_;
};
