// Finds the stretches of consecutive numbers in a list, so that each becomes one transfer.
#pragma once

#include <cstdint>
#include <span>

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

}  // namespace resizer
