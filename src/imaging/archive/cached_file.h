// A read cache of three windows over the archive. No read crosses the end of the volumes that are
// open, so reading ahead never asks the user for a volume that is not needed.
#pragma once

#include <array>
#include <optional>

#include "runtime/base/file.h"

namespace Archive {

class CachedFile {
 public:
  explicit CachedFile(ri_file& source) : source_(source) {}

  // The cached bytes from `position` on, valid until the next call; empty at the end of the file.
  // Throws the file's error, and leaves the file without it.
  ConstByteSpan Window(uint64_t position);
  // Tells that `position` was sought. A file that is read front to back keeps reusing one window,
  // while a window that was sought into is recycled last.
  void Hint(uint64_t position);
  // Reads from `position` into `room`, past the windows and no further than the volumes that are
  // open, or the next one where `position` is its start; answers how many bytes, 0 at the end of
  // the file. Throws the file's error, and leaves the file without it.
  size_t Read(uint64_t position, ByteSpan room);
  // The same read, of volumes that are at hand only: it opens them without asking the user for
  // any, and answers nothing where one is missing, leaving the file without the error. So a read
  // ahead of the one that needs a volume asks for none.
  std::optional<size_t> ReadAtHand(uint64_t position, ByteSpan room);

 private:
  struct CachedRange {
    uint64_t start = 0;
    Bytes bytes;

    bool Holds(uint64_t position) const { return position - start < bytes.size(); }
  };

  uint64_t VolumeEndAt(uint64_t position);

  ri_file& source_;
  std::array<CachedRange, 3> windows_;  // In the order of recycling.
  uint64_t volume_start_ = 0;
  uint64_t volume_end_ = 0;
};

}  // namespace Archive
