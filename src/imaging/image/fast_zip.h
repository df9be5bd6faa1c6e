// The built-in deflate encoder behind compression level 1.
//
// It writes an ordinary zlib stream: one block of fixed Huffman codes, or stored blocks where that
// does not come out smaller. It is greedy, with one candidate for each position, and its output
// depends on nothing but the input. Runs of zeros, of at least 4096 bytes in whole units of 512,
// go into blocks of their own, whose codes hold them at about 1,000 : 1; the blocks between them
// are as before, each ending on a whole byte.
//
// The same blocks also serve a long stream that is deflated in pieces on several cores: each piece
// becomes raw deflate data that ends on a whole byte, and only the last piece ends the stream, so
// the pieces laid end to end are one stream. A piece refers to nothing before it.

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

constexpr size_t FastDeflatePieceBound(size_t size) {
  // Room for the empty stored block that ends a piece on a byte, and for the last word that the
  // encoder stores whole.
  constexpr size_t kFraming = 24;
  return size + size / 13107 + kFraming;
}

// Writes `piece` as raw deflate data, without zlib's header and checksum, ending on a whole byte;
// only where `is_last` does it end the stream. Returns the bytes written. `output` must hold
// FastDeflatePieceBound(piece.size()) bytes.
size_t FastDeflatePiece(std::span<const uint8_t> piece, bool is_last,
                        std::span<uint8_t> output) noexcept;

}  // namespace resizer
