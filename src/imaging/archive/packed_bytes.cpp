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
// Of those, the blocks after the one read last, which the pool unpacks meanwhile.
constexpr size_t kUnpackedAhead = 8;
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

PackedBytes::Cursor::Unpacked* PackedBytes::Cursor::Find(size_t block) {
  for (Unpacked& entry : unpacked_) {
    if (entry.block == block) return &entry;
  }
  return nullptr;
}

PackedBytes::Cursor::Unpacked& PackedBytes::Cursor::Oldest(const Unpacked* kept) {
  if (unpacked_.size() < kUnpackedBlocks) return unpacked_.emplace_back();
  Unpacked* oldest = nullptr;
  for (Unpacked& entry : unpacked_) {
    if (&entry != kept && (!oldest || entry.used < oldest->used)) oldest = &entry;
  }
  // A block unpacked ahead and never read.
  oldest->job.reset();
  oldest->block = SIZE_MAX;
  return *oldest;
}

// The buffer is made here, so that the pool's threads allocate nothing that outlives the job.
void PackedBytes::Cursor::Start(Unpacked& entry, size_t block) {
  entry.block = block;
  entry.used = uses_;
  entry.bytes.resize(kBlockSize);
  // What the job reads stays where it is while more blocks are added.
  const Bytes& packed = bytes_.blocks_[block];
  entry.job.emplace(
      platform::Compute([from = packed.data(), size = packed.size(), into = entry.bytes.data()] {
        uLongf length = kBlockSize;
        return uncompress(into, &length, from, size) == Z_OK && length == kBlockSize;
      }));
}

const Bytes& PackedBytes::Cursor::Unpack(size_t block) {
  ++uses_;
  // Never moved, as the jobs write into their buffers.
  if (unpacked_.capacity() < kUnpackedBlocks) unpacked_.reserve(kUnpackedBlocks);
  Unpacked* entry = Find(block);
  if (!entry) {
    entry = &Oldest(nullptr);
    Start(*entry, block);
  }
  entry->used = uses_;
  // The next ones, which a walk of the store mostly reads after this one.
  const size_t end = std::min(block + 1 + kUnpackedAhead, bytes_.blocks_.size());
  for (size_t next = block + 1; next < end; ++next) {
    if (!Find(next)) Start(Oldest(entry), next);
  }
  if (entry->job) {
    bool unpacked = false;
    try {
      unpacked = entry->job->Get();
    } catch (...) {
    }
    entry->job.reset();
    // The store made the block itself, so anything else is a fault of memory.
    if (!unpacked) {
      entry->block = SIZE_MAX;
      throw std::bad_alloc();
    }
  }
  return entry->bytes;
}

}  // namespace Archive
