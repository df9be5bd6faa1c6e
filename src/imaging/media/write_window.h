// The part of a stream that a writer has accepted but not yet put into a volume.

#pragma once

#include <memory>
#include <optional>

#include "imaging/media/spill_file.h"
#include "runtime/base/aligned_buffer.h"

namespace backupmedia {

// Without a spill directory the window holds no more than its buffer; with one, its oldest bytes
// go to a temporary file.
class WriteWindow {
 public:
  explicit WriteWindow(size_t buffer_size, std::unique_ptr<rio_dir> spill_directory = nullptr);

  uint64_t Length() const { return end_ - start_; }

  // False when there is no room.
  [[nodiscard]] bool Append(ConstByteSpan data);
  [[nodiscard]] bool AppendZeros(size_t count);

  // `prefix` free bytes at an aligned address, then the window's bytes from `offset` on, as many as
  // the buffer holds. Valid until the window changes; empty when they cannot be brought together.
  ByteSpan Map(uint64_t offset, size_t prefix, size_t alignment);

  // Drop bytes from the front and from the end.
  void Consume(uint64_t count);
  void Unwrite(uint64_t count);

  // Passes a request to the spill directory.
  ErrorRef QueryDirectory(FileRequest& request);

 private:
  uint8_t* Extend(size_t count);
  bool SpillUpTo(uint64_t position);
  // The memory part keeps only what lies in [begin, end).
  void TrimMemory(uint64_t begin, uint64_t end);
  void MoveMemoryTo(size_t offset);
  uint64_t memory_end() const { return memory_start_ + memory_.size(); }

  AlignedBuffer buffer_;
  std::optional<SpillFile> spill_;
  // Stream positions. What lies before spill_end_ is in the file; the rest is in memory.
  uint64_t start_ = 0;
  uint64_t end_ = 0;
  uint64_t spill_end_ = 0;
  uint64_t memory_start_ = 0;
  ByteSpan memory_;
};

}  // namespace backupmedia
