/*
 * Works on bits 64 at a time: ranges are walked word by word, with a mask that trims the first and
 * last word to the range. The unused bits of the last word stay clear, because the stored bytes
 * and the comparison of bitmaps include them. Writers keep this by refusing positions past the end
 * or by calling ClearTail.
 */
#include "runtime/base/bitmap.h"

#include "runtime/base/arithmetic.h"
#include "runtime/base/resizer_error.h"

static_assert(std::endian::native == std::endian::little, "the words double as the stored bytes");

namespace {

[[noreturn]] void ThrowInvalidIndex() {
  throw resizer::Error(resizer::kInternalErrorCode, "Internal error: invalid bitmap index");
}

// The bits of [first, end) that lie in the word which holds `first`.
uint64_t MaskInWord(uint64_t first, uint64_t end) {
  // For [10, 70) the first word gives bits 10 to 63 and the next, from 64, bits 0 to 5. An `end`
  // on a word boundary falls in the following word, so the mask stays whole.
  const uint64_t mask = UINT64_MAX << first % 64;
  return end / 64 == first / 64 ? mask & ~(UINT64_MAX << end % 64) : mask;
}

uint64_t NextWordStart(uint64_t position) { return (position | 63) + 1; }

}  // namespace

void Bitmap::Resize(uint64_t size) {
  words_ = std::vector<uint64_t>(DivideRoundingUp(size, kWordBits));
  size_ = size;
}

void Bitmap::Shrink(uint64_t size) {
  if (size > size_) {
    throw resizer::Error(resizer::kInternalErrorCode,
                         "Internal error: Bitmap::Shrink only shrinks");
  }
  words_.resize(DivideRoundingUp(size, kWordBits));
  size_ = size;
  ClearTail();
}

void Bitmap::SetBit(uint64_t index, bool value) {
  if (index >= size_) ThrowInvalidIndex();
  const uint64_t bit = uint64_t{1} << index % kWordBits;
  uint64_t& word = words_[index / kWordBits];
  word = value ? word | bit : word & ~bit;
}

void Bitmap::SetRange(uint64_t first, uint64_t end, bool value) {
  // An empty range is accepted wherever it lies.
  if (first < end && end > size_) ThrowInvalidIndex();
  for (; first < end; first = NextWordStart(first)) {
    const uint64_t mask = MaskInWord(first, end);
    uint64_t& word = words_[first / kWordBits];
    word = value ? word | mask : word & ~mask;
  }
}

Bitmap& Bitmap::operator|=(const Bitmap& other) {
  if (other.size_ > size_) ThrowInvalidIndex();
  for (size_t i = 0; i < other.words_.size(); ++i) words_[i] |= other.words_[i];
  return *this;
}

uint64_t Bitmap::Count(uint64_t first, uint64_t end) const {
  end = std::min(end, size_);
  uint64_t count = 0;
  for (; first < end; first = NextWordStart(first)) {
    count += std::popcount(words_[first / kWordBits] & MaskInWord(first, end));
  }
  return count;
}

uint64_t Bitmap::FindNthSet(uint64_t from, uint64_t n, uint64_t end) const {
  return FindNth(true, from, n, end);
}

uint64_t Bitmap::FindNthClear(uint64_t from, uint64_t n, uint64_t end) const {
  if (const uint64_t found = FindNth(false, from, n, end); found != kNotFound) return found;
  // The stored bits held too few, and `n` is now what remains to be passed. With 100 bits of which
  // only 98 and 99 are clear, n = 5 from 0 drops to 3 and gives 103, if `end` lies beyond that.
  const uint64_t beyond = std::max(from, size_);
  return beyond < end && n < end - beyond ? beyond + n : kNotFound;
}

// When there is no answer, `n` has been reduced by the bits that were passed.
uint64_t Bitmap::FindNth(bool value, uint64_t from, uint64_t& n, uint64_t end) const {
  end = std::min(end, size_);
  for (; from < end; from = NextWordStart(from)) {
    const uint64_t word = words_[from / kWordBits];
    uint64_t matches = (value ? word : ~word) & MaskInWord(from, end);
    if (matches == 0) continue;
    const uint64_t count = std::popcount(matches);
    if (n < count) {
      // Each step drops the lowest match: 0b10110 with n = 1 becomes 0b10100, so the answer is bit
      // 2 of this word.
      for (; n > 0; --n) matches &= matches - 1;
      return RoundDown(from, kWordBits) + std::countr_zero(matches);
    }
    n -= count;
  }
  return kNotFound;
}

ConstByteSpan Bitmap::bytes() const {
  return {reinterpret_cast<const uint8_t*>(words_.data()), DivideRoundingUp(size_, 8u)};
}

void Bitmap::LoadBytes(uint64_t first, ConstByteSpan bytes) {
  if (first >= size_) return;
  // With 12 bits, two bytes loaded at 8 give a count of 4: one byte is copied, and ClearTail
  // removes its upper four bits.
  const uint64_t count = std::min<uint64_t>(bytes.size() * 8, size_ - first);
  if (first % 8 != 0) {
    for (uint64_t i = 0; i < count; ++i) SetBit(first + i, (bytes[i / 8] >> i % 8 & 1) != 0);
    return;
  }
  std::copy_n(bytes.data(), DivideRoundingUp(count, 8u),
              reinterpret_cast<uint8_t*>(words_.data()) + first / 8);
  ClearTail();
}

void Bitmap::ClearTail() {
  // At a multiple of 64 there is nothing to clear: the shift would be 0 and wipe a full word, and
  // an empty bitmap has no last word.
  if (size_ % kWordBits != 0) words_.back() &= ~(UINT64_MAX << size_ % kWordBits);
}
