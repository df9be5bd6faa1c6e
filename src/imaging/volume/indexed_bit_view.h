// Rank and select over a bitmap: how many bits are set below a position, and where the n-th set or
// clear bit is, without scanning. A resize finds the new place of every block this way.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/base/bitmap.h"

namespace resizer {

// Position p stands for bit p - offset. Positions outside the bitmap count as clear. The bitmap
// must outlive the view, and the view must be built again after the bitmap has changed.
class IndexedBitView {
 public:
  static constexpr uint64_t kNotFound = Bitmap::kNotFound;

  IndexedBitView() = default;
  explicit IndexedBitView(const Bitmap& bits, uint64_t offset = 0) { Build(bits, offset); }
  void Build(const Bitmap& bits, uint64_t offset = 0);

  bool Test(uint64_t position) const {
    return position >= offset_ && bits_->Test(position - offset_);
  }
  // The set positions in [from, end).
  uint64_t Count(uint64_t from = 0, uint64_t end = kNotFound) const;
  // The set position in [from, end) that has n set ones before it in that range, or kNotFound.
  uint64_t FindNth(uint64_t n, uint64_t from = 0, uint64_t end = kNotFound) const;
  // The same for clear positions, of which there are always enough.
  uint64_t FindNthClear(uint64_t n, uint64_t from = 0) const;

 private:
  uint64_t Rank(uint64_t position) const;

  const Bitmap* bits_ = nullptr;
  uint64_t offset_ = 0;
  std::vector<uint32_t> counts_;  // the set bits before each group, then all of them
};

// The same answers in units `factor` times finer than the bitmap's, such as sectors over clusters.
class ScaledBitView {
 public:
  ScaledBitView(const IndexedBitView& view, uint32_t factor) : view_(&view), factor_(factor) {}

  uint64_t Count(uint64_t from = 0, uint64_t end = IndexedBitView::kNotFound) const;
  uint64_t FindNth(uint64_t n, uint64_t from = 0, uint64_t end = IndexedBitView::kNotFound) const;
  uint64_t FindNthClear(uint64_t n, uint64_t from = 0) const;

 private:
  uint64_t Rank(uint64_t unit) const;

  const IndexedBitView* view_;
  uint32_t factor_;
};

}  // namespace resizer
