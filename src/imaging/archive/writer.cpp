#include "imaging/archive/writer.h"

#include <optional>

#include "imaging/archive/errors.h"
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
// about as long as it takes to read the piece. Its buffers are given back when the stream ends.
constexpr size_t kPiecesOfALongBatch = 4;
constexpr BatchRoom kLongBatch = RoomFor(kPiecesOfALongBatch * kPieceSize);

const BatchRoom& RoomOf(bool long_stream) { return long_stream ? kLongBatch : kShortBatch; }

bool FitsShortBatch(const Bytes& buffer) { return buffer.capacity() <= kShortBatch.output; }

constexpr size_t kOutputSize = 256 * kKiB;
constexpr uint32_t kBestCompression = 10;

int LevelOf(uint32_t compression) {
  if (compression > kBestCompression) throw Common::Error(FileError::kCreate);
  return static_cast<int>(std::max(compression, 1u)) - 1;
}

}  // namespace

Writer::Writer(o_file& archive, uint64_t position, uint32_t compression)
    : archive_(archive), level_(LevelOf(compression)), output_position_(position) {
  StartBatch();
}

void Writer::CreateStream(StreamKind kind) {
  CloseStream();
  AddRaw(BytesOf(kind));
  in_stream_ = true;
  piece_start_ = batch_.input.size();
}

void Writer::Write(ConstByteSpan content) {
  ThrowIfError(error_);
  while (!content.empty()) {
    if (batch_.input.size() - piece_start_ == kPieceSize) EndPiece(Batch::Step::kPiece);
    const size_t room = kPieceSize - (batch_.input.size() - piece_start_);
    const ConstByteSpan part = content.first(std::min(content.size(), room));
    if (piece_start_ > 0 && batch_.input.size() + part.size() > RoomOf(long_stream_).input) {
      CarryOpenPiece();
    }
    batch_.input.insert(batch_.input.end(), part.begin(), part.end());
    content = content.subspan(part.size());
  }
}

void Writer::CloseStream() {
  ThrowIfError(error_);
  if (!std::exchange(in_stream_, false)) return;
  ScopeExit half_written([this] { error_ = error_ ? error_ : out_of_memory_error(); });
  EndPiece(Batch::Step::kLastPiece);
  batch_.segments.push_back({Batch::Step::kCheck, 0, 0});
  stream_pieces_ = 0;
  if (std::exchange(long_stream_, false)) {
    std::erase_if(spare_, [](const Bytes& buffer) { return !FitsShortBatch(buffer); });
  }
  SubmitIfFull();
  half_written.Dismiss();
}

void Writer::WriteStream(StreamKind kind, ConstByteSpan content) {
  CreateStream(kind);
  Write(content);
  CloseStream();
}

void Writer::WriteRaw(ConstByteSpan bytes) {
  CloseStream();
  AddRaw(bytes);
}

uint64_t Writer::Position() {
  Drain();
  return output_position_ + output_.size();
}

void Writer::AtPosition(PositionHandler handler) {
  CloseStream();
  batch_.segments.push_back({Batch::Step::kMark, 0, 0});
  batch_handlers_.push_back(std::move(handler));
}

void Writer::Drain() {
  CloseStream();
  ScopeExit half_written([this] { error_ = error_ ? error_ : out_of_memory_error(); });
  Submit();
  while (!packed_.empty()) StoreOldest();
  half_written.Dismiss();
}

void Writer::Close() {
  Drain();
  StoreOutput();
  archive_.Flush();
  ThrowIfError(error_ = archive_.last_error());
}

Writer::Packed Writer::Pack(Batch batch, int level) {
  // Each core keeps its own: making one costs more than deflating a short stream.
  thread_local std::optional<Deflater> deflater;
  if (!deflater || deflater->level() != level) deflater.emplace(level);
  Packed packed{.output = std::move(batch.output),
                .checks = std::move(batch.checks),
                .marks = std::move(batch.marks)};
  for (const Batch::Segment& segment : batch.segments) {
    const ConstByteSpan bytes = ConstByteSpan(batch.input).subspan(segment.offset, segment.length);
    switch (segment.step) {
      case Batch::Step::kRaw:
        packed.output.insert(packed.output.end(), bytes.begin(), bytes.end());
        break;
      case Batch::Step::kPiece:
      case Batch::Step::kLastPiece:
        packed.checks.push_back({.crc = Crc32(bytes), .length = bytes.size()});
        deflater->Compress(bytes, segment.step == Batch::Step::kLastPiece, packed.output);
        break;
      case Batch::Step::kCheck:
        packed.checks.push_back({.ends_stream = true, .place = packed.output.size()});
        packed.output.resize(packed.output.size() + sizeof(le32));
        break;
      case Batch::Step::kMark:
        packed.marks.push_back(packed.output.size());
        break;
    }
  }
  packed.input = std::move(batch.input);
  return packed;
}

