// A partition in an image, seen as a sector device. Blocks that were not stored read as zeros.

#pragma once

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

#include "imaging/image/chunks_ahead.h"
#include "imaging/image/image_list.h"
#include "imaging/image/job_queue.h"

namespace resizer {

class ImageStream : public Fdisk::SimpleDisk {
 public:
  const ChunkFormat& format() const { return stream_.format; }

  virtual uint32_t GetChunkCount() const = 0;
  // The stored size; 0 for a chunk that is not stored.
  virtual uint32_t GetChunkSize(uint32_t chunk) = 0;
  // `destination` has the chunk's size.
  virtual void ReadStoredChunk(uint32_t chunk, ByteSpan destination) = 0;
  // Has the volumes that hold the stream opened, where the medium has volumes.
  virtual void PreloadChunks() = 0;

  // Writes the stored sectors below `sector_limit` to `target`, from `first_sector` on. Whatever
  // was not stored keeps the target's bytes. The stored ones among the first `kHeldSectors` are
  // zeroed before and written after all others, so that a restore that fails leaves no file
  // system there that a system would mount.
  static constexpr uint64_t kHeldSectors = 136;  // past the superblock of ReiserFS at 64 KiB
  void RestoreTo(Fdisk::SimpleDisk& target, uint64_t first_sector, uint64_t sector_limit,
                 const CancelFlag* cancel, const ProgressCallback& callback);

  // From now on, a reader that goes forward through the stream in requests one after another, as
  // a resize reads its source, has the stored chunks after each request inflated on the pool
  // while it uses what it read. Those are read unasked: a failure is left to the reader, which
  // meets it, asking as usual, if it comes to that chunk. The chunks inflated last are kept, up
  // to a few MiB, for a reader that comes back to them.
  void ReadAhead();
  // A stream that reads ahead inflates the stored chunks of reads said to come next, in their
  // order, in place of those that follow the last request, until the reader has taken them.
  void ExpectReads(std::span<const uint64_t> first_sectors, uint64_t count) override;
  // Inflates the stored chunks that the runs touch on the pool, neighbours in the image file read
  // with one request, and hands the runs' sectors over from the chunks themselves, those that were
  // not stored as zeros. A damaged chunk fails the reads from its first sector on. `take` must not
  // read this stream.
  ErrorRef ReadRuns(std::span<const Fdisk::SectorRun> runs,
                    const Fdisk::SectorPieces& take) override;

 protected:
  ImageStream(StreamMetadata stream, uint64_t sector_count);

  // Those that are stored, in the order in which they are best read.
  virtual std::vector<uint32_t> ListStoredChunks();
  // Where a stored chunk lies in the image file, if it lies there in one piece: neighbours in the
  // file are then read with one request, through ReadStoredBytes.
  virtual std::optional<Extent> StoredExtent(uint32_t /*chunk*/) { return std::nullopt; }
  virtual void ReadStoredBytes(const Extent& /*extent*/, ByteSpan /*destination*/) {
    ThrowInternal("the stream has no stored bytes to read together");
  }
  // Whether the stored form of `chunk` can be read now without asking for a volume; `reached` is a
  // stored chunk just read. Only such chunks are read ahead.
  virtual bool AtHand(uint32_t /*reached*/, uint32_t /*chunk*/) { return false; }

  void CheckRange(uint64_t first_sector, uint64_t count) const;
  void ReadSectors(uint64_t first_sector, void* buffer, uint64_t count);
  // Null for a chunk that is not stored. The last one is kept. `meanwhile` is called once the
  // chunk's stored form is at hand, before it is inflated here.
  const ChunkDecoder* LoadChunk(uint64_t chunk, const std::function<void()>& meanwhile = {});
  void ForgetLoadedChunk() {
    loaded_.reset();
    ahead_.Clear();
    kept_.Clear(ahead_);
    StopExpecting();
  }

  StreamMetadata stream_;

 private:
  bool Fetch(uint64_t chunk, ChunkDecoder& decoder);
  // Reads the stored forms of `chunks` that follow each other in the image file from the first
  // on, up to a limit, with one request, and posts them; returns how many. 0 when the first does
  // not lie in the file in one piece.
  size_t PostTogether(std::span<const uint32_t> chunks, JobQueue<ChunkDecoder>& queue);
  // Has the pool inflate the first of `chunks` and those after it that follow it in the image
  // file, read with one request, as far as each is at hand; returns how many. Sets `blocked` where
  // one could not be read unasked, which is left to the reader, as are those after it.
  size_t AddAhead(std::span<const uint32_t> chunks, bool& blocked);
  // A window to read neighbouring stored forms into that no chunk holds any longer, or a new one.
  std::shared_ptr<AlignedBuffer> FreeWindow();
  // Hands the runs' sectors before chunk position `end` over, from where ReadRuns stands: those of
  // `chunk`, where given, from its data, the others as zeros.
  void HandOverRuns(uint64_t end, const ChunkDecoder* chunk);
  void HandOverZeros(uint64_t position, uint64_t count);
  // Hands the sectors from chunk position `position` on to the taker.
  void TakePiece(uint64_t position, ConstByteSpan sectors);
  // Each puts the chunk's part of the read in progress in its place.
  void CopyOut(const ChunkDecoder& chunk) const;
  void ZeroOut(uint64_t chunk) const;
  // The chunk's sectors that the read in progress covers, from its first: [first, end).
  std::pair<uint64_t, uint64_t> PartOf(uint64_t chunk) const;
  // The chunk where it was read ahead; the chunks read ahead before it are dropped.
  ChunkDecoder* TakeAhead(uint64_t chunk);
  // Whether a read said to come next needs no inflating of `chunk`: it was said already a little
  // before, or is kept and soon read.
  bool ExpectedWithout(uint32_t chunk) const;
  // Where the reader has come forward to `chunk`, keeps the stored chunks after it inflating on
  // the pool.
  void ReadAheadAfter(uint64_t chunk);
  // Has the pool inflate the next of the chunks expected, as many as it holds.
  void ReadExpected();
  // Back to reading ahead what follows a request; what was read ahead and inflated is kept.
  void StopExpecting();
  // Empties what is read ahead, keeping each chunk whose inflating ended well.
  void KeepAhead();

