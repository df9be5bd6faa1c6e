// Walks over lists and bitmaps of blocks.
#pragma once

#include <cstdint>
#include <span>

#include "runtime/base/bitmap.h"

namespace resizer {

// Calls `visit(index, count)` for each longest stretch numbers[index], numbers[index] + 1, ...
template <typename Visitor>
void ForEachRun(std::span<const uint32_t> numbers, Visitor&& visit) {
  for (size_t index = 0; index < numbers.size();) {
    size_t count = 1;
    while (index + count < numbers.size() && numbers[index + count] == numbers[index] + count) {
      ++count;
    }
    visit(index, count);
    index += count;
  }
}

// Calls `visit(index)` for each set bit, in ascending order.
template <typename Visitor>
void ForEachSetBit(const Bitmap& bits, Visitor&& visit) {
  for (uint64_t index = bits.NextSet(0); index < bits.size(); index = bits.NextSet(index + 1)) {
    visit(index);
  }
}

}  // namespace resizer
