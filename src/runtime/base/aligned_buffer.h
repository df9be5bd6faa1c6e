// Memory for sector transfers.
#pragma once

#include <memory>
#include <new>
#include <utility>

#include "runtime/base/bytes.h"

// A zeroed block that starts on a page boundary. It converts to ByteSpan and ConstByteSpan.
class AlignedBuffer {
 public:
  static constexpr size_t kAlignment = 4096;
  // For a block whose every byte is written before it is read: its pages are then first touched
  // where it is filled, not where it is made.
  struct Unzeroed {};

  AlignedBuffer() = default;
  explicit AlignedBuffer(size_t size)
      : data_(new (std::align_val_t{kAlignment}) uint8_t[size]()), size_(size) {}
  AlignedBuffer(size_t size, Unzeroed /*unused*/)
      : data_(new (std::align_val_t{kAlignment}) uint8_t[size]), size_(size) {}
  AlignedBuffer(AlignedBuffer&& other) noexcept { *this = std::move(other); }
  AlignedBuffer& operator=(AlignedBuffer&& other) noexcept {
    data_ = std::move(other.data_);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }

  uint8_t* data() { return data_.get(); }
  const uint8_t* data() const { return data_.get(); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  uint8_t* begin() { return data(); }
  uint8_t* end() { return data() + size_; }
  const uint8_t* begin() const { return data(); }
  const uint8_t* end() const { return data() + size_; }

  ByteSpan span() { return {data(), size_}; }
  ConstByteSpan span() const { return {data(), size_}; }
  uint8_t& operator[](size_t index) { return span()[index]; }
  uint8_t operator[](size_t index) const { return span()[index]; }

 private:
  struct Free {
    void operator()(uint8_t* data) const { operator delete[](data, std::align_val_t{kAlignment}); }
  };

  std::unique_ptr<uint8_t[], Free> data_;
  size_t size_ = 0;
};
