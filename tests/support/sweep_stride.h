// The step of a sweep that fails the n-th transfer of a run for every n in turn.
#pragma once

#include <cstdint>

namespace support {

// Every n takes its turn; under the sanitizers, which make each run several times slower, every
// `stride`-th alone.
constexpr uint64_t SweepStride(uint64_t stride) {
#if defined(__SANITIZE_ADDRESS__)
  return stride;
#else
  static_cast<void>(stride);
  return 1;
#endif
}

}  // namespace support