  // How far a reader may skip and still be going on through the stream.
  static constexpr uint64_t kNearChunks = 16;
  // Past the size up to which the file systems read ahead through their caches, so that the
  // stored bytes come straight from the medium into the window.
  static constexpr size_t kWindowSize = kMiB;

  // Holds the loaded chunk.
  std::unique_ptr<ChunkDecoder> decoder_ = std::make_unique<ChunkDecoder>();
  std::optional<uint64_t> loaded_;
  KeptChunks kept_;
  // The last chunk of the last read, and the last stored chunk that a read took.
  std::optional<uint64_t> read_end_;
  std::optional<uint64_t> reached_;
  // The chunks read ahead are the stored ones from `ahead_from_` up to `ahead_next_`. Past a chunk
  // that could not be read ahead, none is.
  bool reads_ahead_ = false;
  ChunksAhead ahead_;
  uint64_t ahead_from_ = 0;
  uint64_t ahead_next_ = 0;
  bool ahead_blocked_ = false;
  // The stored chunks of reads said to come next, not yet read ahead, while `expecting_`.
  bool expecting_ = false;
  std::deque<uint32_t> expected_;
  // The read in progress.
  uint64_t read_position_ = 0;
  ByteSpan read_buffer_;
  JobQueue<ChunkDecoder> queue_;
  // While ReadRuns reads: its runs, the next one to hand over and how much of it is, and where the
  // pieces go.
  struct RunsInProgress {
    std::span<const Fdisk::SectorRun> runs;
    size_t run = 0;
    uint64_t done = 0;
    const Fdisk::SectorPieces* take = nullptr;
    std::exception_ptr thrown;  // by `take`
  };
  std::optional<RunsInProgress> runs_;
  AlignedBuffer zeros_;
  // What PostTogether read into, each kept alive by the chunks that lie in it.
  std::vector<std::shared_ptr<AlignedBuffer>> windows_;
};

// Each chunk lies in one piece, where the chunk map says. Read-only.
class SequentialImageStream final : public ImageStream {
 public:
  SequentialImageStream(ImageFile& file, StreamMetadata stream, uint64_t sector_count)
      : ImageStream(std::move(stream), sector_count), file_(file) {}

  ErrorRef IoOp(Fdisk::IoCode code, uint64_t first_sector, void* buffer, uint64_t count) override;

  uint32_t GetChunkCount() const override { return stream_.chunks.size(); }
  uint32_t GetChunkSize(uint32_t chunk) override { return stream_.chunks[chunk].size; }
  void ReadStoredChunk(uint32_t chunk, ByteSpan destination) override {
    file_.ReadAt(stream_.chunks[chunk].offset, destination);
  }
  void PreloadChunks() override;

 private:
  std::vector<uint32_t> ListStoredChunks() override;
  std::optional<Extent> StoredExtent(uint32_t chunk) override { return stream_.chunks[chunk]; }
  void ReadStoredBytes(const Extent& extent, ByteSpan destination) override {
    file_.ReadAt(extent.offset, destination);
  }
  bool AtHand(uint32_t reached, uint32_t chunk) override;

  ImageFile& file_;
};

// Lets several threads use a stream, by holding the mutex of its image for each request.
class SafeImageStream final : public Fdisk::SimpleDisk {
 public:
  SafeImageStream(std::unique_ptr<Fdisk::SimpleDisk> stream, ImageFile& file)
      : SimpleDisk(*stream), stream_(std::move(stream)), file_(file) {}

  ErrorRef IoOp(Fdisk::IoCode code, uint64_t first_sector, void* buffer, uint64_t count) override {
    MutexGuard guard(file_.mutex());
    ErrorRef error = stream_->IoOp(code, first_sector, buffer, count);
    if (error.Is(ErrorCode::kImageCorrupted)) file_.NoteDamage(error);
    return error;
  }
  void ExpectReads(std::span<const uint64_t> first_sectors, uint64_t count) override {
    // Only a hint: what it cannot do ahead, the reads meet in their place.
    MutexGuard guard(file_.mutex());
    std::ignore = CatchErrors([&] { stream_->ExpectReads(first_sectors, count); });
  }

 private:
  std::unique_ptr<Fdisk::SimpleDisk> stream_;
  ImageFile& file_;
};

}  // namespace resizer
