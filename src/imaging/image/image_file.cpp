/*
 * Gives the image code positioned reads and appending writes, and turns failures of the file
 * underneath into thrown errors. ImageFile seeks and reads under one mutex, since the file has a
 * single position, and tests ranges against a remembered size. StreamWrapper counts the position
 * itself, padding included, and keeps its first error, so later calls throw that again.
 */
#include "imaging/image/image_file.h"

#include "imaging/media/media_request.h"
#include "runtime/base/arithmetic.h"

namespace resizer {

// ReadAt gets here through CheckInside with the mutex held, so the mutex must let its holder lock
// it again.
uint64_t ImageFile::Size() {
  MutexGuard guard(mutex_);
  file_.ClearError();
  known_size_ = file_.GetSize();
  if (file_.failed()) ThrowFileError(stream_take_error(file_), ErrorCode::kRead);
  return known_size_;
}

void ImageFile::CheckInside(uint64_t offset, uint64_t size) {
  // The file may have grown since it was last asked.
  if (!RangeFits(offset, size, known_size_) && !RangeFits(offset, size, Size())) {
    Throw(ErrorCode::kImageCorrupted);
  }
}

void ImageFile::CheckInside(const Extent& extent) { CheckInside(extent.offset, extent.size); }

void ImageFile::ReadAt(uint64_t offset, ByteSpan buffer) {
  MutexGuard guard(mutex_);
  CheckInside(offset, buffer.size());
  file_.SeekSet(offset);
  if (!stream_read_exact(file_, buffer)) ThrowFileError(stream_take_error(file_), ErrorCode::kRead);
}

Bytes ImageFile::Read(const Extent& extent) {
  if (extent.empty()) return {};
  CheckInside(extent);
  Bytes bytes(extent.size);
  ReadAt(extent.offset, bytes);
  return bytes;
}

bool ImageFile::Query(FileRequest& request) {
  MutexGuard guard(mutex_);
  file_.QueryExtension(request);
  const ErrorRef error = stream_take_error(file_);
  if (error && !error.Is(FileError::kNotSupported)) ThrowFileError(error, ErrorCode::kRead);
  return !error;
}

bool ImageFile::Preload(const Extent& extent) {
  backupmedia::PreloadRequest request;
  request.start = extent.offset;
  request.length = extent.size;
  return Query(request);
}

uint64_t ImageFile::StartOfOpenRange(uint64_t offset) {
  MutexGuard guard(mutex_);
  // The request carries no offset: the seek tells the file which place is meant, so both stay
  // under one lock.
  file_.SeekSet(offset);
  backupmedia::OpenRangeRequest request;
  return Query(request) ? request.start : 0;
}

StreamWrapper::StreamWrapper(o_file& file, uint64_t position) : file_(file), position_(position) {
  ThrowIfFailed();
  reports_padding_ = TakePadding();
}

void StreamWrapper::ThrowIfFailed() {
  if (!error_) error_ = file_.last_error();
  if (error_) ThrowFileError(error_, ErrorCode::kWrite);
}

Extent StreamWrapper::Write(ConstByteSpan data) {
  ThrowIfFailed();
  const Extent extent = {position_, static_cast<uint32_t>(data.size())};
  if (!data.empty()) stream_write_exact(file_, data);
  ThrowIfFailed();
  // Moves only after the check, so a failed write leaves the position where it was.
  position_ += data.size();
  return extent;
}

void StreamWrapper::Flush() {
  ThrowIfFailed();
  file_.Flush();
  ThrowIfFailed();
}

void StreamWrapper::Sync() {
  ThrowIfFailed();
  if (reports_padding_) TakePadding();
}

bool StreamWrapper::TakePadding() {
  backupmedia::PaddingRequest request;
  file_.QueryExtension(request);
  if (file_.failed_with(FileError::kNotSupported)) {
    // Left standing, this error would make the next ThrowIfFailed throw.
    file_.ClearError();
    return false;
  }
  ThrowIfFailed();
  position_ += request.count;
  return true;
}

// A total of 5 GiB has 1 above its low 32 bits, so the shift is 1 and the callback gets
// 0xA0000000; below 4 GiB the shift is 0.
Progress::Progress(const ProgressCallback& callback, uint64_t total)
    : callback_(callback), total_(total), shift_(std::bit_width(total >> 32)) {
  Set(0);
}

void Progress::Set(uint64_t done) {
  done_ = std::min(done, total_);
  if (callback_) callback_(done_ >> shift_, total_ >> shift_);
}

}  // namespace resizer
