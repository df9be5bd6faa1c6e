// Deflate data that is one final block of fixed Huffman codes, as the fast encoder writes it,
// inflated by a loop that knows the fixed codes, without the tables a general inflater builds.

#pragma once

#include "imaging/image/compressor.h"

namespace resizer {

// Whether `deflate` begins with the header of a final block of fixed codes.
bool IsFinalFixedBlock(ConstByteSpan deflate);

// Inflates such a block into `destination` and returns the bytes written. The data is Corrupted
// where a general inflater would fail: a code that no length or distance has, a distance behind
// the start, more output than fits, data that ends before the block or goes on after it.
CodecResult InflateFixedBlock(ConstByteSpan deflate, ByteSpan destination) noexcept;

}  // namespace resizer
