/*
 * Gives callers a handle on an open file of a volume, with its own position and a sticky error.
 * Reads, writes and flushes pass through CallIfOk, which does nothing once the handle has failed,
 * and otherwise runs the work on the shared file object under the driver's mutex and records what
 * it throws. Handles on one file meet in its counters of opens, writers and exclusive opens, which
 * decide whether a further open is allowed.
 */
#include "files/driver/references.h"

using FileReference = FileSystemDriver::FileReference;

FileReference::FileReference(FileSystemDriver& driver, std::shared_ptr<FileObject> file,
                             FileAccess access, bool shared)
    : driver_(driver.shared_from_this()),
      file_(std::move(file)),
      writes_(access == FileAccess::kWrite),
      shared_(shared),
      has_stored_contents_(writes_ && file_->GetSize() > 0) {
  // Thrown before a counter changes, because the destructor, which takes them back, does not run
  // for an object whose constructor threw.
  if (ConflictsWithOtherOpens()) throw Common::Error(FileError::kOpen);
  if (writes_) {
    driver_->written_files_.insert(file_.get());
    ++file_->writers_;
  }
  if (!shared_) ++file_->exclusive_opens_;
  ++file_->opens_;
}

FileReference::~FileReference() {
  MutexGuard guard(driver_->mutex());
  if (!shared_) --file_->exclusive_opens_;
  if (writes_ && --file_->writers_ == 0) {
    driver_->written_files_.erase(file_.get());
    driver_->KeepingErrors([this] { file_->Flush(); });
  }
  --file_->opens_;
  // Let go here rather than with the members, which end after the guard has released the mutex:
  // the file's destructor must run under it.
  file_.reset();
}

// Two exclusive readers get on together, since a reader minds only writers; a shared writer then
// finds exclusive_opens_ at 2 and is refused. An exclusive writer needs opens_ at 0.
bool FileReference::ConflictsWithOtherOpens() const {
  if (writes_) return shared_ ? file_->exclusive_opens_ > 0 : file_->opens_ > 0;
  return file_->writers_ > 0 && (!shared_ || file_->exclusive_opens_ > 0);
}

// A volume that has failed a write-back takes no more data: it would only pile up in memory.
void FileReference::RequireWritable() const {
  if (!writes_) throw Common::Error(FileError::kReadOnly);
  ThrowIfError(driver_->cache().write_error());
}

template <class Action>
void FileReference::CallIfOk(Action&& action) {
  if (failed()) return;
  MutexGuard guard(driver_->mutex());
  RecordingErrors(*this, action);
}

size_t FileReference::Read(ByteSpan buffer) {
  size_t done = 0;
  CallIfOk([&] { file_->Read(buffer, position_, done); });
  // What was done before a failure still counts: if 300 of 512 bytes arrive at position 1000, the
  // position becomes 1300 and 300 is returned beside the error.
  position_ += done;
  return done;
}

size_t FileReference::Write(ConstByteSpan data) {
  size_t done = 0;
  CallIfOk([&] {
    RequireWritable();
    try {
      file_->Write(data, position_, done);
    } catch (const Common::Error& error) {
      // A full disk shows only as a short count, and the handle stays usable.
      if (!error.Is(FileError::kDiskFull)) throw;
    }
  });
  position_ += done;
  return done;
}

void FileReference::Flush() {
  CallIfOk([this] {
    // An archive is found from its end. Were its new size stored before the appended bytes, a
    // power cut between the two would cost the older backups in it as well.
    if (has_stored_contents_) ThrowIfError(driver_->cache().Flush());
    file_->Flush();
    ThrowIfError(driver_->WriteOut());
    has_stored_contents_ = true;
  });
}

uint64_t FileReference::SeekSet(uint64_t position) {
  if (ok()) position_ = position;
  return position_;
}

uint64_t FileReference::SeekCur(int64_t offset) { return SeekSet(position_ + offset); }

uint64_t FileReference::SeekEnd(int64_t offset) {
  CallIfOk([&] { position_ = file_->GetSize() + offset; });
  return position_;
}

uint64_t FileReference::GetSize() {
  const ErrorRef earlier = last_error();
  MutexGuard guard(driver_->mutex());
  const uint64_t size = RecordingErrors(*this, [this] { return file_->GetSize(); });
  // The size is asked for even on a failed handle, so the earlier error is put back over whatever
  // this call recorded.
  if (earlier) SetError(earlier);
  return size;
}

void FileReference::SetSize(uint64_t size) {
  CallIfOk([&] {
    // Cutting stays possible after a failure, so that a half-done append can be taken back.
    if (!writes_ || size > file_->GetSize()) RequireWritable();
    file_->SetSize(size);
  });
}

void FileReference::QueryExtension(FileRequest& request) {
  CallIfOk([&] {
    if (auto* where = request.As<SectorRequest>()) {
      where->runs = file_->GetSectorsOf(position_);
      where->sector = where->runs.front().first;
      where->from_data_area = false;
      return;
    }
    if (request.Is<WriteOutRequest>()) {
      RequireWritable();
      return ThrowIfError(driver_->cache().WriteOutData(file_->data_owner()));
    }
    if (request.Is<KeepContentsRequest>()) {
      RequireWritable();
      return ThrowIfError(driver_->cache().Flush());
    }
    if (request.Is<DefragmentRequest>() || request.Is<SetTimesRequest>()) RequireWritable();
    file_->QueryExtension(request);
  });
}
