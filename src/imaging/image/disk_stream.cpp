/*
 * Saves chosen sectors of a disk as chunks of numbered records, and reads them back one by one or
 * restores them all to a device. On the way out, sectors gather in a chunk until it is full, a job
 * queue passes finished chunks to a callback that writes them, and the metadata goes last. On the
 * way in, the metadata's first sector numbers pick the chunk and the record numbers pick the
 * sector. Both searches need ascending numbers, which AddSectors enforces and ReadSavedRun checks.
 */
#include "imaging/image/disk_stream.h"

#include <ranges>

#include "runtime/base/byte_reader.h"

namespace resizer {
namespace {

// Views a decoded chunk as equal records, each a little-endian 32-bit sector number and then the
// sector's bytes. It only refers to the chunk's data, so the chunk must outlive it unchanged.
class SectorRecords {
 public:
  SectorRecords(const ChunkDecoder& chunk, const ChunkFormat& format)
      : bytes_(chunk.data()), record_size_(format.block_size()) {}

  size_t size() const { return bytes_.size() / record_size_; }
  uint64_t Number(size_t index) const { return LoadRecord<le32>(bytes_, index * record_size_); }
  ConstByteSpan Sector(size_t index) const {
    return bytes_.subspan(index * record_size_, record_size_).subspan(sizeof(le32));
  }

