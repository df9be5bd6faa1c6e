/*
 * Keeps one archive's location, its stream and, for an image, the engine's computer made from that
 * stream's reader. A location setter drops the old stream and creates a new one without opening
 * it. OpenForRead then logs in, opens the stream, applies the password, gives an image to the
 * engine and finds the number of the selected point; OpenForWrite closes the computer first and
 * prepares the stream for writing. The computer depends on the stream, so it has to go before the
 * stream is closed or replaced. Failures are reported through result codes, with the detail in
 * last_error_ or in the trace.
 */
#include "operations/backup/image_archive.h"

#include "disks/mount/volume_mount_manager.h"
#include "operations/backup/archive_file.h"
#include "operations/backup/archive_hidden.h"
#include "operations/backup/archive_trace.h"
#include "operations/backup/image_texts.h"
#include "operations/backup/keepvault_store.h"
#include "operations/backup/pits_browser.h"
#include "operations/model/selection.h"
#include "texts/backup.h"
#include "texts/messenger.h"

namespace DaProcessor {
namespace {

// Adapts the browser's general iterator to one that yields points. Each call checks for a missing
// inner iterator, so a caller can loop on IsValid without testing for null.
class ArchivePitsIterator final : public ImageArchive::Iterator {
 public:
  // Without an inner iterator it is empty.
  explicit ArchivePitsIterator(std::unique_ptr<Processor::Browser::Iterator> inner)
      : inner_(std::move(inner)) {}

  void Prev() override {
    if (inner_) inner_->Prev();
  }
  void Next() override {
    if (inner_) inner_->Next();
  }
  bool IsValid() const override { return inner_ && inner_->IsValid(); }
  AutoRef<ArchivePit> GetCurrentItem() override {
    return IsValid() ? Query<ArchivePit>(inner_->GetCurrentItem()) : nullptr;
  }

