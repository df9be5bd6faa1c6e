// The built-in deflate encoder behind compression level 1.
//
// It writes an ordinary zlib stream: one block of fixed Huffman codes, or stored blocks where that
// does not come out smaller. It is greedy, with one candidate for each position, and its output
// depends on nothing but the input.

#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace resizer {

constexpr size_t FastZipBound(size_t size) {
  constexpr size_t kBytesPerOverheadByte = 13107;  // Five header bytes for each stored block.
  constexpr size_t kFraming = 11;
  return size + size / kBytesPerOverheadByte + kFraming;
}

// Returns the bytes written. `output` must hold FastZipBound(input.size()) bytes.
size_t FastZipEncode(std::span<const uint8_t> input, std::span<uint8_t> output) noexcept;

}  // namespace resizer
