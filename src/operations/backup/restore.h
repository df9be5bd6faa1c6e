// The operation that restores from an archive.
//
// For disks and partitions the targets are no settings of it: they are the engine's plan, copies
// from the computer of the open archive. Plan them and call SaveState, or give it a batch text.
// With an archive of files, or once files are selected, it restores files instead.
#pragma once

#include <optional>
#include <vector>

#include "files/driver/mount_manager.h"
#include "operations/backup/archive_operation.h"
#include "operations/backup/file_restore_process.h"
#include "operations/backup/sector_owners.h"

namespace DaProcessor {

class Restore : public Iface<Restore, 0xA168C064, ArchiveOperationImpl> {
 public:
  FileRestoreOptions& file_options() { return file_options_; }
  // Whether a driver injection follows the restore to adapt a restored Windows to this machine;
  // the restore's own work is the same either way.
  void SetTransplantRestore(bool on) { transplant_restore_ = on; }
  bool IsTransplantRestore() const { return transplant_restore_; }

  bool IsArchiveOpen() const { return GetStream() != nullptr; }
  BackupImageReader* GetImageReader() const;
  // The files of the selected point, under the letters of their drives; good until the archive is
  // closed or another point is asked for. Opens the archive. Null, with a trace, on failure.
  std::unique_ptr<i_dir> GetContentRoot();

  String GetTitle() override;
  String GetDescription() override;
  String GetSummary() override;
  bool IsFileArchive() override;
  // Of the last run of a restore of files out of an image: the files that it restored with zeros
  // that the image holds in place of what their backup could not read.
  uint64_t FilesRestoredWithZeros() const { return files_with_zeros_; }
  // Of the last restore of disks or partitions: whether what it wrote holds zeros that the image
  // holds in place of what its backup could not read, as its left-out lines name them, where they
  // cost the volumes something.
  bool CarriedStoredZeros() const { return carried_zeros_; }
  // Of the last restore of disks or partitions: a line for each volume that it wrote anew from its
  // tree (at another size, say) and that holds the chains of clusters that no entry reached as
  // found files, naming their folder and how many it holds.
  const std::vector<String>& FoundChainsWritten() const { return found_written_; }
  // Of the last restore of disks or partitions: a line for each volume that it restored as its
  // image stored it with damage of its file system that the backup read and kept, naming it.
  const std::vector<String>& DamageCarried() const { return damage_carried_; }

 protected:
  // Fails when nothing is planned.
  bool ApplyBatch(Commit& commit) override;
  bool CompleteRun(Commit& commit) override;
  BatchResult RunFileOperation() override;
  void EndFileOperation() override { file_process_.reset(); }
  void OnFinish() override;
  void OnComputerClosing() override { mounter_.reset(); }

  virtual std::unique_ptr<RestorerResolver> CreateRestorerResolver() { return nullptr; }

 private:
  bool LoadImageRestore(Commit& commit);
  bool StartFileRestore();
  std::unique_ptr<i_dir> MountImage(ErrorRef& error);
  BatchResult CommitReplacements();
  // The item of `image` of the point that goes back.
  uint32_t PointItem(const BackupImageReader& image) const;
  LeftOut StoredZerosOfPoint();
  bool ReadKeptOfFilePoint();
  LeftOut KeptOfFilesTaken();
  void NoteRestoredVolumes();
  void NoteFoundWritten();

  FileRestoreOptions file_options_;
  std::unique_ptr<MountManager> mounter_;
  int32_t mounted_point_ = kDaNoPoint;
  std::unique_ptr<FileRestoreProcess> file_process_;
  uint64_t files_with_zeros_ = 0;
  bool carried_zeros_ = false;
  std::vector<String> found_written_;
  std::vector<String> damage_carried_;
  // What the point of an archive of files keeps of its backup, and whether that record is lost.
  ::Archive::KeptRecord kept_;
  bool kept_lost_ = false;
  // The partitions of the image that a restore of partitions alone copies; none for one that
  // restores a whole disk.
  std::optional<std::vector<ImageExtent>> restored_volumes_;
  bool transplant_restore_ = false;
};

}  // namespace DaProcessor