 private:
  std::unique_ptr<Processor::Browser::Iterator> inner_;
};

// Whether the last part of a path, in the folder that holds it, is a folder: none at all, as in
// "C:", or one that stands there. A name that is not there yet is a new archive's.
bool NamesFolder(i_dir& directory, std::u16string_view name) {
  if (name.empty()) return true;
  const std::unique_ptr<i_dir::iterator> entry = directory.Find(name);
  if (!entry || !entry->ok()) {
    // A failed look-up leaves its error on the directory, which the caller goes on to hand to the
    // new stream. Taking the error here keeps the normal case of a file that does not exist yet
    // from looking like a failure there.
    std::ignore = stream_take_error(directory);
    return false;
  }
  return IsDirectory(entry->GetKind());
}

}  // namespace

ImageArchive::~ImageArchive() { CloseComputer(); }

// The old location is released before the new one is tested, so after a false answer the archive
// has no location at all. `path` must not be the reference that GetLocationPath returns, because
// ReleaseStream empties that string before it is read here.
bool ImageArchive::SetFileLocation(const String& path, i_dir* root) {
  ReleaseStream();
  if (!root) root = disks::mount_manager_root();
  if (!user_name_.isEmpty() || !location_password_.isEmpty()) {
    // Most roots need no account; where a wrong one matters, the path will not open.
    std::ignore = SendLogin(*root, user_name_, location_password_, path);
  }

  std::u16string_view name = path.View();
  // A folder is no archive: its empty name would open nothing under it, and a backup would write
  // the whole archive beside it only to find that it cannot take the folder's place.
  const auto refuse_folder = [&] {
    last_error_ = make_error(FileError::kOpen);
    folder_named_ = true;
    // An empty path would leave a gap in the line where the name stands.
    if (String(path).trim().isEmpty()) {
      TraceFailure(ArchiveTrace::kFileNotOpened, texts::kEmptyArchivePath);
    } else {
      TraceFailure(ArchiveTrace::kFileNotOpened, texts::kPathNamesNoFile, path);
    }
    return false;
  };
  folder_named_ = false;
  if (name.empty() || name.back() == u'\\' || name.back() == u'/') return refuse_folder();
  // The call cuts `name` down to its last part: for "D:\dir\a.svb" the directory is that of
  // "D:\dir\" and `name` becomes "a.svb". The tests above need the whole path, those below only
  // this part.
  std::unique_ptr<i_dir> directory = root->OpenParentDir(name);
  if (!directory) {
    last_error_ = stream_take_error(*root);
    return false;
  }
  if (NamesFolder(*directory, name)) return refuse_folder();
  stream_ = std::make_unique<ArchiveFile>(*this, std::move(directory), name);
  location_path_ = path;
  return true;
}

void ImageArchive::SetHiddenLocation(AutoRef<BackupPlace> place) {
  ReleaseStream();
  stream_ = std::make_unique<ArchiveHidden>(*this, std::move(place));
}

// Refuses without touching the present location, so a stream set earlier stays in use.
bool ImageArchive::SetDeviceLocation(const String& name) {
  TraceFailure(ArchiveTrace::kDeviceNotFound, texts::kCdromNotFound, name);
  return false;
}

bool ImageArchive::SetStorageServerLocation(const String& address) {
  TraceFailure(ArchiveTrace::kDeviceNotFound, texts::kStorageServerNotFound, address);
  return false;
}

// The engine's computer would go on showing the old archive.
void ImageArchive::ReleaseStream() {
  // Has to come before the reset: closing compares the engine's reader with that of stream_, which
  // must still exist.
  CloseComputer();
  stream_.reset();
  location_path_.remove();
}

String ImageArchive::GetLocationText() { return stream_ ? stream_->GetLocationText() : String(); }

bool ImageArchive::Login() {
  if (!stream_) return false;
  if (stream_->Login(user_name_, location_password_)) return true;
  TraceFailure(ArchiveTrace::kLoginRefused, texts::kLoginRefused, stream_->GetLocationText());
  return false;
}

LocationKind ImageArchive::GetLocationKind() const {
  return stream_ ? stream_->GetLocationKind() : LocationKind::kNone;
}

bool ImageArchive::IsKind129Or130() const {
  const LocationKind kind = GetLocationKind();
  return kind == LocationKind::kFloppy || kind == LocationKind::kRemovableDrive;
}

bool ImageArchive::IsRemovableDisk() const {
  const LocationKind kind = GetLocationKind();
  return kind == LocationKind::kDisc || kind == LocationKind::kDiscWriter;
}

bool ImageArchive::IsPasswordRequired() {
  PasswordProtected* image = GetImageObject();
  if (!image || !stream_->CanTestPassword()) return false;
  // Probes with an empty password: if that unlocks the image, none is required. The probe replaces
  // whatever password the image held, so the archive's own is applied again afterwards.
  const bool required = !ApplyImagePassword(*image, {});
  if (!password_.isEmpty()) ApplyPasswordToImage();
  return required;
}

bool ImageArchive::ApplyPasswordToImage() {
  PasswordProtected* image = GetImageObject();
  return image && ApplyImagePassword(*image, password_);
}

bool ImageArchive::CheckPassword(const String& text) {
  PasswordProtected* image = GetImageObject();
  return image && ApplyImagePassword(*image, text);
}

bool ImageArchive::UnlockImage() {
  if (ApplyPasswordToImage()) return true;
  TraceFailure(ArchiveTrace::kWrongPassword, texts::kWrongPassword);
  return false;
}

void ImageArchive::SetKind(ArchiveKind kind) {
  // The new kind is stored in any case, but the writing side is closed only when it differs from
  // the old one. Setting the same kind twice leaves an open writer alone.
  if (std::exchange(kind_, kind) != kind && stream_) stream_->CloseWriting();
}

void ImageArchive::SetBackupKind(BackupKind kind) {
  if (std::exchange(backup_kind_, kind) != kind && stream_) stream_->CloseWriting();
}

OpenResult ImageArchive::OpenForRead() {
  if (!stream_) {
    TraceFailure(ArchiveTrace::kNoTarget, texts::kNoTarget);
    return OpenResult::kNoLocation;
  }
  if (!Login()) return OpenResult::kLoginRefused;
  // A stream already in reading mode is not opened again. After kWrongPassword a caller can
  // therefore set another password and call once more, and the work resumes at the unlocking
  // below.
  if (stream_->GetMode() != StreamMode::kReading) {
    CloseComputer();
    if ((last_error_ = stream_->OpenForRead(selected_pit_))) return OpenResult::kStreamFailed;
  }
  kind_ = GetFileReader() ? ArchiveKind::kFiles : ArchiveKind::kImage;

  // With a computer present the image was unlocked earlier, and only the point is looked up again.
  // An archive of files has no computer, so its password is applied at each call.
  if (!HasComputer()) {
    if (!UnlockImage()) return OpenResult::kWrongPassword;
    if (kind_ == ArchiveKind::kImage && !OpenComputer()) return OpenResult::kStreamFailed;
  }
  return FindSelectedPit() ? OpenResult::kDone : OpenResult::kPointNotFound;
}

OpenResult ImageArchive::OpenForWrite() {
  if (!stream_) return OpenResult::kNoLocation;
  CloseComputer();  // Its reader keeps the volume files open.
  // The copy of an earlier run that took its place is not this writer's.
  copy_committed_ = false;
  // A stream that accepts the volume size as it stands is kept; otherwise it is opened anew. The
  // first argument of that call is false for kFull, which starts a new archive, and true for
  // kIncremental and kDifferential, which add to the existing one.
  if (!stream_->ApplyVolumeParameters(volume_size_)) {
    last_error_ = stream_->OpenForWrite(backup_kind_ != BackupKind::kFull, volume_size_);
    if (last_error_) return OpenResult::kStreamFailed;
  }
  kind_ = stream_->GetFileWriter() ? ArchiveKind::kFiles : ArchiveKind::kImage;
  return UnlockImage() ? OpenResult::kDone : OpenResult::kWrongPassword;
}

OpenResult ImageArchive::GetState() const {
  const StreamMode mode = stream_ ? stream_->GetMode() : StreamMode::kClosed;
  if (mode == StreamMode::kClosed) return OpenResult::kClosed;
  // For an image, reading without a computer means that the stream is open but the password has
  // not been accepted yet.
  const bool waits = mode == StreamMode::kReading && kind_ == ArchiveKind::kImage && !HasComputer();
  return waits ? OpenResult::kWrongPassword : OpenResult::kDone;
}

// Unlike ReleaseStream, this keeps the stream object and the path, so the same location can be
// opened again.
void ImageArchive::Close() {
  CloseComputer();
  selected_pit_ = {};
  if (stream_) stream_->Close();
}

bool ImageArchive::OpenComputer() {
  const Inspection inspection;
  da_api_set(DaId::open_archive, stream_->TakeImageReader());
  if (da_api_error() == DaError::kNone) {
    computer_ = da_api_get(DaId::computer);
    return true;
  }
  // The engine's own failure is kept as the cause of a general open error. The trace shows that
  // cause where there is one, and the general error otherwise.
  last_error_ = make_error(FileError::kOpen).CausedBy(da_api_last_failure());
  TraceUnreadable(*stream_, last_error_.Cause() ? last_error_.Cause() : last_error_);
  stream_->CloseStreams();
  return false;
}

// A handle alone proves nothing once the engine has been closed and opened again.
bool ImageArchive::SelectComputer() const {
  da_api_set(DaId::computer, computer_);
  const BackupImageReader* reader = da_api_current_reader();
  return reader && reader == stream_->GetImageReader();
}

void ImageArchive::CloseComputer() {
  OnComputerClosing();
  if (HasComputer() && da_api_is_open()) {
    const Inspection inspection;
    // The engine is told to close only a computer proved to be this archive's, so that a stale
    // handle cannot close someone else's.
    if (SelectComputer()) da_api_set(DaId::close_computer);
  }
  computer_ = 0;
  pit_number_ = kDaNoPoint;
}

uint32_t ImageArchive::GetComputer() const {
  if (!HasComputer()) {
    TraceFailure(ArchiveTrace::kInternal, texts::kInternalErrorPattern,
                 "Attempt to receive the identifier of a computer of unopened archive",
                 location_path_);
  }
  return computer_;
}

void ImageArchive::ReselectComputer() {
  if (!HasComputer()) return;
  const Inspection inspection;
  if (SelectComputer()) return;
  // CloseComputer is not used here because it would also reset pit_number_, which OpenComputer
  // does not look up again.
  OnComputerClosing();
  computer_ = 0;
  OpenComputer();
}

bool ImageArchive::SelectPit(const Uuid& id) {
  // In the Keepvault the point chooses the archive, which may be another than the open one.
  if (std::exchange(selected_pit_, id) != id && IsHidden()) {
    CloseComputer();
    stream_->CloseStreams();
  }
  return FindSelectedPit();
}

bool ImageArchive::FindSelectedPit() {
  pit_number_ = kDaNoPoint;
  FileBackupReader* files = GetFileReader();
  // One that waits for its password is searched when it opens.
  if (files ? files->GetPitCount() == 0 : !HasComputer()) return true;
  const auto it =
      files ? files->CreatePitsIterator() : std::make_unique<PitsIteratorRegular>(computer_);
  for (; it->IsValid(); it->Next()) {
    const AutoRef<ArchivePit> pit = Query<ArchivePit>(it->GetCurrentItem());
    // The loop runs to the end on purpose. Points come from the oldest on, so without a selection
    // the last assignment wins: of points numbered 1, 2 and 3 it leaves 3, the newest.
    if (!IsPitSelected() || pit->GetId() == selected_pit_) pit_number_ = pit->GetNumber();
  }
  // An archive without points is no failure as long as none was selected; the number then stays
  // kDaNoPoint.
  if (pit_number_ != kDaNoPoint || !IsPitSelected()) return true;
  TracePitNotFound(selected_pit_);
  return false;
}

void ImageArchive::TracePitNotFound(const Uuid& id) {
  TraceFailure(ArchiveTrace::kPointNotFound, texts::kPointIdNotFound, String(uuid_text(id)),
               GetLocationText());
}

std::unique_ptr<ImageArchive::Iterator> ImageArchive::CreatePitsIterator() {
  return std::make_unique<ArchivePitsIterator>(MakeRef<PitsBrowser>()->CreateIteratorFor(this));
}

bool ImageArchive::IsEmpty() {
  // The Keepvault's points are not listed by the iterator, so there the archive files themselves
  // are counted. A missing place or folder counts as empty.
  if (!IsHidden()) return !CreatePitsIterator()->IsValid();
  const AutoRef<BackupPlace> place = GetPlace();
  return !place || !place->GetDir() || ScanAllArchiveFiles(*place->GetDir()).empty();
}

}  // namespace DaProcessor
