// Temporary folders, and whole-file access to what is in them.
#pragma once

#include <filesystem>

#include "runtime/base/bytes.h"

namespace support {

using Path = std::filesystem::path;

// A new, empty folder that is removed with the object.
class ScratchDir {
 public:
  ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir();

  const Path& path() const { return path_; }
  Path operator/(const Path& name) const { return path_ / name; }

 private:
  Path path_;
};

// All of these throw when they fail.
Bytes ReadFile(const Path& file);
Bytes ReadFileRange(const Path& file, uint64_t offset, uint64_t size);
void WriteFile(const Path& file, ConstByteSpan content);
void WriteFileRange(const Path& file, uint64_t offset, ConstByteSpan content);
void MakeSparseFile(const Path& file, uint64_t size);
// Copies `size` bytes into an existing file. Holes of the source are passed over, so the range in
// the target should be blank.
void CopyFileRange(const Path& from, uint64_t from_offset, const Path& to, uint64_t to_offset,
                   uint64_t size);
// A checksum of the whole content, fast on sparse files: shows that an image was left unchanged.
uint64_t FileChecksum(const Path& file);

}  // namespace support
