// Adler-32, the checksum of zlib streams and of stored chunks.
#pragma once

#include <cstdint>

#include "runtime/base/bytes.h"

namespace resizer {

inline constexpr uint32_t kAdler32Start = 1;

// Goes on from the checksum of the bytes before `bytes`.
uint32_t Adler32Update(uint32_t checksum, ConstByteSpan bytes);

inline uint32_t Adler32(ConstByteSpan bytes) { return Adler32Update(kAdler32Start, bytes); }

}  // namespace resizer
