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
  // How many more it takes.
  size_t room() const { return full() ? 0 : depth_ - ahead_.size(); }
  bool empty() const { return ahead_.empty(); }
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
  // Drops what was read ahead, but hands each decoder whose inflating has ended well to
  // `keep(decoder)`, which returns what it lets go.
  template <typename Keep>
  void ClearKeeping(Keep&& keep) {
    for (Entry& entry : ahead_) {
      if (entry.inflated.valid() && entry.inflated.IsReady()) {
        entry.inflated.Get();
        if (entry.decoder->sound()) {
          AddSpare(keep(std::move(entry.decoder)));
          continue;
        }
      }
      Recycle(entry);
    }
    ahead_.clear();
  }

  // The decoder that the last Take handed out, for the reader to keep; the next Take then hands
  // out another.
  std::unique_ptr<ChunkDecoder> ReleaseTaken() { return std::move(taken_); }
  // A decoder to fill, one of those let go where there is one.
  std::unique_ptr<ChunkDecoder> SpareDecoder();
  void AddSpare(std::unique_ptr<ChunkDecoder> decoder) {
    if (!decoder) return;
    decoder->DropHolder();
    spare_.push_back(std::move(decoder));
  }

 private:
  struct Entry {
    uint32_t chunk;
    std::unique_ptr<ChunkDecoder> decoder;
    platform::Future<void> inflated;  // Last, so that it ends before its decoder goes.
  };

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

// Chunks inflated whole and sound that a reader may come back to, as a resize's scan comes back to
// a chunk for another of its blocks: the ones used last, up to a number, so that such a read costs
// no second inflating. A chunk whose inflating failed is never kept: each read of it meets its
// failure again.
class KeptChunks {
 public:
  // How many it keeps; 0, as it begins, keeps none.
  void SetCapacity(size_t capacity) { capacity_ = capacity; }
  size_t capacity() const { return capacity_; }

  bool Holds(uint32_t chunk) const;
  // The chunk, taken out, where it is kept; null otherwise.
  std::unique_ptr<ChunkDecoder> Take(uint32_t chunk);
  // The chunk, kept as the one used last, where it is kept; null otherwise. Valid until the next
  // call but Holds.
  const ChunkDecoder* Find(uint32_t chunk);
  // Keeps `decoder`, whose chunk was inflated whole and sound, as the one used last, without its
  // stored form. Returns what it lets go: the one used longest ago once full, or `decoder` itself
  // where it keeps none.
  std::unique_ptr<ChunkDecoder> Keep(std::unique_ptr<ChunkDecoder> decoder);
  // Lets every one go into `spare`: the stream's stored forms have changed.
  void Clear(ChunksAhead& spare);

 private:
  size_t capacity_ = 0;
  // The one used last first.
  std::deque<std::unique_ptr<ChunkDecoder>> kept_;
};

}  // namespace resizer
