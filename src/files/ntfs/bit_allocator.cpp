/*
 * Takes and frees bits by copying a piece of the bitmap into a Window, changing it there and
 * writing it back. Allocate searches upward from hint_, and TakeFromWindow marks what it finds.
 * Free clears bits at once or also records them in held_, whose runs ReleaseIfSettled gives out
 * again once the cache's count of settled flushes has changed. Before bits go out, KeepFreedSet
 * sets again those cleared since the last settling. free_count_ covers the clear bits and
 * held_set_ the held ones still set, so each step that moves bits between the two must adjust
 * both.
 */
#include "files/ntfs/bit_allocator.h"

#include <climits>

#include "files/ntfs/damage.h"
#include "files/ntfs/ntfs_driver.h"
#include "runtime/base/arithmetic.h"
#include "runtime/base/bitmap.h"
#include "runtime/base/file_error.h"

namespace ntfs {
namespace {

// Changes are made in windows of up to 16384 bits, each written back whole; FreeCount, RequireUsed
// and ClearAmong only read, and take up to 1048576 bits at a time.
constexpr uint64_t kWindowBits = 2048 * CHAR_BIT;
constexpr uint64_t kCountingWindowBits = 64 * kWindowBits;
constexpr size_t kGrowthBytes = 8;

}  // namespace

// A copy of the bytes that hold the bits [first, end). Bits keep their numbers.
class BitAllocator::Window {
 public:
  Window(const Attribute& bitmap, uint64_t first, uint64_t end)
      : bitmap_(bitmap), base_(RoundDown(first, CHAR_BIT)), first_(first), end_(end) {
    // With first = 13 and end = 30, base_ is 8 and three bytes are read, bits 8 to 31. The
    // neighbours outside the range go back unchanged in Store, as callers fill only inside it.
    Bytes bytes(DivideRoundingUp(end - base_, CHAR_BIT));
    bitmap.ReadExact(base_ / CHAR_BIT, bytes);
    bits_.Resize(bytes.size() * CHAR_BIT);
    bits_.LoadBytes(0, bytes);
  }

  uint64_t NextClear(uint64_t from) const { return Bounded(bits_.NextClear(from - base_)); }
  uint64_t NextSet(uint64_t from) const { return Bounded(bits_.NextSet(from - base_)); }
  uint64_t CountSet() const { return Count(first_, end_); }
  uint64_t Count(uint64_t first, uint64_t end) const {
    return bits_.Count(first - base_, end - base_);
  }
  void Fill(uint64_t first, uint64_t end, bool value) {
    bits_.SetRange(first - base_, end - base_, value);
  }
  // Bits set go ahead of the records that use them, bits cleared behind those that gave them up.
  void Store(StructureOrder order) const {
    const BlockCache::OrderScope scope(bitmap_.record().driver().cache(), order);
    bitmap_.Write(base_ / CHAR_BIT, bits_.bytes());
  }

 private:
  // The last byte can hold bits past end_, so a hit there is cut back to end_, which callers take
  // as nothing found.
  uint64_t Bounded(uint64_t index) const { return std::min(base_ + index, end_); }

