#include "imaging/volume/block_writer.h"

namespace resizer {

BlockWriter::BlockWriter(FSProcessor& target, size_t capacity)
    : target_(target), capacity_(capacity), buffer_(capacity * target.block_bytes()) {
  blocks_.reserve(capacity);
}

ByteSpan BlockWriter::Add(uint32_t block) {
  if (blocks_.size() == capacity_) Write();
  const size_t size = target_.block_bytes();
  const ByteSpan room = buffer_.span().subspan(blocks_.size() * size, size);
  blocks_.push_back(block);
  std::ranges::fill(room, 0);
  return room;
}

void BlockWriter::Write() {
  target_.WriteBlockList(blocks_, buffer_);
  blocks_.clear();
}

}  // namespace resizer
