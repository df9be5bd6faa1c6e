/*
 * Keeps an archive in the Keepvault, whose place is looked up on first need and held until Close.
 * Opening for writing or reading goes through ReachDirectory, which turns a missing place into a
 * trace and an error. Writing leaves the choice of file to the store, while reading looks for the
 * file that holds the wanted point.
 */
#include "operations/backup/archive_hidden.h"

#include "operations/backup/archive_trace.h"
#include "operations/backup/image_archive.h"
#include "operations/backup/keepvault_store.h"
#include "operations/model/selection.h"
#include "texts/backup.h"

namespace DaProcessor {

AutoRef<BackupPlace> ArchiveHidden::GetPlace() {
  // A failed search is not remembered: the next call looks again.
  if (!place_) place_ = FindKeepvaultPlace();
  return place_;
}

// GetPlace must run first, as it fills the `place_` that is then used.
rio_dir* ArchiveHidden::GetDirectory() { return GetPlace() ? place_->GetDir() : nullptr; }

void ArchiveHidden::ExcludeOwnPartition() {
  if (GetPlace()) ExcludeFromBackup(*place_);
}

void ArchiveHidden::Close() {
  // The stream is closed before the place under it is let go; a later GetPlace finds the place
  // anew.
  ImageStream::Close();
  place_.reset();
}

std::unique_ptr<o_file> ArchiveHidden::OpenOutput(bool& append, uint64_t /*volume_size*/,
                                                  ErrorRef& error) {
  rio_dir* directory = ReachDirectory(error);
  if (!directory) return nullptr;
  const bool files = GetOwner().GetKind() == ArchiveKind::kFiles;
  auto output =
      OpenKeepvaultOutput(*directory, files ? StoreKind::kFiles : StoreKind::kImage, append, error);
  if (!output) {
    TraceFailure(ArchiveTrace::kFileNotOpened, texts::kCannotOpenForWriting,
                 GetOwner().GetLocationText(), ErrorReason(error));
  }
  return output;
}

std::unique_ptr<ri_file> ArchiveHidden::OpenInput(const Uuid& pit, ErrorRef& error) {
  rio_dir* directory = ReachDirectory(error);
  if (!directory) return nullptr;
  // The points are listed with the owner's password, and the first whose id matches names the file
  // to open.
  for (const KeepvaultPoint& point : ScanAllArchiveFiles(*directory, GetOwner().GetPassword())) {
    if (point.id == pit) return OpenVolumes(*directory, point.file_name, error);
  }
  TraceFailure(ArchiveTrace::kPointNotFound, texts::kPointNotFound);
  error = make_error(FileError::kNotSupported);
  return nullptr;
}

rio_dir* ArchiveHidden::ReachDirectory(ErrorRef& error) {
  rio_dir* directory = GetDirectory();
  if (!directory) {
    TraceFailure(ArchiveTrace::kKeepvaultUnreachable, texts::kKeepvaultUnreachable);
    error = make_error(FileError::kNotSupported);
  }
  return directory;
}

void ExcludeFromBackup(const BackupPlace& place) {
  const Inspection inspection;
  // The mark names no partition itself, so the place has to be selected before it is set.
  place.Select();
  da_api_set(DaId::backup_part, DaBackupMark::kExcluded);
}

}  // namespace DaProcessor
