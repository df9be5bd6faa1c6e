/*
 * Turns chunks of sectors into their stored form and back, and hashes several chunks side by side.
 * An encoder is set up by Begin, filled through Extend, directly or by reads put off with
 * ReadLater, and then processed. A decoder is set up by Begin or BeginWith and unpacks into its
 * own buffer. Processing has two steps: ProcessAlone handles one chunk, and FinishGroup, which
 * needs the results of the first step, hashes the group. Both kinds of object are meant for reuse:
 * setting one up resets the state of the last chunk but keeps buffers that are large enough.
 */
#include "imaging/image/chunk.h"

#include "imaging/volume/errors.h"
#include "platform/disks.h"

namespace resizer {
namespace {

constexpr size_t kHashLanes = MD5::kMostLanes;

// Calls `hash(chunk, digest)` with the digest of `Bitmap(chunk)` and `Data(chunk)` for each chunk
// that `wanted` selects, computing several side by side.
template <typename Chunk, typename Wanted, typename Bitmap, typename Data, typename Hash>
void HashEach(std::span<Chunk> chunks, Wanted wanted, Bitmap bitmap, Data data, Hash hash) {
  std::array<Chunk*, kHashLanes> lanes;
  std::array<ConstByteSpan, kHashLanes> inputs;
  std::array<MD5, kHashLanes> digests;
  size_t count = 0;
  const auto flush = [&] {
    // The bitmaps have been fed in already, chunk by chunk; the data, the larger part, runs
    // through the lanes together. The next lot uses the same digests, which relies on Final
    // leaving them ready for a new message.
    MD5::UpdateEach(std::span(digests).first(count), std::span(inputs).first(count));
    for (size_t lane = 0; lane < count; ++lane) hash(*lanes[lane], digests[lane].Final());
    count = 0;
  };
  for (Chunk& chunk : chunks) {
    if (!wanted(chunk)) continue;
    lanes[count] = &chunk;
    digests[count].Update(bitmap(chunk));
    inputs[count] = data(chunk);
    if (++count == kHashLanes) flush();
  }
  // Hashes the lot that did not fill all lanes.
  flush();
}

// A chunk's data is written whole before it is hashed, and its stored form as far as it is used;
// so is what a stored chunk is read and unpacked into. The ordering thread makes these buffers as
// the ring first fills, so zeroing them there would fault in all of their pages on that thread
// while the pool waits for work.
void GrowUnzeroedTo(AlignedBuffer& buffer, size_t size) {
  // Growing discards the old contents. A larger buffer is kept, so its size can exceed what the
  // current chunk needs.
  if (buffer.size() < size) buffer = AlignedBuffer(size, AlignedBuffer::Unzeroed{});
}

}  // namespace

void ChunkEncoder::Begin(const ChunkFormat& format, uint32_t index) {
  if (!compressor_) compressor_ = CreateCompressor(format.level);
  const size_t data_size = format.max_data_size();
  const size_t stored_size = format.bitmap_size() + compressor_->MaxOutput(data_size);
  if (data_.size() < data_size || stored_.size() < stored_size) {
    ByteSpan memory = memory_;
    // Both parts share one piece of memory, the data first and the stored form behind it. Where
    // memory_ cannot hold both, own_ does.
    if (memory.size() < data_size + stored_size) {
      GrowUnzeroedTo(own_, data_size + stored_size);
      memory = own_.span();
    }
    data_ = memory.first(data_size);
    stored_ = memory.subspan(data_size, stored_size);
  }
  present_.Resize(format.of_disk() ? 0 : format.blocks_per_chunk);
  index_ = index;
  data_size_ = 0;
  later_reads_.clear();
  read_failed_ = false;
  hashed_ = false;
  previous_hash_.reset();
}

ByteSpan ChunkEncoder::Extend(size_t size) {
  // The first call for 4096 bytes returns those from 0 on, the next call those from 4096 on. The
  // sizes of a chunk must add up to no more than the format's max_data_size().
  return data_.subspan(std::exchange(data_size_, data_size_ + size), size);
}

void ChunkEncoder::ReadLater(ByteSpan room, uint64_t first_sector,
                             const Fdisk::ConcurrentRead& read) {
  // `room` must come from this encoder's Extend, as its place in the data is found from its
  // address.
  const size_t offset = room.data() - data_.data();
  // Neighbouring pieces of the medium become one read.
  if (!later_reads_.empty()) {
    LaterRead& last = later_reads_.back();
    const uint64_t sectors = last.size / platform::kDiskSectorSize;
    // Pieces must adjoin in the buffer as well as on the medium, or one read would overwrite what
    // lies between them. With sectors of 512 bytes, 4096 bytes at 100 are continued by a piece at
    // 108.
    if (last.from.reader == read.reader && last.offset + last.size == offset &&
        last.size % platform::kDiskSectorSize == 0 && last.from.lba + sectors == read.lba &&
        last.first_sector + sectors == first_sector) {
      last.size += room.size();
      return;
    }
  }
  later_reads_.push_back(
      {.from = read, .first_sector = first_sector, .offset = offset, .size = room.size()});
}

bool ChunkEncoder::ReadAll() {
  // Stops at the first read that fails. The chunk is then neither hashed nor compressed.
  return std::ranges::all_of(later_reads_, [&](const LaterRead& read) {
    return read.from.reader->ReadAt(read.from.lba, data_.subspan(read.offset, read.size));
  });
}

void ChunkEncoder::RequestHash(const std::optional<MD5::Digest>& previous) {
  hashed_ = true;
  previous_hash_ = previous;
}

void ChunkEncoder::ProcessEach(std::span<ChunkEncoder> chunks) {
  for (ChunkEncoder& chunk : chunks) ProcessAlone(chunk);
  FinishGroup(chunks);
}

void ChunkEncoder::ProcessAlone(ChunkEncoder& chunk) {
  chunk.compressed_ = false;
  chunk.read_failed_ = !chunk.later_reads_.empty() && !chunk.ReadAll();
  // Without an earlier hash to meet, the hash decides nothing about compressing.
  if (!chunk.read_failed_ && !chunk.previous_hash_) {
    chunk.Compress();
    chunk.compressed_ = true;
  }
}

void ChunkEncoder::FinishGroup(std::span<ChunkEncoder> chunks) {
  HashEach(
      chunks, [](const ChunkEncoder& chunk) { return chunk.hashed_ && !chunk.read_failed_; },
      [](const ChunkEncoder& chunk) { return chunk.present_.bytes(); },
      [](const ChunkEncoder& chunk) { return chunk.data(); },
      [](ChunkEncoder& chunk, const MD5::Digest& hash) { chunk.hash_ = hash; });
  // What is still uncompressed here had an earlier hash to meet. Its own hash is now known, so
  // Compress can skip it if it is unchanged.
  for (ChunkEncoder& chunk : chunks) {
    if (!chunk.read_failed_ && !chunk.compressed_) chunk.Compress();
  }
}

void ChunkEncoder::Compress() {
  if (unchanged()) return;
  const ConstByteSpan bitmap = present_.bytes();
  // The bitmap is stored uncompressed in front of the data. For a disk it is empty.
  std::ranges::copy(bitmap, stored_.begin());
  result_ = compressor_->TryCompress(data(), stored_.subspan(bitmap.size()));
}

void ChunkDecoder::Prepare(const ChunkFormat& format, uint32_t index, size_t stored_size) {
  // At least one byte must follow the bitmap: with a bitmap of 16 bytes, 16 is refused and 17
  // accepted. The upper limit keeps the stored form within the buffer that Begin provides.
  if (stored_size <= format.bitmap_size() || stored_size > format.max_stored_size()) {
    ThrowCausedBy(
        ErrorCode::kImageCorrupted,
        MakeInternalError(format.of_disk() ? "invalid compressed chunk size in disk stream"
                                           : "invalid compressed chunk size in partition stream"));
  }
  // Compares with the format of the chunk before, so it must precede the assignment below.
  if (!decompressor_ || format.level != format_.level) {
    decompressor_ = CreateDecompressor(format.level);
  }
  format_ = format;
  GrowUnzeroedTo(data_, format.max_data_size());
  present_.Resize(format.of_disk() ? 0 : format.blocks_per_chunk);
  index_ = index;
  stored_size_ = stored_size;
  outside_ = {};
  holder_.reset();
  expected_hash_.reset();
}

ByteSpan ChunkDecoder::Begin(const ChunkFormat& format, uint32_t index, size_t stored_size) {
  Prepare(format, index, stored_size);
  GrowUnzeroedTo(stored_, format.max_stored_size());
  // The caller fills this span with the stored bytes before the chunk is processed.
  return stored_.span().first(stored_size);
}

void ChunkDecoder::BeginWith(const ChunkFormat& format, uint32_t index, ConstByteSpan stored,
                             std::shared_ptr<const void> holder) {
  Prepare(format, index, stored.size());
  // Set after Prepare, which clears both. The stored bytes are used where they lie, and `holder`
  // keeps them alive until the next chunk or DropStoredForm.
  outside_ = stored;
  holder_ = std::move(holder);
}

void ChunkDecoder::DropStoredForm() {
  // The unpacked data stays. Hashing needs the stored bitmap, so a chunk with an expected hash
  // must have passed FinishGroup first.
  stored_ = {};
  stored_size_ = 0;
  outside_ = {};
  holder_.reset();
}

void ChunkDecoder::ProcessEach(std::span<ChunkDecoder> chunks) {
  for (ChunkDecoder& chunk : chunks) ProcessAlone(chunk);
  FinishGroup(chunks);
}

void ChunkDecoder::FinishGroup(std::span<ChunkDecoder> chunks) {
  HashEach(
      chunks, [](const ChunkDecoder& chunk) { return chunk.expected_hash_ && chunk.result_.ok(); },
      [](const ChunkDecoder& chunk) { return chunk.stored().first(chunk.format_.bitmap_size()); },
      [](const ChunkDecoder& chunk) { return chunk.data_.span().first(chunk.Capacity()); },
      [](ChunkDecoder& chunk, const MD5::Digest& hash) {
        // Chunks that failed to unpack are not hashed and keep their own error.
        if (hash != *chunk.expected_hash_) chunk.result_ = CodecResult::Corrupted();
      });
}

size_t ChunkDecoder::Capacity() const {
  // A partition chunk holds just the blocks marked in its bitmap: 3 marked blocks of 4096 bytes
  // make 12288. The bitmap must therefore be loaded first.
  return format_.of_disk() ? format_.max_data_size() : present_.Count() * format_.block_size();
}

CodecResult ChunkDecoder::Decode() {
  const ConstByteSpan stored = this->stored();
  const ConstByteSpan bitmap = stored.first(format_.bitmap_size());
  if (!format_.of_disk()) present_.LoadBytes(0, bitmap);
  const size_t capacity = Capacity();

  const ByteSpan data = data_.span().first(capacity);
  // Despite its name, the call unpacks here.
  const CodecResult result = decompressor_->TryCompress(stored.subspan(bitmap.size()), data);
  if (!result.ok()) return result;
  // A disk chunk may be short but must end on a whole block. A partition chunk must yield exactly
  // what its bitmap promises, and one that marks no block counts as corrupted.
  const bool whole = format_.of_disk() ? result.size() % format_.block_size() == 0
                                       : result.size() == capacity && capacity != 0;
  return whole ? result : CodecResult::Corrupted();
}

}  // namespace resizer
