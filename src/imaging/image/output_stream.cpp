/*
 * Cuts the sectors written to a stream into chunks, has the queue encode them, and stores those
 * that changed since the previous backup. WriteFrom fills one open chunk at a time; PostChunk
 * passes it to the queue, which calls StoreChunk in the order of posting. The chunk map and the
 * hashes start as those of the previous backup and are replaced slot by slot. Finish must come
 * last: it posts the open chunk, waits for the others and writes the tables that describe the
 * stream.
 */
#include "imaging/image/output_stream.h"

namespace resizer {
namespace {

// A chunk stored in no more than this is stored once in a stream, and the others of the same bytes
// share it, as chunks of a later point share those of their base: chunks of zeros, as in inode
// tables and journals, and of the records that a file system repeats in each of its groups. Their
// stored forms are kept up to the second size.
constexpr size_t kSharedChunkSize = 4096;
constexpr size_t kSharedChunksBytes = 4 << 20;

}  // namespace

OutputStream::OutputStream(StreamWrapper& output, PreviousBackup previous, bool with_hashes)
    : output_(output),
      stream_(std::move(previous.stream)),
      hashes_(std::move(previous.hashes)),
      with_hashes_(with_hashes),
      touched_(previous.slot_count),
      queue_(stream_.format.working_size(), [this](ChunkEncoder& chunk) { StoreChunk(chunk); }) {
  sector_size_ = stream_.format.sector_size;
  // Sector 0 lies `start_offset` sectors into the first chunk. 10 slots of 128 sectors with an
  // offset of 28 leave 1252 sectors, the last being 1251.
  last_sector_ = touched_.size() * stream_.format.sectors_per_chunk() - stream_.start_offset - 1;
  stream_.chunks.reserve(touched_.size());
  hashes_.reserve(touched_.size());
}

ErrorRef OutputStream::IoOp(Fdisk::IoCode code, uint64_t first_sector, void* buffer,
                            uint64_t count) {
  return CatchErrors([&] {
    if (code != Fdisk::IoCode::kWrite) ThrowInternal("attempt to read from OutputStream");
    const uint8_t* data = static_cast<const uint8_t*>(buffer);
    WriteFrom(first_sector, count, [&](uint64_t, ByteSpan room) {
      std::copy_n(data, room.size(), room.begin());
      data += room.size();
    });
  });
}

void OutputStream::WriteFrom(uint64_t first_sector, uint64_t count, const Filler& fill) {
  if (count == 0) return;
  if (!RangeFits(first_sector, count, sector_count())) {
    ThrowInternal("attempt to write outside OutputStream");
  }
  const uint64_t chunk_sectors = stream_.format.sectors_per_chunk();
  const uint64_t end = first_sector + stream_.start_offset + count;
  // With chunks of 128 sectors and an offset of 63, 200 sectors from sector 0 on become pieces of
  // 65, 128 and 7. The first two reach the end of their chunks, which are posted; the third stays
  // open for the next write.
  for (uint64_t position = first_sector + stream_.start_offset; position < end;) {
    const uint32_t slot = position / chunk_sectors;
    const uint64_t first = position % chunk_sectors;
    const uint64_t piece = std::min<uint64_t>(end - position, chunk_sectors - first);
    if (open_slot_ != slot) OpenChunk(slot);
    fill(position - stream_.start_offset, ExtendChunk(first, piece));
    given_ += piece;
    if (received_ == chunk_sectors) PostChunk();
    position += piece;
  }
}

void OutputStream::OpenChunk(uint32_t slot) {
  PostChunk();
  // A chunk that was left cannot be opened again, even for sectors that it did not get: its job is
  // already with the queue.
  if (touched_.Test(slot)) ThrowInternal("attempt to overwrite sector in OutputStream");
  touched_.SetBit(slot);
  if (stream_.chunks.size() <= slot) {
    stream_.chunks.resize(slot + 1);
    hashes_.resize(slot + 1);
  }

  ChunkEncoder& chunk = queue_.Next();
  chunk.Begin(stream_.format, slot);
  if (with_hashes_) {
    // Until Finish packs them, hashes are found by slot. A slot without a stored chunk has no
    // earlier hash to compare with.
    chunk.RequestHash(stream_.chunks[slot].empty() ? std::nullopt : std::optional(hashes_[slot]));
  }
  open_slot_ = slot;
  received_ = 0;
}

ByteSpan OutputStream::ExtendChunk(uint64_t first, uint64_t count) {
  if (first < received_) ThrowInternal("attempt to overwrite sector in OutputStream");
  // A block is stored whole or not at all.
  const uint32_t block_sectors = stream_.format.sectors_per_block;
  // Gaps are filled with zeros only within blocks that hold data. With blocks of 8 sectors, 10
  // received and a write at 29, zeros go up to 16, the block from 16 to 24 is left out, and zeros
  // from 24 to 29 begin the next one.
  FillWithZerosTo(std::min(first, RoundUp(received_, block_sectors)));
  // In a gap within one block, rounding down would step back: 13 received and a write at 13 give
  // 8, so the larger one counts.
  received_ = std::max(received_, RoundDown(first, block_sectors));
  FillWithZerosTo(first);

  ChunkEncoder& chunk = queue_.Next();
  received_ += count;
  chunk.MarkPresent(first / block_sectors, DivideRoundingUp(received_, block_sectors));
  return chunk.Extend(count * sector_size_);
}

// `sector` must not be below `received_`, as the difference is unsigned.
void OutputStream::FillWithZerosTo(uint64_t sector) {
  std::ranges::fill(queue_.Next().Extend((sector - received_) * sector_size_), 0);
  received_ = sector;
}

void OutputStream::PostChunk() {
  if (!open_slot_) return;
  FillWithZerosTo(RoundUp(received_, stream_.format.sectors_per_block));
  open_slot_.reset();
  // Queued before Post, which may finish a job at once and so call StoreChunk, which takes the
  // oldest count. In a ring of one job that is this very chunk.
  given_to_posted_.push_back(std::exchange(given_, 0));
  queue_.Post();
}

void OutputStream::StoreChunk(ChunkEncoder& chunk) {
  const uint64_t given = given_to_posted_.front();
  given_to_posted_.pop_front();
  if (chunk.ReadFailed()) {
    if (!reread_) ThrowInternal("no way to read a chunk again in OutputStream");
    chunk.ReadAgain(reread_);
    // The pool worked on a failed read, so the chunk is processed again here, on the posting
    // thread.
    chunk.Process();
  }
  if (!chunk.unchanged()) {
    const ConstByteSpan stored = chunk.stored();
    std::optional<std::string> key;
    if (stored.size() <= kSharedChunkSize) key.emplace(stored.begin(), stored.end());
    const auto shared = key ? small_stored_.find(*key) : small_stored_.end();
    if (shared != small_stored_.end()) {
      stream_.chunks.Set(chunk.index(), shared->second);
    } else {
      output_.Sync();
      const Extent extent = output_.Write(stored);
      stream_.chunks.Set(chunk.index(), extent);
      // A form that no longer fits is stored but not remembered, and later chunks of the same
      // bytes are written again.
      if (key && small_stored_bytes_ + key->size() <= kSharedChunksBytes) {
        small_stored_bytes_ += key->size();
        small_stored_.emplace(std::move(*key), extent);
      }
    }
    hashes_[chunk.index()] = chunk.hash();
  }
  // Unchanged and shared chunks are reported too, with the sectors that the writer gave and
  // without the zeros added.
  if (stored_) stored_(given);
}

PartitionExtents OutputStream::Finish(const ChangeTable& changes) {
  PostChunk();
  queue_.Drain();

  ChunkMap& chunks = stream_.chunks;
  size_t stored = 0;
  for (size_t slot = 0; slot < chunks.size(); ++slot) {
    if (!touched_.Test(slot)) chunks.Set(slot, {});
    // Packs the hashes in place, one for each stored chunk: those of slots 0, 2 and 5 move to 0, 1
    // and 2. `stored` never passes `slot`, so no hash is overwritten before it is read.
    if (!chunks[slot].empty()) hashes_[stored++] = hashes_[slot];
  }
  if (stored != touched_.Count()) ThrowInternal("inconsistent chunk bitmap");
  while (!chunks.empty() && chunks.back().empty()) chunks.pop_back();
  hashes_.resize(with_hashes_ ? stored : 0);
  hashes_.shrink_to_fit();

  // Braced initializers are evaluated from left to right, so the metadata is written first, then
  // the hashes, then the change table.
  return {.stream = WriteStreamMetadata(output_, stream_),
          .hashes = WriteChunkHashes(output_, hashes_),
          .change_table = WriteChangeTable(output_, changes)};
}

}  // namespace resizer
