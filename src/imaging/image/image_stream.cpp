#include "imaging/image/image_stream.h"

#include <exception>
#include <ranges>

#include "runtime/base/scope_exit.h"

namespace resizer {
namespace {

// Carries what the taker of ReadRuns's pieces threw past the queue, which would drop it into the
// failures to read.
struct TakeThrew {};

// A run read ahead begins with a chunk for each core, and grows to what a reader of long requests
// needs to find the whole of its next request inflated while it writes out the last one.
ChunksAhead MakeChunksAhead(const ChunkFormat& format) {
  constexpr size_t kMemoryBudget = 32 * kMiB;
  const size_t most =
      std::max<size_t>(kMemoryBudget / std::max<size_t>(format.working_size(), 1), 1);
  return ChunksAhead(platform::ComputeThreadCount(), most);
}

}  // namespace

ImageStream::ImageStream(StreamMetadata stream, uint64_t sector_count)
    : stream_(std::move(stream)),
      ahead_(MakeChunksAhead(stream_.format)),
      queue_(stream_.format.working_size(), [this](const ChunkDecoder& chunk) {
        if (!runs_) return CopyOut(chunk);
        chunk.ThrowIfBad();
        HandOverRuns((uint64_t{chunk.index()} + 1) * format().sectors_per_chunk(), &chunk);
      }) {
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

void ImageStream::ReadAhead() {
  reads_ahead_ = true;
  constexpr size_t kKeptBytes = 16 * kMiB;
  kept_.SetCapacity(kKeptBytes / std::max<size_t>(format().max_data_size(), 1));
}

const ChunkDecoder* ImageStream::LoadChunk(uint64_t chunk, const std::function<void()>& meanwhile) {
  if (loaded_ == chunk) {
    if (meanwhile) meanwhile();
    return decoder_.get();
  }
  // The chunk that was loaded is kept, where it was sound, once another takes its place.
  const auto replace = [&](std::unique_ptr<ChunkDecoder> next) {
    std::unique_ptr<ChunkDecoder> former = std::exchange(decoder_, std::move(next));
    ahead_.AddSpare(loaded_ ? kept_.Keep(std::move(former)) : std::move(former));
    loaded_.reset();
  };
  if (TakeAhead(chunk)) {
    replace(ahead_.ReleaseTaken());
    reached_ = chunk;
    if (meanwhile) meanwhile();
  } else if (std::unique_ptr<ChunkDecoder> kept = kept_.Take(static_cast<uint32_t>(chunk))) {
    replace(std::move(kept));
    if (meanwhile) meanwhile();
  } else {
    std::unique_ptr<ChunkDecoder> next = ahead_.SpareDecoder();
    if (!Fetch(chunk, *next)) {
      ahead_.AddSpare(std::move(next));
      if (meanwhile) meanwhile();
      return nullptr;
    }
    replace(std::move(next));
    reached_ = chunk;
    // The pool goes on while this thread inflates the chunk that it waits for.
    if (meanwhile) meanwhile();
    decoder_->Process();
  }
  decoder_->ThrowIfBad();
  loaded_ = chunk;
  return decoder_.get();
}

ChunkDecoder* ImageStream::TakeAhead(uint64_t chunk) {
  if (expecting_) {
    ChunkDecoder* const taken = ahead_.TakeExpected(static_cast<uint32_t>(chunk));
    ReadExpected();
    return taken;
  }
  if (chunk < ahead_from_) return nullptr;
  ahead_from_ = chunk + 1;
  ahead_next_ = std::max(ahead_next_, ahead_from_);
  return ahead_.Take(static_cast<uint32_t>(chunk));
}

void ImageStream::ExpectReads(std::span<const uint64_t> first_sectors, uint64_t count) {
  if (!reads_ahead_ || !reached_ || count == 0) return;
  StopExpecting();
  // So is what was read ahead after the last request.
  KeepAhead();
  ahead_.Restart();
  ahead_from_ = ahead_next_ = 0;
  ahead_blocked_ = false;
  for (const uint64_t first : first_sectors) {
    if (first >= sector_count() || count > sector_count() - first) continue;
    const uint64_t position = first + stream_.start_offset;
    const uint64_t last = (position + count - 1) / format().sectors_per_chunk();
    for (uint64_t chunk = position / format().sectors_per_chunk(); chunk <= last; ++chunk) {
      const bool repeated = expected_.empty() ? loaded_ == chunk : expected_.back() == chunk;
      if (!repeated && chunk < GetChunkCount() && GetChunkSize(chunk) != 0 &&
          !ExpectedWithout(static_cast<uint32_t>(chunk))) {
        expected_.push_back(static_cast<uint32_t>(chunk));
      }
    }
  }
  if (expected_.empty()) return;
  expecting_ = true;
  ahead_.Widen();
  ReadExpected();
}

bool ImageStream::ExpectedWithout(uint32_t chunk) const {
  // A chunk stays kept while fewer others than it keeps are loaded after it; the reads between
  // that are not said ahead load some more, so only half of that is counted on.
  const size_t near = kept_.capacity() / 2;
  if (expected_.size() < near && (loaded_ == chunk || kept_.Holds(chunk))) return true;
  const auto recent = std::views::reverse(expected_) | std::views::take(near);
  return std::ranges::find(recent, chunk) != recent.end();
}

void ImageStream::ReadExpected() {
  std::vector<uint32_t> next;
  while (!expected_.empty() && !ahead_.full()) {
    const size_t room = std::min<size_t>(expected_.size(), ahead_.room());
    next.assign(expected_.begin(), expected_.begin() + static_cast<ptrdiff_t>(room));
    bool blocked = false;
    const size_t added = AddAhead(next, blocked);
    // Past a chunk that cannot be read unasked, the reader meets each in its place.
    if (blocked) {
      expected_.clear();
      break;
    }
    expected_.erase(expected_.begin(), expected_.begin() + static_cast<ptrdiff_t>(added));
  }
}

void ImageStream::KeepAhead() {
  ahead_.ClearKeeping(
      [this](std::unique_ptr<ChunkDecoder> decoder) { return kept_.Keep(std::move(decoder)); });
}

void ImageStream::StopExpecting() {
  if (!expecting_) return;
  expecting_ = false;
  expected_.clear();
  // What was inflated for reads said before is kept, as the reads said next may come back to it.
  KeepAhead();
  ahead_.Restart();
  ahead_from_ = ahead_next_ = 0;
  ahead_blocked_ = false;
}

void ImageStream::ReadAheadAfter(uint64_t chunk) {
  if (!reads_ahead_ || !reached_) return;
  // A reader that has taken all that it said it reads goes on as any other.
  if (expecting_) {
    if (!expected_.empty() || !ahead_.empty()) return;
    StopExpecting();
  }
  // A reader that went back, or on past what was read ahead, starts a run of its own, which
  // reaches further ahead as the reader keeps to it.
  if (chunk + 1 != ahead_from_) {
    ahead_.Clear();
    ahead_.Restart();
    ahead_from_ = ahead_next_ = chunk + 1;
    ahead_blocked_ = false;
  }
  // Unstored chunks between are passed over, a bounded number for each request.
  uint64_t unstored = 0;
  std::vector<uint32_t> run;
  while (!ahead_blocked_ && !ahead_.full() && ahead_next_ < GetChunkCount() &&
         unstored < kNearChunks) {
    if (GetChunkSize(static_cast<uint32_t>(ahead_next_)) == 0) {
      ++unstored;
      ++ahead_next_;
      continue;
    }
    // The stored chunks from here on, which the next request may take together.
    run.clear();
    for (uint64_t next = ahead_next_;
         run.size() < ahead_.room() && next < GetChunkCount() && GetChunkSize(next) != 0; ++next) {
      run.push_back(static_cast<uint32_t>(next));
    }
    const size_t added = AddAhead(run, ahead_blocked_);
    ahead_next_ += added;
  }
}

size_t ImageStream::AddAhead(std::span<const uint32_t> chunks, bool& blocked) {
  const auto reached = static_cast<uint32_t>(*reached_);
  const auto at_hand = [&](uint32_t chunk) { return AtHand(reached, chunk); };
  if (!at_hand(chunks.front())) {
    blocked = true;
    return 0;
  }
  const std::optional<Extent> first = StoredExtent(chunks.front());
  // Neighbours in the image file are read with one request.
  size_t count = 1;
  if (first && !first->empty()) {
    Extent window = *first;
    for (; count < chunks.size(); ++count) {
      const std::optional<Extent> next = StoredExtent(chunks[count]);
      if (!next || next->empty() || next->offset != window.end() ||
          window.size + uint64_t{next->size} > kWindowSize || !at_hand(chunks[count])) {
        break;
      }
      window.size += next->size;
    }
    if (count > 1) {
      const std::shared_ptr<AlignedBuffer> buffer = FreeWindow();
      const ByteSpan bytes = buffer->span().first(window.size);
      if (CatchErrors([&] {
            const Fdisk::UnaskedReads unasked;
            ReadStoredBytes(window, bytes);
          })) {
        blocked = true;
        return 0;
      }
      size_t offset = 0;
      for (size_t index = 0; index < count; ++index) {
        const uint32_t chunk = chunks[index];
        const uint32_t size = StoredExtent(chunk)->size;
        const auto begin = [&](ChunkDecoder& decoder) {
          return !CatchErrors(
              [&] { decoder.BeginWith(format(), chunk, bytes.subspan(offset, size), buffer); });
        };
        if (!ahead_.Add(chunk, begin)) {
          blocked = true;
          return index;
        }
        offset += size;
      }
      return count;
    }
  }
  const uint32_t chunk = chunks.front();
  const auto fetch = [&](ChunkDecoder& decoder) {
    const Fdisk::UnaskedReads unasked;
    return !CatchErrors([&] { Fetch(chunk, decoder); });
  };
  if (!ahead_.Add(chunk, fetch)) {
    blocked = true;
    return 0;
  }
  return 1;
}

std::shared_ptr<AlignedBuffer> ImageStream::FreeWindow() {
  // A window that no chunk holds any longer is used again. Only this thread copies or drops them.
  const auto unused = [](const std::shared_ptr<AlignedBuffer>& kept) {
    return kept.use_count() == 1;
  };
  auto free = std::ranges::find_if(windows_, unused);
  if (free == windows_.end()) {
    windows_.push_back(std::make_shared<AlignedBuffer>(kWindowSize, AlignedBuffer::Unzeroed{}));
    free = std::prev(windows_.end());
  }
  return *free;
}

void ImageStream::CopyOut(const ChunkDecoder& chunk) const {
  const uint64_t chunk_start = chunk.index() * format().sectors_per_chunk();
  const auto [begin, end] = PartOf(chunk.index());
  // The sectors that were not stored read as zeros.
  uint64_t copied_to = begin;
  const auto zero_up_to = [&](uint64_t sector) {
    const size_t offset = (chunk_start + copied_to - read_position_) * sector_size_;
    std::fill_n(read_buffer_.begin() + static_cast<ptrdiff_t>(offset),
                (sector - copied_to) * sector_size_, 0);
  };
  chunk.ForEachSectorRun(begin, end, [&](uint64_t first, ConstByteSpan sectors) {
    zero_up_to(first);
    const size_t offset = (chunk_start + first - read_position_) * sector_size_;
    std::copy(sectors.begin(), sectors.end(), read_buffer_.subspan(offset, sectors.size()).begin());
    copied_to = first + sectors.size() / sector_size_;
  });
  zero_up_to(end);
}

void ImageStream::ZeroOut(uint64_t chunk) const {
  const auto [begin, end] = PartOf(chunk);
  const size_t offset =
      (chunk * format().sectors_per_chunk() + begin - read_position_) * sector_size_;
  std::fill_n(read_buffer_.begin() + static_cast<ptrdiff_t>(offset), (end - begin) * sector_size_,
              0);
}

std::pair<uint64_t, uint64_t> ImageStream::PartOf(uint64_t chunk) const {
  const uint64_t chunk_start = chunk * format().sectors_per_chunk();
  const uint64_t read_end = read_position_ + read_buffer_.size() / sector_size_;
  return {std::max(read_position_, chunk_start) - chunk_start,
          std::min(read_end - chunk_start, format().sectors_per_chunk())};
}

void ImageStream::ReadSectors(uint64_t first_sector, void* buffer, uint64_t count) {
  // Its chunks would go through the queue of the runs in progress.
  if (runs_) ThrowInternal("a read of the stream while it hands over runs");
  if (count == 0) return;
  CheckRange(first_sector, count);
  if (buffer == nullptr) return;
  read_position_ = first_sector + stream_.start_offset;
  read_buffer_ = {static_cast<uint8_t*>(buffer), count * sector_size_};

  // A long read spreads over the cores. Its last chunk is kept, as the next read may go on there.
  const ScopeExit abandon([this] { queue_.Abandon(); });
  const uint64_t first = read_position_ / format().sectors_per_chunk();
  const uint64_t last = (read_position_ + count - 1) / format().sectors_per_chunk();
  // A reader that goes on where its last request ended, or a little further, has the chunks after
  // this request inflated ahead; one that jumps back or far has not.
  const bool onward = read_end_ && first >= *read_end_ && first - *read_end_ <= kNearChunks;
  read_end_ = last;
  for (uint64_t chunk = first; chunk < last; ++chunk) {
    if (loaded_ == chunk) {
      CopyOut(*decoder_);
    } else if (const ChunkDecoder* ready = TakeAhead(chunk)) {
      ready->ThrowIfBad();
      CopyOut(*ready);
    } else if (const ChunkDecoder* kept = kept_.Find(static_cast<uint32_t>(chunk))) {
      CopyOut(*kept);
    } else if (Fetch(chunk, queue_.Next())) {
      reached_ = chunk;
      queue_.Post();
    } else {
      ZeroOut(chunk);
    }
  }
  const auto read_ahead = [&] {
    if (onward) ReadAheadAfter(last);
  };
  if (const ChunkDecoder* chunk = LoadChunk(last, read_ahead)) {
    CopyOut(*chunk);
  } else {
    ZeroOut(last);
  }
  queue_.Drain();
}

ErrorRef ImageStream::ReadRuns(std::span<const Fdisk::SectorRun> runs,
                               const Fdisk::SectorPieces& take) {
  if (runs_) ThrowInternal("a read of the stream while it hands over runs");
  const uint64_t chunk_sectors = format().sectors_per_chunk();
  std::vector<uint32_t> chunks;
  if (ErrorRef error = CatchErrors([&] {
        uint64_t end = 0;
        for (const Fdisk::SectorRun& run : runs) {
          if (run.count == 0) continue;
          CheckRange(run.first, run.count);
          if (run.first < end) ThrowInternal("runs that do not ascend");
          end = run.first + run.count;
          const uint64_t position = run.first + stream_.start_offset;
          const uint64_t last = (position + run.count - 1) / chunk_sectors;
          for (uint64_t chunk = position / chunk_sectors; chunk <= last && chunk < GetChunkCount();
               ++chunk) {
            if ((chunks.empty() || chunks.back() < chunk) && GetChunkSize(chunk) != 0) {
              chunks.push_back(static_cast<uint32_t>(chunk));
            }
          }
        }
      })) {
    return error;
  }

  runs_ = RunsInProgress{.runs = runs, .take = &take};
  const ScopeExit end([this] {
    queue_.Abandon();
    runs_.reset();
  });
  // A chunk that cannot be read or inflated ends the reads, and so does what `take` throws, which
  // then goes on past the queue as it is.
  ErrorRef failure;
  try {
    for (size_t next = 0; next < chunks.size() && !failure;) {
      failure = CatchErrors([&] {
        const std::span<const uint32_t> rest = std::span(chunks).subspan(next);
        if (const size_t posted = PostTogether(rest, queue_)) {
          next += posted;
          return;
        }
        Fetch(rest.front(), queue_.Next());
        queue_.Post();
        ++next;
      });
    }
    // What was posted before a stored form that could not be read is handed over first; past a
    // chunk that failed, the queue has dropped the rest.
    const ErrorRef drained = CatchErrors([&] { queue_.Drain(); });
    if (!failure) failure = drained;
    if (!failure) HandOverRuns(UINT64_MAX, nullptr);
  } catch (const TakeThrew&) {
    std::rethrow_exception(runs_->thrown);
  }
  return failure;
}

void ImageStream::HandOverRuns(uint64_t end, const ChunkDecoder* chunk) {
  RunsInProgress& state = *runs_;
  const uint64_t chunk_sectors = format().sectors_per_chunk();
  for (; state.run < state.runs.size(); ++state.run, state.done = 0) {
    const Fdisk::SectorRun& run = state.runs[state.run];
    const uint64_t run_end = run.first + stream_.start_offset + run.count;
    uint64_t position = run.first + stream_.start_offset + state.done;
    const uint64_t stop = std::min(end, run_end);
    while (position < stop) {
      const uint64_t index = position / chunk_sectors;
      const uint64_t start = index * chunk_sectors;
      const uint64_t piece_end = std::min(stop, start + chunk_sectors);
      if (chunk && chunk->index() == index) {
        uint64_t at = position;
        chunk->ForEachSectorRun(position - start, piece_end - start,
                                [&](uint64_t first, ConstByteSpan sectors) {
                                  HandOverZeros(at, start + first - at);
                                  TakePiece(start + first, sectors);
                                  at = start + first + sectors.size() / sector_size_;
                                });
        HandOverZeros(at, piece_end - at);
      } else {
        HandOverZeros(position, piece_end - position);
      }
      position = piece_end;
      state.done = position - (run.first + stream_.start_offset);
    }
    if (stop < run_end) return;
  }
}

void ImageStream::HandOverZeros(uint64_t position, uint64_t count) {
  if (count == 0) return;
  if (zeros_.size() == 0) zeros_ = AlignedBuffer(format().sectors_per_chunk() * sector_size_);
  const uint64_t most = zeros_.size() / sector_size_;
  for (uint64_t done = 0; done < count;) {
    const uint64_t piece = std::min(most, count - done);
    TakePiece(position + done, zeros_.span().first(piece * sector_size_));
    done += piece;
  }
}

void ImageStream::TakePiece(uint64_t position, ConstByteSpan sectors) {
  try {
    (*runs_->take)(position - stream_.start_offset, sectors);
  } catch (...) {
    runs_->thrown = std::current_exception();
    throw TakeThrew{};
  }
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

  const std::shared_ptr<AlignedBuffer> buffer = FreeWindow();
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

// Another reader of the set may have had the disks changed since this one last read, and a chunk
// taken from those read ahead shows nothing of that, so each chunk is judged by the volumes that
// hold it now: at hand where they open without asking. A plain file has no volumes to ask for.
bool SequentialImageStream::AtHand(uint32_t /*reached*/, uint32_t chunk) {
  return !CatchErrors([&] { file_.Preload(stream_.chunks[chunk]); });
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
