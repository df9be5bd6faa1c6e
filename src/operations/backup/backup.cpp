#include "operations/backup/backup.h"

#include <algorithm>

#include "imaging/archive/header.h"
#include "imaging/media/made_names.h"
#include "operations/backup/archive_hidden.h"
#include "operations/backup/archive_letters.h"
#include "operations/backup/archive_trace.h"
#include "operations/backup/image_texts.h"
#include "operations/model/factories.h"
#include "operations/model/regions.h"
#include "operations/model/selection.h"
#include "texts/backup.h"

namespace DaProcessor {
namespace {

// The image's levels: stored, the fast encoder, and from 2 on zlib's 0 to 9.
int32_t CompressionLevel(Compression compression) {
  switch (compression) {
    case Compression::kNone:
      return 0;
    case Compression::kNormal:
      return 1;
    case Compression::kHigh:
      return 5;
    case Compression::kMaximum:
      return 11;
  }
  return 3;
}

// The names of the files that the archive's writer makes as the backup goes on; null where its
// output keeps no list.
std::shared_ptr<const backupmedia::MadeNames> MadeNamesOf(FileBackupBuilder* builder) {
  if (!builder) return nullptr;
  o_file& output = builder->GetOutputFile();
  backupmedia::MadeNamesRequest request;
  output.QueryExtension(request);
  if (!request.names && output.failed_with(FileError::kNotSupported)) output.ClearError();
  return request.names;
}

}  // namespace

void Backup::SetExclusion(ExclusionOption which, bool on) {
  exclusions_ = on ? exclusions_ | which : exclusions_ & ~which;
}

void Backup::SetFileMode(bool files) {
  SetKind(files ? ArchiveKind::kFiles : ArchiveKind::kImage);
  if (files) {
    image_sources_.clear();
  } else {
    file_sources_.clear();
  }
}

void Backup::AppendImageSource(AutoRef<Holder> source) {
  SetFileMode(false);
  image_sources_.push_back(std::move(source));
}

void Backup::AddSource(AutoRef<Holder> source) {
  if (!ContainsSource(*source)) AppendImageSource(std::move(source));
}

bool Backup::AddSourceByLetter(char16_t letter) {
  AutoRef<Holder> partition = FindHolderByLetter(letter);
  if (!partition) {
    // A disk that could not be read may be the one that would have given the letter.
    if (const std::optional<String> why = LetterOnUnreadableDiskText(letter)) {
      TraceFailure(ArchiveTrace::kArchiveDiskUnreadable, String(u"{0}"), *why);
    } else {
      TraceFailure(ArchiveTrace::kLetterNotFound, texts::kLetterNotFound, String(letter));
    }
    return false;
  }
  AppendImageSource(std::move(partition));
  return true;
}

void Backup::AddSourceByStrid(const String& strid) {
  if (std::ranges::count(pending_strids_, strid) == 0) pending_strids_.push_back(strid);
}

void Backup::AddFileSource(AutoRef<Processor::FileSelection> selection) {
  SetFileMode(true);
  file_sources_.push_back(std::move(selection));
}

bool Backup::ContainsSource(Holder& source) const {
  const auto wanted = Query<Processor::Compare>(&source);
  return wanted && std::ranges::any_of(image_sources_, [&](const AutoRef<Holder>& held) {
           return wanted->IsSame(Query<Processor::Compare>(held).get());
         });
}

bool Backup::ResolvePendingSources() {
  bool all_found = true;
  for (const String& strid : std::exchange(pending_strids_, {})) {
    if (AutoRef<Holder> source = FindHolderByStrId(strid)) {
      AppendImageSource(std::move(source));
    } else {
      TraceFailure(ArchiveTrace::kSourceNotFound, texts::kSourceNotFound, strid);
      all_found = false;
    }
  }
  return all_found;
}

std::vector<AutoRef<Processor::Interface>> Backup::GetSources() {
  ResolvePendingSources();
  if (IsFileArchive()) return {file_sources_.begin(), file_sources_.end()};
  return {image_sources_.begin(), image_sources_.end()};
}

void Backup::ClearSources() {
  options_.backup_corvane_svc = false;
  pending_strids_.clear();
  image_sources_.clear();
}

bool Backup::ApplyBatch(Commit& commit) {
  const std::optional<AttachedCallback> noting = NotePreparationSkips();
  // Found only once the image is written, the failure would leave a half-made archive behind; a
  // file archive would keep the description cut.
  const bool fits = IsFileArchive() ? static_cast<size_t>(options_.description.length()) <=
                                          ::Archive::PitRecord::kLongestName
                                    : ImageDescriptionFits(options_.description);
  if (!fits) {
    TraceFailure(ArchiveTrace::kNoTarget, texts::kDescriptionTooLong,
                 static_cast<int64_t>(options_.description.length()));
    return false;
  }
  ApplyRotation();
  if (!PrepareCommands() || Open() != OpenResult::kDone) return false;
  BackupImageBuilder* builder = GetStream()->GetImageWriter();
  if (!(builder ? PrepareImageWriter(*builder) : PrepareFileBackup(commit))) return false;
  TraceSummary(ArchiveTrace::kBackupSummary, GetSummary());
  return true;
}

bool Backup::CompleteRun(Commit& commit) {
  // The command would clear the engine's cancel flag, and go on to replace an archive.
  if (image_sources_.empty() || commit.IsCancelled()) return false;
  // The command answers whether the archive was written whole. A cancel that comes after that,
  // even before this returns, is too late: the old archive is gone, and the backup is done.
  const DaValue answer = da_api_set(DaId::backup_commit, GetStream()->TakeImageWriter());
  return answer.IsNumber() && answer.Number() != 0 && da_api_error() == DaError::kNone;
}

bool Backup::StopBeforeCopyMade() {
  RequestStopBeforeCommit();
  // The writer asks and takes its place with no interrupt point between: read after the request,
  // the mark tells which of the two came first.
  return !(CopyCommitted() && IsRunning());
}

void Backup::OnFinish() {
  // After a run that did not get to its commit, the engine still has the marks and the builder.
  if (da_api_is_open()) da_api_set(DaId::backup_discard);
  file_process_.reset();
  ArchiveOperationImpl::OnFinish();
}

bool Backup::PrepareFileBackup(Commit& commit) {
  if (!OpenLocalComputerQuietly(*this)) return false;
  FileExclusions exclusions{.hidden = TestExclusion(ExclusionOption::kHidden),
                            .system = TestExclusion(ExclusionOption::kSystem)};
  if (TestExclusion(ExclusionOption::kMasks)) exclusions.masks = exclusion_masks_;
  file_process_ = std::make_unique<FileBackupProcess>(exclusions);
  if (IsFileLocation()) {
    file_process_->ExcludeArchive(*GetStream()->GetDirectory(), GetStream()->GetName(),
                                  MadeNamesOf(GetStream()->GetFileWriter()));
  }

  const ErrorRef error = file_process_->Prepare(*file_sources_.front());
  commit.Notify(Processor::ProgressState().SetStepKind(Processor::StepKind::kWorking));
  if (error) trace_error_with_context(error, texts::kUnknownBackupError);
  return !error;
}

BatchResult Backup::RunFileOperation() {
  const FileBackupSettings settings{
      .compression = options_.compression,
      .comment = options_.description,
      .options = {.omit_security = !KeepsSecurity(), .decrypt = options_.ignore_encryption}};
  return RunOnFiles(texts::kUnknownBackupError, [&](ArchProgress& progress) {
    FileBackupBuilder& builder = *GetStream()->GetFileWriter();
    return builder.RunBackup(file_process_->GetSelection(), settings, progress);
  });
}

// A builder serves one run, so the stream closes even if the archive is to be kept open.
void Backup::EndFileOperation() {
  file_process_.reset();
  if (GetStream()) GetStream()->Close();
}

bool Backup::PrepareCommands() {
  ResolvePendingSources();
  if (!IsFileArchive() && !MarkSources()) return false;
  if (IsFileArchive() && file_sources_.empty()) {
    TraceFailure(ArchiveTrace::kNoSource, texts::kNoSource);
    return false;
  }
  if (!GetStream()) {
    TraceFailure(ArchiveTrace::kNoTarget, texts::kNoTarget);
    return false;
  }
  return Login();
}

bool Backup::MarkSources() {
  const Inspection inspection;
  da_api_set(DaId::backup_discard);
  for (const AutoRef<Holder>& source : image_sources_) {
    if (MarkSource(*source)) continue;
    TraceFailure(ArchiveTrace::kSourceNotFound, texts::kSourceNotFound, source->GetStrId());
    return false;
  }
  if (!options_.backup_corvane_svc) {
    const auto places = MakeRef<PlaceBrowser>();
    for (const AutoRef<BackupPlace>& place : places->GetPlaces()) ExcludeFromBackup(*place);
  }
  if (GetStream()) GetStream()->ExcludeOwnPartition();
  da_api_set(DaId::backup_fast_check, 1);

  // The exclusions may have left nothing, and an empty image must not replace a good one.
  if (da_api_get(DaId::backup_commit)) return true;
  TraceFailure(ArchiveTrace::kNoSource, texts::kNoSource);
  return false;
}

// False for a disk or a partition that is no longer there. Other objects are passed over.
bool Backup::MarkSource(Holder& source) {
  const bool is_disk = static_cast<bool>(Query<Disk>(&source));
  if (!is_disk && !Query<Partition>(&source)) return true;
  if (!source.Select()) return false;
  da_api_set(is_disk ? DaId::backup_disk : DaId::backup_part, DaBackupMark::kUsedBlocks);
  return da_api_error() == DaError::kNone;
}

void Backup::ApplyRotation() {
  if (options_.rotation == 0) return;
  const std::optional<uint32_t> count = CountBackups();
  if (!count) return;
  const uint64_t cycle = uint64_t{options_.rotation} + 1;
  if (*count == 0 || (*count > 1 && (*count - 1) % cycle == 0)) SetBackupKind(BackupKind::kFull);
}

bool Backup::PrepareImageWriter(BackupImageBuilder& builder) {
  if (const ErrorRef error = SetArchiveComment(builder)) {
    TraceFailure(ArchiveTrace::kWriterNotCreated, texts::kInternalBackupError, ErrorReason(error));
    return false;
  }
  SetBuilderParameters(builder);
  builder.SetZeroedSectorSource([this] { return ZeroedSectorsSoFar(); });
  builder.SetBaseDataNote(
      [this](const resizer::ZeroedSectors& sectors) { NoteTakenFromBase(sectors); });
  da_api_set(DaId::backup_prelock, &builder);
  return true;
}

void Backup::SetBuilderParameters(BackupImageBuilder& builder) const {
  const bool differential = GetBackupKind() == BackupKind::kDifferential;
  BackupImageBuilder::Parameters parameters = builder.GetParameters();
  parameters.compression_level = CompressionLevel(options_.compression);
  // A full backup is written as an increment too: only those can be built on.
  parameters.point_kind =
      differential ? resizer::PointKind::kDifferential : resizer::PointKind::kIncremental;
  parameters.make_change_table = options_.fast_incremental;
  parameters.reserved_flag = builder_flag_;
  builder.SetParameters(parameters);
}

// An empty one is set as well, or an added point would keep that of the point before.
ErrorRef Backup::SetArchiveComment(BackupImageBuilder& builder) const {
  const std::optional<std::string> comment = EncodeImageDescription(options_.description);
  return comment ? builder.SetComment(*comment) : make_error(FileError::kNotSupported);
}

}  // namespace DaProcessor
