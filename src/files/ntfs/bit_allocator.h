// Hands out the clear bits of a bitmap attribute: clusters, MFT records or index blocks. The lowest
// free bits go first, unless a placement asks for a run elsewhere. The bitmap is worked on in small
// windows and is never in memory as a whole.

#pragma once

#include <map>
#include <utility>
#include <vector>

#include "files/driver/block_cache.h"
#include "files/ntfs/attribute.h"
#include "runtime/base/bitmap.h"

namespace ntfs {

class BitAllocator {
 public:
  // Only the bits [first, end) are handed out.
  explicit BitAllocator(Attribute bitmap, uint32_t first = 0, uint32_t end = UINT32_MAX)
      : bitmap_(std::move(bitmap)), first_(first), end_(end), hint_(first) {}

  // From now on the bits that Free clears are not handed out again before `cache` has settled
  // (see BlockCache::settled_flushes): a failed write-back could otherwise leave the structure
  // that named them on the medium, over what they were given for. They count as free. Once bits
  // have been handed out since the cache settled, they also stay set in the bitmap until it
  // settles: a write-back writes a block of the bitmap that gives space ahead of the records that
  // use it, and with it bits cleared there would reach the medium before the records that no
  // longer name them. Bits cleared before that are set again then.
  void HoldFreedUntilSettled(const BlockCache& cache);
  // Whether some freed bits wait for the cache to settle. This and whatever hands out or frees
  // bits clear those that no longer need to wait.
  bool HoldsFreed();
  // Clears the bits that no longer need to wait; whether it changed the bitmap.
  bool ReleaseFreed();

  // Where the bits of a request go. Where the bit `after` is free, they go on from there, which
  // keeps a file that grows in one piece. Else a request of at least `grid` bits, or what is left
  // of one, passes over fewer than `grid` free bits, in the lowest free runs of a window, before
  // the first bit whose number + `phase`, less the bits taken so far, is a multiple of `grid`,
  // where the free run goes on for a whole step beyond, and goes on behind what it took; where no
  // such bit lies so near, it takes the lowest free bits. The bits passed over stay free and go to
  // the next requests that take the lowest free bits.
  struct Placement {
    std::optional<uint64_t> after;
    uint64_t grid = 1;
    uint64_t phase = 0;
  };

  // Fewer when there are no more.
  ClusterRuns Allocate(uint64_t count, const Placement& placement);
  ClusterRuns Allocate(uint64_t count);
  // Lengthens a bitmap that is full; kDiskFull when that fails.
  uint32_t AllocateOne();
  enum class Freed {
    kNamed,        // by something stored, which a failed write-back may put back
    kNeverStored,  // bits taken since the cache last settled, which nothing stored names
  };
  // Bits that something stored named wait for the cache to settle; the others go out again at once.
  void Free(uint32_t first, uint32_t count, Freed freed = Freed::kNamed);
  uint64_t FreeCount();
  // Of those, the ones that wait for the cache to settle.
  uint64_t HeldCount();
  // kDamaged unless the bitmap is sound and holds at least `bits`.
  void Check(uint64_t bits) const;
  // kDamaged unless every bit that is set in `used` is set here too.
  void RequireUsed(const Bitmap& used) const;
  // Of the bits set in `used`, those that the bitmap holds clear. Bits past its end are not told:
  // a bitmap too short for them is damage of its own.
  Bitmap ClearAmong(const Bitmap& used) const;

 private:
  class Window;

  uint64_t Limit() const;
  // Takes free bits from `from` on to the end of its window, only the free run that starts at
  // `from` where `one_run`; returns the bit where the search stopped.
  uint64_t TakeFromWindow(uint64_t from, uint64_t& count, ClusterRuns& runs, bool one_run);
  // The lowest free bit, or the end of its window where that has none, and where a request of
  // `grid` bits or more whose next bit takes `phase` starts (see Placement).
  std::pair<uint64_t, uint64_t> GridStart(uint64_t grid, uint64_t phase) const;
  // The first clear bit from `from` on that is not held, or `end`.
  uint64_t NextFree(const Window& window, uint64_t from, uint64_t end) const;
  // The first held bit from `from` on, or `end`.
  uint64_t NextHeld(uint64_t from, uint64_t end) const;
  void Hold(uint64_t first, uint64_t end);
  // No bit below it is free, held or not.
  uint64_t LowestFree() const;
  // Whether it cleared some bits.
  bool ReleaseIfSettled();
  // Clears the bits [first, end) in the bitmap and counts them as free; how many were set.
  uint64_t Clear(uint64_t first, uint64_t end);
  // Before bits are first handed out since the cache settled: the bits freed since then are set
  // again in the bitmap, to wait there.
  void KeepFreedSet();
  // What happened since the cache settled starts afresh once it has settled again.
  void FollowSettling();

  const Attribute bitmap_;
  const uint32_t first_;
  const uint32_t end_;
  uint64_t hint_;                       // No bit below it is free, but for held ones.
  std::optional<uint64_t> free_count_;  // Of the bits clear in the bitmap.

  const BlockCache* settling_cache_ = nullptr;
  uint64_t held_since_ = 0;            // The cache's settled flushes when the first was held.
  std::map<uint64_t, uint64_t> held_;  // Freed runs that wait, by first bit, with their ends.
  uint64_t held_bits_ = 0;             // in them
  uint64_t held_set_ = 0;              // of those, the ones still set in the bitmap
  // Since the cache's settled flushes were `freeing_since_`: whether bits were handed out, and
  // the freed runs, first bits with ends, that were cleared in the bitmap all the same.
  uint64_t freeing_since_ = 0;
  bool handed_out_ = false;
  std::vector<std::pair<uint64_t, uint64_t>> cleared_;
};

}  // namespace ntfs
