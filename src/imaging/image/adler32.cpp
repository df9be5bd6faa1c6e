#include "imaging/image/adler32.h"

#include <libdeflate.h>

namespace resizer {

// libdeflate's, which takes the widest registers that the processor has: over five times as fast
// as sixteen bytes at a time (bench_compressors), and the same sums.
uint32_t Adler32Update(uint32_t checksum, ConstByteSpan bytes) {
  return libdeflate_adler32(checksum, bytes.data(), bytes.size());
}

}  // namespace resizer
