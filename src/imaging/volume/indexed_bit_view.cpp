/*
 * Answers rank and select queries from a table of running totals, one for each 128 bits, so that
 * no query scans the bitmap from its start. Build fills the table, and the lookups read it
 * together with the bitmap. ScaledBitView keeps no table: it divides by its factor, asks the
 * IndexedBitView and puts the remainder back.
 */
#include "imaging/volume/indexed_bit_view.h"

#include <algorithm>

#include "runtime/base/arithmetic.h"

namespace resizer {
namespace {

constexpr uint64_t kGroupBits = 128;

}  // namespace

void IndexedBitView::Build(const Bitmap& bits, uint64_t offset) {
  bits_ = &bits;
  offset_ = offset;
  counts_.assign(DivideRoundingUp(bits.size(), kGroupBits) + 1, 0);
  for (size_t group = 0; group + 1 < counts_.size(); ++group) {
    counts_[group + 1] = counts_[group] + bits.Count(group * kGroupBits, (group + 1) * kGroupBits);
  }
}

uint64_t IndexedBitView::Rank(uint64_t position) const {
  if (position <= offset_) return 0;
  const uint64_t bit = position - offset_;
  if (bit >= bits_->size()) return counts_.back();
  return counts_[bit / kGroupBits] + bits_->Count(RoundDown(bit, kGroupBits), bit);
}

uint64_t IndexedBitView::Count(uint64_t from, uint64_t end) const {
  return from < end ? Rank(end) - Rank(from) : 0;
}

uint64_t IndexedBitView::FindNth(uint64_t n, uint64_t from, uint64_t end) const {
  const uint64_t rank = Rank(from) + n;
  if (rank >= counts_.back()) return kNotFound;
  // Takes the last group with at most `rank` set bits before it, which passes over groups without
  // set bits: with counts_ 0, 5, 5, 9 and rank 5 it is group 2.
  const size_t group = std::ranges::upper_bound(counts_, rank) - counts_.begin() - 1;
  const uint64_t position = offset_ + bits_->FindNthSet(group * kGroupBits, rank - counts_[group]);
  return position < end ? position : kNotFound;
}

uint64_t IndexedBitView::FindNthClear(uint64_t n, uint64_t from) const {
  const uint64_t rank = from - Rank(from) + n;
  // Positions below offset_ are all clear, so there the rank is itself the position.
  if (rank < offset_) return rank;
  // The group's index comes from the element's address, so the parameter must stay a reference
  // into counts_.
  const auto clear_before = [&](const uint32_t& count) {
    return (&count - counts_.data()) * kGroupBits - count;
  };
  const auto group = std::ranges::upper_bound(counts_, rank - offset_, {}, clear_before) - 1;
  const uint64_t first_bit = (group - counts_.begin()) * kGroupBits;
  return offset_ + bits_->FindNthClear(first_bit, rank - offset_ - clear_before(*group));
}

uint64_t ScaledBitView::Rank(uint64_t unit) const {
  const uint64_t block = unit / factor_;
  // A block that is only partly covered adds units if it is set: with factor 8, unit 19 lies 3
  // units into block 2.
  return view_->Count(0, block) * factor_ + (view_->Test(block) ? unit % factor_ : 0);
}

uint64_t ScaledBitView::Count(uint64_t from, uint64_t end) const {
  return from < end ? Rank(end) - Rank(from) : 0;
}

uint64_t ScaledBitView::FindNth(uint64_t n, uint64_t from, uint64_t end) const {
  const uint64_t rank = Rank(from) + n;
  // Each set block gives factor_ set units, so with factor 8, rank 19 is unit 3 of the third set
  // block.
  const uint64_t block = view_->FindNth(rank / factor_);
  if (block == IndexedBitView::kNotFound) return block;
  const uint64_t unit = block * factor_ + rank % factor_;
  return unit < end ? unit : IndexedBitView::kNotFound;
}

uint64_t ScaledBitView::FindNthClear(uint64_t n, uint64_t from) const {
  const uint64_t rank = from - Rank(from) + n;
  return view_->FindNthClear(rank / factor_) * factor_ + rank % factor_;
}

}  // namespace resizer
