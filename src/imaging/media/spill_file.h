// A temporary file for the stretches of a stream that do not fit in memory.

#pragma once

#include <map>
#include <memory>
#include <string>

#include "runtime/base/bytes.h"
#include "runtime/base/directory.h"

namespace backupmedia {

// The file is created with the first write. Released room is used again, lowest offset first, so
// the file never outgrows the largest backlog.
class SpillFile {
 public:
  explicit SpillFile(std::unique_ptr<rio_dir> directory) : directory_(std::move(directory)) {}
  ~SpillFile();

  // Positions are those of the stream; stretches are written in ascending order. A failed write
  // keeps nothing.
  [[nodiscard]] bool Write(uint64_t position, ConstByteSpan data);
  [[nodiscard]] bool Read(uint64_t position, ByteSpan buffer);
  void Release(uint64_t begin, uint64_t end);

  rio_dir& directory() { return *directory_; }

 private:
  struct Stretch {
    uint64_t offset;  // In the file.
    uint64_t length;
  };

  bool Create();
  // May come out shorter than asked.
  Stretch Allocate(uint64_t length);
  void Free(Stretch stretch);
  void Record(uint64_t position, Stretch stretch);
  void SplitAt(uint64_t position);

  std::unique_ptr<rio_dir> directory_;
  std::unique_ptr<rio_file> file_;
  std::u16string name_;
  uint64_t file_end_ = 0;
  std::map<uint64_t, Stretch> spilled_;  // By stream position.
  std::map<uint64_t, uint64_t> free_;    // Lengths by file offset.
};

}  // namespace backupmedia
