// The operation that writes an archive: an image of disks and partitions, or an archive of files.
// Fill in sources, location and options, then run it; it may be run again.
#pragma once

#include <optional>
#include <vector>

#include "operations/backup/archive_operation.h"
#include "operations/backup/file_backup_process.h"
#include "operations/model/holder.h"

namespace DaProcessor {

// What a backup of files leaves out.
enum class ExclusionOption : uint32_t { kNone = 0, kHidden = 1, kSystem = 2, kMasks = 4 };
STELVARIN_FLAGS(ExclusionOption);

struct BackupOptions {
  String description;
  Compression compression = Compression::kNormal;
  // The next point may pass over files whose size, times and place have not changed.
  bool fast_incremental = true;
  // Every rotation + 1 backups a full one is due; 0 for never. See Backup::CountBackups.
  uint32_t rotation = 0;
  // Whether a Keepvault is imaged like any partition, unless it receives the archive.
  bool backup_corvane_svc = false;
  // The first medium is not asked for.
  bool silent_media_allow = false;
  bool overwrite_tape_allow = false;
  // For a backup of files.
  bool ignore_encryption = false;

  // Scripts carry these; they change nothing.
  bool incremental_allow = true;
  String before_snapshot;
  String after_snapshot;
};

class Backup : public Iface<Backup, 0xA4918064, ArchiveOperationImpl> {
 public:
  BackupOptions& options() { return options_; }

  bool TestExclusion(ExclusionOption any_of) const { return HasFlag(exclusions_, any_of); }
  void SetExclusion(ExclusionOption which, bool on);
  const std::vector<String>& GetExclusionMasks() const { return exclusion_masks_; }
  void SetExclusionMasks(std::vector<String> masks) { exclusion_masks_ = std::move(masks); }
  // Becomes the image builder's reserved flag.
  void SetBuilderFlag(bool flag) { builder_flag_ = flag; }

  // Disks and partitions put the backup into image mode, a selection of files into file mode; each
  // mode drops the sources of the other.
  void SetFileMode(bool files);
  void AddSource(AutoRef<Holder> source);
  // False, with a trace, when no partition has the letter.
  bool AddSourceByLetter(char16_t letter);
  // It is looked for when the sources are next needed.
  void AddSourceByStrid(const String& strid);
  void AddFileSource(AutoRef<Processor::FileSelection> selection);
  bool ContainsSource(Holder& source) const;
  // Looks for those now. One that is not found is traced and dropped, and the answer is false. A
  // run goes on without it, so call this first where that must be a failure.
  bool ResolvePendingSources();
  // Holders in image mode, selections in file mode.
  std::vector<AutoRef<Processor::Interface>> GetSources();
  // Those of image mode. It also clears backup_corvane_svc.
  void ClearSources();

  String GetTitle() override;
  String GetDescription() override;
  String GetSummary() override;
  String GetSourcesText();
  virtual String GetSourceText(Processor::Interface& source);
  virtual String GetTargetText() { return GetLocationText(); }

  OpenResult Open() override { return OpenForWrite(); }

  // A stop asked of the run, by a signal or a confirmed Cancel, reaches the writer of the new copy
  // at once, as the syncs that finish the copy report no progress: the writer stops before the
  // copy takes its place and takes back what it wrote. Whether the stop ends the copy so: false
  // while the copy, which has taken its place, is written out to its end by this run, when there
  // is nothing left to stop. After the run, whatever follows it (the check) is the caller's to
  // stop.
  bool StopBeforeCopyMade();

  bool GetMediaFlag() const override { return options_.silent_media_allow; }

 protected:
  bool ApplyBatch(Commit& commit) override;
  bool CompleteRun(Commit& commit) override;
  bool UsesBackupOpMode() override { return true; }
  void OnFinish() override;
  BatchResult RunFileOperation() override;
  bool NamesOwnersOfSkippedReads() const override { return true; }
  void EndFileOperation() override;

  // Marks the sources in the engine, and makes sure that there is a target.
  virtual bool PrepareCommands();
  // How many backups the archive holds, for the rotation. Nothing, as here, leaves the kind alone.
  virtual std::optional<uint32_t> CountBackups() { return std::nullopt; }

 private:
  void AppendImageSource(AutoRef<Holder> source);
  bool MarkSources();
  bool MarkSource(Holder& source);
  void ApplyRotation();
  bool PrepareFileBackup(Commit& commit);
  bool PrepareImageWriter(BackupImageBuilder& builder);
  void SetBuilderParameters(BackupImageBuilder& builder) const;
  ErrorRef SetArchiveComment(BackupImageBuilder& builder) const;

  BackupOptions options_;
  ExclusionOption exclusions_ = ExclusionOption::kNone;
  std::vector<String> exclusion_masks_;
  bool builder_flag_ = false;

  std::vector<String> pending_strids_;
  std::vector<AutoRef<Holder>> image_sources_;
  std::vector<AutoRef<Processor::FileSelection>> file_sources_;
  std::unique_ptr<FileBackupProcess> file_process_;
};

}  // namespace DaProcessor
