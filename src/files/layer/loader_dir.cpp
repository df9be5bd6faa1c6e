/*
 * Lets the files of all loader directories share a single open host handle. A file that needs the
 * handle closes the one in use, opens its own path again and seeks to the position it remembers.
 * Before a directory operation works on a path, PrepareHost closes the handle as well. The static
 * holder_ says whose handle is open, and DosMutex guards it together with every file's position.
 */
#include "files/layer/loader_dir.h"

#include "runtime/base/file_request.h"

using platform::FileAccess;
using platform::HostFile;
using platform::SeekOrigin;

namespace {

class loader_file final : public rio_file {
 public:
  // No other file may have the handle.
  loader_file(std::unique_ptr<HostFile> handle, std::string path, FileAccess access)
      : handle_(std::move(handle)), path_(std::move(path)), access_(access) {
    // Nobody else holds a handle here: MakeFile is called under DosMutex after BeginOperation,
    // whose PrepareHost has released it.
    holder_ = this;
  }

  ~loader_file() override {
    const MutexGuard guard(DosMutex());
    if (holder_ == this) Release();
  }

  // Takes the handle from whichever file has it.
  static void Release() {
    loader_file* file = std::exchange(holder_, nullptr);
    if (file == nullptr) return;
    // A refused close is charged to the file that owned the handle, not to the one that caused the
    // release, and keeps any earlier error. Its owner meets it on a later call.
    if (!std::exchange(file->handle_, nullptr)->Close() && file->ok()) {
      file->SetError(FileError::kWrite);
    }
  }

  size_t Read(ByteSpan buffer) override {
    const MutexGuard guard(DosMutex());
    if (failed() || !TakeHandle()) return 0;
    return Advance(handle_->Read(buffer), FileError::kRead);
  }

  size_t Write(ConstByteSpan data) override {
    const MutexGuard guard(DosMutex());
    if (failed() || !TakeHandle()) return 0;
    return Advance(handle_->Write(data), FileError::kWrite);
  }

  void Flush() override {
    const MutexGuard guard(DosMutex());
    if (ok() && TakeHandle() && !handle_->Sync()) SetError(FileError::kWrite);
    // Closing brings out errors that the host reports only then. The next access opens the file
    // again at position_.
    Release();
  }

  void SetSize(uint64_t size) override {
    const MutexGuard guard(DosMutex());
    if (ok() && TakeHandle() && !handle_->Truncate(size)) SetError(FileError::kWrite);
  }

  uint64_t SeekSet(uint64_t position) override {
    return Seek(static_cast<int64_t>(position), SeekOrigin::kStart);
  }
  uint64_t SeekCur(int64_t offset) override { return Seek(offset, SeekOrigin::kCurrent); }
  uint64_t SeekEnd(int64_t offset) override { return Seek(offset, SeekOrigin::kEnd); }

 private:
  bool TakeHandle() {
    if (holder_ == this) return true;
    Release();
    // A file that has failed is not opened again, so its first error stands.
    if (ok()) Reopen();
    return holder_ == this;
  }

  // Looks the path up anew, so it must still lead to the same file; a relative one also depends on
  // the current directory. The file becomes the holder only once the seek has worked.
  void Reopen() {
    auto handle = OpenHostFile(path_, access_, platform::FileSharing::kDenyNone);
    if (!handle) return SetError(FileError::kOpen);
    if (!handle->Seek(static_cast<int64_t>(position_), SeekOrigin::kStart)) {
      return SetError(FileError::kSeek);
    }
    handle_ = std::move(handle);
    holder_ = this;
  }

  // Moves position_ by what was really transferred: at 100, a read of 512 bytes that yields 40
  // leaves 140. No value means failure and moves nothing.
  size_t Advance(std::optional<size_t> moved, FileError refusal) {
    if (!moved) SetError(refusal);
    position_ += moved.value_or(0);
    return moved.value_or(0);
  }

  uint64_t Seek(int64_t offset, SeekOrigin origin) {
    const MutexGuard guard(DosMutex());
    if (!TakeHandle()) return 0;
    // Offsets from the current position hold even after a reopen, because Reopen has already
    // restored position_.
    const auto position = handle_->Seek(offset, origin);
    if (position) return position_ = *position;
    SetError(FileError::kSeek);
    return 0;
  }

  static constinit inline loader_file* holder_ = nullptr;

  std::unique_ptr<HostFile> handle_;  // Null unless this is the holder.
  const std::string path_;
  const FileAccess access_;
  uint64_t position_ = 0;
};

}  // namespace

loader_dir::loader_dir(std::u16string_view path)
    : host_dir(path, {.delete_missing = FileError::kDelete, .move = FileError::kDelete}) {}

SpaceInfo loader_dir::GetSpaceInfo() {
  const MutexGuard guard(DosMutex());
  // Opens no file, so the shared handle stays where it is. A failed query gives a default
  // SpaceInfo and sets no error.
  const auto space = platform::QueryHostSpace(HostPathOf({}).value_or(""));
  if (!space) return {};
  return {.total = space->total_bytes, .free = space->free_bytes, .available = space->free_bytes};
}

void loader_dir::QueryExtension(FileRequest& request) {
  const MutexGuard guard(DosMutex());
  // Answered as a success without further work; other requests go to the base class.
  if (request.Is<DismountRequest>()) return ClearError();
  host_dir::QueryExtension(request);
}

std::unique_ptr<rio_dir> loader_dir::MakeDir(std::u16string_view path) const {
  return std::make_unique<loader_dir>(path);
}

std::unique_ptr<rio_file> loader_dir::MakeFile(std::unique_ptr<HostFile> file,
                                               const std::string& path, FileAccess access) const {
  return std::make_unique<loader_file>(std::move(file), path, access);
}

// The first open of a file may deny sharing (SharingFor), so a handle left open could stand in the
// way of opening, moving or deleting that same file.
void loader_dir::PrepareHost() { loader_file::Release(); }
