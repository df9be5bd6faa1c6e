/*
 * Opens an archive that lies in a directory as volume files, for writing or reading, and puts what
 * goes wrong to the owner as questions or into the trace. Writing starts in OpenOutput, which
 * tries to continue the archive where `append` asks for it and otherwise creates one. The two ways
 * meet in one signal: a null output with no error means that the owner has agreed to a new
 * archive.
 */
#include "operations/backup/archive_file.h"

#include "engine/core/da_api.h"
#include "imaging/media/multi_file_appender.h"
#include "operations/backup/archive_trace.h"
#include "operations/backup/image_archive.h"
#include "texts/backup.h"

namespace DaProcessor {
namespace {

// One number carries both kinds of limit: above zero it is a rate, below zero a percentage, and 0
// sets no limit. So 512 in a mode other than percent gives 512 * kKiB, and 50 percent, if below
// kFullSpeed, gives -50. The value is widened before the minus, as an unsigned one would wrap.
int64_t EncodeLimit(SpeedMode mode, uint32_t value) {
  if (mode != SpeedMode::kPercent) return int64_t{value} * kKiB;
  return value < kFullSpeed ? -int64_t{value} : 0;
}

// Hands the answer back unchanged, so that a caller can raise the engine's cancel flag and return
// in one step.
ErrorRef GiveUp(const ErrorRef& answer) {
  da_api_set(DaId::cancel_flag, 1);
  return answer;
}

}  // namespace

ArchiveFile::ArchiveFile(ImageArchive& owner, std::unique_ptr<i_dir> directory, const String& name)
    : ImageStream(owner), directory_(std::move(directory)) {
  SetName(name);
}

// The separator is added only where the path lacks one, so a root that ends in it does not get a
// second; an empty path gives the bare name.
String ArchiveFile::GetLocationText() const {
  std::u16string path = directory_->GetPath();
  if (!path.empty() && !directory_->IsSeparator(path.back())) path += directory_->GetSeparator();
  return path.append(GetName().View());
}

LocationKind ArchiveFile::GetLocationKind() const {
  return static_cast<LocationKind>(directory_->GetDirKind());
}

bool ArchiveFile::Login(const String& user_name, const String& password) {
  const LocationKind kind = GetLocationKind();
  if (kind != LocationKind::kNetworkShare && kind != LocationKind::kFolder) return true;
  const ErrorRef error = SendLogin(*directory_, user_name, password);
  // A directory that knows no login, or one that is already logged in, counts as success.
  return !error || error.Is(FileError::kNotSupported) || error.Is(FileError::kAlreadyExists);
}

bool ArchiveFile::Control(FileRequest& request) {
  // An error left by an earlier call must go first, or it would be taken for the failure of this
  // request.
  directory_->ClearError();
  directory_->QueryExtension(request);
  return !stream_take_error(*directory_);
}

int64_t ArchiveFile::GetSpeedLimit() const {
  const ImageArchive& owner = GetOwner();
  switch (GetLocationKind()) {
    case LocationKind::kVolume:
      return EncodeLimit(owner.GetDiskSpeedMode(), owner.GetDiskSpeedValue());
    case LocationKind::kNetworkShare:
      return EncodeLimit(owner.GetNetworkSpeedMode(), owner.GetNetworkSpeedValue());
    default:
      return 0;
  }
}

std::unique_ptr<o_file> ArchiveFile::OpenOutput(bool& append, uint64_t volume_size,
                                                ErrorRef& error) {
  const backupmedia::VolumeOptions options = GetVolumeOptions(volume_size);
  std::unique_ptr<o_file> output;
  if (append) output = OpenForAppending(options, error);
  // `error` must come in empty, or no archive would be created. `append` is cleared to tell the
  // caller that what it gets is a new archive.
  if (!output && !error) {
    append = false;
    output = backupmedia::CreateMultiFileArchiveWriter(*directory_, GetName().View(),
                                                       CreateWriteCallback(), options, error);
  }
  if (!output && !error.Is(FileError::kCancelled)) {
    TraceFailure(ArchiveTrace::kFileNotOpened, texts::kCannotOpenForWriting, GetName(),
                 ErrorReason(error));
  }
  return output;
}

std::unique_ptr<ri_file> ArchiveFile::OpenInput(const Uuid& /*pit*/, ErrorRef& error) {
  return OpenVolumes(*directory_, GetName(), error);
}

std::unique_ptr<o_file> ArchiveFile::OpenForAppending(const backupmedia::VolumeOptions& options,
                                                      ErrorRef& error) {
  do {
    ErrorRef reason;
    auto output = backupmedia::OpenMultiFileArchiveAppender(*directory_, GetName().View(),
                                                            CreateReadCallback(),
                                                            CreateWriteCallback(), options, reason);
    if (output) return output;
    // Only kNotReady is worth another try: an empty answer from the owner repeats the loop with a
    // fresh `reason`, any other ends it.
    if (!reason.Is(FileError::kNotReady)) {
      error = AskToStartAnew(reason);
      return nullptr;
    }
    error = GetOwner().OnWriteVolume(kLastVolume, reason);
  } while (!error);
  error = GiveUp(error);
  return nullptr;
}

ErrorRef ArchiveFile::AskToStartAnew(const ErrorRef& reason) {
  // The user has already given up looking for one of the archive's volumes.
  if (reason.Is(FileError::kCancelled)) return GiveUp(reason);

  ImageArchive& owner = GetOwner();
  // An archive that is there but cannot be continued takes two questions, first kAlreadyExists
  // with the reason as its cause, then kNotFound; a missing one takes just the second.
  if (!reason.Is(FileError::kNotFound)) {
    // The question says only that the archive cannot be continued; this says why.
    TraceFailure(ArchiveTrace::kFileNotOpened, texts::kCannotOpenForReading, GetName(),
                 ErrorReason(reason));
    const ErrorRef unusable = make_error(FileError::kAlreadyExists).CausedBy(reason);
    if (const ErrorRef answer = owner.OnWriteVolume(kLastVolume, unusable)) return GiveUp(answer);
  }
  const ErrorRef missing = make_error(FileError::kNotFound);
  if (ErrorRef answer = owner.OnWriteVolume(kLastVolume, missing)) return answer;
  TraceNote(ArchiveTrace::kBaseMissing, texts::kBaseArchiveMissing, GetName());
  return {};
}

}  // namespace DaProcessor
