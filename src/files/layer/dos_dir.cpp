/*
 * Gives host files and directories the rio_file and rio_dir interfaces. Each file operation holds
 * DosMutex while it uses the handle, and turns a failed host call into an error kept in the file.
 * Once that error is set, reads return 0 and writes, flushes and size changes do nothing.
 */
#include "files/layer/dos_dir.h"

using platform::SeekOrigin;

namespace {

size_t HalfOf(size_t size) { return (size + 1) / 2; }

}  // namespace

dos_file::~dos_file() {
  const MutexGuard guard(DosMutex());
  // Closed here rather than by the member's own destructor, which would run after the guard has
  // let go of the mutex.
  handle_.reset();
}

size_t dos_file::Read(ByteSpan buffer) {
  const MutexGuard guard(DosMutex());
  if (failed()) return 0;
  const auto done = handle_->Read(buffer);
  if (!done) SetError(FileError::kRead);
  return done.value_or(0);
}

size_t dos_file::Write(ConstByteSpan data) {
  const MutexGuard guard(DosMutex());
  // `piece` never exceeds what is left, so subspan stays in range. If 10 bytes are refused whole,
  // 5 are tried; once those are written, the other 5 go as 3, 1 and 1.
  size_t done = 0;
  size_t piece = data.size();
  while (ok() && done < data.size()) {
    const auto moved = handle_->Write(data.subspan(done, piece));
    if (!moved) {
      SetError(FileError::kWrite);
    } else if (*moved == 0 && piece > 1) {
      piece = HalfOf(piece);
    } else {
      done += *moved;
      // A short write ends the loop without an error, as does a single byte that is not taken: the
      // caller sees it by the count.
      if (*moved < piece) break;
      if (const size_t rest = data.size() - done; rest <= piece) piece = HalfOf(rest);
    }
  }
  return done;
}

void dos_file::Flush() {
  const MutexGuard guard(DosMutex());
  if (ok() && !handle_->Sync()) SetError(FileError::kWrite);
}

void dos_file::SetSize(uint64_t size) {
  const MutexGuard guard(DosMutex());
  if (ok() && !handle_->Truncate(size)) SetError(FileError::kWrite);
}

uint64_t dos_file::SeekSet(uint64_t position) {
  return Seek(static_cast<int64_t>(position), SeekOrigin::kStart);
}

uint64_t dos_file::SeekCur(int64_t offset) { return Seek(offset, SeekOrigin::kCurrent); }

uint64_t dos_file::SeekEnd(int64_t offset) { return Seek(offset, SeekOrigin::kEnd); }

uint64_t dos_file::Seek(int64_t offset, SeekOrigin origin) {
  const MutexGuard guard(DosMutex());
  const auto position = handle_->Seek(offset, origin);
  if (!position) SetError(FileError::kSeek);
  return position.value_or(0);
}

dos_dir::dos_dir(std::u16string_view path)
    : host_dir(path, {.delete_missing = FileError::kNotFound, .move = FileError::kRename}) {}

std::unique_ptr<rio_dir> dos_dir::MakeDir(std::u16string_view path) const {
  // Subdirectories are dos_dir again, so the error codes chosen in the constructor hold for them
  // too.
  return std::make_unique<dos_dir>(path);
}

std::unique_ptr<rio_file> dos_dir::MakeFile(std::unique_ptr<platform::HostFile> file,
                                            const std::string& /*path*/,
                                            platform::FileAccess /*access*/) const {
  return std::make_unique<dos_file>(std::move(file));
}
