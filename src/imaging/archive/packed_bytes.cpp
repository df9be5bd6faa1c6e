#include "imaging/archive/packed_bytes.h"

#include <zlib.h>

#include <cassert>
#include <new>

namespace Archive {

namespace {

// Small enough that unpacking one for a folder's few records costs little, large enough that
// deflate finds the names' likeness.
constexpr size_t kBlockSize = 32 * kKiB;
// Room for the blocks around a walk's place: its folder, the folders above it, and the next ones.
constexpr size_t kUnpackedBlocks = 32;
// Speed counts more than size here: the blocks only live as long as one backup.
constexpr int kPackLevel = 1;

}  // namespace

uint64_t PackedBytes::sealed_size() const {
  return (blocks_.size() + packing_.size()) * uint64_t{kBlockSize};
}

uint64_t PackedBytes::HeldBytes() const {
  return held_ + open_.capacity() + packing_.size() * (kBlockSize + compressBound(kBlockSize));
}

void PackedBytes::Append(ConstByteSpan bytes) {
  while (!bytes.empty()) {
    if (open_.capacity() < kBlockSize) open_.reserve(kBlockSize);
    const size_t part = std::min(bytes.size(), kBlockSize - open_.size());
    open_.insert(open_.end(), bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(part));
    bytes = bytes.subspan(part);
    if (open_.size() == kBlockSize) Seal();
  }
}

// The job's buffers are made here, so that the pool's threads allocate nothing that outlives it.
void PackedBytes::Seal() {
  if (packing_.full()) TakePacked();
  packing_.Submit([input = std::move(open_), output = Bytes(compressBound(kBlockSize))]() mutable {
    uLongf length = output.size();
    if (compress2(output.data(), &length, input.data(), input.size(), kPackLevel) != Z_OK) {
      throw std::bad_alloc();
    }
    output.resize(length);
    return std::move(output);
  });
  open_ = {};
  while (packing_.IsReady()) TakePacked();
}

void PackedBytes::TakePacked() {
  const Bytes packed = packing_.Take();
  blocks_.emplace_back(packed.begin(), packed.end());  // Without the room that it did not use.
  held_ += packed.size();
}

void PackedBytes::Finish() {
  while (!packing_.empty()) TakePacked();
}

void PackedBytes::Cursor::Read(uint64_t offset, uint64_t length, Bytes& output) {
  assert(offset + length <= bytes_.size() && bytes_.packing_.empty());
  while (length > 0) {
    const size_t block = offset / kBlockSize;
    const size_t within = offset % kBlockSize;
    const Bytes& unpacked = block < bytes_.blocks_.size() ? Unpack(block) : bytes_.open_;
    const size_t part = std::min<uint64_t>(length, unpacked.size() - within);
    const auto start = unpacked.begin() + static_cast<ptrdiff_t>(within);
    output.insert(output.end(), start, start + static_cast<ptrdiff_t>(part));
    offset += part;
    length -= part;
  }
}

const Bytes& PackedBytes::Cursor::Unpack(size_t block) {
  ++uses_;
  Unpacked* oldest = nullptr;
  for (Unpacked& entry : unpacked_) {
    if (entry.block == block) {
      entry.used = uses_;
      return entry.bytes;
    }
    if (!oldest || entry.used < oldest->used) oldest = &entry;
  }
  if (unpacked_.size() < kUnpackedBlocks) oldest = &unpacked_.emplace_back();
  oldest->block = SIZE_MAX;
  oldest->bytes.resize(kBlockSize);
  const Bytes& packed = bytes_.blocks_[block];
  uLongf length = kBlockSize;
  // The store made the block itself, so anything else is a fault of memory.
  if (uncompress(oldest->bytes.data(), &length, packed.data(), packed.size()) != Z_OK ||
      length != kBlockSize) {
    throw std::bad_alloc();
  }
  oldest->block = block;
  oldest->used = uses_;
  return oldest->bytes;
}

}  // namespace Archive
