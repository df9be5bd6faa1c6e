#include "imaging/image/chunks_ahead.h"

namespace resizer {

ChunkDecoder* ChunksAhead::Take(uint32_t chunk) {
  while (!ahead_.empty() && ahead_.front().chunk < chunk) {
    Recycle(ahead_.front());
    ahead_.pop_front();
    depth_ = std::max<size_t>(depth_ / 2, 1);
  }
  if (ahead_.empty() || ahead_.front().chunk != chunk) return nullptr;
  depth_ = std::min(depth_ + 1, most_depth_);
  return TakeFront(0);
}

ChunkDecoder* ChunksAhead::TakeExpected(uint32_t chunk) {
  const auto found =
      std::ranges::find_if(ahead_, [chunk](const Entry& entry) { return entry.chunk == chunk; });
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
  if (taken_) spare_.push_back(std::move(taken_));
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
  spare_.push_back(std::move(entry.decoder));
}

}  // namespace resizer