  const Attribute& bitmap_;
  const uint64_t base_;
  const uint64_t first_;
  const uint64_t end_;
  Bitmap bits_;
};

uint64_t BitAllocator::Limit() const {
  // The inner minimum keeps the product in range: end_ has 32 bits, so eight times it fits in 64.
  return std::min<uint64_t>(end_, std::min<uint64_t>(bitmap_.GetDataSize(), end_) * CHAR_BIT);
}

// Only the pointer is kept, so the cache must outlive its use here. While it is null, Free clears
// at once and nothing is held.
void BitAllocator::HoldFreedUntilSettled(const BlockCache& cache) { settling_cache_ = &cache; }

bool BitAllocator::HoldsFreed() {
  ReleaseIfSettled();
  return !held_.empty();
}

bool BitAllocator::ReleaseFreed() { return ReleaseIfSettled(); }

ClusterRuns BitAllocator::Allocate(uint64_t count) { return Allocate(count, Placement()); }

ClusterRuns BitAllocator::Allocate(uint64_t count, const Placement& placement) {
  ReleaseIfSettled();
  // Runs after the release, which may lower hint_ and so offer settled bits to this request, and
  // before the first bit is taken. A request for nothing does not count as handing out.
  if (count > 0) KeepFreedSet();
  ClusterRuns runs;
  const uint64_t wanted = count;
  // Where the request goes on in one piece.
  std::optional<uint64_t> next = placement.after;
  if (next && *next < hint_) next.reset();
  while (count > 0 && hint_ < Limit()) {
    if (next && *next < Limit()) {
      // An unchanged position means that the bit was not free, and the search falls back to hint_.
      // A run taken here leaves hint_ alone, since free bits may remain below it.
      const uint64_t end = TakeFromWindow(*next, count, runs, true);
      if (end != *next) {
        next = end;
        continue;
      }
    }
    next.reset();
    if (placement.grid <= 1 || count < placement.grid) {
      hint_ = TakeFromWindow(hint_, count, runs, false);
      continue;
    }
    // Of the bit that would take the request's next cluster.
    const uint64_t phase =
        (placement.phase + placement.grid - (wanted - count) % placement.grid) % placement.grid;
    // With grid 16, phase 3 and 10 bits taken, the phase is (3 + 16 - 10) % 16 = 9, which suits
    // bits 7, 23 and so on. hint_ moves to the lowest free bit and not to the start, or the bits
    // passed over would be lost to later requests.
    const auto [lowest, start] = GridStart(placement.grid, phase);
    hint_ = lowest;
    next = start;
  }
  return runs;
}

uint64_t BitAllocator::TakeFromWindow(uint64_t from, uint64_t& count, ClusterRuns& runs,
                                      bool one_run) {
  // Windows end at multiples of kWindowBits: a search from 20000 stops at 32768, or at Limit() if
  // that is lower.
  const uint64_t end = std::min(RoundDown(from, kWindowBits) + kWindowBits, Limit());
  Window window(bitmap_, from, end);
  uint64_t taken = 0;
  uint64_t bit = NextFree(window, from, end);
  if (one_run && bit != from) return from;
  while (bit < end && taken < count) {
    const uint64_t free_end = std::min(window.NextSet(bit), NextHeld(bit, end));
    const uint64_t length = std::min(free_end - bit, count - taken);
    window.Fill(bit, bit + length, true);
    AppendRun(runs, {static_cast<uint32_t>(bit), static_cast<uint32_t>(length)});
    taken += length;
    bit += length;
    if (one_run) break;
    bit = NextFree(window, bit, end);
  }
  if (taken != 0) window.Store(StructureOrder::kSpaceMaps);
  count -= taken;
  if (free_count_) *free_count_ -= taken;
  return bit;
}

std::pair<uint64_t, uint64_t> BitAllocator::GridStart(uint64_t grid, uint64_t phase) const {
  const uint64_t end = std::min(RoundDown(hint_, kWindowBits) + kWindowBits, Limit());
  const Window window(bitmap_, hint_, end);
  const uint64_t lowest = NextFree(window, hint_, end);
  uint64_t passed = 0;
  for (uint64_t bit = lowest; bit < end;) {
    const uint64_t free_end = std::min(window.NextSet(bit), NextHeld(bit, end));
    // With grid 16, phase 0 and a free run [5, 40), skip is 11 and the run's 35 bits cover 11 +
    // 16, so the start is 16. A run [5, 20) is too short; its 15 bits count as passed, and the
    // search goes on until skipping would bring them to 16.
    const uint64_t skip = (grid - (bit + phase) % grid) % grid;
    if (passed + skip >= grid) break;
    if (free_end - bit >= skip + grid) return {lowest, bit + skip};
    passed += free_end - bit;
    bit = NextFree(window, free_end, end);
  }
  return {lowest, lowest};
}

uint64_t BitAllocator::NextFree(const Window& window, uint64_t from, uint64_t end) const {
  while (from < end) {
    from = window.NextClear(from);
    // Free can leave a held bit clear in the bitmap, so the run that begins at or before the bit
    // is checked too, and the search resumes at its end.
    const auto held = held_.upper_bound(from);
    if (held == held_.begin() || std::prev(held)->second <= from) return from;
    from = std::prev(held)->second;
  }
  return end;
}

uint64_t BitAllocator::NextHeld(uint64_t from, uint64_t end) const {
  auto held = held_.upper_bound(from);
  if (held != held_.begin() && std::prev(held)->second > from) return from;
  return held == held_.end() ? end : std::min(held->first, end);
}

void BitAllocator::Hold(uint64_t first, uint64_t end) {
  // Free releases settled runs before it adds one, so all held runs share this one count.
  if (held_.empty()) held_since_ = settling_cache_->settled_flushes();
  // Runs that touch or overlap it become one.
  auto place = held_.upper_bound(first);
  // Holding [20, 30) beside [10, 20) and [30, 40) leaves the single run [10, 40). held_bits_ loses
  // 10 twice and gains 30, so bits already held are not counted twice.
  if (place != held_.begin() && std::prev(place)->second >= first) --place;
  while (place != held_.end() && place->first <= end) {
    first = std::min(first, place->first);
    end = std::max(end, place->second);
    held_bits_ -= place->second - place->first;
    place = held_.erase(place);
  }
  held_.emplace(first, end);
  held_bits_ += end - first;
}

uint64_t BitAllocator::LowestFree() const {
  if (held_.empty()) return hint_;
  // Held bits count as free though they may lie below hint_; a count that began at hint_ would
  // miss those already clear.
  return std::min(hint_, std::max<uint64_t>(held_.begin()->first, first_));
}

bool BitAllocator::ReleaseIfSettled() {
  // The test for an empty map comes first, as settling_cache_ may be null when nothing is held.
  if (held_.empty() || settling_cache_->settled_flushes() == held_since_) return false;
  bool stored = false;
  // A failure on the way leaves the runs not yet cleared held.
  while (!held_.empty()) {
    const auto [first, end] = *held_.begin();
    const uint64_t cleared = Clear(first, end);
    stored = stored || cleared != 0;
    // Clear has added the same bits to free_count_, so the sum in FreeCount stays as it was. Bits
    // that were already clear are in neither figure.
    held_set_ -= std::min(held_set_, cleared);
    hint_ = std::min<uint64_t>(hint_, std::max<uint64_t>(first, first_));
    held_bits_ -= end - first;
    held_.erase(held_.begin());
  }
  held_set_ = 0;
  return stored;
}

uint64_t BitAllocator::Clear(uint64_t first, uint64_t end) {
  uint64_t cleared = 0;
  for (uint64_t bit = first; bit < end; bit += kWindowBits) {
    const uint64_t window_end = std::min(bit + kWindowBits, end);
    Window window(bitmap_, bit, window_end);
    const uint64_t freed = window.CountSet();
    // Only bits that were set are counted, so clearing a run again neither raises free_count_ nor
    // writes the window.
    if (freed == 0) continue;
    window.Fill(bit, window_end, false);
    window.Store(StructureOrder::kReleases);
    if (free_count_) *free_count_ += freed;
    cleared += freed;
  }
  return cleared;
}

void BitAllocator::FollowSettling() {
  if (freeing_since_ == settling_cache_->settled_flushes()) return;
  freeing_since_ = settling_cache_->settled_flushes();
  handed_out_ = false;
  cleared_.clear();
}

void BitAllocator::KeepFreedSet() {
  if (!settling_cache_) return;
  FollowSettling();
  while (!cleared_.empty()) {
    const auto [first, end] = cleared_.back();
    for (uint64_t bit = first; bit < end; bit += kWindowBits) {
      const uint64_t window_end = std::min(bit + kWindowBits, end);
      Window window(bitmap_, bit, window_end);
      // The bits still clear in the window. They move from free_count_ to held_set_, while held_
      // has listed their run since Free.
      const uint64_t set = window_end - bit - window.CountSet();
      if (set == 0) continue;
      window.Fill(bit, window_end, true);
      window.Store(StructureOrder::kSpaceMaps);
      if (free_count_) *free_count_ -= set;
      held_set_ += set;
    }
    // Dropped only when the whole run is set: after a failure the next call repeats it and skips
    // the windows already done.
    cleared_.pop_back();
  }
  handed_out_ = true;
}

uint32_t BitAllocator::AllocateOne() {
  for (;;) {
    const ClusterRuns runs = Allocate(1);
    if (!runs.empty()) return runs.front().lcn;
    // Growth helps only while the bitmap's length is the limit; at end_ no further bit may be
    // handed out.
    if (Limit() == end_) throw Common::Error(FileError::kDiskFull);
    bitmap_.WriteExact(bitmap_.GetDataSize(), Bytes(kGrowthBytes));
    // The cached count knows nothing of the added bits, so the next FreeCount counts anew.
    free_count_.reset();
  }
}

void BitAllocator::Free(uint32_t first, uint32_t count, Freed freed) {
  // The sum is made in 64 bits so that it cannot wrap, and bits past the bitmap's end are ignored.
  const uint64_t end = std::min(uint64_t{first} + count, Limit());
  if (!settling_cache_ || freed == Freed::kNeverStored) {
    // first_ bounds the hint, so bits freed below it are cleared but not handed out. Held bits
    // lower the hint only when they are released.
    hint_ = std::min<uint64_t>(hint_, std::max(first, first_));
    Clear(first, end);
    return;
  }
  ReleaseIfSettled();
  if (first >= end) return;
  FollowSettling();
  if (handed_out_) {
    for (uint64_t bit = first; bit < end; bit += kWindowBits) {
      held_set_ += Window(bitmap_, bit, std::min(bit + kWindowBits, end)).CountSet();
    }
  } else {
    Clear(first, end);
    // Remembered so that KeepFreedSet can set the run again if bits are handed out before the
    // cache settles.
    cleared_.emplace_back(first, end);
  }
  Hold(first, end);
}

uint64_t BitAllocator::HeldCount() {
  ReleaseIfSettled();
  return held_bits_;
}

uint64_t BitAllocator::FreeCount() {
  if (!free_count_) {
    uint64_t count = 0;
    for (uint64_t bit = LowestFree(); bit < Limit(); bit += kCountingWindowBits) {
      const uint64_t end = std::min(bit + kCountingWindowBits, Limit());
      count += end - bit - Window(bitmap_, bit, end).CountSet();
    }
    free_count_ = count;
  }
  return *free_count_ + held_set_;
}

void BitAllocator::Check(uint64_t bits) const {
  bitmap_.Check();
  RequireSound(bitmap_.GetDataSize() >= DivideRoundingUp(bits, CHAR_BIT));
}

void BitAllocator::RequireUsed(const Bitmap& used) const {
  uint64_t bit = used.NextSet(0);
  while (bit < used.size()) {
    const uint64_t window_end =
        std::min(RoundDown(bit, kCountingWindowBits) + kCountingWindowBits, used.size());
    // A window is entered only at a bit set in `used`, so a bitmap too short for it is damage.
    RequireSound(window_end <= Limit());
    const Window window(bitmap_, bit, window_end);
    while (bit < window_end) {
      const uint64_t end = std::min(used.NextClear(bit), window_end);
      RequireSound(window.Count(bit, end) == end - bit);
      bit = used.NextSet(end);
    }
  }
}

Bitmap BitAllocator::ClearAmong(const Bitmap& used) const {
  Bitmap clear(used.size());
  const uint64_t limit = std::min<uint64_t>(Limit(), used.size());
  uint64_t bit = used.NextSet(0);
  while (bit < limit) {
    const uint64_t window_end =
        std::min(RoundDown(bit, kCountingWindowBits) + kCountingWindowBits, limit);
    const Window window(bitmap_, bit, window_end);
    while (bit < window_end) {
      const uint64_t end = std::min(used.NextClear(bit), window_end);
      for (uint64_t at = window.NextClear(bit); at < end;) {
        // Clear runs are cut at the end of the used run: with [8, 20) used and [10, 30) clear,
        // only [10, 20) is marked.
        const uint64_t set = std::min(window.NextSet(at), end);
        clear.SetRange(at, set);
        at = set < end ? window.NextClear(set) : end;
      }
      bit = used.NextSet(end);
    }
  }
  return clear;
}

}  // namespace ntfs
