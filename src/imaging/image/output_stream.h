// The sector device into which a partition is backed up: it cuts what it is given into chunks and
// sends them through the pipeline.

#pragma once

#include <deque>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "imaging/image/image_list.h"
#include "imaging/image/job_queue.h"
#include "imaging/image/stream_metadata.h"

namespace resizer {

// What a new stream starts from. Without an earlier backup, that is only its geometry.
struct PreviousBackup {
  StreamMetadata stream;
  uint32_t slot_count = 0;
  std::vector<MD5::Digest> hashes;  // One for each entry of stream.chunks.
  ChangeTable changes;
  uint32_t item = 0;
  // Reads sectors of the partition as the base holds them, zeros where it holds none; empty
  // without a base. Throws where the base cannot be read.
  std::function<void(uint64_t first_sector, ByteSpan room)> read_base;
};

// Chunks may come in any order, each once; within a chunk, writes must go forward. Sectors that are
// passed over read as zeros. After a failure the stream is of no further use.
class OutputStream final : public Fdisk::SimpleDisk {
 public:
  // Takes the map and the hashes of `previous`: a chunk whose hash is the same is not stored again.
  OutputStream(StreamWrapper& output, PreviousBackup previous, bool with_hashes);

  ErrorRef IoOp(Fdisk::IoCode code, uint64_t first_sector, void* buffer, uint64_t count) override;

  // Where the next `room.size()` bytes of sectors from `first_sector` on go.
  using Filler = std::function<void(uint64_t first_sector, ByteSpan room)>;
  // Writes sectors as IoOp does, but `fill` puts their bytes straight into the chunks, a piece at a
  // time. Throws what `fill` throws.
  void WriteFrom(uint64_t first_sector, uint64_t count, const Filler& fill);
  // Within `fill`: the chunk's job reads `room` through `read` before it is hashed. Where that
  // fails, `reread` fills it on this thread before the chunk is stored (see SetRereader).
  void ReadLater(ByteSpan room, uint64_t first_sector, const Fdisk::ConcurrentRead& read) {
    queue_.Next().ReadLater(room, first_sector, read);
  }
  // How a handed-over read is made again; it throws where the sectors cannot be read. It must
  // outlive the stream's last chunk.
  void SetRereader(Filler reread) { reread_ = std::move(reread); }
  // Told, as each chunk is stored or found unchanged, how many of the sectors that WriteFrom was
  // given it holds: those sectors have then been read and written to the archive.
  void SetStoredCallback(std::function<void(uint64_t sectors)> stored) {
    stored_ = std::move(stored);
  }

  const StreamMetadata& metadata() const { return stream_; }
  // Takes over a chunk of the previous backup as it is. All others that are not written are gone.
  void KeepChunk(uint32_t slot) { touched_.SetBit(slot); }

  // Writes the metadata.
  PartitionExtents Finish(const ChangeTable& changes);

 private:
  void OpenChunk(uint32_t slot);
  // Room for `count` sectors from sector `first` of the open chunk.
  ByteSpan ExtendChunk(uint64_t first, uint64_t count);
  void FillWithZerosTo(uint64_t sector);
  void PostChunk();
  void StoreChunk(ChunkEncoder& chunk);

  StreamWrapper& output_;
  StreamMetadata stream_;
  std::vector<MD5::Digest> hashes_;
  const bool with_hashes_;
  Filler reread_;
  std::function<void(uint64_t)> stored_;
  Bitmap touched_;  // The slots that belong to this backup.
  std::optional<uint32_t> open_slot_;
  uint64_t received_ = 0;                 // The open chunk's sectors up to here are settled.
  uint64_t given_ = 0;                    // The open chunk's sectors that WriteFrom was given.
  std::deque<uint64_t> given_to_posted_;  // The same of each posted chunk that is not stored yet.
  // Small stored chunks and where they were stored: a chunk with the same stored bytes is that
  // one. Zeros and the records that a file system repeats in each of its groups come out so.
  std::unordered_map<std::string, Extent> small_stored_;
  size_t small_stored_bytes_ = 0;
  JobQueue<ChunkEncoder> queue_;
};

}  // namespace resizer
