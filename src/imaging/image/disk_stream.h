// The sectors of a disk that lie outside its partitions: an arbitrary set, each stored with its
// own number.

#pragma once

#include "imaging/image/image_list.h"
#include "imaging/image/job_queue.h"

namespace resizer {

class DiskOutputStream {
 public:
  // Takes at most `max_chunks` chunks.
  DiskOutputStream(StreamWrapper& output, const ChunkFormat& format, uint32_t max_chunks);

  // In ascending order.
  void AddSectors(uint64_t first_sector, ConstByteSpan data);
  // Writes the metadata.
  Extent Finish();

 private:
  void PostChunk();

  StreamWrapper& output_;
  StreamMetadata stream_;
  const uint32_t max_chunks_;
  uint64_t next_sector_ = 0;
  uint32_t open_records_ = 0;
  JobQueue<ChunkEncoder> queue_;
};

// The sectors that chunk `index` of a disk's `stream` holds: how many, and the number of the last.
struct SavedRun {
  uint32_t count;
  uint64_t last;
};
// Throws kImageCorrupted unless the chunk holds a sector at least, and its numbers ascend from the
// one that the stream gives for the chunk to below the next chunk's: a reader finds each sector
// by those.
SavedRun ReadSavedRun(const ChunkDecoder& chunk, const StreamMetadata& stream, uint32_t index);

// A read-only device on which only the saved sectors exist.
class DiskInputStream final : public Fdisk::SimpleDisk {
 public:
  DiskInputStream(ImageFile& file, const DiskItem& item);

  ErrorRef IoOp(Fdisk::IoCode code, uint64_t first_sector, void* buffer, uint64_t count) override;

  void RestoreTo(Fdisk::SimpleDisk& target, const CancelFlag* cancel,
                 const ProgressCallback& callback);

 private:
  void ReadSector(uint64_t sector, ByteSpan buffer);
  void ReadStoredChunk(uint32_t index, ChunkDecoder& chunk);

  ImageFile& file_;
  StreamMetadata stream_;
  uint32_t saved_sectors_;
  ChunkDecoder chunk_;
  std::optional<uint32_t> loaded_;
};

}  // namespace resizer
