// A bit for each block of a volume.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/base/bytes.h"

// Bit i is bit i % 8 of byte i / 8, as file systems and images store it. Misuse throws
// resizer::Error.
class Bitmap {
 public:
  static constexpr uint64_t kNotFound = UINT64_MAX;

  Bitmap() = default;
  explicit Bitmap(uint64_t size) { Resize(size); }

  uint64_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool operator==(const Bitmap&) const = default;

  // Clears every bit.
  void Resize(uint64_t size);
  // Keeps the first `size` bits.
  void Shrink(uint64_t size);

  // False at and beyond the end.
  bool Test(uint64_t index) const {
    return index < size_ && (words_[index / kWordBits] >> index % kWordBits & 1) != 0;
  }
  void SetBit(uint64_t index, bool value = true);
  void SetRange(uint64_t first, uint64_t end, bool value = true);
  // Sets the bits that are set in `other`, which must not be longer.
  Bitmap& operator|=(const Bitmap& other);

  // The number of set bits in [first, end).
  uint64_t Count(uint64_t first = 0, uint64_t end = kNotFound) const;

  // The set bit in [from, end) that has n set bits before it in that range, or kNotFound.
  uint64_t FindNthSet(uint64_t from, uint64_t n, uint64_t end = kNotFound) const;
  // The same for clear bits. Positions beyond the bitmap count as clear.
  uint64_t FindNthClear(uint64_t from, uint64_t n, uint64_t end = kNotFound) const;

  // The next set or clear bit at or after `from`, or size() when there is none.
  uint64_t NextSet(uint64_t from) const { return std::min(FindNthSet(from, 0), size_); }
  uint64_t NextClear(uint64_t from) const { return std::min(FindNthClear(from, 0), size_); }

  // The stored form: (size() + 7) / 8 bytes, with the bits beyond size() clear.
  ConstByteSpan bytes() const;
  // Replaces the bits from `first` on with those of `bytes`; what passes the end is dropped.
  void LoadBytes(uint64_t first, ConstByteSpan bytes);

 private:
  static constexpr uint64_t kWordBits = 64;

  uint64_t FindNth(bool value, uint64_t from, uint64_t& n, uint64_t end) const;
  void ClearTail();

  std::vector<uint64_t> words_;
  uint64_t size_ = 0;
};
