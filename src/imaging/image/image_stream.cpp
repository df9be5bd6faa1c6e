#include "imaging/image/image_stream.h"

#include "runtime/base/scope_exit.h"

namespace resizer {

ImageStream::ImageStream(StreamMetadata stream, uint64_t sector_count)
    : stream_(std::move(stream)),
      queue_(stream_.format.working_size(), [this](const ChunkDecoder& chunk) { CopyOut(chunk); }) {
  sector_size_ = stream_.format.sector_size;
  last_sector_ = sector_count - 1;
  geometry_.cylinder = last_sector_ / (geometry_.head + 1) / geometry_.sector;
}

void ImageStream::CheckRange(uint64_t first_sector, uint64_t count) const {
  if (first_sector >= sector_count()) ThrowInternal("start sector is outside input stream");
  if (count > sector_count() - first_sector) ThrowInternal("end sector is outside input stream");
}

bool ImageStream::Fetch(uint64_t chunk, ChunkDecoder& decoder) {
  const uint32_t size = chunk < GetChunkCount() ? GetChunkSize(chunk) : 0;
  if (size != 0) ReadStoredChunk(chunk, decoder.Begin(format(), chunk, size));
  return size != 0;
}

const ChunkDecoder* ImageStream::LoadChunk(uint64_t chunk) {
  if (loaded_ == chunk) return &decoder_;
  const std::optional<uint64_t> kept = std::exchange(loaded_, std::nullopt);
  if (!Fetch(chunk, decoder_)) {
    loaded_ = kept;
    return nullptr;
  }
  decoder_.Process();
  decoder_.ThrowIfBad();
  loaded_ = chunk;
  return &decoder_;
}

void ImageStream::CopyOut(const ChunkDecoder& chunk) const {
  const uint64_t chunk_start = chunk.index() * format().sectors_per_chunk();
  const uint64_t begin = std::max(read_position_, chunk_start) - chunk_start;
  const uint64_t end = read_position_ + read_buffer_.size() / sector_size_ - chunk_start;
  chunk.ForEachSectorRun(begin, end, [&](uint64_t first, ConstByteSpan sectors) {
    const size_t offset = (chunk_start + first - read_position_) * sector_size_;
    std::copy(sectors.begin(), sectors.end(), read_buffer_.subspan(offset, sectors.size()).begin());
  });
}

void ImageStream::ReadSectors(uint64_t first_sector, void* buffer, uint64_t count) {
  if (count == 0) return;
  CheckRange(first_sector, count);
  if (buffer == nullptr) return;
  read_position_ = first_sector + stream_.start_offset;
  read_buffer_ = {static_cast<uint8_t*>(buffer), count * sector_size_};
  std::ranges::fill(read_buffer_, 0);

  // A long read spreads over the cores. Its last chunk is kept, as the next read may go on there.
  const ScopeExit abandon([this] { queue_.Abandon(); });
  const uint64_t last = (read_position_ + count - 1) / format().sectors_per_chunk();
  for (uint64_t chunk = read_position_ / format().sectors_per_chunk(); chunk < last; ++chunk) {
    if (loaded_ == chunk) {
      CopyOut(decoder_);
    } else if (Fetch(chunk, queue_.Next())) {
      queue_.Post();
    }
  }
  if (const ChunkDecoder* chunk = LoadChunk(last)) CopyOut(*chunk);
  queue_.Drain();
}

std::vector<uint32_t> ImageStream::ListStoredChunks() {
  std::vector<uint32_t> chunks;
  for (uint32_t chunk = 0; chunk < GetChunkCount(); ++chunk) {
    if (GetChunkSize(chunk) != 0) chunks.push_back(chunk);
  }
  return chunks;
}

void ImageStream::RestoreTo(Fdisk::SimpleDisk& target, uint64_t first_sector, uint64_t sector_limit,
                            const CancelFlag* cancel, const ProgressCallback& callback) {
  if (target.sector_size() != sector_size_) Throw(ErrorCode::kResizeImpossible);
  const std::vector<uint32_t> chunks = ListStoredChunks();
  if (chunks.empty()) return;

  const uint64_t chunk_sectors = format().sectors_per_chunk();
  const uint64_t begin = stream_.start_offset;
  const uint64_t end = begin + sector_limit;
  const auto write = [&](uint64_t position, ConstByteSpan sectors) {
    if (const ErrorRef error = target.Write(first_sector + position - begin, sectors)) {
      ThrowCausedBy(ErrorCode::kWrite, error);
    }
  };

  // A restore that fails must leave no volume that looks whole: the sectors that make it known
  // (boot sector, superblock) are cleared first and written last.
  const uint64_t held_end = std::min(end, begin + kHeldSectors);
  std::vector<std::pair<uint64_t, Bytes>> held;
  for (uint64_t index = begin / chunk_sectors; index * chunk_sectors < held_end; ++index) {
    const uint64_t start = index * chunk_sectors;
    if (const ChunkDecoder* chunk = LoadChunk(index)) {
      chunk->ForEachSectorRun(std::max(begin, start) - start, held_end - start,
                              [&](uint64_t first, ConstByteSpan sectors) {
                                held.emplace_back(start + first,
                                                  Bytes(sectors.begin(), sectors.end()));
                              });
    }
  }
  for (const auto& [position, sectors] : held) write(position, Bytes(sectors.size(), 0));

  Progress progress(callback, chunks.size() * chunk_sectors);
  JobQueue<ChunkDecoder> queue(format().working_size(), [&](const ChunkDecoder& chunk) {
    const uint64_t start = chunk.index() * chunk_sectors;
    chunk.ForEachSectorRun(
        std::max(held_end, start) - start, std::max(end, start) - start,
        [&](uint64_t first, ConstByteSpan sectors) { write(start + first, sectors); });
    progress.Add(chunk_sectors);
    ThrowIfCanceled(cancel);
  });
  for (size_t next = 0; next < chunks.size();) {
    if (const size_t posted = PostTogether(std::span(chunks).subspan(next), queue)) {
      next += posted;
    } else {
      Fetch(chunks[next++], queue.Next());
      queue.Post();
    }
  }
  queue.Drain();
  for (const auto& [position, sectors] : held) write(position, sectors);
}

size_t ImageStream::PostTogether(std::span<const uint32_t> chunks, JobQueue<ChunkDecoder>& queue) {
  // Past the size up to which the file systems read ahead through their caches, so that the
  // stored bytes come straight from the medium into the window.
  constexpr size_t kWindowSize = kMiB;
  const std::optional<Extent> first = StoredExtent(chunks.front());
  if (!first || first->empty()) return 0;
  Extent window = *first;
  size_t count = 1;
  for (; count < chunks.size(); ++count) {
    const std::optional<Extent> next = StoredExtent(chunks[count]);
    if (!next || next->empty() || next->offset != window.end() ||
        window.size + uint64_t{next->size} > kWindowSize) {
      break;
    }
    window.size += next->size;
  }
  if (count == 1) return 0;

  // A window that no chunk holds any longer is used again. Only this thread copies or drops them.
  const auto unused = [](const std::shared_ptr<AlignedBuffer>& kept) {
    return kept.use_count() == 1;
  };
  auto free = std::ranges::find_if(windows_, unused);
  if (free == windows_.end()) {
    windows_.push_back(std::make_shared<AlignedBuffer>(kWindowSize, AlignedBuffer::Unzeroed{}));
    free = std::prev(windows_.end());
  }
  const std::shared_ptr<AlignedBuffer> buffer = *free;
  const ByteSpan bytes = buffer->span().first(window.size);
  ReadStoredBytes(window, bytes);
  size_t offset = 0;
  for (const uint32_t chunk : chunks.first(count)) {
    const uint32_t size = StoredExtent(chunk)->size;
    queue.Next().BeginWith(format(), chunk, bytes.subspan(offset, size), buffer);
    queue.Post();
    offset += size;
  }
  return count;
}

ErrorRef SequentialImageStream::IoOp(Fdisk::IoCode code, uint64_t first_sector, void* buffer,
                                     uint64_t count) {
  return CatchErrors([&] {
    if (code != Fdisk::IoCode::kRead) ThrowInternal("attempt to write to SequentialImageStream");
    ReadSectors(first_sector, buffer, count);
  });
}

void SequentialImageStream::PreloadChunks() {
  for (const Extent chunk : stream_.chunks) {
    if (!chunk.empty() && !file_.Preload(chunk)) return;
  }
}

// In the order of the file, so that each volume is needed once.
std::vector<uint32_t> SequentialImageStream::ListStoredChunks() {
  std::vector<uint32_t> chunks = ImageStream::ListStoredChunks();
  std::ranges::sort(chunks, {}, [this](uint32_t chunk) { return stream_.chunks[chunk].offset; });
  return chunks;
}

}  // namespace resizer
