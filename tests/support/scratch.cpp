/*
 * Reads and writes files at explicit offsets and keeps disk images sparse on the way. The public
 * functions open an OpenFile for the length of a call, and its Check turns a failed system call
 * into an exception that names the path. Blank stretches are skipped when writing, copying and
 * summing, so large, mostly empty images cost little time and room.
 */
#include "support/scratch.h"

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <system_error>

#include "runtime/base/arithmetic.h"

namespace support {
namespace {

class OpenFile {
 public:
  OpenFile(const Path& path, int flags)
      : path_(path), descriptor_(open(path.c_str(), flags | O_CLOEXEC, 0644)) {
    Check(descriptor_ >= 0);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() { close(descriptor_); }

  Bytes Read(uint64_t offset, uint64_t size) const {
    Bytes bytes(size);
    // A read that comes up short, as at the end of the file, throws too; callers never get fewer
    // bytes than they asked for.
    Check(pread(descriptor_, bytes.data(), size, offset) == std::ssize(bytes));
    return bytes;
  }

  void Write(uint64_t offset, ConstByteSpan bytes) const {
    Check(pwrite(descriptor_, bytes.data(), bytes.size(), offset) == std::ssize(bytes));
  }

  void Resize(uint64_t size) const { Check(ftruncate(descriptor_, size) == 0); }

  // Visits the pieces of [first, end) that are not all zeros. Pieces lie on a fixed grid.
  void ForEachPiece(uint64_t first, uint64_t end,
                    const std::function<void(uint64_t, ConstByteSpan)>& visit) const {
    constexpr uint64_t kPiece = 64 * kKiB;
    while (first < end) {
      // SEEK_DATA jumps over holes and fails when no data follows, which ends the walk. The file
      // position it moves does not matter, as pread and pwrite bring their own offsets.
      const off_t data = lseek(descriptor_, first, SEEK_DATA);
      if (data < 0 || static_cast<uint64_t>(data) >= end) return;
      // Steps in whole pieces from the start of the range, so the pieces do not depend on where
      // the holes end: from 0 with data at 200 KiB, the next piece starts at 192 KiB.
      first += RoundDown(data - first, kPiece);
      const Bytes piece = Read(first, std::min(kPiece, end - first));
      // Zeros that take up room on the disk are skipped like holes, so the visits depend on the
      // content and not on how it is stored.
      if (!IsAllZero(piece)) visit(first, piece);
      first += piece.size();
    }
  }

 private:
  void Check(bool succeeded) const {
    if (!succeeded) throw std::system_error(errno, std::generic_category(), path_.string());
  }

  Path path_;
  int descriptor_;
};

}  // namespace

ScratchDir::ScratchDir() {
  // mkdtemp writes the name it has chosen over the X's, so it needs a string it can change.
  std::string name = std::filesystem::temp_directory_path() / "stelvarin-XXXXXX";
  if (mkdtemp(name.data()) == nullptr)
    throw std::system_error(errno, std::generic_category(), name);
  path_ = name;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // A destructor must not throw, so the overload that reports through an error code is used.
  std::filesystem::remove_all(path_, ignored);
}

Bytes ReadFile(const Path& file) {
  return ReadFileRange(file, 0, std::filesystem::file_size(file));
}

Bytes ReadFileRange(const Path& file, uint64_t offset, uint64_t size) {
  return OpenFile(file, O_RDONLY).Read(offset, size);
}

void WriteFile(const Path& file, ConstByteSpan content) {
  // Blank pieces are left as holes: a copy of a disk image takes no more room than its source.
  constexpr uint64_t kPiece = 64 * kKiB;
  const OpenFile target(file, O_WRONLY | O_CREAT | O_TRUNC);
  for (uint64_t offset = 0; offset < content.size(); offset += kPiece) {
    const ConstByteSpan piece = content.subspan(offset, std::min(kPiece, content.size() - offset));
    if (!IsAllZero(piece)) target.Write(offset, piece);
  }
  // Gives the file its length when the last pieces were blank: of 128 KiB with an empty second
  // half, 64 KiB are written and the rest becomes a hole.
  target.Resize(content.size());
}

// The file must exist; bytes outside the range stay as they are.
void WriteFileRange(const Path& file, uint64_t offset, ConstByteSpan content) {
  OpenFile(file, O_WRONLY).Write(offset, content);
}

void MakeSparseFile(const Path& file, uint64_t size) {
  WriteFile(file, {});
  std::filesystem::resize_file(file, size);
}

void CopyFileRange(const Path& from, uint64_t from_offset, const Path& to, uint64_t to_offset,
                   uint64_t size) {
  const OpenFile target(to, O_WRONLY);
  OpenFile(from, O_RDONLY)
      .ForEachPiece(from_offset, from_offset + size, [&](uint64_t offset, ConstByteSpan piece) {
        target.Write(offset - from_offset + to_offset, piece);
      });
}

uint64_t FileChecksum(const Path& file) {
  const uint64_t size = std::filesystem::file_size(file);
  uint64_t sum = size;
  OpenFile(file, O_RDONLY).ForEachPiece(0, size, [&](uint64_t offset, ConstByteSpan piece) {
    // The offset goes in, so that the same piece at another place changes the sum. std::hash is
    // only bound to repeat its results within one run of a program, so sums must not be stored and
    // compared across runs.
    sum = (sum + offset) * 1099511628211u ^ std::hash<std::string_view>()(BytesAsText(piece));
  });
  return sum;
}

}  // namespace support
