#include "imaging/archive/writer.h"

#include <array>
#include <atomic>
#include <optional>
#include <ranges>

#include "imaging/archive/errors.h"
#include "imaging/archive/zeroed_bytes.h"
#include "platform/disks.h"
#include "platform/interrupts.h"
#include "platform/machine.h"
#include "runtime/base/resizer_error.h"
#include "runtime/base/scope_exit.h"

namespace Archive {

namespace {

// A stream is deflated in pieces of this many bytes, each on its own, so the bytes of an archive
// depend on this size and on nothing else.
constexpr size_t kPieceSize = 256 * kKiB;
// A batch's output may need a little more than its input, where the input does not shrink.
constexpr size_t kOutputSlack = 16 * kKiB;

// A job takes streams until it holds `size` bytes. A piece that would make a batch's input larger
// than `input` goes to the next batch, so that every buffer of a batch fits `output`.
struct BatchRoom {
  size_t size;
  size_t input;
  size_t output;
};

constexpr BatchRoom RoomFor(size_t size) {
  constexpr size_t kInputSlack = 64 * kKiB;
  return {size, size + kInputSlack, size + kInputSlack + kOutputSlack};
}

// Handing a few bytes to another core would cost more than deflating them here.
constexpr BatchRoom kShortBatch = RoomFor(256 * kKiB);
// A long stream goes four pieces to a job once it has filled that many: the ordering thread reads
// every byte and wakes a core for every job, and on a busy host a job for each piece holds it up
// about as long as it takes to read the piece. Its buffers stay for the next long stream, their
// pages given back when it ends (see KeepSpare).
constexpr size_t kPiecesOfALongBatch = 4;
constexpr BatchRoom kLongBatch = RoomFor(kPiecesOfALongBatch * kPieceSize);

const BatchRoom& RoomOf(bool long_stream) { return long_stream ? kLongBatch : kShortBatch; }

// After a long stream, its buffers keep their pages for this many short batches: twice those that
// the first pieces of the next long stream fill, so that a long stream that comes straight after,
// as the large files of a folder do, finds them there (see KeepSpare).
constexpr size_t kShortBatchesBeforeEmptying = 2 * kPiecesOfALongBatch;

// Where the jobs read a long stream's bytes themselves, the ordering thread only hands out reads
// and writes the output, and this much of the stream is in flight for each core: on a busy host
// the core of the oldest job may be taken away for a while, and the others must not run out of
// work meanwhile, nor sleep and lose their share of the host to other programs. A batch in flight
// holds one buffer (see Pack).
constexpr size_t kHandedOverBytesPerCore = 4 * kMiB;

size_t Depth(bool handing_over) {
  const size_t per_core = handing_over ? kHandedOverBytesPerCore / kLongBatch.size : 1;
  return per_core * platform::ComputeThreadCount() + 2;
}

bool FitsShortBatch(const Buffer& buffer) { return buffer.capacity() <= kShortBatch.output; }

constexpr size_t kOutputSize = 256 * kKiB;
constexpr size_t kDirectOutput = 64 * kKiB;
constexpr uint32_t kBestCompression = 10;

int LevelOf(uint32_t compression) {
  if (compression > kBestCompression) throw Common::Error(FileError::kCreate);
  return static_cast<int>(std::max(compression, 1u)) - 1;
}

// Each core keeps its own: making one costs more than deflating a short stream.
Deflater& DeflaterOf(int level) {
  thread_local std::optional<Deflater> deflater;
  if (!deflater || deflater->level() != level) deflater.emplace(level);
  return *deflater;
}

// The tests' seam: how many of Submit's steps that allocate pass on this thread before one fails.
thread_local int allocations_before_failure = -1;

void Allocates() {
  if (allocations_before_failure >= 0 && allocations_before_failure-- == 0) throw std::bad_alloc();
}

// The same for the jobs that read their batch's bytes, counted over all threads.
std::atomic<int> job_allocations_before_failure = -1;

void JobAllocates() {
  int left = job_allocations_before_failure.load();
  while (left >= 0 && !job_allocations_before_failure.compare_exchange_weak(left, left - 1)) {
  }
  if (left == 0) throw std::bad_alloc();
}

}  // namespace

void Writer::FailSubmitAllocation(int after) { allocations_before_failure = after; }

void Writer::FailJobAllocation(int after) { job_allocations_before_failure = after; }

bool Writer::JobAllocationFailurePending() { return job_allocations_before_failure >= 0; }

// Should the call end by an exception, what it added may be half there: unless the writer has
// failed already, with the file's error, it fails with that of memory. So its later calls throw
// rather than go on from lists that no longer agree.
auto Writer::HalfWritten() {
  return ScopeExit([this] { error_ = error_ ? error_ : out_of_memory_error(); });
}

// Makes the bytes that the writer's jobs make of a stream written whole (see Pack): its kind, its
// pieces deflated, and the CRC-32 put together from theirs.
class Writer::StreamPacker final : public backup_stream_packer {
 public:
  explicit StreamPacker(int level) : level_(level) {}

