/*
 * Hands out chunks that the pool inflates ahead of a reader, and keeps finished ones for a second
 * use. A decoder goes from the spares through the queue to the reader and back to the spares, so
 * that its buffers can serve again. Take counts on the queue being in ascending order of chunks,
 * while TakeExpected goes by position in it.
 */
#include "imaging/image/chunks_ahead.h"

namespace resizer {

ChunkDecoder* ChunksAhead::Take(uint32_t chunk) {
  while (!ahead_.empty() && ahead_.front().chunk < chunk) {
    Recycle(ahead_.front());
    ahead_.pop_front();
    // A depth of 8 falls to 4, 2 and 1 over three chunks passed. At 0, full() would hold even for
    // an empty queue.
    depth_ = std::max<size_t>(depth_ / 2, 1);
  }
  if (ahead_.empty() || ahead_.front().chunk != chunk) return nullptr;
  depth_ = std::min(depth_ + 1, most_depth_);
  return TakeFront(0);
}

ChunkDecoder* ChunksAhead::TakeExpected(uint32_t chunk) {
  const auto found =
      std::ranges::find_if(ahead_, [chunk](const Entry& entry) { return entry.chunk == chunk; });
  // Unlike in Take, a miss drops nothing, and the depth stays as it is.
  if (found == ahead_.end()) return nullptr;
  return TakeFront(static_cast<size_t>(found - ahead_.begin()));
}

ChunkDecoder* ChunksAhead::TakeFront(size_t skipped) {
  for (; skipped != 0; --skipped) {
    Recycle(ahead_.front());
    ahead_.pop_front();
  }
  Entry& entry = ahead_.front();
  entry.inflated.Get();
  // The decoder handed out before goes back only now, which keeps the reader's pointer valid until
  // this call. After ReleaseTaken there is none, and AddSpare ignores null.
  AddSpare(std::move(taken_));
  taken_ = std::move(entry.decoder);
  ahead_.pop_front();
  return taken_.get();
}

void ChunksAhead::Clear() {
  for (Entry& entry : ahead_) Recycle(entry);
  ahead_.clear();
}

std::unique_ptr<ChunkDecoder> ChunksAhead::SpareDecoder() {
  if (spare_.empty()) return std::make_unique<ChunkDecoder>();
  std::unique_ptr<ChunkDecoder> decoder = std::move(spare_.back());
  spare_.pop_back();
  return decoder;
}

void ChunksAhead::Recycle(Entry& entry) {
  // The pool must be done with the decoder before it is used again.
  entry.inflated = {};
  AddSpare(std::move(entry.decoder));
}

bool KeptChunks::Holds(uint32_t chunk) const {
  return std::ranges::any_of(kept_, [chunk](const auto& kept) { return kept->index() == chunk; });
}

std::unique_ptr<ChunkDecoder> KeptChunks::Take(uint32_t chunk) {
  const auto found =
      std::ranges::find_if(kept_, [chunk](const auto& kept) { return kept->index() == chunk; });
  if (found == kept_.end()) return nullptr;
  std::unique_ptr<ChunkDecoder> taken = std::move(*found);
  kept_.erase(found);
  return taken;
}

const ChunkDecoder* KeptChunks::Find(uint32_t chunk) {
  std::unique_ptr<ChunkDecoder> found = Take(chunk);
  if (!found) return nullptr;
  kept_.push_front(std::move(found));
  return kept_.front().get();
}

std::unique_ptr<ChunkDecoder> KeptChunks::Keep(std::unique_ptr<ChunkDecoder> decoder) {
  if (capacity_ == 0 || !decoder) return decoder;
  decoder->DropStoredForm();
  kept_.push_front(std::move(decoder));
  // With a capacity of 2, a third chunk pushes out the one at the back.
  if (kept_.size() <= capacity_) return nullptr;
  std::unique_ptr<ChunkDecoder> oldest = std::move(kept_.back());
  kept_.pop_back();
  return oldest;
}

void KeptChunks::Clear(ChunksAhead& spare) {
  for (auto& kept : kept_) spare.AddSpare(std::move(kept));
  kept_.clear();
}

}  // namespace resizer
