// Clock readings of the storage model.
#pragma once

#include <cstdint>

namespace Fdisk {

// Since 1970, from 32-bit seconds and their milliseconds.
uint64_t GetTimeMs();
uint64_t GetTimeUs();
// 100-nanosecond intervals since 1601.
uint64_t GetFileTime();

}  // namespace Fdisk
