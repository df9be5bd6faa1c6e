#include "imaging/volume/block_writer.h"

#include <cstring>

#include "imaging/volume/errors.h"

namespace resizer {

BlockWriter::BlockWriter(FSProcessor& target, size_t capacity)
    : target_(target), capacity_(capacity), buffer_(capacity * target.block_bytes()) {
  blocks_.reserve(capacity);
}

ByteSpan BlockWriter::Add(uint32_t block) {
  const ByteSpan room = Room(block);
  std::memset(room.data(), 0, room.size());
  return room;
}

ByteSpan BlockWriter::AddCopy(uint32_t block, ConstByteSpan bytes) {
  const ByteSpan room = Room(block);
  if (bytes.size() != room.size()) ThrowInternal("a block of another size");
  std::memcpy(room.data(), bytes.data(), room.size());
  return room;
}

ByteSpan BlockWriter::Room(uint32_t block) {
  if (blocks_.size() == capacity_) Write();
  const size_t size = target_.block_bytes();
  const ByteSpan room = buffer_.span().subspan(blocks_.size() * size, size);
  blocks_.push_back(block);
  return room;
}

void BlockWriter::Write() {
  target_.WriteBlockList(blocks_, buffer_);
  blocks_.clear();
}

}  // namespace resizer
