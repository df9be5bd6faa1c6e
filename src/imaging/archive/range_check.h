// The check of a range of an archive's bytes, for the compute pool: it inflates the streams that
// the range holds and checks the CRC-32 of each, touching neither the archive nor any scheduler
// object.
//
// The ordering thread cuts an archive where a stream begins, or, inside a long stream, where one of
// its pieces ends on a byte with an empty stored block. A cut is only a guess: what a range found
// counts only where the range before it ended in just the state in which this one began, which
// the ordering thread confirms. A range that begins inside a stream inflates it with no window of
// what came before, so where a piece refers back past the cut, the range fails and the ordering
// thread inflates that stream itself.
#pragma once

#include <optional>
#include <vector>

#include "imaging/archive/format.h"

namespace Archive {

// Of the content that a part of a stream inflates to.
struct StreamPart {
  uint32_t crc = 0;
  uint64_t length = 0;
};

struct RangeCheck {
  // Where the range begins, and whether that is inside a stream, at the start of a deflate block.
  uint64_t start = 0;
  bool inside_stream = false;

  // Of a range that begins inside a stream: its part of that stream, and once the stream ends
  // there, the CRC-32 stored behind it and where the next stream begins.
  StreamPart head;
  std::optional<uint32_t> head_stored_crc;
  uint64_t head_end = 0;

  // The kinds of the streams that begin in the range, in order; each checked whole but the tail.
  std::vector<StreamKind> kinds;
  // Where the first point record or legacy header among them begins.
  std::optional<uint64_t> first_header_start;
  // The last stream, where it is still open at the range's end at the start of a block.
  struct Tail {
    uint64_t start = 0;
    StreamPart part;
  };
  std::optional<Tail> tail;

  // Whether the range was checked to its end, or to the end of the stream that ends a point. If
  // not, `end` is where the stream that could not be settled begins, `kinds` are of those before
  // it, and there is no tail.
  bool settled = false;
  uint64_t end = 0;
};

// `bytes` are those of the archive from `start` on.
RangeCheck CheckRange(ConstByteSpan bytes, uint64_t start, bool inside_stream);

}  // namespace Archive
