// Rounding and range tests on sizes.
#pragma once

#include <concepts>
#include <cstdint>
#include <type_traits>

template <std::integral A, std::integral B>
constexpr std::common_type_t<A, B> DivideRoundingUp(A value, B divisor) {
  return value / divisor + (value % divisor != 0);
}

template <std::integral A, std::integral B>
constexpr std::common_type_t<A, B> RoundUp(A value, B unit) {
  return DivideRoundingUp(value, unit) * unit;
}

template <std::integral A, std::integral B>
constexpr std::common_type_t<A, B> RoundDown(A value, B unit) {
  return value / unit * unit;
}

// Whether [first, first + count) lies inside [0, size). Never overflows.
constexpr bool RangeFits(uint64_t first, uint64_t count, uint64_t size) {
  return first <= size && count <= size - first;
}
