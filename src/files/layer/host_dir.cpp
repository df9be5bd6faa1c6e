/*
 * Carries out directory operations on host paths, one at a time under DosMutex. An operation that
 * touches the host starts with BeginOperation, which lets the derived class prepare, clears the
 * previous error and joins the name to the directory's path in host bytes. The platform's answer
 * is then turned into a FileError, and opened files and directories are wrapped by the derived
 * class through MakeFile and MakeDir.
 */
#include "files/layer/host_dir.h"

#include "files/layer/file_names.h"

using platform::FileAccess;
using platform::FileSharing;
using platform::FileStatus;

namespace {

constexpr std::u16string_view kSeparators = u"/\\";

// An unshared reader still lets others read; an unshared writer keeps everyone else out.
FileSharing SharingFor(FileAccess access, bool shared) {
  if (shared) return FileSharing::kDenyNone;
  return access == FileAccess::kRead ? FileSharing::kDenyWrite : FileSharing::kDenyAll;
}

}  // namespace

// A thread may take it again while holding it: loader_dir::QueryExtension locks it and then calls
// host_dir::QueryExtension, which locks it too.
Mutex& DosMutex() {
  static constinit Mutex mutex;
  return mutex;
}

std::unique_ptr<ri_file> host_dir::OpenFile(std::u16string_view name, bool shared) {
  return Open(name, FileAccess::kRead, shared);
}

std::unique_ptr<ro_file> host_dir::OpenFileWrite(std::u16string_view name, bool shared) {
  return Open(name, FileAccess::kWrite, shared);
}

std::unique_ptr<rio_file> host_dir::OpenFileReadWrite(std::u16string_view name, bool shared) {
  return Open(name, FileAccess::kReadWrite, shared);
}

std::unique_ptr<rio_file> host_dir::CreateFile(std::u16string_view name, bool /*shared*/,
                                               uint32_t /*mode*/) {
  const MutexGuard guard(DosMutex());
  const auto path = BeginOperation(name);
  if (!path) return nullptr;
  if (auto file = platform::CreateHostFile(*path)) {
    return MakeFile(std::move(file), *path, FileAccess::kReadWrite);
  }
  SetError(FileError::kCreate);
  return nullptr;
}

std::unique_ptr<rio_dir> host_dir::OpenDir(std::u16string_view name) {
  const MutexGuard guard(DosMutex());
  ClearError();
  // The host is not asked, so a missing directory shows only when something in it is used. "." has
  // to be caught here, or Join would append it to the path.
  return MakeDir(name == u"." ? path_ : Join(name));
}

// Splits `path`, leaving its last component there as a view into the caller's text. "/a/b/" opens
// "/a" and leaves "b"; a bare "b" opens this directory.
std::unique_ptr<rio_dir> host_dir::OpenParentDir(std::u16string_view& path) {
  std::u16string_view whole = path;
  while (whole.size() > 1 && IsSeparator(whole.back())) whole.remove_suffix(1);
  const size_t separator = whole.find_last_of(kSeparators);
  if (separator == whole.npos) {
    path = whole;
    return OpenDir(u".");
  }
  path = whole.substr(separator + 1);
  // The root keeps its separator.
  return OpenDir(whole.substr(0, std::max<size_t>(separator, 1)));
}

void host_dir::DeleteFile(std::u16string_view name) {
  const MutexGuard guard(DosMutex());
  const auto path = BeginOperation(name);
  if (!path) return;
  const FileStatus status = platform::RemoveHostFile(*path);
  if (status == FileStatus::kOk) return;
  SetError(status == FileStatus::kNotFound ? refusals_.delete_missing : FileError::kDelete);
}

void host_dir::MoveDirectory(std::u16string_view from, std::u16string_view to) {
  const MutexGuard guard(DosMutex());
  const auto source = BeginOperation(from);
  // The target is begun only after the source succeeded, since BeginOperation would clear the
  // error that the source had set.
  const auto target = source ? BeginOperation(to) : std::nullopt;
  if (target && platform::RenameHostFile(*source, *target) != FileStatus::kOk) {
    SetError(refusals_.move);
  }
}

void host_dir::CreateDirectory(std::u16string_view name, uint32_t mode) {
  const MutexGuard guard(DosMutex());
  const auto path = BeginOperation(name);
  if (!path) return;
  const FileStatus status = platform::MakeHostDirectory(*path, mode);
  if (status == FileStatus::kOk) return;
  SetError(status == FileStatus::kExists ? FileError::kAlreadyExists : FileError::kCreate);
}

void host_dir::RemoveDirectory(std::u16string_view name) {
  const MutexGuard guard(DosMutex());
  const auto path = BeginOperation(name);
  if (path && platform::RemoveHostDirectory(*path) != FileStatus::kOk) SetError(FileError::kDelete);
}

void host_dir::QueryExtension(FileRequest& request) {
  auto* create = request.As<CreateNewFileRequest>();
  if (!create) return rio_dir::QueryExtension(request);
  const MutexGuard guard(DosMutex());
  const auto path = BeginOperation(create->name);
  if (!path) return;
  std::unique_ptr<platform::HostFile> file;
  const FileStatus status = platform::CreateNewHostFile(*path, file);
  if (status == FileStatus::kOk) {
    // On failure `create->file` is left as it was and the reason is in the directory's error.
    create->file = MakeFile(std::move(file), *path, FileAccess::kReadWrite);
  } else {
    SetError(status == FileStatus::kExists ? FileError::kAlreadyExists : FileError::kCreate);
  }
}

std::optional<std::string> host_dir::HostPathOf(std::u16string_view name) const {
  return PathToDos(Join(name));
}

// With path "/a", "b" gives "/a/b" and "/c" stays "/c". An empty name gives "/a/", with the
// separator at its end.
std::u16string host_dir::Join(std::u16string_view name) const {
  if (path_.empty() || (!name.empty() && IsSeparator(name.front()))) return std::u16string(name);
  std::u16string joined = path_;
  if (!IsSeparator(joined.back())) joined += GetSeparator();
  return joined.append(name);
}

// The caller holds DosMutex. A name with an unpaired surrogate is reported as kOutOfMemory.
std::optional<std::string> host_dir::BeginOperation(std::u16string_view name) {
  PrepareHost();
  ClearError();
  auto path = HostPathOf(name);
  if (!path) SetError(FileError::kOutOfMemory);
  return path;
}

std::unique_ptr<rio_file> host_dir::Open(std::u16string_view name, FileAccess access, bool shared) {
  const MutexGuard guard(DosMutex());
  const auto path = BeginOperation(name);
  if (!path) return nullptr;
  if (auto file = platform::OpenHostFile(*path, access, SharingFor(access, shared))) {
    // The path and access go along so that the file object can open the file again by itself.
    return MakeFile(std::move(file), *path, access);
  }
  SetError(FileError::kOpen);
  return nullptr;
}

// A null of type nullptr_t converts to whichever unique_ptr the caller returns.
std::nullptr_t host_dir::Unsupported() {
  const MutexGuard guard(DosMutex());
  SetError(FileError::kNotSupported);
  return nullptr;
}