void Writer::StartBatch() {
  batch_.input = TakeSpare();
  batch_.output = TakeSpare();
  piece_start_ = 0;
}

Bytes Writer::TakeSpare() {
  Bytes buffer;
  if (!spare_.empty()) {
    buffer = std::move(spare_.back());
    spare_.pop_back();
  }
  buffer.reserve(RoomOf(long_stream_).output);
  return buffer;
}

// Outside a long stream, the buffers of its batches go back to the host as they come back.
void Writer::KeepSpare(Bytes buffer) {
  if (!long_stream_ && !FitsShortBatch(buffer)) return;
  buffer.clear();
  spare_.push_back(std::move(buffer));
}

// The open piece's bytes so far move to the start of a new batch.
void Writer::CarryOpenPiece() {
  Bytes carried = TakeSpare();
  const auto open = batch_.input.begin() + static_cast<ptrdiff_t>(piece_start_);
  carried.assign(open, batch_.input.end());
  batch_.input.erase(open, batch_.input.end());
  Submit();
  KeepSpare(std::exchange(batch_.input, std::move(carried)));
}

// A piece ends where it has reached its size or its stream ends; it holds the batch's input from
// `piece_start_` on.
void Writer::EndPiece(Batch::Step step) {
  batch_.segments.push_back({step, piece_start_, batch_.input.size() - piece_start_});
  piece_start_ = batch_.input.size();
  if (++stream_pieces_ == kPiecesOfALongBatch) long_stream_ = true;
  SubmitIfFull();
}

void Writer::AddRaw(ConstByteSpan bytes) {
  Bytes& input = batch_.input;
  std::vector<Batch::Segment>& segments = batch_.segments;
  if (!segments.empty() && segments.back().step == Batch::Step::kRaw &&
      segments.back().offset + segments.back().length == input.size()) {
    segments.back().length += bytes.size();
  } else {
    segments.push_back({Batch::Step::kRaw, input.size(), bytes.size()});
  }
  input.insert(input.end(), bytes.begin(), bytes.end());
  SubmitIfFull();
}

void Writer::SubmitIfFull() {
  if (batch_.input.size() < RoomOf(long_stream_).size) return;
  ScopeExit half_written([this] { error_ = error_ ? error_ : out_of_memory_error(); });
  Submit();
  half_written.Dismiss();
}

// Only between pieces: the open one, if any, has no bytes yet.
void Writer::Submit() {
  if (batch_.segments.empty()) return;
  if (packed_.full()) StoreOldest();
  // A batch that a stream made long on the way may have begun with a short batch's room.
  batch_.output.reserve(batch_.input.size() + kOutputSlack);
  batch_.marks.reserve(batch_handlers_.size());
  batch_.checks.reserve(std::ranges::count_if(batch_.segments, [](const Batch::Segment& segment) {
    return segment.step != Batch::Step::kRaw && segment.step != Batch::Step::kMark;
  }));
  waiting_handlers_.push_back(std::exchange(batch_handlers_, {}));
  packed_.Submit([level = level_, batch = std::exchange(batch_, {})]() mutable {
    return Pack(std::move(batch), level);
  });
  StartBatch();
  // What is ready already goes out now, so that the output keeps pace with the jobs.
  while (packed_.IsReady()) StoreOldest();
}

void Writer::StoreOldest() {
  Packed packed = packed_.Take();
  const std::vector<PositionHandler> handlers = std::move(waiting_handlers_.front());
  waiting_handlers_.pop_front();
  const uint64_t start = output_position_ + output_.size();
  PutChecks(packed);
  Append(packed.output);
  for (size_t index = 0; index < handlers.size(); ++index) {
    handlers[index](start + packed.marks[index]);
  }
  KeepSpare(std::move(packed.input));
  KeepSpare(std::move(packed.output));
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

void Writer::Append(ConstByteSpan bytes) {
  if (output_.empty() && bytes.size() >= kOutputSize) {
    stream_write_exact(archive_, bytes);
    ThrowIfError(error_ = archive_.last_error());
    output_position_ += bytes.size();
    return;
  }
  output_.insert(output_.end(), bytes.begin(), bytes.end());
  if (output_.size() >= kOutputSize) StoreOutput();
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
  ~Stream() override {
    if (owner_.ok()) owner_.SetError(ReturningErrors([this] { owner_.EndStream(); }));
  }

  void WriteBuffer(std::shared_ptr<raw_data> buffer) override {
    if (ok()) SetError(ReturningErrors([&] { owner_.WriteToStream(buffer->valid()); }));
  }

 private:
  DataWriter& owner_;
};

std::unique_ptr<file_backup_stream> DataWriter::CreateStream(BackupStreamKind kind) {
  if (ok()) SetError(ReturningErrors([&] { BeginStream(kind); }));
  return ok() ? std::make_unique<Stream>(*this) : nullptr;
}

void DataWriter::BeginStream(BackupStreamKind kind) {
  writer_.CreateStream(static_cast<StreamKind>(kind));
}

}  // namespace Archive
