/*
 * Serves reads, writes and seeks from one byte buffer and one position that both directions share.
 * Write grows the buffer through SetSize, and a failed file moves no more bytes.
 */
#include "runtime/base/memory_file.h"

#include <algorithm>
#include <new>

namespace {

// A position before the start wraps to a huge one, where reads and writes move nothing.
class MemoryFile final : public rio_file {
 public:
  explicit MemoryFile(ConstByteSpan contents) : data_(contents.begin(), contents.end()) {}

  size_t Read(ByteSpan buffer) override {
    if (failed() || position_ >= data_.size()) return 0;
    // The check above keeps the subtraction from wrapping. With 10 bytes held and the position at
    // 8, a buffer of 4 gets 2.
    const size_t count = std::min<uint64_t>(buffer.size(), data_.size() - position_);
    std::copy_n(data_.data() + position_, count, buffer.data());
    position_ += count;
    return count;
  }

  size_t Write(ConstByteSpan data) override {
    if (failed() || data.empty() || position_ >= kMemoryFileLimit) return 0;
    const size_t count = std::min<uint64_t>(data.size(), kMemoryFileLimit - position_);
    if (position_ + count > data_.size()) SetSize(position_ + count);
    // SetSize reports a failed growth only through the error state; copying regardless would run
    // past the buffer's end.
    if (failed()) return 0;
    std::copy_n(data.data(), count, data_.data() + position_);
    position_ += count;
    return count;
  }

  uint64_t SeekSet(uint64_t position) override { return position_ = position; }
  uint64_t SeekCur(int64_t offset) override { return position_ += offset; }
  uint64_t SeekEnd(int64_t offset) override { return position_ = data_.size() + offset; }
  uint64_t GetSize() override { return data_.size(); }

  // The position stays put, so after a shrink it may lie past the end, where Read gives 0.
  void SetSize(uint64_t size) override {
    if (failed()) return;
    if (size > kMemoryFileLimit) return SetError(FileError::kWrite);
    try {
      data_.resize(size);
    } catch (const std::bad_alloc&) {
      SetError(FileError::kOutOfMemory);
    }
  }

 private:
  Bytes data_;
  uint64_t position_ = 0;
};

}  // namespace

std::unique_ptr<rio_file> NewMemoryFile(ConstByteSpan contents) {
  return std::make_unique<MemoryFile>(contents);
}
