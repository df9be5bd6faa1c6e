// Compresses a stream piece by piece. The pieces are independent of each other, so any core can
// take any of them; laid end to end they are one raw deflate stream. Level 1 is the fast encoder
// of image backups, the others zlib's levels.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "runtime/base/bytes.h"

struct z_stream_s;

namespace Archive {

// Leaves the bytes that a vector grows by as they are, where Bytes would zero them: the writer's
// buffers grow by the room that a read or the encoder fills next.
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
using Buffer = std::vector<uint8_t, UninitializedAllocator<uint8_t>>;

// Appends as one copy: the vector's own insert constructs through the allocator byte by byte, and
// a copy between its iterators compiles to a loop of single bytes as well.
inline void AppendBytes(Buffer& buffer, ConstByteSpan bytes) {
  if (bytes.empty()) return;
  const size_t size = buffer.size();
  buffer.resize(size + bytes.size());
  std::memcpy(buffer.data() + size, bytes.data(), bytes.size());
}

// May run on the compute pool.
class Deflater {
 public:
  explicit Deflater(int level);
  ~Deflater();

  int level() const { return level_; }

  // Appends the compressed piece to `output`. Throws std::bad_alloc.
  void Compress(ConstByteSpan piece, bool is_last, Buffer& output);

 private:
  const int level_;
  // Made when the first piece needs it: most short streams are stored as they are.
  std::unique_ptr<z_stream_s> stream_;
};

}  // namespace Archive
