// Arrays of numbers that take no more bits than their largest value needs.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/base/bytes.h"

namespace resizer {

// Misuse throws resizer::Error.
class NumberArray {
 public:
  NumberArray() = default;
  NumberArray(uint32_t count, uint32_t maximum) { Init(count, maximum); }

  // Makes `count` zeros, each of which can grow to `maximum`.
  void Init(uint32_t count, uint32_t maximum);
  // The bytes that such an array takes. Throws NotEnoughMemory when that is 4 GiB or more.
  static uint32_t SizeFor(uint32_t count, uint32_t maximum);

  uint32_t size() const { return count_; }
  uint32_t Get(uint32_t index) const;
  void Set(uint32_t index, uint32_t value);
  void Shrink(uint32_t count);

 private:
  Bytes data_;  // a little-endian bit stream, padded so that any element is one 64-bit access
  uint32_t count_ = 0;
  uint32_t maximum_ = 0;
  uint32_t width_ = 0;
};

// A table of links between clusters. Pages that hold nothing but kFree take no memory.
class CompactArray {
 public:
  static constexpr int32_t kFree = -3;
  static constexpr int32_t kBad = -2;
  static constexpr int32_t kEndOfChain = -1;

  // Makes `count` elements that are kFree and can hold any value below `maximum`.
  void Init(uint32_t count, uint32_t maximum);

  uint32_t size() const { return count_; }
  int32_t Get(uint32_t index) const;
  void Set(uint32_t index, int32_t value);

 private:
  std::vector<NumberArray> pages_;  // empty until first used
  uint32_t page_size_ = 1;
  uint32_t count_ = 0;
  uint32_t stored_maximum_ = 0;
};

}  // namespace resizer
