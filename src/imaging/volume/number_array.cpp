/*
 * Packs numbers into a bit stream and reaches each through a 64-bit window that starts at a 32-bit
 * word. CompactArray splits its elements over NumberArray pages and makes a page when the first
 * value other than kFree is set in it. It stores values shifted by kFree, so that a zeroed page
 * reads as free.
 */
#include "imaging/volume/number_array.h"

#include <bit>
#include <cmath>

#include "imaging/volume/errors.h"
#include "runtime/base/byte_reader.h"

namespace resizer {

uint32_t NumberArray::SizeFor(uint32_t count, uint32_t maximum) {
  if (count == 0 || maximum == 0) return 0;
  const uint64_t last_byte = uint64_t{count - 1} * std::bit_width(maximum) / 8;
  // Ends exactly where the window of the last element ends. Ten elements of 10 bits: the last
  // starts at bit 90, in byte 11, so the size is 16 and its window is bytes 8 to 15.
  const uint64_t size = RoundDown(last_byte + sizeof(le64), sizeof(le32));
  if (size > UINT32_MAX) throw NotEnoughMemory();
  return size;
}

void NumberArray::Init(uint32_t count, uint32_t maximum) {
  data_ = Bytes(SizeFor(count, maximum));
  count_ = count;
  maximum_ = maximum;
  width_ = std::bit_width(maximum);
}

uint32_t NumberArray::Get(uint32_t index) const {
  if (count_ == 0) ThrowInternal("attempt to get element from empty array");
  if (index >= count_) ThrowInternal("invalid array index to get");
  if (width_ == 0) return 0;
  const uint64_t position = uint64_t{index} * width_;
  // An element starts at most 31 bits into the window and has at most 32 bits, so it always fits.
  // Index 3 at width 10 takes bits 30 to 39, across two words.
  const uint64_t window = LoadRecord<le64>(data_, position / 32 * sizeof(le32));
  return (window >> position % 32) & ((uint64_t{1} << width_) - 1);
}

void NumberArray::Set(uint32_t index, uint32_t value) {
  if (count_ == 0) ThrowInternal("attempt to set element in empty array");
  if (index >= count_) ThrowInternal("invalid array index to set");
  if (value > maximum_) ThrowInternal("invalid array value to set");
  if (width_ == 0) return;
  const uint64_t position = uint64_t{index} * width_;
  const uint64_t mask = ((uint64_t{1} << width_) - 1) << position % 32;
  le64& window = RecordAt<le64>(data_, position / 32 * sizeof(le32));
  // Rewrites the neighbours' bits in the window too, so threads must not set nearby elements at
  // once.
  window = (window & ~mask) | uint64_t{value} << position % 32;
}

void NumberArray::Shrink(uint32_t count) {
  if (count > count_) ThrowInternal("NumberArray::Shrink only shrinks");
  count_ = count;
}

void CompactArray::Init(uint32_t count, uint32_t maximum) {
  pages_.clear();
  count_ = count;
  if (count == 0) return;
  // The largest value, maximum - 1, after the shift: for a maximum of 1000, link 999 is stored as
  // 1002.
  stored_maximum_ = maximum - 1 - kFree;
  // About as many pages as elements in a page keeps both the page table and the waste small.
  page_size_ = std::sqrt(NumberArray::SizeFor(count, stored_maximum_) / sizeof(uint32_t));
  // Small tables get a single page; this also keeps a page size of 0 out of the divisions.
  if (page_size_ <= 1) page_size_ = count;
  pages_.resize(DivideRoundingUp(count, page_size_));
}

int32_t CompactArray::Get(uint32_t index) const {
  if (count_ == 0) ThrowInternal("attempt to get element from empty compact array");
  if (index >= count_) ThrowInternal("invalid compact array index to get");
  const NumberArray& page = pages_[index / page_size_];
  return page.size() == 0 ? kFree : static_cast<int32_t>(page.Get(index % page_size_)) + kFree;
}

void CompactArray::Set(uint32_t index, int32_t value) {
  if (count_ == 0) ThrowInternal("attempt to set element in empty compact array");
  if (index >= count_) ThrowInternal("invalid compact array index to set");
  NumberArray& page = pages_[index / page_size_];
  if (page.size() == 0) {
    if (value == kFree) return;
    // The last page may be shorter: with 10 elements in pages of 4, index 9 makes a page of 2.
    page.Init(std::min(page_size_, count_ - RoundDown(index, page_size_)), stored_maximum_);
  }
  page.Set(index % page_size_, value - kFree);
}

}  // namespace resizer
