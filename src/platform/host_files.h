// Files of the host: the program's resources, settings and logs. Paths are UTF-8, and a backslash
// counts as a slash. Opening, reading and writing are interrupt points.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

enum class FileAccess { kRead, kWrite, kReadWrite };
// What an open file forbids to other openers within this program.
enum class FileSharing { kDenyNone, kDenyWrite, kDenyAll };
enum class SeekOrigin { kStart, kCurrent, kEnd };
enum class [[nodiscard]] FileStatus{kOk, kNotFound, kExists, kRefused};

// An open file. An empty result means that the host refused.
class HostFile {
 public:
  virtual ~HostFile() = default;

  // Gives fewer bytes than asked for only at the end of the file.
  virtual std::optional<size_t> Read(std::span<uint8_t> buffer) = 0;
  // A full disk is not a refusal: it takes fewer bytes, or none.
  virtual std::optional<size_t> Write(std::span<const uint8_t> data) = 0;
  virtual std::optional<uint64_t> Seek(int64_t offset, SeekOrigin origin) = 0;
  // Cuts or extends the file and leaves the position alone.
  [[nodiscard]] virtual bool Truncate(uint64_t size) = 0;
  [[nodiscard]] virtual bool Sync() = 0;
  // For callers that want to know how closing went; the destructor closes too.
  [[nodiscard]] virtual bool Close() = 0;
};

// Null when refused. Never creates a file, and never opens a directory.
std::unique_ptr<HostFile> OpenHostFile(std::string_view path, FileAccess access,
                                       FileSharing sharing);
// Creates or empties a file, and opens it for reading and writing.
std::unique_ptr<HostFile> CreateHostFile(std::string_view path);
// Creates a file that only this user can open. It neither replaces an entry nor follows a link.
FileStatus CreateNewHostFile(std::string_view path, std::unique_ptr<HostFile>& file);

// Refuses a file that is marked read-only.
FileStatus RemoveHostFile(std::string_view path);
// Moves a file or a directory, and never replaces an existing one.
FileStatus RenameHostFile(std::string_view from, std::string_view to);
// A mode of 0 gives the usual permissions, less the umask.
FileStatus MakeHostDirectory(std::string_view path, uint32_t mode = 0);
FileStatus RemoveHostDirectory(std::string_view path);

enum class HostFileKind { kRegular, kDirectory, kBlockDevice, kCharacterDevice, kPipe, kOther };
struct HostPermissions {
  uint32_t bits = 0;  // Read, write and execute for the owner, the group and others.
  bool set_user = false;
  bool set_group = false;
};
struct HostFileInfo {
  HostFileKind kind = HostFileKind::kOther;
  HostPermissions permissions;
  uint64_t device = 0;
  uint64_t inode = 0;
};
std::optional<HostFileInfo> QueryHostFile(std::string_view path);
[[nodiscard]] bool SetHostPermissions(std::string_view path, HostPermissions permissions);
std::optional<std::string> CurrentHostDirectory();

struct HostSpace {
  uint64_t total_bytes = 0;
  uint64_t free_bytes = 0;
};
// Of the file system that holds `path`.
std::optional<HostSpace> QueryHostSpace(std::string_view path);

// The absolute path of the running program.
std::string ProgramPath();

}  // namespace platform
