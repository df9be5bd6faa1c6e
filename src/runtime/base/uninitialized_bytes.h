// A vector of bytes that leaves the bytes it grows by as they are, where Bytes would zero them:
// for buffers that grow by the room that a read or an encoder fills next.
//
// It is a class of its own rather than a vector with an allocator that constructs nothing, since a
// vector moves its elements one by one through such an allocator whenever it grows: here growing
// copies the bytes at once.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "runtime/base/bytes.h"

class UninitializedBytes;
inline void AppendBytes(UninitializedBytes& buffer, ConstByteSpan bytes);

class UninitializedBytes {
 public:
  using value_type = uint8_t;
  using iterator = uint8_t*;
  using const_iterator = const uint8_t*;

  UninitializedBytes() = default;
  explicit UninitializedBytes(size_t size) { resize(size); }
  UninitializedBytes(const UninitializedBytes& other) { *this = other; }
  UninitializedBytes(UninitializedBytes&& other) noexcept
      : bytes_(std::move(other.bytes_)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  UninitializedBytes& operator=(const UninitializedBytes& other) {
    if (this == &other) return *this;
    clear();
    resize(other.size_);
    if (size_ != 0) std::memcpy(data(), other.data(), size_);
    return *this;
  }
  UninitializedBytes& operator=(UninitializedBytes&& other) noexcept {
    bytes_ = std::move(other.bytes_);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    return *this;
  }

  uint8_t* data() { return bytes_.get(); }
  const uint8_t* data() const { return bytes_.get(); }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }

  iterator begin() { return data(); }
  iterator end() { return data() + size_; }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + size_; }
  uint8_t& operator[](size_t index) { return bytes_[index]; }
  const uint8_t& operator[](size_t index) const { return bytes_[index]; }

  // Grows as a vector does, to at least twice its room, so that appending is linear.
  void resize(size_t size) {
    if (size > capacity_) Reallocate(std::max(size, 2 * capacity_));
    size_ = size;
  }
  void reserve(size_t capacity) {
    if (capacity > capacity_) Reallocate(capacity);
  }
  void clear() { size_ = 0; }
  void assign(const uint8_t* first, const uint8_t* last) {
    clear();
    AppendBytes(*this, {first, last});
  }

  friend bool operator==(const UninitializedBytes& left, const UninitializedBytes& right) {
    return std::ranges::equal(left, right);
  }

 private:
  void Reallocate(size_t capacity) {
    auto bytes = std::make_unique_for_overwrite<uint8_t[]>(capacity);
    if (size_ != 0) std::memcpy(bytes.get(), bytes_.get(), size_);
    bytes_ = std::move(bytes);
    capacity_ = capacity;
  }

  std::unique_ptr<uint8_t[]> bytes_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// Appends as one copy.
inline void AppendBytes(UninitializedBytes& buffer, ConstByteSpan bytes) {
  if (bytes.empty()) return;
  const size_t size = buffer.size();
  buffer.resize(size + bytes.size());
  std::memcpy(buffer.data() + size, bytes.data(), bytes.size());
}