 private:
  ConstByteSpan bytes_;
  size_t record_size_;
};

// One write for each run of consecutive sectors, which is gathered in `buffer`.
void WriteRecords(const SectorRecords& records, ByteSpan buffer, Fdisk::SimpleDisk& target,
                  const CancelFlag* cancel) {
  // Records 5, 6, 7 and 20 become two writes: 5 to 7, then 20. The first record of a run always
  // matches itself, so each pass advances.
  for (size_t index = 0; index < records.size();) {
    const uint64_t first = records.Number(index);
    auto end = buffer.begin();
    for (uint64_t next = first; index < records.size() && records.Number(index) == next; ++next) {
      const ConstByteSpan sector = records.Sector(index++);
      end = std::copy(sector.begin(), sector.end(), end);
    }
    if (const ErrorRef error = target.Write(first, ByteSpan(buffer.begin(), end))) {
      ThrowCausedBy(ErrorCode::kWrite, error);
    }
    ThrowIfCanceled(cancel);
  }
}

}  // namespace

SavedRun ReadSavedRun(const ChunkDecoder& chunk, const StreamMetadata& stream, uint32_t index) {
  const SectorRecords records(chunk, stream.format);
  const std::span<const uint32_t> firsts = stream.first_sectors;
  // The test for no records comes first because Number(0) needs one.
  if (records.size() == 0 || index >= firsts.size() || records.Number(0) != firsts[index]) {
    ThrowImageCorrupted();
  }
  // A repeated number fails here too.
  for (size_t record = 1; record < records.size(); ++record) {
    if (records.Number(record) <= records.Number(record - 1)) ThrowImageCorrupted();
  }
  const uint64_t last = records.Number(records.size() - 1);
  // The last chunk has no successor to bound it; its last number is only returned.
  if (index + 1 < firsts.size() && last >= firsts[index + 1]) ThrowImageCorrupted();
  return {static_cast<uint32_t>(records.size()), last};
}

DiskOutputStream::DiskOutputStream(StreamWrapper& output, const ChunkFormat& format,
                                   uint32_t max_chunks)
    : output_(output),
      stream_{.format = format},
      max_chunks_(max_chunks),
      queue_(format.working_size(), [this](const ChunkEncoder& chunk) {
        // Chunks must arrive here in the order they were posted, since entry i of `chunks` belongs
        // to entry i of `first_sectors`.
        output_.Sync();
        stream_.chunks.push_back(output_.Write(chunk.stored()));
      }) {}

void DiskOutputStream::AddSectors(uint64_t first_sector, ConstByteSpan data) {
  // Gaps are allowed, overlaps are not: after sectors 0 to 62, a call may start at 63 or 100 but
  // not at 62.
  if (first_sector < next_sector_) ThrowInternal("attempt to seek in DiskOutputStream backward");
  const ChunkFormat& format = stream_.format;
  next_sector_ = first_sector;
  for (ByteReader sectors(data); !sectors.AtEnd(); ++next_sector_) {
    ChunkEncoder& chunk = queue_.Next();
    if (open_records_ == 0) {
      if (stream_.first_sectors.size() == max_chunks_) ThrowInternal("too many sectors");
      chunk.Begin(format, stream_.first_sectors.size());
      stream_.first_sectors.push_back(next_sector_);
    }
    StoreRecord<le32>(chunk.Extend(sizeof(le32)), 0, next_sector_);
    const ConstByteSpan sector = sectors.ReadBytes(format.sector_size);
    std::copy(sector.begin(), sector.end(), chunk.Extend(format.sector_size).begin());
    if (++open_records_ == format.blocks_per_chunk) PostChunk();
  }
}

void DiskOutputStream::PostChunk() {
  // The count is reset so that the next sector opens a new chunk. With none open nothing is
  // posted, as when Finish follows a chunk that was just filled.
  if (std::exchange(open_records_, 0) != 0) queue_.Post();
}

Extent DiskOutputStream::Finish() {
  PostChunk();
  // The callback fills in the chunk extents, so the queue must be empty before the metadata is
  // written.
  queue_.Drain();
  return WriteStreamMetadata(output_, stream_);
}

// The sector count is widened before 1 is added, so a last sector of 0xFFFFFFFF does not wrap to
// 0.
DiskInputStream::DiskInputStream(ImageFile& file, const DiskItem& item)
    : SimpleDisk(item.description.sector_size, uint64_t{item.description.last_sector} + 1,
                 item.description.geometry),
      file_(file),
      saved_sectors_(item.description.saved_sectors) {
  if (item.stream.empty()) ThrowInternal("no disk sectors saved");
  stream_ = ReadDiskMetadata(file, item.stream);
  if (stream_.format.sector_size != sector_size_) ThrowImageCorrupted();
}

ErrorRef DiskInputStream::IoOp(Fdisk::IoCode code, uint64_t first_sector, void* buffer,
                               uint64_t count) {
  return CatchErrors([&] {
    if (code != Fdisk::IoCode::kRead) ThrowInternal("attempt to write to DiskInputStream");
    if (buffer == nullptr) return;
    const ByteSpan bytes(static_cast<uint8_t*>(buffer), count * sector_size_);
    // One unsaved sector fails the whole request, though the sectors before it are already in the
    // buffer.
    for (uint64_t index = 0; index < count; ++index) {
      ReadSector(first_sector + index, bytes.subspan(index * sector_size_, sector_size_));
    }
  });
}

void DiskInputStream::ReadStoredChunk(uint32_t index, ChunkDecoder& chunk) {
  const Extent extent = stream_.chunks[index];
  file_.ReadAt(extent.offset, chunk.Begin(stream_.format, index, extent.size));
}

void DiskInputStream::ReadSector(uint64_t sector, ByteSpan buffer) {
  // With first sectors 0, 63 and 2048, sector 100 gives 2048 here, so chunk 1 is searched.
  const auto after = std::ranges::upper_bound(stream_.first_sectors, sector);
  if (after == stream_.first_sectors.begin()) Throw(ErrorCode::kRead);
  const uint32_t index = after - stream_.first_sectors.begin() - 1;
  if (loaded_ != index) {
    // Forgotten first, so that a failed read or decoding does not leave a half-filled chunk marked
    // as loaded.
    loaded_.reset();
    ReadStoredChunk(index, chunk_);
    chunk_.Process();
  }
  const SectorRecords records(chunk_, stream_.format);
  loaded_ = index;

  const auto indexes = std::views::iota(uint32_t{0}, static_cast<uint32_t>(records.size()));
  const auto found = std::ranges::lower_bound(
      indexes, sector, {}, [&](uint32_t record) { return records.Number(record); });
  // A sector may fall in a gap between two records of its chunk.
  if (found == indexes.end() || records.Number(*found) != sector) Throw(ErrorCode::kRead);
  std::ranges::copy(records.Sector(*found), buffer.begin());
}

void DiskInputStream::RestoreTo(Fdisk::SimpleDisk& target, const CancelFlag* cancel,
                                const ProgressCallback& callback) {
  if (target.sector_size() != sector_size_) Throw(ErrorCode::kResizeImpossible);
  Progress progress(callback, saved_sectors_);
  AlignedBuffer buffer(stream_.format.max_data_size());
  // Declared after the buffer and the progress that its callback uses, so it is destroyed before
  // them if an error is thrown.
  JobQueue<ChunkDecoder> queue(stream_.format.working_size(), [&](const ChunkDecoder& chunk) {
    const SectorRecords records(chunk, stream_.format);
    WriteRecords(records, buffer, target, cancel);
    progress.Add(records.size());
  });
  for (uint32_t index = 0; index < stream_.chunks.size(); ++index) {
    ReadStoredChunk(index, queue.Next());
    queue.Post();
  }
  queue.Drain();
}

}  // namespace resizer