  void Pack(BackupStreamKind kind, ConstByteSpan content, Buffer& output) const override {
    AppendBytes(output, BytesOf(static_cast<StreamKind>(kind)));
    Deflater& deflater = DeflaterOf(level_);
    uint32_t crc = 0;
    size_t done = 0;
    do {
      const ConstByteSpan piece =
          content.subspan(done, std::min(kPieceSize, content.size() - done));
      const uint32_t piece_crc = Crc32(piece);
      crc = done == 0 ? piece_crc : Crc32Combine(crc, piece_crc, piece.size());
      done += piece.size();
      deflater.Compress(piece, done == content.size(), output);
    } while (done < content.size());
    AppendBytes(output, BytesOf(le32(crc)));
  }

 private:
  const int level_;
};

Writer::Writer(o_file& archive, uint64_t position, uint32_t compression)
    : archive_(archive),
      level_(LevelOf(compression)),
      packer_(std::make_shared<StreamPacker>(level_)),
      output_position_(position) {
  StartBatch(TakeSpare());
}

void Writer::CreateStream(StreamKind kind) {
  CloseStream();
  auto half_written = HalfWritten();
  AddRaw(BytesOf(kind));
  in_stream_ = true;
  piece_start_ = batch_.input.size();
  half_written.Dismiss();
}

// Has `fill(done, part)` append the next `part` bytes of the `size` to the batch's input, in parts
// that each stay within one piece.
template <class Fill>
void Writer::AddToStream(size_t size, Fill&& fill) {
  ThrowIfError(error_);
  ThrowIfError(read_error_);
  auto half_written = HalfWritten();
  for (size_t done = 0; done < size;) {
    if (batch_.input.size() - piece_start_ == kPieceSize) EndPiece(Batch::Step::kPiece);
    const size_t room = kPieceSize - (batch_.input.size() - piece_start_);
    const size_t part = std::min(size - done, room);
    // The bytes placed in the batch count too: they go to the same output.
    if (piece_start_ > 0 &&
        batch_.input.size() + batch_.placed_bytes + part > RoomOf(long_stream_).input) {
      CarryOpenPiece();
    }
    fill(done, part);
    done += part;
  }
  half_written.Dismiss();
}

void Writer::Write(ConstByteSpan content) {
  AddToStream(content.size(), [&](size_t done, size_t part) {
    AppendBytes(batch_.input, content.subspan(done, part));
  });
}

void Writer::WriteLater(size_t size, const Fdisk::ConcurrentRead& read, Reread reread) {
  ThrowIfError(error_);
  ThrowIfError(read_error_);
  // Outside a stream the bytes would belong to none, and in a short one each read costs a job more
  // than it saves: a caller that hands reads over regardless is wrong, and the writer fails rather
  // than store what would come of them.
  if (!TakesLaterReads()) {
    error_ = make_error_text(resizer::kInternalErrorCode,
                             "Internal error: reads handed over outside a long stream");
    ThrowIfError(error_);
  }
  {
    auto half_written = HalfWritten();
    if (!std::exchange(handing_over_, true)) MakeHandOverBuffers();
    half_written.Dismiss();
  }
  const auto shared = std::make_shared<const Reread>(std::move(reread));
  const uint64_t start = read.lba * platform::kDiskSectorSize;
  AddToStream(size, [&](size_t done, size_t part) {
    const size_t offset = batch_.input.size();
    batch_.input.resize(offset + part);
    AddLaterRead({.reader = read.reader,
                  .medium_offset = start + done,
                  .offset = offset,
                  .size = part,
                  .reread_offset = done},
                 shared);
  });
}

void Writer::AddLaterRead(Batch::LaterRead read, const std::shared_ptr<const Reread>& reread) {
  std::vector<std::shared_ptr<const Reread>>& rereads = batch_.rereads;
  if (rereads.empty() || rereads.back() != reread) rereads.push_back(reread);
  read.reread = rereads.size() - 1;
  // The parts of one read in one batch are one read.
  if (!batch_.later_reads.empty()) {
    Batch::LaterRead& last = batch_.later_reads.back();
    if (last.reread == read.reread && last.offset + last.size == read.offset &&
        last.reread_offset + last.size == read.reread_offset) {
      last.size += read.size;
      return;
    }
  }
  batch_.later_reads.push_back(read);
}

void Writer::SettleReads() {
  CloseStream();
  {
    auto half_written = HalfWritten();
    Submit();
    half_written.Dismiss();
  }
  if (read_error_ || !MakeReadsInFlight()) Drain();
  ThrowIfError(std::exchange(read_error_, {}));
}

// The pool takes the oldest jobs first, so this thread reads from the newest on and waits for the
// reads that jobs have begun after. Where one failed, the caller stores the batches in order, each
// read that failed made again as it comes. Once all are made, no batch in flight needs a Reread.
bool Writer::MakeReadsInFlight() {
  for (InFlight& batch : std::views::reverse(in_flight_)) {
    if (!batch.reads_step || !batch.reads_step->Claim()) continue;
    if (!MakeReads(*batch.reads_step, batch.reads, batch.input)) return false;
    // These reads are no interrupt points.
    platform::InterruptPoint();
  }
  for (const InFlight& batch : in_flight_) {
    if (batch.reads_step && !batch.reads_step->Await()) return false;
  }
  for (InFlight& batch : in_flight_) batch.rereads.clear();
  return true;
}

void Writer::CloseStream() {
  ThrowIfError(error_);
  if (!std::exchange(in_stream_, false)) return;
  auto half_written = HalfWritten();
  EndPiece(Batch::Step::kLastPiece);
  batch_.segments.push_back({Batch::Step::kCheck, 0, 0});
  stream_pieces_ = 0;
  handing_over_ = false;
  if (std::exchange(long_stream_, false)) short_batches_to_empty_ = kShortBatchesBeforeEmptying;
  SubmitIfFull();
  half_written.Dismiss();
}

void Writer::WriteStream(StreamKind kind, ConstByteSpan content) {
  if (content.size() > kPieceSize) {
    CreateStream(kind);
    Write(content);
    CloseStream();
    return;
  }
  // One piece: its kind, its bytes and the place of its CRC-32 go in at once, as CreateStream,
  // Write and CloseStream would put them.
  CloseStream();
  ThrowIfError(read_error_);
  auto half_written = HalfWritten();
  if (batch_.input.size() + batch_.placed_bytes + sizeof(kind) + content.size() >
      kShortBatch.input) {
    Submit();
  }
  AddRaw(BytesOf(kind), /*may_submit=*/false);
  batch_.segments.push_back({Batch::Step::kLastPiece, batch_.input.size(), content.size()});
  batch_.segments.push_back({Batch::Step::kCheck, 0, 0});
  AppendBytes(batch_.input, content);
  piece_start_ = batch_.input.size();
  SubmitIfFull();
  half_written.Dismiss();
}

void Writer::WriteRaw(ConstByteSpan bytes) {
  CloseStream();
  auto half_written = HalfWritten();
  AddRaw(bytes);
  half_written.Dismiss();
}

void Writer::Place(ConstByteSpan packed, std::shared_ptr<const void> keep) {
  CloseStream();
  ThrowIfError(error_);
  auto half_written = HalfWritten();
  // The job copies them into the batch's output, which takes the input's buffer: bytes that would
  // make it outgrow that buffer go to the next batch.
  if (batch_.input.size() + batch_.placed_bytes + packed.size() > RoomOf(long_stream_).input) {
    Submit();
  }
  batch_.segments.push_back({Batch::Step::kPlaced, 0, packed.size(), packed.data()});
  if (batch_.kept.empty() || batch_.kept.back() != keep) batch_.kept.push_back(std::move(keep));
  batch_.placed_bytes += packed.size();
  SubmitIfFull();
  half_written.Dismiss();
}

uint64_t Writer::Position() {
  Drain();
  return output_position_ + output_.size();
}

void Writer::AtPosition(PositionHandler handler) {
  CloseStream();
  auto half_written = HalfWritten();
  batch_.segments.push_back({Batch::Step::kMark, 0, 0});
  batch_handlers_.push_back(std::move(handler));
  half_written.Dismiss();
}

void Writer::Drain() {
  CloseStream();
  auto half_written = HalfWritten();
  Submit();
  while (!packed_.empty()) StoreOldest();
  half_written.Dismiss();
}

void Writer::Settle() {
  Drain();
  StoreOutput();
}

void Writer::Close() {
  Drain();
  StoreOutput();
  archive_.Flush();
  ThrowIfError(error_ = archive_.last_error());
}

Writer::Packed Writer::Pack(Batch batch, int level) {
  // The reads may have been made by the ordering thread already, or be being made there. They are
  // claimed before anything here may throw: the batch goes with the exception, and reads left open
  // would be made by the ordering thread into an input that is no more.
  platform::SharedStep* const step = batch.later_reads.empty() ? nullptr : batch.reads_step.get();
  const bool reads_here = step && step->Claim();
  // The batch is deflated into this core's own buffer, which is then copied over the input that it
  // no longer needs: so a batch holds one buffer from the ordering thread to its store, and the
  // cores keep as many more as there are of them. Both are made before the reads: making them
  // changes the program's map of its memory, which holds up the page faults of the other cores'
  // reads into their new batches meanwhile.
  thread_local Buffer output;
  Deflater* deflater = nullptr;
  try {
    if (step) JobAllocates();
    deflater = &DeflaterOf(level);
    output.clear();
    output.reserve(kLongBatch.output);
  } catch (...) {
    // The reads are left failed, or, where the ordering thread makes them, made before the input
    // goes.
    if (reads_here) {
      step->Finish(false);
    } else if (step) {
      step->Await();
    }
    throw;
  }
  if (step && (reads_here ? !MakeReads(*step, batch.later_reads, batch.input) : !step->Await())) {
    return {.unread = std::move(batch)};
  }
  Packed packed{.checks = std::move(batch.checks),
                .marks = std::move(batch.marks),
                .kept = std::move(batch.kept),
                .lists = {.segments = std::move(batch.segments),
                          .later_reads = std::move(batch.later_reads)}};
  const std::vector<Batch::Segment>& segments = packed.lists.segments;
  for (const Batch::Segment& segment : segments) {
    const ConstByteSpan bytes =
        segment.step == Batch::Step::kPlaced
            ? ConstByteSpan(segment.placed, segment.length)
            : ConstByteSpan(batch.input).subspan(segment.offset, segment.length);
    switch (segment.step) {
      case Batch::Step::kRaw:
      case Batch::Step::kPlaced:
        AppendBytes(output, bytes);
        break;
      case Batch::Step::kPiece:
      case Batch::Step::kLastPiece:
        packed.checks.push_back({.crc = Crc32(bytes), .length = bytes.size()});
        deflater->Compress(bytes, segment.step == Batch::Step::kLastPiece, output);
        break;
      case Batch::Step::kCheck:
        packed.checks.push_back({.ends_stream = true, .place = output.size()});
        output.resize(output.size() + sizeof(le32));
        break;
      case Batch::Step::kMark:
        packed.marks.push_back(output.size());
        break;
    }
  }
  batch.input.clear();
  AppendBytes(batch.input, output);
  packed.output = std::move(batch.input);
  return packed;
}

namespace {

// Reads `room` from the byte `offset` of the medium on: whole sectors straight into it, and the
// sectors that it holds only a part of through one of its own.
bool ReadBytes(const platform::ConcurrentReader& reader, uint64_t offset, ByteSpan room) {
  constexpr size_t kSector = platform::kDiskSectorSize;
  std::array<uint8_t, kSector> sector;
  const auto read_part = [&](size_t skip) {
    const size_t size = std::min(kSector - skip, room.size());
    if (!reader.ReadAt(offset / kSector, sector)) return false;
    std::copy_n(sector.begin() + skip, size, room.begin());
    offset += size;
    room = room.subspan(size);
    return true;
  };
  if (offset % kSector != 0 && !read_part(offset % kSector)) return false;
  const size_t whole = room.size() / kSector * kSector;
  if (whole != 0 && !reader.ReadAt(offset / kSector, room.first(whole))) return false;
  offset += whole;
  room = room.subspan(whole);
  return room.empty() || read_part(0);
}

}  // namespace

bool Writer::ReadAll(std::span<Batch::LaterRead> reads, ByteSpan input) {
  bool all = true;
  for (Batch::LaterRead& read : reads) {
    read.failed =
        !ReadBytes(*read.reader, read.medium_offset, input.subspan(read.offset, read.size));
    all = all && !read.failed;
  }
  return all;
}

bool Writer::MakeReads(platform::SharedStep& step, std::span<Batch::LaterRead> reads,
                       ByteSpan input) {
  const bool all = ReadAll(reads, input);
  step.Finish(all);
  return all;
}

// After a read that failed again, nothing more of the stream is read: the element that it belongs
// to fails, and its bytes so far are left as zeros.
Writer::Packed Writer::ReadAgain(Batch batch,
                                 std::span<const std::shared_ptr<const Reread>> rereads) {
  for (const Batch::LaterRead& read : batch.later_reads) {
    const ByteSpan room = ByteSpan(batch.input).subspan(read.offset, read.size);
    if (read.failed && !read_error_) {
      read_error_ = ReturningErrors([&] { (*rereads[read.reread])(read.reread_offset, room); });
    }
    if (read_error_) std::ranges::fill(room, 0);
  }
  batch.later_reads.clear();
  batch.reads_step.reset();
  return Pack(std::move(batch), level_);
}

void Writer::StartBatch(Buffer input) {
  batch_.input = std::move(input);
  piece_start_ = 0;
  if (spare_lists_.empty()) return;
  Lists& lists = spare_lists_.back();
  batch_.segments = std::move(lists.segments);
  batch_.later_reads = std::move(lists.later_reads);
  batch_.kept = std::move(lists.kept);
  batch_.checks = std::move(lists.checks);
  batch_.marks = std::move(lists.marks);
  batch_handlers_ = std::move(lists.handlers);
  spare_lists_.pop_back();
}

// The lists of a stored batch serve the next ones, so that a batch allocates none of them anew.
void Writer::KeepLists(Packed& packed, std::vector<PositionHandler>& handlers) {
  Lists& lists = spare_lists_.emplace_back(std::move(packed.lists));
  lists.segments.clear();
  lists.later_reads.clear();
  packed.kept.clear();
  lists.kept = std::move(packed.kept);
  packed.checks.clear();
  lists.checks = std::move(packed.checks);
  packed.marks.clear();
  lists.marks = std::move(packed.marks);
  handlers.clear();
  lists.handlers = std::move(handlers);
}

// The jobs that read a stream are the first to touch their batches' pages. Made one by one as the
// batches were, each new buffer changed the program's map of its memory while the jobs before were
// reading into theirs, and held up all of their page faults: a long stream's first batches took
// five to ten times as long to read as the later ones. So the whole depth is made before its jobs
// begin, and only once for the writer (see KeepSpare); the pages are still first touched where
// the jobs fill them.
void Writer::MakeHandOverBuffers() {
  // The open batch takes one too. The host may give a new one memory that was in use before, so
  // the next EmptyLongSpares takes it as used.
  const size_t wanted = Depth(/*handing_over=*/true) + 1;
  for (size_t held = long_spares_.size() + (FitsShortBatch(batch_.input) ? 0 : 1); held < wanted;
       ++held) {
    long_spares_.emplace_back().reserve(kLongBatch.output);
  }
}

// In a long stream a long spare, where there is one, so that the short ones stay for the short
// streams after it.
Buffer Writer::TakeSpare() {
  std::vector<Buffer>& from = long_stream_ && !long_spares_.empty() ? long_spares_ : spare_;
  Buffer buffer;
  if (!from.empty()) {
    buffer = std::move(from.back());
    from.pop_back();
  }
  emptied_ = std::min(emptied_, long_spares_.size());
  buffer.reserve(RoomOf(long_stream_).output);
  return buffer;
}

// The buffers of long batches are kept for the next long stream, as many as one takes. Each is a
// mapping of its own, and making and letting go of them for every long stream changed the
// program's map of its memory as often, which held up the page faults of all the other threads.
// Their pages stay for a few short batches after a long stream, so that the jobs that read a long
// stream that follows straight after fault in none; then they go back to the host, the mappings
// staying, so that between long streams the writer holds no more memory than short batches take.
void Writer::KeepSpare(Buffer buffer) {
  buffer.clear();
  if (FitsShortBatch(buffer)) {
    spare_.push_back(std::move(buffer));
    return;
  }
  if (long_spares_.size() > Depth(/*handing_over=*/true)) return;
  if (!long_stream_ && short_batches_to_empty_ == 0) {
    platform::ReleasePages(buffer.data(), buffer.capacity());
    emptied_ = long_spares_.size() + 1;
  }
  long_spares_.push_back(std::move(buffer));
}

// Those that long streams have used since the last time; no long batch is in flight any more.
void Writer::EmptyLongSpares() {
  for (Buffer& buffer : std::span(long_spares_).subspan(emptied_)) {
    platform::ReleasePages(buffer.data(), buffer.capacity());
  }
  emptied_ = long_spares_.size();
}

// The open piece's bytes so far move to the start of a new batch.
void Writer::CarryOpenPiece() {
  Buffer carried = TakeSpare();
  AppendBytes(carried, ConstByteSpan(batch_.input).subspan(piece_start_));
  batch_.input.resize(piece_start_);
  // Its reads, which are still to be made, go with it.
  std::vector<Batch::LaterRead> carried_reads;
  std::vector<std::shared_ptr<const Reread>> carried_rereads;
  for (Batch::LaterRead& read : batch_.later_reads) {
    if (read.offset + read.size <= piece_start_) continue;
    // What lies before the open piece stays.
    const size_t staying = piece_start_ > read.offset ? piece_start_ - read.offset : 0;
    Batch::LaterRead moving = read;
    moving.medium_offset += staying;
    moving.offset = read.offset + staying - piece_start_;
    moving.size -= staying;
    moving.reread_offset += staying;
    read.size = staying;
    const std::shared_ptr<const Reread>& reread = batch_.rereads[read.reread];
    if (carried_rereads.empty() || carried_rereads.back() != reread) {
      carried_rereads.push_back(reread);
    }
    moving.reread = carried_rereads.size() - 1;
    carried_reads.push_back(moving);
  }
  std::erase_if(batch_.later_reads, [](const Batch::LaterRead& read) { return read.size == 0; });
  Submit();
  KeepSpare(std::exchange(batch_.input, std::move(carried)));
  batch_.later_reads = std::move(carried_reads);
  batch_.rereads = std::move(carried_rereads);
}

// A piece ends where it has reached its size or its stream ends; it holds the batch's input from
// `piece_start_` on.
void Writer::EndPiece(Batch::Step step) {
  batch_.segments.push_back({step, piece_start_, batch_.input.size() - piece_start_});
  piece_start_ = batch_.input.size();
  if (++stream_pieces_ == kPiecesOfALongBatch && step == Batch::Step::kPiece) {
    // The batch that holds the piece was given a short batch's room: it goes as it is, and the
    // next one takes a long batch's, rather than growing into it byte by byte.
    SubmitIfFull();
    long_stream_ = true;
    short_batches_to_empty_ = 0;
    // The open batch was given a short spare; a long one takes its place.
    if (batch_.input.empty()) KeepSpare(std::exchange(batch_.input, TakeSpare()));
  }
  SubmitIfFull();
}

void Writer::AddRaw(ConstByteSpan bytes, bool may_submit) {
  Buffer& input = batch_.input;
  std::vector<Batch::Segment>& segments = batch_.segments;
  if (!segments.empty() && segments.back().step == Batch::Step::kRaw &&
      segments.back().offset + segments.back().length == input.size()) {
    segments.back().length += bytes.size();
  } else {
    segments.push_back({Batch::Step::kRaw, input.size(), bytes.size()});
  }
  AppendBytes(input, bytes);
  if (may_submit) SubmitIfFull();
}

void Writer::SubmitIfFull() {
  if (batch_.input.size() + batch_.placed_bytes < RoomOf(long_stream_).size) return;
  auto half_written = HalfWritten();
  Submit();
  half_written.Dismiss();
}

// Only between pieces: the open one, if any, has no bytes yet. All that may fail comes before the
// batch goes to its job, so that a failure leaves it, and the lists of the batches in flight, as
// they were: one entry in each for every job.
void Writer::Submit() {
  if (batch_.segments.empty()) return;
  while (packed_.size() >= Depth(handing_over_)) StoreOldest();
  // The output takes the input's buffer. A batch that a stream made long on the way may have begun
  // with a short batch's room.
  Allocates();
  batch_.input.reserve(batch_.input.size() + batch_.placed_bytes + kOutputSlack);
  batch_.marks.reserve(batch_handlers_.size());
  batch_.checks.reserve(std::ranges::count_if(batch_.segments, [](const Batch::Segment& segment) {
    return segment.step != Batch::Step::kRaw && segment.step != Batch::Step::kMark;
  }));
  Allocates();
  Buffer next = TakeSpare();
  // The job's batch is held apart, so that it comes back should the job not start.
  Allocates();
  const auto held = std::make_shared<Batch>();
  InFlight in_flight;
  if (!batch_.later_reads.empty()) {
    Allocates();
    in_flight.reads_step = std::make_shared<platform::SharedStep>();
    in_flight.reads = batch_.later_reads;
    in_flight.input = batch_.input;
  }
  Allocates();
  waiting_handlers_.emplace_back();
  try {
    Allocates();
    in_flight_.push_back(std::move(in_flight));
  } catch (...) {
    waiting_handlers_.pop_back();
    throw;
  }
  InFlight& flight = in_flight_.back();
  flight.rereads = std::move(batch_.rereads);
  batch_.reads_step = flight.reads_step;
  *held = std::exchange(batch_, {});
  try {
    Allocates();
    packed_.Submit([level = level_, held] { return Pack(std::move(*held), level); });
  } catch (...) {
    batch_ = std::move(*held);
    batch_.reads_step.reset();
    batch_.rereads = std::move(flight.rereads);
    in_flight_.pop_back();
    waiting_handlers_.pop_back();
    throw;
  }
  waiting_handlers_.back() = std::exchange(batch_handlers_, {});
  StartBatch(std::move(next));
  if (!long_stream_ && short_batches_to_empty_ > 0 && --short_batches_to_empty_ == 0) {
    EmptyLongSpares();
  }
  // What is ready already goes out now, so that the output keeps pace with the jobs. Not where the
  // jobs read the stream: this thread then keeps up with the pool easily, but once the oldest job
  // has held it up, the others are done too, and writing out all of them before the next job is
  // handed over left the pool without work.
  if (!handing_over_) {
    while (packed_.IsReady()) StoreOldest();
  }
}

// What is kept of the batch goes with its job, even where the job failed. A batch that is not
// stored whole fails the writer.
void Writer::StoreOldest() {
  auto half_written = HalfWritten();
  std::vector<PositionHandler> handlers = std::move(waiting_handlers_.front());
  waiting_handlers_.pop_front();
  const std::vector<std::shared_ptr<const Reread>> rereads = std::move(in_flight_.front().rereads);
  in_flight_.pop_front();
  Packed packed = packed_.Take();
  if (packed.unread) packed = ReadAgain(std::move(*packed.unread), rereads);
  const uint64_t start = output_position_ + output_.size();
  PutChecks(packed);
  Append(packed.output);
  for (size_t index = 0; index < handlers.size(); ++index) {
    handlers[index](start + packed.marks[index]);
  }
  KeepSpare(std::move(packed.output));
  KeepLists(packed, handlers);
  half_written.Dismiss();
}

void Writer::PutChecks(Packed& packed) {
  for (const Check& check : packed.checks) {
    if (check.ends_stream) {
      std::ranges::copy(BytesOf(le32(stored_crc_)), packed.output.begin() + check.place);
      stored_crc_ = 0;
      stored_first_piece_ = true;
    } else {
      // Most streams are one piece, and joining two checks costs far more than taking one.
      stored_crc_ = std::exchange(stored_first_piece_, false)
                        ? check.crc
                        : Crc32Combine(stored_crc_, check.crc, check.length);
    }
  }
}

std::shared_ptr<file_backup_stream::raw_data> Writer::LendBuffer(size_t size) {
  if (!lent_ || lent_.use_count() > 1 || lent_->whole().size() < size) {
    lent_ = std::make_shared<file_backup_stream::raw_data>(size);
  }
  lent_->offset = 0;
  lent_->length = size;
  return lent_;
}

// A job's output goes to the file as it is, unless it is short: copying it into a buffer of
// its own first costs the ordering thread more than the write saves.
void Writer::Append(ConstByteSpan bytes) {
  if (bytes.size() < kDirectOutput) {
    output_.insert(output_.end(), bytes.begin(), bytes.end());
    if (output_.size() >= kOutputSize) StoreOutput();
    return;
  }
  if (!output_.empty()) StoreOutput();
  stream_write_exact(archive_, bytes);
  ThrowIfError(error_ = archive_.last_error());
  output_position_ += bytes.size();
}

void Writer::StoreOutput() {
  stream_write_exact(archive_, output_);
  ThrowIfError(error_ = archive_.last_error());
  output_position_ += output_.size();
  output_.clear();
}

class DataWriter::Stream final : public file_backup_stream {
 public:
  explicit Stream(DataWriter& owner) : owner_(owner) {}

