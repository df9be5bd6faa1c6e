/*
 * Opens one archive at its location and puts the reader or writer of its format on top, the format
 * for files or the one for images. Both open calls first drop what the stream held, take a file
 * from the subclass's OpenOutput or OpenInput, and leave a reader or writer in the stream's
 * pointers only when that succeeds. Requests for volumes travel back to the owner through a small
 * callback adapter. The free functions either open the volume set a second time, apart from the
 * stream's own reader, or ask that reader about single points.
 */
#include "operations/backup/image_stream.h"

#include "framework/text/error_format.h"
#include "imaging/archive/errors.h"
#include "imaging/media/multi_file_reader.h"
#include "imaging/volume/errors.h"
#include "operations/backup/archive_trace.h"
#include "operations/backup/image_archive.h"
#include "runtime/utilities/number_text.h"
#include "texts/backup.h"

namespace DaProcessor {
namespace {

// The handler is a template argument, so reading and writing share one adapter and differ only in
// the owner's method that a request for a volume reaches. The adapter holds a plain reference, so
// the owner must outlive it.
template <ErrorRef (ImageArchive::*kHandler)(uint32_t, const ErrorRef&)>
class ArchiveCallBack final : public backupmedia::MultiFileArchiveCallBack {
 public:
  explicit ArchiveCallBack(ImageArchive& archive) : archive_(archive) {}

  ErrorRef RequestVolume(uint32_t volume, const ErrorRef& reason) override {
    return (archive_.*kHandler)(volume, reason);
  }

  void OnChainsSaved(std::u16string_view medium, const SavedChainsRequest& chains) override {
    archive_.OnChainsSaved(medium, chains);
  }

  bool StopsBeforeCommit() override { return archive_.StopsBeforeCommit(); }
  void OnCommitted() override { archive_.OnCopyCommitted(); }

