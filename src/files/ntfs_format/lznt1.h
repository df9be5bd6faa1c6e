// LZNT1, the compression of NTFS files. A compression unit is a row of chunks, each of which stands
// for 4096 bytes:
//
//   le16 header (bit 15: compressed; low 12 bits: size - 1) | data
//
// Compressed data is groups of a flag byte and eight tokens, each a literal byte or a le16
// reference back into the same chunk. A chunk that would not shrink is stored as it is, all 4096
// bytes of it.
#pragma once

#include <optional>

#include "runtime/base/bytes.h"

namespace ntfs {

inline constexpr size_t kLznt1ChunkSize = 4096;

// Fills all of `unit`; what `stored` does not supply is zeros. False when a chunk was malformed:
// it then counts up to the fault, and the caller decides whether that will do.
[[nodiscard]] bool DecompressLznt1(ConstByteSpan stored, ByteSpan unit);

// Compresses the bytes of a unit, or of its start, into `room` and returns the count; nothing when
// they do not fit. What follows the count in `room` is the caller's: zeros end the chunks.
std::optional<size_t> CompressLznt1(ConstByteSpan data, ByteSpan room);

}  // namespace ntfs
