// Hands out the clear bits of a bitmap attribute: clusters, MFT records or index blocks. The lowest
// free bits go first. The bitmap is worked on in small windows and is never in memory as a whole.

#pragma once

#include "files/ntfs/attribute.h"
#include "runtime/base/bitmap.h"

namespace ntfs {

class BitAllocator {
 public:
  // Only the bits [first, end) are handed out.
  explicit BitAllocator(Attribute bitmap, uint32_t first = 0, uint32_t end = UINT32_MAX)
      : bitmap_(std::move(bitmap)), first_(first), end_(end), hint_(first) {}

  // In ascending order; fewer when there are no more.
  ClusterRuns Allocate(uint64_t count);
  // Lengthens a bitmap that is full; kDiskFull when that fails.
  uint32_t AllocateOne();
  void Free(uint32_t first, uint32_t count);
  uint64_t FreeCount();
  // kDamaged unless the bitmap is sound and holds at least `bits`.
  void Check(uint64_t bits) const;
  // kDamaged unless every bit that is set in `used` is set here too.
  void RequireUsed(const Bitmap& used) const;

 private:
  class Window;

  uint64_t Limit() const;
  void TakeFromWindow(uint64_t& count, ClusterRuns& runs);

  const Attribute bitmap_;
  const uint32_t first_;
  const uint32_t end_;
  uint64_t hint_;  // No bit below it is free.
  std::optional<uint64_t> free_count_;
};

}  // namespace ntfs