 private:
  ImageArchive& archive_;
};

using BackupReadCallback = ArchiveCallBack<&ImageArchive::OnReadVolume>;
using BackupWriteCallback = ArchiveCallBack<&ImageArchive::OnWriteVolume>;

// The cast is unchecked: call this only while `append` is still set after OpenOutput, which then
// promises a rio_file. Ownership moves over, and null stays null.
std::unique_ptr<rio_file> AsRandomAccess(std::unique_ptr<o_file> output) {
  return std::unique_ptr<rio_file>(static_cast<rio_file*>(output.release()));
}

::Archive::PointKind PointKindOf(BackupKind kind, bool append) {
  using enum ::Archive::PointKind;
  // The first point of a new archive is full, whatever kind the owner names. Once appending, every
  // kind but the differential one gives an incremental point.
  if (!append) return kFull;
  return kind == BackupKind::kDifferential ? kDifferential : kIncremental;
}

}  // namespace

ErrorRef SendLogin(i_dir& directory, const String& user_name, const String& password,
                   const String& path) {
  LoginRecord record;
  record.user_name = user_name;
  record.password = password;
  record.path = path;
  // An error left by an earlier call would otherwise be taken for the answer to this login.
  directory.ClearError();
  directory.QueryExtension(record);
  return stream_take_error(directory);
}

namespace {

// An archive reads the points of a later state that need no volume that is missing below it: an
// image's end gives every volume's share, and each point of an archive of files has its whole
// tree and the records of those before it.
void TakeLaterState(ri_file& input) {
  backupmedia::LaterStateRequest request;
  input.QueryExtension(request);
  // The answer is dropped, so an input that refuses the request is still read as it stands.
  std::ignore = stream_take_error(input);
}

// Asking for none without a callback; null where the stream is no set of volume files, or they
// cannot be opened, which reading it shows.
std::unique_ptr<backupmedia::MultiFileArchiveReader> VolumesOf(
    ImageStream& stream,
    std::unique_ptr<backupmedia::MultiFileArchiveCallBack> callback = nullptr) {
  i_dir* directory = stream.GetDirectory();
  // Callers turn this null into an empty error, so an empty answer from them can also mean that
  // there was no volume set to look at.
  if (!directory || stream.IsHidden()) return nullptr;
  ErrorRef error;
  auto volumes = backupmedia::MultiFileArchiveReader::Open(*directory, stream.GetName().View(),
                                                           std::move(callback), error);
  // As the archive's reader reads them.
  if (volumes && (stream.GetImageReader() || stream.GetFileReader())) volumes->TakeLaterState();
  return volumes;
}

}  // namespace

ErrorRef LostLaterPoints(ImageStream& stream) {
  const auto volumes = VolumesOf(stream);
  return volumes ? volumes->LostLaterState() : ErrorRef();
}

// No callback is given, so a missing volume comes back as the error; CheckEveryVolume passes one
// and lets the owner be asked first.
ErrorRef UnreadableVolume(ImageStream& stream) {
  const auto volumes = VolumesOf(stream);
  return volumes ? volumes->CheckEarlierVolumes(/*all_at_hand=*/true) : ErrorRef();
}

ErrorRef PointVolumeProblem(const ImageStream& stream, int32_t point) {
  // A negative number names no particular point, so there is nothing to refuse.
  if (point < 0) return {};
  if (FileBackupReader* files = stream.GetFileReader()) {
    return files->PointVolumeProblem(static_cast<uint32_t>(point));
  }
  BackupImageReader* reader = stream.GetImageReader();
  return reader ? reader->PointVolumeProblem(static_cast<uint32_t>(point)) : ErrorRef();
}

// In an archive of files the point is its own number, and zero or less means the newest. In an
// image, `point` is an item's index, and the points up to and including it are counted. With
// points at items 0, 3 and 5, item 3 gives 2, while -1 never breaks off and gives 3. Without a
// reader the answer is 0.
uint32_t ShownPointNumber(const ImageStream& stream, int32_t point) {
  if (FileBackupReader* files = stream.GetFileReader()) {
    return point > 0 ? static_cast<uint32_t>(point) : files->GetPitCount();
  }
  BackupImageReader* reader = stream.GetImageReader();
  uint32_t number = 0;
  for (uint32_t item = 0; reader && item < reader->GetItemCount(); ++item) {
    if (reader->GetItemKind(item) != resizer::ItemKind::kPoint) continue;
    if (point >= 0 && item > static_cast<uint32_t>(point)) break;
    ++number;
  }
  return number;
}

String PointsWithoutVolumesText(const ImageStream& stream) {
  String numbers;
  uint32_t count = 0;
  ErrorRef first;
  // Called from the oldest point to the newest, so the numbers come out ascending and `first` is
  // the oldest point's reason. If points 2 and 4 are refused, `numbers` is "2, 4" and `count` is
  // 2.
  const auto note = [&](uint32_t point, const ErrorRef& problem) {
    if (!problem) return;
    if (!numbers.isEmpty()) numbers.append(u", ");
    numbers.append(Processor::format_message("{0,number,simple}", point));
    ++count;
    if (!first) first = problem;
  };
  if (FileBackupReader* files = stream.GetFileReader()) {
    for (uint32_t point = 1; point <= files->GetPitCount(); ++point) {
      note(point, files->PointVolumeProblem(point));
    }
  } else if (BackupImageReader* reader = stream.GetImageReader()) {
    // The reader is asked by item index, but the text shows the running number: with points at
    // items 0 and 3, a problem of item 3 is listed as point 2.
    for (uint32_t item = 0, point = 0; item < reader->GetItemCount(); ++item) {
      if (reader->GetItemKind(item) != resizer::ItemKind::kPoint) continue;
      note(++point, reader->PointVolumeProblem(item));
    }
  }
  if (count == 0) return {};
  return Processor::format_message(texts::kPointsCannotBeRestored, stream.GetLocationText(), count,
                                   numbers, Processor::ErrorDisplayText(first));
}

// Walks the whole chain of causes, because the outer error may only say which step failed while
// the damage stands further down.
bool IsDamage(const ErrorRef& error) {
  for (ErrorRef reason = error; reason; reason = reason.Cause()) {
    if (reason.Is(FileError::kDamaged) || reason.Is(resizer::ErrorCode::kImageCorrupted)) {
      return true;
    }
  }
  return false;
}

namespace {

// An archive, or a record of it, that this version of the program cannot read.
bool IsNewer(const ErrorRef& error) {
  for (ErrorRef reason = error; reason; reason = reason.Cause()) {
    if (reason.Is(resizer::ErrorCode::kUnsupportedImageVersion)) return true;
  }
  return false;
}

}  // namespace

void TraceUnreadable(const ImageStream& stream, const ErrorRef& error) {
  // Damage is tested first, so a chain that holds both reasons is reported as a damaged archive
  // and not as one of an unsupported version.
  if (IsDamage(error)) {
    TraceFailure(ArchiveTrace::kReaderNotCreated, texts::kArchiveDamaged, stream.GetLocationText(),
                 ErrorReason(error));
  } else if (IsNewer(error)) {
    TraceFailure(ArchiveTrace::kReaderNotCreated, texts::kArchiveNotReadable,
                 stream.GetLocationText(), ErrorReason(error));
  } else {
    TraceFailure(ArchiveTrace::kReaderNotCreated, texts::kInternalRestoreError, ErrorReason(error));
  }
}

// An archive of files has no image reader, so the answer for it is empty as well.
ErrorRef ImageDamage(const ImageStream& stream) {
  BackupImageReader* reader = stream.GetImageReader();
  return reader ? reader->GetDamage() : ErrorRef();
}

ErrorRef ImageStream::CheckEveryVolume() {
  const auto volumes = VolumesOf(*this, CreateReadCallback());
  return volumes ? volumes->CheckEarlierVolumes() : ErrorRef();
}

ErrorRef ImageStream::OpenForWrite(bool append, uint64_t volume_size) {
  CloseStreams();
  ErrorRef error;
  // OpenOutput takes `append` by reference and may clear it. OpenWriter must get the changed
  // value, as it decides between adding a point and beginning a new archive.
  std::unique_ptr<o_file> output = OpenOutput(append, volume_size, error);
  return output ? OpenWriter(std::move(output), append) : error;
}

// The name is split at its first dot: "a.svb" gives the stem "a" and the extension ".svb", so
// "a12.svb" leaves "12" and matches. "a0.svb" leaves zero and does not, nor does a remainder that
// is no number. The stem is cut off before the extension is tested, so the two cannot overlap in a
// short entry.
bool NamesVolumeOf(std::u16string_view entry, std::u16string_view archive) {
  const std::u16string_view stem = archive.substr(0, archive.find(u'.'));
  const std::u16string_view extension = archive.substr(stem.size());
  if (!entry.starts_with(stem)) return false;
  entry.remove_prefix(stem.size());
  if (!entry.ends_with(extension)) return false;
  entry.remove_suffix(extension.size());
  return ParseUInt64(entry).value_or(0) != 0;
}

ErrorRef ImageStream::OpenForRead(const Uuid& pit) {
  CloseStreams();
  // Each round tries the stream's own name, then the numbered volumes on a removable disc, and
  // then turns to the owner. Once an input opens, the result of OpenReader is final: a format that
  // cannot be read is not tried again.
  for (;;) {
    ErrorRef error;
    if (auto input = OpenInput(pit, error)) return OpenReader(std::move(input));
    if (auto input = OpenVolumeOnMedium(pit)) return OpenReader(std::move(input));
    // An empty answer from the owner means another try; an error ends the loop and becomes the
    // result. The owner sees the error of the first attempt, not those of the numbered volumes.
    if (ErrorRef answer = owner_.OnOpenError(error)) return answer;
  }
}

// A set split over discs keeps its volumes under their numbered names, so the last one, which the
// user is asked to insert, never holds the plain name. The stream keeps the name that opened.
std::unique_ptr<ri_file> ImageStream::OpenVolumeOnMedium(const Uuid& pit) {
  i_dir* directory = GetDirectory();
  if (!owner_.IsRemovableDisk() || IsHidden() || !directory) return nullptr;
  // OpenInput takes no name, so each candidate is put into name_ before the call. The copy keeps
  // the wanted name for matching the entries that follow.
  const String name = name_;
  for (auto entry = directory->CreateIterator(); entry && entry->ok(); entry->Next()) {
    if (entry->GetKind() != EntryKind::kFile || !NamesVolumeOf(entry->GetName(), name.View())) {
      continue;
    }
    name_ = entry->GetName();
    ErrorRef error;
    if (auto input = OpenInput(pit, error)) return input;
  }
  // Without this the next round would look for volumes of the last candidate's name.
  name_ = name;
  return nullptr;
}

bool ImageStream::ApplyVolumeParameters(uint64_t volume_size) {
  if (GetMode() != StreamMode::kWriting) return false;
  backupmedia::SplitRequest request;
  request.options = GetVolumeOptions(volume_size);
  // The mode is writing, so when there is no image writer the file writer is there.
  o_file& output = image_writer_ ? image_writer_->GetOutputFile() : file_writer_->GetOutputFile();
  output.QueryExtension(request);
  return output.ok();
}

StreamMode ImageStream::GetMode() const {
  if (image_writer_ || file_writer_) return StreamMode::kWriting;
  return image_reader_ || file_reader_ ? StreamMode::kReading : StreamMode::kClosed;
}

// Null when the stream is closed.
PasswordProtected* ImageStream::GetImageObject() const {
  if (image_writer_) return image_writer_.get();
  if (image_reader_) return image_reader_.get();
  if (file_writer_) return file_writer_.get();
  return file_reader_.get();
}

void ImageStream::CloseWriting() {
  image_writer_.reset();
  file_writer_.reset();
}

void ImageStream::CloseStreams() {
  CloseWriting();
  image_reader_.reset();
  file_reader_.reset();
}

ImageStream::VolumeCallback ImageStream::CreateReadCallback() const {
  return std::make_unique<BackupReadCallback>(owner_);
}

ImageStream::VolumeCallback ImageStream::CreateWriteCallback() const {
  return std::make_unique<BackupWriteCallback>(owner_);
}

backupmedia::VolumeOptions ImageStream::GetVolumeOptions(uint64_t volume_size) const {
  return {
      .no_prompt = owner_.GetMediaFlag(), .size_limit = volume_size, .reserve = GetSpeedLimit()};
}

std::unique_ptr<ri_file> ImageStream::OpenVolumes(i_dir& directory, const String& name,
                                                  ErrorRef& error) const {
  auto input = backupmedia::MultiFileArchiveReader::Open(directory, name.View(),
                                                         CreateReadCallback(), error);
  if (!input) {
    // The archive is named by its path: the medium's reason names only its files.
    const String path = GetLocationText();
    // Damage is looked for among the causes too, and goes before the test for a missing file,
    // which looks at the error itself.
    if (IsDamage(error)) {
      TraceFailure(ArchiveTrace::kFileNotOpened, texts::kArchiveDamaged, path, ErrorReason(error));
    } else if (error.Is(FileError::kNotFound)) {
      TraceFailure(ArchiveTrace::kFileNotOpened, texts::kArchiveFileMissing, path);
    } else {
      TraceFailure(ArchiveTrace::kFileNotOpened, texts::kCannotOpenForReading, path,
                   ErrorReason(error));
    }
  }
  return input;
}

// An archive whose kind is not determined is one of files, unless it exists and is none.
ErrorRef ImageStream::OpenWriter(std::unique_ptr<o_file> output, bool append) {
  ErrorRef error;
  const ArchiveKind kind = owner_.GetKind();
  // An undetermined kind tries the format for files first. `output` is not moved here, because the
  // image branch below still needs it when no file writer comes back.
  if (kind != ArchiveKind::kImage) {
    file_writer_ =
        FileBackupBuilder::Create(output, PointKindOf(owner_.GetBackupKind(), append), error);
  }
  if (kind != ArchiveKind::kFiles && !file_writer_) {
    // This replaces the error of the attempt above, so a refusal by the format for files does not
    // count once the image writer is made.
    error = append ? CreateAppender(AsRandomAccess(std::move(output)), image_writer_)
                   : CreateBuilder(std::move(output), image_writer_);
  }
  if (error) {
    // Leaves the stream closed, so that GetMode does not report writing after a failure.
    CloseWriting();
    TraceFailure(ArchiveTrace::kWriterNotCreated, texts::kInternalBackupError, ErrorReason(error));
  }
  return error;
}

ErrorRef ImageStream::OpenReader(std::unique_ptr<ri_file> input) {
  ErrorRef error;
  // Must come before a reader is created on the input; VolumesOf makes the same choice, so that
  // its checks look at the same state.
  TakeLaterState(*input);
  file_reader_ = FileBackupReader::Create(input, error);
  // Only this error passes the input on to the image format, whose result then replaces it. Any
  // other error is final, so a damaged archive of files is not tried as an image.
  if (error.Is(::Archive::ErrorCode::kNoPoints)) {
    std::unique_ptr<BackupImageReader> reader;
    error = CreateReader(std::move(input), reader);
    if (!error) image_reader_ = std::move(reader);
  }
  if (error) TraceUnreadable(*this, error);
  return error;
}

}  // namespace DaProcessor
