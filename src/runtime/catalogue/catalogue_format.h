// The file "stelvar.msg", shared by its compiler and its reader. Numbers are 32-bit little-endian:
//
//   count | size of the text block | count offsets into the block | text block
//
// A text is UTF-16LE ended by a 0 unit, or, for the entries below, ASCII ended by a 0 byte. Offsets
// come in any order and may be odd. Bytes after the block are ignored.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace catalogue_format {

inline constexpr uint32_t kHeaderSize = 8;
inline constexpr uint32_t kOffsetSize = 4;
inline constexpr uint32_t kLeastCount = 4364;

constexpr bool IsAsciiEntry(uint32_t number) {
  constexpr std::array<uint32_t, 9> kEntries{250, 251, 890, 891, 893, 2040, 3771, 3873, 4356};
  return std::ranges::binary_search(kEntries, number);
}

}  // namespace catalogue_format
