// Compresses a stream piece by piece. The pieces are independent of each other, so any core can
// take any of them; laid end to end they are one raw deflate stream. Level 0 stores the pieces as
// zlib stores them, level 1 is the fast encoder of image backups, the others are zlib's levels.
#pragma once

#include <memory>

#include "runtime/base/bytes.h"
#include "runtime/base/uninitialized_bytes.h"

struct z_stream_s;

namespace Archive {

// The writer's buffers grow by the room that a read or the encoder fills next.
using Buffer = UninitializedBytes;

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
