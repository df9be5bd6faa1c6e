// A vector of bytes that leaves the bytes it grows by as they are, where Bytes would zero them:
// for buffers that grow by the room that a read or an encoder fills next.
#pragma once

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "runtime/base/bytes.h"

template <class T>
struct UninitializedAllocator : std::allocator<T> {
  template <class U>
  void construct(U* place) {
    ::new (static_cast<void*>(place)) U;
  }
  template <class U, class... Arguments>
  void construct(U* place, Arguments&&... arguments) {
    ::new (static_cast<void*>(place)) U(std::forward<Arguments>(arguments)...);
  }
};
using UninitializedBytes = std::vector<uint8_t, UninitializedAllocator<uint8_t>>;

// Appends as one copy: the vector's own insert constructs through the allocator byte by byte, and
// a copy between its iterators compiles to a loop of single bytes as well.
inline void AppendBytes(UninitializedBytes& buffer, ConstByteSpan bytes) {
  if (bytes.empty()) return;
  const size_t size = buffer.size();
  buffer.resize(size + bytes.size());
  std::memcpy(buffer.data() + size, bytes.data(), bytes.size());
}
