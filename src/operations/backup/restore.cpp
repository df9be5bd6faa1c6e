#include "operations/backup/restore.h"

#include "engine/core/da_api.h"
#include "engine/plan/survey.h"
#include "framework/text/error_format.h"
#include "framework/text/format_message.h"
#include "operations/backup/archive_trace.h"
#include "operations/backup/kept_damage.h"
#include "operations/backup/partition_mounter.h"
#include "operations/backup/sector_owners.h"
#include "operations/backup/summary_literal.h"
#include "operations/commit/pending_steps.h"
#include "operations/model/factories.h"
#include "operations/model/object_texts.h"
#include "operations/model/selection.h"
#include "texts/backup.h"
#include "texts/file_backup.h"

namespace DaProcessor {

BackupImageReader* Restore::GetImageReader() const {
  return GetStream() ? GetStream()->GetImageReader() : nullptr;
}

String Restore::GetTitle() { return texts::kRestoreTitle; }

String Restore::GetDescription() {
  if (!IsArchiveOpen()) return {};
  return IsFileArchive() ? GetSummary() : ArchiveOperationImpl::GetDescription();
}

String Restore::GetSummary() {
  if (GetState() == OpenResult::kClosed) OpenForRead();
  // The point that goes back, not a newer one of the archive.
  const PointsSummary points = SummarizeFilePoints(GetSelectedPitId());
  // The summary is markup; the archive's name, its comment and the folder are shown as they are.
  return Processor::format_message(
      texts::kRestoreSummary, SummaryLiteral(GetLocationText()), String(),
      SummaryLiteral(file_options_.comment), IsFileLocation(), GetKind() == ArchiveKind::kFiles,
      IsFileArchive(), SummaryLiteral(file_options_.destination), points.count, points.date);
}

bool Restore::IsFileArchive() {
  return ArchiveOperationImpl::IsFileArchive() || !file_options_.include.empty();
}

bool Restore::ApplyBatch(Commit& commit) {
  refusal_ = {};
  files_with_zeros_ = 0;
  // Traced, and kept for the window's closing box.
  const auto refuse = [this](ArchiveTrace code, String why) {
    TraceFailure(code, "{0}", why);
    refusal_ = std::move(why);
    return false;
  };
  if (GetKind() != ArchiveKind::kFiles && !OpenLocalComputer()) return false;
  if (OpenForRead() != OpenResult::kDone) return false;
  // Without the volume that holds them, the newest points are not there to be taken as the latest.
  if (const ErrorRef lost = IsPitSelected() ? ErrorRef() : LostLaterPoints(*GetStream())) {
    return refuse(ArchiveTrace::kPointNotFound,
                  Processor::format_message(texts::kLatestPointsLost, GetLocationText(),
                                            Processor::ErrorDisplayText(lost)));
  }
  // The points come from the last volume alone: a restore that met a missing or cut volume only
  // when it read there would leave its target half written. A point whose own volumes are all at
  // hand needs no other; for one that lacks any, each is asked for in turn.
  const ErrorRef problem = PointVolumeProblem(*GetStream(), GetPitNumber());
  // On a medium that holds all the volume files, one that is missing stays missing: the point that
  // needs it is refused before anything is written, naming the file, and nothing asks for it.
  if (problem && !IsKind129Or130() && !IsRemovableDisk() && !IsKind135()) {
    return refuse(ArchiveTrace::kReaderNotCreated,
                  Processor::format_message(
                      texts::kPointsCannotBeRestored, GetLocationText(), uint32_t{1},
                      Processor::format_message("{0,number,simple}",
                                                ShownPointNumber(*GetStream(), GetPitNumber())),
                      Processor::ErrorDisplayText(problem)));
  }
  const bool point_at_hand =
      (GetStream()->GetImageReader() || GetStream()->GetFileReader()) && !problem;
  if (const ErrorRef unreadable = point_at_hand ? ErrorRef() : GetStream()->CheckEveryVolume()) {
    if (!unreadable.Is(FileError::kCancelled)) {
      return refuse(ArchiveTrace::kReaderNotCreated,
                    Processor::format_message(texts::kRestoreNeedsWholeArchive, GetLocationText(),
                                              Processor::ErrorDisplayText(unreadable)));
    }
    return false;
  }
  if (!(IsFileArchive() ? StartFileRestore() : LoadImageRestore(commit))) return false;
  TraceSummary(ArchiveTrace::kRestoreSummary, GetDescription());
  return true;
}

bool Restore::LoadImageRestore(Commit& commit) {
  if (!ArchiveOperationImpl::ApplyBatch(commit)) return false;
  BuildDaApiBatch(false);
  NoteRestoredVolumes();
  if (!PendingSteps().steps().empty() || commit.IsCancelled()) return true;
  // Data that could not be read leaves its disk or partition out of the plan.
  if (const ErrorRef damage = ImageDamage(*GetStream())) {
    TraceFailure(ArchiveTrace::kReaderNotCreated, texts::kArchiveDamaged, GetLocationText(),
                 ErrorReason(damage));
    return false;
  }
  TraceFailure(FileError::kNotFound, texts::kNothingToRestore);
  return false;
}

std::unique_ptr<i_dir> Restore::GetContentRoot() {
  if (OpenForRead() != OpenResult::kDone) return nullptr;
  ErrorRef error;
  FileBackupReader* files = GetFileReader();
  auto root = files ? files->GetPitRoot(GetPitNumber(), error) : MountImage(error);
  if (error) trace_error_with_context(error, texts::kUnknownRestoreError);
  return root;
}

std::unique_ptr<i_dir> Restore::MountImage(ErrorRef& error) {
  constexpr uint32_t kImageNotMounted = make_error_code(11, 1007);
  ReselectComputer();
  if (!mounter_ || mounted_point_ != GetPitNumber()) {
    mounter_.reset();
    mounted_point_ = GetPitNumber();
    mounter_ = CreatePartitionMounter(CreateArchiveObject(GetComputer(), mounted_point_));
  }
  if (mounter_) return mounter_->CreateObject(EntryKind::kNameSpaceRoot);
  // A point that holds no partition of its disk says why, where the image tells it.
  BackupImageReader* image = GetImageReader();
  const String why = image ? UnreadTableText(*image, PointItem(*image)) : String();
  error =
      make_error_wtext(kImageNotMounted, why.isEmpty() ? String(texts::kCannotMountImage) : why);
  return nullptr;
}

bool Restore::StartFileRestore() {
  std::unique_ptr<i_dir> root = GetContentRoot();
  if (!root) return false;
  if (FileBackupReader* files = GetFileReader()) {
    file_process_ = std::make_unique<FileRestoreProcessFromFileArchive>(*this, std::move(root),
                                                                        *files, GetPitNumber());
  } else {
    file_process_ = std::make_unique<FileRestoreProcessFromImage>(*this, std::move(root));
  }
  const ErrorRef error =
      file_process_->Start(file_options_, KeepsSecurity(), CreateRestorerResolver());
  if (!error) return true;
  trace_error_with_context(error, texts::kUnknownRestoreError);
  // Nothing is written yet: the window's closing box says why.
  refusal_ = Processor::ErrorDisplayText(error);
  return false;
}

// A plan that copies a disk of the archive restores all that the disk holds; one that copies only
// partitions of it, those partitions alone.
void Restore::NoteRestoredVolumes() {
  restored_volumes_.reset();
  std::vector<ImageExtent> volumes;
  const Inspection inspection;
  const DaScope settings{DaId::op_part, DaId::op_merge, DaId::op_mode};
  da_api_set(DaId::op_mode, true);
  da_api_set(DaId::op_merge, false);
  for (da_api_set(DaId::op_next, 0); da_api_get(DaId::op_next); da_api_set(DaId::op_next, 1)) {
    const DaId kind = da_api_get(DaId::op_code).As<DaId>();
    if (kind != DaId::copy && kind != DaId::copy_disk) continue;
    da_api_set(DaId::op_part, false);
    da_api_set(DaId::cur_disk, da_api_get(DaId::disk));
    if (da_api_get(DaId::computer_archive) == 0) continue;
    if (kind == DaId::copy_disk) return;
    volumes.push_back({da_api_get(DaId::begin), da_api_get(DaId::size)});
  }
  if (!volumes.empty()) restored_volumes_ = std::move(volumes);
}

uint32_t Restore::PointItem(const BackupImageReader& image) const {
  uint32_t point = 0;
  for (uint32_t item = 0; item < image.GetItemCount(); ++item) {
    if (image.GetItemKind(item) != resizer::ItemKind::kPoint) continue;
    if (GetPitNumber() >= 0 && item > static_cast<uint32_t>(GetPitNumber())) break;
    point = item;
  }
  return point;
}

// What the point that goes back holds as zeros since its backup, named as that backup named it.
LeftOut Restore::StoredZerosOfPoint() {
  BackupImageReader* image = GetImageReader();
  if (!image) return {};
  const uint32_t point = PointItem(*image);
  LeftOut found;
  if (restored_volumes_ && !IsFileArchive()) {
    NameStoredZerosOfVolumes(*image, point, *restored_volumes_, found);
  } else {
    NameStoredZeros(*image, point, found);
  }
  return found;
}

// What the point of an archive of files keeps of its backup, read before anything is written:
// a record that is damaged is named, and the files go back without it. False, with a trace, where
// the archive cannot be read there.
bool Restore::ReadKeptOfFilePoint() {
  kept_ = {};
  kept_lost_ = false;
  FileBackupReader* const files = GetFileReader();
  if (!files) return true;
  const ErrorRef error = files->KeptOfPit(GetPitNumber(), kept_);
  if (!error) return true;
  if (!IsDamage(error)) {
    trace_error_with_context(error, texts::kUnknownRestoreError);
    return false;
  }
  kept_ = {};
  kept_lost_ = true;
  return true;
}

// Of the files restored out of an archive of files, those that its backup kept with zeros or in a
// way of a damaged volume, as that backup named them; and what it cannot name.
LeftOut Restore::KeptOfFilesTaken() {
  const auto took = [this](std::u16string_view path) { return file_process_->Took(path); };
  LeftOut found;
  NameKeptZeros(kept_, found);
  found = found.ZeroedFilesWhere(took);
  NameKeptPlaces(kept_, found, [&](const ::Archive::KeptRecord::Place& place) {
    // A record read through its copy, without it, or mended, is of the volume that each file came
    // from.
    const bool of_volume = place.way == Kept::kThroughCopy || place.way == Kept::kWithout ||
                           place.way == Kept::kMended;
    return took(place.owner) || (of_volume && file_process_->TookAnyBelow(place.owner));
  });
  // A folder restored without the part that its backup could not read lacks what that part held.
  NameLostParts(kept_, found,
                [&](const ::Archive::KeptRecord::LostPart& part) { return took(part.place); });
  // So does one restored without the files and folders that its backup left out.
  NameLeftOutEntries(kept_, found, took);
  const uint32_t shown = ShownPointNumber(*GetStream(), GetPitNumber());
  if (kept_lost_) {
    found.AddUnnamedDamage(Processor::format_message(texts::kKeptRecordDamaged, shown));
  }
  if (const uint64_t unnamed = kept_.Unnamed(); unnamed != 0) {
    found.AddUnnamedDamage(
        Processor::format_message(texts::kUnnamedKeptFiles, static_cast<int64_t>(unnamed), shown));
  }
  return found;
}

// A disk or a partition goes back with the zeros of its point where the backup could not read.
bool Restore::CompleteRun(Commit& commit) {
  found_written_.clear();
  damage_carried_.clear();
  carried_zeros_ = false;
  const bool done = ArchiveOperationImpl::CompleteRun(commit);
  if (done && !IsFileArchive()) {
    LeftOut zeros = StoredZerosOfPoint();
    carried_zeros_ = zeros.CostsRestoredVolumes();
    SetLeftOut(std::move(zeros));
    NoteFoundWritten();
  }
  return done;
}

// A volume written anew from its tree holds the chains that no entry of the image reached as files
// of a folder of found files, which a restore as stored leaves as the table holds them: the user
// is told where they went, as a restore of files tells it.
void Restore::NoteFoundWritten() {
  const plan::KeptSelection kept;
  da_api_set(DaId::computer_local);
  for (const uint32_t disk : plan::DisksOfSelectedComputer()) {
    da_api_set(DaId::cur_disk, disk);
    for (const plan::Extent& partition : plan::PartitionsOf(disk)) {
      da_api_set(DaId::holder, partition.name);
      if (const std::optional<String> damage =
              KeptDamageText(da_api_get(DaId::fat_boot_copy_carried).As<bool>(),
                             String(da_api_get(DaId::damage_carried).Text()))) {
        const bool in_files = da_api_get(DaId::damage_in_files).As<bool>();
        damage_carried_.push_back(Processor::format_message(
            in_files ? texts::kDamageCarriedInFiles : texts::kDamageCarried, ObjectDisplayText(),
            *damage));
      }
      const auto chains = static_cast<int64_t>(da_api_get(DaId::found_written).Number());
      if (const auto carried = static_cast<int64_t>(da_api_get(DaId::found_carried).Number());
          chains == 0 && carried != 0) {
        found_written_.push_back(
            Processor::format_message(texts::kFoundChainsCarried, ObjectDisplayText(), carried));
        continue;
      }
      if (chains == 0) continue;
      const auto beyond = static_cast<int64_t>(da_api_get(DaId::found_written_beyond).Number());
      String folder = ObjectDisplayText();
      folder.append(u"\\").append(String(da_api_get(DaId::found_written_folder).Text()));
      String line = Processor::format_message(texts::kRestoredFound, folder);
      line.append(u" ").append(
          beyond == 0
              ? Processor::format_message(texts::kFoundChainsWrittenCount, chains)
              : Processor::format_message(texts::kFoundChainsWrittenBeyond, chains, beyond));
      found_written_.push_back(std::move(line));
    }
  }
}

BatchResult Restore::RunFileOperation() {
  if (!ReadKeptOfFilePoint()) return BatchResult::kFailed;
  const BatchResult result =
      RunOnFiles(texts::kUnknownRestoreError,
                 [this](ArchProgress& progress) { return file_process_->Run(progress); });
  // Of the files restored, those that hold the zeros that their backup put in them, or its bytes as
  // a damaged volume kept them.
  if (result == BatchResult::kSucceeded) {
    const LeftOut kept =
        GetFileReader() ? KeptOfFilesTaken()
                        : StoredZerosOfPoint().ZeroedFilesWhere([this](std::u16string_view path) {
                            return file_process_->Took(path);
                          });
    files_with_zeros_ = kept.ZeroedFileCount();
    AddLeftOut(kept);
  }
  return result == BatchResult::kSucceeded && file_process_->IsRestartPending()
             ? CommitReplacements()
             : result;
}

// No plan outlives this program, so the files are replaced now. Closing the archive frees all that
// the restore itself has held open.
BatchResult Restore::CommitReplacements() {
  file_process_.reset();
  Close();
  da_api_commit();
  if (da_api_error() == DaError::kNone && !IsCancelled()) {
    return BatchResult::kContinuesAfterRestart;
  }
  trace_error_with_context(make_error(FileError::kRename).CausedBy(da_api_last_failure()),
                           texts::kUnknownRestoreError);
  return BatchResult::kFailed;
}

void Restore::OnFinish() {
  file_process_.reset();
  ArchiveOperationImpl::OnFinish();
}

}  // namespace DaProcessor
