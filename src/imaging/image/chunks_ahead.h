// Stored chunks inflated on the pool ahead of a reader that goes forward through a stream, as a
// resize reads its source, in small requests one after another: each request would otherwise
// inflate its chunk on the reader's thread while the other cores wait.

#pragma once

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

#include "imaging/image/chunk.h"
#include "platform/compute.h"

namespace resizer {

class ChunksAhead {
 public:
  // At most `most_depth` chunks are held or in work, each in a decoder of its own. How many are
  // follows the reader: one more for each chunk that it takes, half as many for each that it
  // passes over, as a reader that picks a block here and there would have most of them inflated
  // for nothing. A run begins with `first_depth`.
  ChunksAhead(size_t first_depth, size_t most_depth)
      : first_depth_(std::clamp<size_t>(first_depth, 1, most_depth)),
        most_depth_(most_depth),
        depth_(first_depth_) {}

  // The decoded chunk, once its inflating has ended, where it was read ahead; null otherwise. The
  // chunks read ahead before it are dropped, as the reader went past them. It stays valid until
  // the next call.
  ChunkDecoder* Take(uint32_t chunk);

  // The same for a reader that said which chunks it reads, in that order: the chunk may be anywhere
  // among those read ahead, and only those before it are dropped. Null where it is not there.
  ChunkDecoder* TakeExpected(uint32_t chunk);

  bool full() const { return ahead_.size() >= depth_; }
  void Restart() { depth_ = first_depth_; }
  // As deep as it goes, for a reader that said what it reads.
  void Widen() { depth_ = most_depth_; }

  // A decoder for the next chunk, which `fetch(decoder)` fills with its stored form on this thread;
  // it is inflated on the pool. False when the fetch failed: the chunk is left to the reader, who
  // then meets the failure itself, if it asks for that chunk.
  template <typename Fetch>
  bool Add(uint32_t chunk, Fetch&& fetch) {
    std::unique_ptr<ChunkDecoder> decoder = SpareDecoder();
    if (!fetch(*decoder)) {
      spare_.push_back(std::move(decoder));
      return false;
    }
    ChunkDecoder* const job = decoder.get();
    ahead_.push_back({chunk, std::move(decoder), platform::Compute([job] { job->Process(); })});
    return true;
  }

  // Drops what was read ahead: the stream's stored forms have changed.
  void Clear();

 private:
  struct Entry {
    uint32_t chunk;
    std::unique_ptr<ChunkDecoder> decoder;
    platform::Future<void> inflated;  // Last, so that it ends before its decoder goes.
  };

  std::unique_ptr<ChunkDecoder> SpareDecoder();
  void Recycle(Entry& entry);
  // Waits for the first one's inflating and hands it out; those before it go.
  ChunkDecoder* TakeFront(size_t skipped);

  size_t first_depth_;
  size_t most_depth_;
  size_t depth_;
  std::deque<Entry> ahead_;
  std::unique_ptr<ChunkDecoder> taken_;
  std::vector<std::unique_ptr<ChunkDecoder>> spare_;
};

}  // namespace resizer
