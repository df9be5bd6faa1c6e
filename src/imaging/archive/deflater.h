// Compresses a stream piece by piece. The pieces are independent of each other, so any core can
// take any of them; laid end to end they are one raw deflate stream.
#pragma once

#include <memory>

#include "runtime/base/bytes.h"

struct z_stream_s;

namespace Archive {

// May run on the compute pool.
class Deflater {
 public:
  // Throws std::bad_alloc.
  explicit Deflater(int level);
  ~Deflater();

  // Appends the compressed piece to `output`.
  void Compress(ConstByteSpan piece, bool is_last, Bytes& output);

 private:
  const std::unique_ptr<z_stream_s> stream_;
};

}  // namespace Archive