  std::shared_ptr<raw_data> GetBuffer(size_t size) override {
    return owner_.writer_.LendBuffer(size);
  }
  // What a read handed over needs is the producer's, which may go once the stream is closed: the
  // reads are settled even after a failure.
  ~Stream() override {
    if (owner_.ok()) owner_.SetError(ReturningErrors([this] { owner_.EndStream(); }));
    if (!handed_over_) return;
    const ErrorRef error = ReturningErrors([this] { owner_.writer_.SettleReads(); });
    if (owner_.ok()) owner_.SetError(error);
  }

  void WriteBuffer(std::shared_ptr<raw_data> buffer) override { WriteBytes(buffer->valid()); }
  void WriteBytes(ConstByteSpan bytes) override {
    if (!ok()) return;
    if (owner_.zeroed_) owner_.zeroed_->Add(bytes);
    SetError(ReturningErrors([&] { owner_.WriteToStream(bytes); }));
  }

  bool TakesLaterReads() override { return ok() && owner_.TakesLaterReads(); }
  void WriteLater(size_t size, const Fdisk::ConcurrentRead& read, Reread reread) override {
    if (!ok()) return;
    if (!owner_.TakesLaterReads()) {
      file_backup_stream::WriteLater(size, read, std::move(reread));
      return;
    }
    handed_over_ = true;
    if (ZeroedBytes* const zeroed = owner_.zeroed_) {
      // A read made again here may meet a sector that the user passes over.
      reread = [zeroed, start = zeroed->AddLater(size), inner = std::move(reread)](uint64_t offset,
                                                                                   ByteSpan room) {
        disks::ZeroedReadWatch watch;
        inner(offset, room);
        zeroed->Reread(start + offset, room, watch.Take());
      };
    }
    SetError(ReturningErrors([&] { owner_.writer_.WriteLater(size, read, std::move(reread)); }));
  }

 private:
  DataWriter& owner_;
  bool handed_over_ = false;
};

std::unique_ptr<file_backup_stream> DataWriter::CreateStream(BackupStreamKind kind) {
  if (zeroed_) zeroed_->BeginStream(kind);
  if (ok()) SetError(ReturningErrors([&] { BeginStream(kind); }));
  return ok() ? std::make_unique<Stream>(*this) : nullptr;
}

void DataWriter::PlacePacked(ConstByteSpan packed, std::shared_ptr<const void> keep) {
  if (ok()) SetError(ReturningErrors([&] { writer_.Place(packed, std::move(keep)); }));
}

void DataWriter::BeginStream(BackupStreamKind kind) {
  writer_.CreateStream(static_cast<StreamKind>(kind));
}

}  // namespace Archive
