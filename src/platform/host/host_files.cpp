/*
 * Works with files of the host through POSIX calls, after NativePath has converted the caller's
 * path. OpenHostFile, CreateHostFile and CreateNewHostFile meet in Open, which compares the
 * newcomer's Claim with those of the files already open in this program and refuses it on a
 * conflict. The resulting OpenFile owns the descriptor and its entry in the shared list of claims,
 * and Close gives up both. StatusOf turns errno into a FileStatus for the calls that change
 * directory entries.
 */
#include "platform/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <list>

#include "platform/host/descriptor.h"
#include "platform/interrupts.h"

namespace platform {
namespace {

// The user's umask narrows both.
constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kNewDirectoryMode = 0777;

// One opener's use of a file.
struct Claim {
  dev_t device;
  ino_t inode;
  FileAccess access;
  FileSharing sharing;

  // Compares device and inode, so two names of one file still conflict. It looks one way only,
  // from this claim's sharing to the other's access: under kDenyWrite another kRead passes, while
  // kWrite and kReadWrite do not.
  bool Forbids(const Claim& other) const {
    if (device != other.device || inode != other.inode) return false;
    return sharing == FileSharing::kDenyAll ||
           (sharing == FileSharing::kDenyWrite && other.access != FileAccess::kRead);
  }
};

// Never destroyed: files may be closed by static destructors.
std::list<Claim>& Claims() {
  // A list, because each OpenFile keeps an iterator that must stay valid while other files are
  // opened and closed.
  static auto* claims = new std::list<Claim>;
  return *claims;
}

constexpr mode_t kPermissionBits = S_IRWXU | S_IRWXG | S_IRWXO;

HostFileKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return HostFileKind::kRegular;
  if (S_ISDIR(mode)) return HostFileKind::kDirectory;
  if (S_ISBLK(mode)) return HostFileKind::kBlockDevice;
  if (S_ISCHR(mode)) return HostFileKind::kCharacterDevice;
  return S_ISFIFO(mode) ? HostFileKind::kPipe : HostFileKind::kOther;
}

int Whence(SeekOrigin origin) {
  if (origin == SeekOrigin::kStart) return SEEK_SET;
  return origin == SeekOrigin::kCurrent ? SEEK_CUR : SEEK_END;
}

int AccessFlags(FileAccess access) {
  if (access == FileAccess::kRead) return O_RDONLY;
  return access == FileAccess::kWrite ? O_WRONLY : O_RDWR;
}

class OpenFile final : public HostFile {
 public:
  OpenFile(host::Descriptor file, const Claim& claim)
      : file_(std::move(file)), claim_(Claims().insert(Claims().end(), claim)) {}
  ~OpenFile() override { Close(); }

  std::optional<size_t> Read(std::span<uint8_t> buffer) override {
    InterruptPoint();
    size_t done = 0;
    // One read may give less than was asked for, as a pipe does, so the loop goes on until the
    // buffer is full or a count of 0 marks the end.
    while (done < buffer.size()) {
      const auto rest = buffer.subspan(done);
      const ssize_t count = TEMP_FAILURE_RETRY(read(file_.get(), rest.data(), rest.size()));
      if (count < 0) return std::nullopt;
      if (count == 0) break;
      done += count;
    }
    return done;
  }

  std::optional<size_t> Write(std::span<const uint8_t> data) override {
    InterruptPoint();
    const ssize_t count = TEMP_FAILURE_RETRY(write(file_.get(), data.data(), data.size()));
    if (count >= 0) return count;
    if (errno == ENOSPC || errno == EDQUOT) return 0;
    return std::nullopt;
  }

  std::optional<uint64_t> Seek(int64_t offset, SeekOrigin origin) override {
    const off_t position = lseek(file_.get(), offset, Whence(origin));
    if (position < 0) return std::nullopt;
    return position;
  }

  bool Truncate(uint64_t size) override {
    return TEMP_FAILURE_RETRY(ftruncate(file_.get(), static_cast<off_t>(size))) == 0;
  }

  bool Sync() override { return TEMP_FAILURE_RETRY(fsync(file_.get())) == 0; }

  bool Close() override {
    // The destructor calls this again after an explicit Close, and a list entry may be erased only
    // once.
    if (file_.valid()) Claims().erase(claim_);
    return file_.Close();
  }

 private:
  host::Descriptor file_;
  std::list<Claim>::iterator claim_;
};

std::string NativePath(std::string_view path) {
  // The host would stop at a NUL and so act on another file; it refuses the empty path.
  if (path.find('\0') != std::string_view::npos) return {};
  std::string native(path);
  std::ranges::replace(native, '\\', '/');
  return native;
}

std::unique_ptr<HostFile> Open(std::string_view path, FileAccess access, FileSharing sharing,
                               int extra_flags, mode_t mode = kNewFileMode) {
  InterruptPoint();
  const int flags = AccessFlags(access) | extra_flags | O_CLOEXEC;
  host::Descriptor file(open(NativePath(path).c_str(), flags, mode));
  struct stat status {};
  // fstat asks about the descriptor, not the path, so the claim names the file that was really
  // opened. Directories need a test of their own because the host opens one for reading.
  if (!file.valid() || fstat(file.get(), &status) != 0 || S_ISDIR(status.st_mode)) return nullptr;

  const Claim claim{status.st_dev, status.st_ino, access, sharing};
  for (const Claim& other : Claims()) {
    // Asked both ways: a newcomer with kDenyWrite is also refused while an earlier opener may
    // write.
    if (other.Forbids(claim) || claim.Forbids(other)) return nullptr;
  }
  return std::make_unique<OpenFile>(std::move(file), claim);
}

// Reads errno, which must still be that of the failed call.
FileStatus StatusOf(int result) {
  if (result == 0) return FileStatus::kOk;
  if (errno == EEXIST) return FileStatus::kExists;
  return errno == ENOENT ? FileStatus::kNotFound : FileStatus::kRefused;
}

}  // namespace

