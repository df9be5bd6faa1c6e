// The unit in which an image holds data.
//
//   a partition's chunk   bitmap of the blocks that are present | those blocks, compressed
//   a disk's chunk        records of (le32 sector number | sector), compressed
//
// The hash of a partition's chunk is the MD5 of its bitmap and its blocks before compression.

#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "imaging/image/compressor.h"
#include "runtime/base/aligned_buffer.h"
#include "runtime/base/arithmetic.h"
#include "runtime/base/bitmap.h"
#include "runtime/base/simple_disk.h"
#include "runtime/utilities/md5.h"

namespace resizer {

// What all chunks of one stream have in common.
struct ChunkFormat {
  // Far above what is ever written; it keeps a hostile header from asking for any amount of memory.
  static constexpr uint64_t kMaxDataSize = 64 * kMiB;

  uint32_t sector_size = 0;
  uint32_t sectors_per_block = 0;  // 0 in a disk's stream, whose "blocks" are its records.
  uint32_t blocks_per_chunk = 0;
  int level = kFastLevel;

  bool operator==(const ChunkFormat&) const = default;

  bool of_disk() const { return sectors_per_block == 0; }
  uint64_t sectors_per_chunk() const { return uint64_t{sectors_per_block} * blocks_per_chunk; }
  uint64_t block_size() const {
    return of_disk() ? sizeof(le32) + sector_size : uint64_t{sectors_per_block} * sector_size;
  }
  size_t bitmap_size() const { return of_disk() ? 0 : DivideRoundingUp(blocks_per_chunk, 8U); }
  size_t max_data_size() const { return block_size() * blocks_per_chunk; }
  size_t max_stored_size() const { return bitmap_size() + MaxStoredSize(level, max_data_size()); }
  // What a job holds.
  size_t working_size() const { return max_data_size() + max_stored_size(); }

  bool IsSane() const {
    return sector_size != 0 && blocks_per_chunk != 0 &&
           block_size() <= kMaxDataSize / blocks_per_chunk;
  }
};

// Calls `visit(first, end)` for each run of set bits within [first, end).
template <typename Visitor>
void ForEachSetRun(const Bitmap& bits, uint64_t first, uint64_t end, Visitor&& visit) {
  while ((first = bits.FindNthSet(first, 0, end)) != Bitmap::kNotFound) {
    const uint64_t run_end = std::min(bits.FindNthClear(first, 0, end), end);
    visit(first, run_end);
    first = run_end;
  }
}

// Makes the stored form of a chunk: a job for JobQueue.
class ChunkEncoder {
 public:
  // Gives the buffers of the chunks to come: they lie in `memory` where it holds the format's
  // working size, and are made apart otherwise.
  void UseMemory(ByteSpan memory) { memory_ = memory; }
  // Starts an empty chunk. The format must be the same each time.
  void Begin(const ChunkFormat& format, uint32_t index);
  void MarkPresent(uint32_t first_block, uint32_t end_block) {
    present_.SetRange(first_block, end_block);
  }
  // Room for the next bytes of data.
  ByteSpan Extend(size_t size);
  // `room`, which Extend gave, is read through `read` before the chunk is processed. A read that
  // fails leaves the chunk unprocessed: see ReadFailed.
  void ReadLater(ByteSpan room, uint64_t first_sector, const Fdisk::ConcurrentRead& read);
  // A chunk that turns out to have the hash `previous` is not compressed.
  void RequestHash(const std::optional<MD5::Digest>& previous);

  void Process() { ProcessEach(std::span(this, 1)); }
  // Processes each chunk, hashing several side by side.
  static void ProcessEach(std::span<ChunkEncoder> chunks);
  // The same in parts that may run side by side: each chunk's reads and, unless it waits for its
  // hash, its compression; then, once all of them are done, the hashes and the rest.
  static void ProcessAlone(ChunkEncoder& chunk);
  static void FinishGroup(std::span<ChunkEncoder> chunks);

  // After processing: a read of ReadLater failed, and nothing was hashed or compressed. Calls
  // `reread(first_sector, room)` for each read of ReadLater, on this thread; Process then finishes
  // the chunk.
  bool ReadFailed() const { return read_failed_; }
  template <typename Reread>
  void ReadAgain(Reread&& reread) {
    for (const LaterRead& read : later_reads_) {
      reread(read.first_sector, data_.subspan(read.offset, read.size));
    }
    later_reads_.clear();
    read_failed_ = false;
  }

