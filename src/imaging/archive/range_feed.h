// Cuts an archive into ranges and has the compute pool check them ahead of the ordering thread,
// which takes their checks in order (range_check.h). It cuts where the archive's last header block
// says that streams begin, and inside a long stream where a piece ends on a byte; a stretch where
// it finds neither is left to the ordering thread. It reads only the volumes at hand: where the
// next one is missing, it waits until the ordering thread has read past the cut, so that the user
// is asked for that volume once, by the read that needs it, as a check in order asks.
#pragma once

#include <deque>
#include <optional>
#include <vector>

#include "imaging/archive/activity.h"
#include "imaging/archive/cached_file.h"
#include "imaging/archive/deflater.h"
#include "imaging/archive/range_check.h"
#include "platform/compute.h"

namespace Archive {

// Where the points and streams of an archive begin, as its last header block tells.
struct CheckPlan {
  struct Point {
    uint64_t data_start = 0;
    uint64_t end = 0;  // Where its trailer begins.
  };
  std::vector<Point> points;  // In order.
  // Sorted, each point's data start, header block and end among them.
  std::vector<uint64_t> starts;
};

// An empty plan where the block cannot be read: the check then finds what is wrong in its place.
// Throws only kCancelled.
CheckPlan ReadCheckPlan(ri_file& archive, uint64_t size, const Activity& activity);

class RangeFeed {
 public:
  RangeFeed(ri_file& archive, CheckPlan plan);

  // The check of the range cut at `start`, which begins in the state given; nothing if no range was
  // cut so. Drops the checks of ranges cut before `start`.
  std::optional<RangeCheck> TakeAt(uint64_t start, bool inside_stream);
  // Tells that a range cut inside a stream did not follow on from the one before: a cut where
  // the bytes only looked like the end of a piece, or pieces that refer back to each other, as
  // zlib's sync flush made them. After a few, the archive is cut only where streams begin.
  void MissedInsideStream();

 private:
  struct Cut {
    uint64_t start;
    bool inside_stream;
  };

  void Fill();
  void CutNext();
  void Submit(Buffer bytes);
  // Moves the next cut to the first start from `position` on, if it lies before.
  void SkipTo(uint64_t position);
  // The archive's bytes from the next cut on, fewer at its end; those read beyond are kept.
  // Nothing where they lie in part on a volume that is not at hand.
  std::optional<Buffer> ReadFromCut(uint64_t length);

  CachedFile file_;
  const CheckPlan plan_;
  size_t point_ = 0;
  uint64_t cut_ = 0;
  bool inside_stream_ = false;
  Buffer carried_;  // From `cut_` on.
  uint32_t misses_inside_streams_ = 0;
  bool ended_ = false;
  // Since the bytes from `cut_` on were not at hand.
  bool waiting_ = false;

  platform::OrderedResults<RangeCheck> checks_;
  std::deque<Cut> cuts_;  // Of `checks_`, in the same order.
};

}  // namespace Archive