std::unique_ptr<HostFile> OpenHostFile(std::string_view path, FileAccess access,
                                       FileSharing sharing) {
  return Open(path, access, sharing, 0);
}

std::unique_ptr<HostFile> CreateHostFile(std::string_view path) {
  // Emptied only after the check that no other opener forbids it.
  auto file = Open(path, FileAccess::kReadWrite, FileSharing::kDenyNone, O_CREAT);
  if (!file || !file->Truncate(0)) return nullptr;
  return file;
}

FileStatus CreateNewHostFile(std::string_view path, std::unique_ptr<HostFile>& file) {
  // With O_EXCL the host checks and creates in one step, and a name taken even by a dangling link
  // fails with EEXIST.
  file = Open(path, FileAccess::kReadWrite, FileSharing::kDenyNone, O_CREAT | O_EXCL,
              S_IRUSR | S_IWUSR);
  return StatusOf(file ? 0 : -1);
}

FileStatus RemoveHostFile(std::string_view path) {
  const std::string native = NativePath(path);
  struct stat status {};
  // unlink needs write permission on the directory, not on the file, so the mark is looked up
  // here. The owner's write bit decides: 0444 is refused, 0644 goes on. lstat looks at a link
  // itself, not its target.
  if (lstat(native.c_str(), &status) == 0 && (status.st_mode & S_IWUSR) == 0) {
    return FileStatus::kRefused;
  }
  return StatusOf(unlink(native.c_str()));
}

FileStatus RenameHostFile(std::string_view from, std::string_view to) {
  const std::string source = NativePath(from);
  const std::string target = NativePath(to);
  const int result =
      renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
  // EINVAL also answers an attempt to move a directory into itself; the plain rename below then
  // fails too and gives kRefused.
  if (result == 0 || errno != EINVAL) return StatusOf(result);

  // This file system cannot refuse to replace, so look first.
  struct stat status {};
  if (lstat(target.c_str(), &status) == 0) return FileStatus::kExists;
  return StatusOf(rename(source.c_str(), target.c_str()));
}

FileStatus MakeHostDirectory(std::string_view path, uint32_t mode) {
  // The mask keeps the permission, set-id and sticky bits: 040755 becomes 0755.
  return StatusOf(mkdir(NativePath(path).c_str(), mode == 0 ? kNewDirectoryMode : mode & 07777));
}

FileStatus RemoveHostDirectory(std::string_view path) {
  return StatusOf(rmdir(NativePath(path).c_str()));
}

std::optional<HostFileInfo> QueryHostFile(std::string_view path) {
  struct stat status {};
  // Follows links, so a link reports its target and a dangling one gives an empty result.
  if (stat(NativePath(path).c_str(), &status) != 0) return std::nullopt;
  const mode_t mode = status.st_mode;
  const HostPermissions permissions{mode & kPermissionBits, (mode & S_ISUID) != 0,
                                    (mode & S_ISGID) != 0};
  return HostFileInfo{KindOf(mode), permissions, status.st_dev, status.st_ino};
}

bool SetHostPermissions(std::string_view path, HostPermissions permissions) {
  // chmod replaces the whole set, so a sticky bit that was there is cleared.
  mode_t mode = permissions.bits & kPermissionBits;
  if (permissions.set_user) mode |= S_ISUID;
  if (permissions.set_group) mode |= S_ISGID;
  return chmod(NativePath(path).c_str(), mode) == 0;
}

std::optional<std::string> CurrentHostDirectory() {
  std::error_code error;
  const std::filesystem::path directory = std::filesystem::current_path(error);
  if (error) return std::nullopt;
  return directory.string();
}

std::optional<HostSpace> QueryHostSpace(std::string_view path) {
  struct statvfs space {};
  if (statvfs(NativePath(path).c_str(), &space) != 0) return std::nullopt;
  // Both counts are in units of f_frsize: 1000 blocks of 4096 bytes make 4,096,000. f_bavail
  // leaves out the blocks reserved for privileged users.
  return HostSpace{.total_bytes = space.f_blocks * space.f_frsize,
                   .free_bytes = space.f_bavail * space.f_frsize};
}

std::string ProgramPath() {
  std::error_code error;
  // On an error read_symlink gives an empty path, hence an empty string here.
  return std::filesystem::read_symlink("/proc/self/exe", error);
}

}  // namespace platform