  uint32_t index() const { return index_; }
  ConstByteSpan data() const { return data_.first(data_size_); }
  const MD5::Digest& hash() const { return hash_; }
  bool unchanged() const { return previous_hash_ == hash_; }
  // Throws if compressing has failed.
  ConstByteSpan stored() const { return stored_.first(present_.bytes().size() + result_.size()); }

 private:
  struct LaterRead {
    Fdisk::ConcurrentRead from;
    uint64_t first_sector;  // Of the device that handed the read over.
    size_t offset;
    size_t size;
  };

  // False when a read failed.
  bool ReadAll();
  void Compress();

  uint32_t index_ = 0;
  std::vector<LaterRead> later_reads_;
  bool read_failed_ = false;
  Bitmap present_;
  ByteSpan memory_;
  AlignedBuffer own_;  // Where `memory_` is too small.
  ByteSpan data_;
  size_t data_size_ = 0;
  bool hashed_ = false;
  bool compressed_ = false;
  MD5::Digest hash_{};
  std::optional<MD5::Digest> previous_hash_;
  std::unique_ptr<Compressor> compressor_;
  ByteSpan stored_;
  CodecResult result_;
};

// Unpacks and verifies a stored chunk: a job for JobQueue.
class ChunkDecoder {
 public:
  // Returns the room for the stored form. Throws if no chunk of the format can have that size.
  ByteSpan Begin(const ChunkFormat& format, uint32_t index, size_t stored_size);
  // The same for a stored form that was read already, with its neighbours: `stored` lies in what
  // `holder` keeps alive, which the decoder holds until it begins again.
  void BeginWith(const ChunkFormat& format, uint32_t index, ConstByteSpan stored,
                 std::shared_ptr<const void> holder);
  void ExpectHash(const MD5::Digest& hash) { expected_hash_ = hash; }

  void Process() { ProcessEach(std::span(this, 1)); }
  // Processes each chunk, hashing several side by side.
  static void ProcessEach(std::span<ChunkDecoder> chunks);
  // The same in parts that may run side by side: each chunk's inflating, then, once all of them
  // are done, the hashes of the group, as wide as the processor hashes.
  static void ProcessAlone(ChunkDecoder& chunk) { chunk.result_ = chunk.Decode(); }
  static void FinishGroup(std::span<ChunkDecoder> chunks);

  uint32_t index() const { return index_; }
  void ThrowIfBad() const { result_.ThrowIfFailed(); }
  bool sound() const { return result_.ok(); }
  // Lets the memory of the stored form go, once inflated; the data stay.
  void DropStoredForm();
  // Lets go of what holds a stored form read with its neighbours, for a decoder not in use.
  void DropHolder() {
    if (!holder_) return;
    holder_.reset();
    outside_ = {};
    stored_size_ = 0;
  }
  // The blocks that are present, one after another and sector-aligned. Throws if the chunk is bad.
  ConstByteSpan data() const { return data_.span().first(result_.size()); }

  // Calls `visit(first, bytes)` for each run of stored sectors of a partition's chunk that lies
  // within its sectors [begin, end).
  template <typename Visitor>
  void ForEachSectorRun(uint64_t begin, uint64_t end, Visitor&& visit) const {
    ConstByteSpan rest = data();
    ForEachSetRun(present_, 0, present_.size(), [&](uint64_t first_block, uint64_t end_block) {
      const uint64_t run_begin = first_block * format_.sectors_per_block;
      const uint64_t first = std::max(begin, run_begin);
      const uint64_t last = std::min(end, end_block * format_.sectors_per_block);
      if (first < last) {
        visit(first, rest.subspan((first - run_begin) * format_.sector_size,
                                  (last - first) * format_.sector_size));
      }
      rest = rest.subspan((end_block - first_block) * format_.block_size());
    });
  }

 private:
  void Prepare(const ChunkFormat& format, uint32_t index, size_t stored_size);
  ConstByteSpan stored() const { return holder_ ? outside_ : stored_.span().first(stored_size_); }
  // Everything but the comparison of the hash.
  CodecResult Decode();
  // The room for the data; the hash covers all of it.
  size_t Capacity() const;

  ChunkFormat format_;
  uint32_t index_ = 0;
  AlignedBuffer stored_;
  size_t stored_size_ = 0;
  // Where the stored form lies instead, while `holder_` is set.
  ConstByteSpan outside_;
  std::shared_ptr<const void> holder_;
  std::optional<MD5::Digest> expected_hash_;
  std::unique_ptr<Compressor> decompressor_;
  Bitmap present_;
  AlignedBuffer data_;
  CodecResult result_;
};

}  // namespace resizer
