#include "imaging/archive/writer.h"

#include "imaging/archive/errors.h"
#include "runtime/base/scope_exit.h"

namespace Archive {

namespace {

constexpr size_t kPieceSize = 256 * kKiB;
constexpr size_t kOutputSize = 256 * kKiB;
constexpr uint32_t kBestCompression = 10;

int LevelOf(uint32_t compression) {
  if (compression > kBestCompression) throw Common::Error(FileError::kCreate);
  return static_cast<int>(std::max(compression, 1u)) - 1;
}

}  // namespace

Writer::Writer(o_file& archive, uint64_t position, uint32_t compression)
    : archive_(archive),
      level_(LevelOf(compression)),
      deflater_(level_),
      output_position_(position) {}

void Writer::CreateStream(StreamKind kind) {
  WriteRaw(BytesOf(kind));
  in_stream_ = true;
  crc_ = 0;
}

void Writer::Write(ConstByteSpan content) {
  ThrowIfError(error_);
  crc_ = Crc32(content, crc_);
  while (!content.empty()) {
    if (piece_.size() == kPieceSize) SubmitPiece();
    const ConstByteSpan part = content.first(std::min(content.size(), kPieceSize - piece_.size()));
    piece_.insert(piece_.end(), part.begin(), part.end());
    content = content.subspan(part.size());
  }
}

void Writer::CloseStream() {
  ThrowIfError(error_);
  if (!std::exchange(in_stream_, false)) return;
  ScopeExit half_written([this] { error_ = error_ ? error_ : out_of_memory_error(); });
  if (compressed_.empty()) {
    deflater_.Compress(piece_, /*is_last=*/true, output_);
  } else {
    Bytes last;
    deflater_.Compress(piece_, /*is_last=*/true, last);
    while (!compressed_.empty()) Append(compressed_.Take());
    Append(last);
  }
  piece_.clear();
  Append(BytesOf(le32(crc_)));
  half_written.Dismiss();
}

void Writer::WriteStream(StreamKind kind, ConstByteSpan content) {
  CreateStream(kind);
  Write(content);
  CloseStream();
}

void Writer::WriteRaw(ConstByteSpan bytes) {
  CloseStream();
  Append(bytes);
}

uint64_t Writer::Position() {
  CloseStream();
  return output_position_ + output_.size();
}

void Writer::Close() {
  CloseStream();
  StoreOutput();
  archive_.Flush();
  ThrowIfError(error_ = archive_.last_error());
}

void Writer::SubmitPiece() {
  ScopeExit half_written([this] { error_ = error_ ? error_ : out_of_memory_error(); });
  if (compressed_.full()) Append(compressed_.Take());
  compressed_.Submit([level = level_, piece = std::exchange(piece_, {})] {
    Bytes output;
    Deflater(level).Compress(piece, /*is_last=*/false, output);
    return output;
  });
  piece_.reserve(kPieceSize);
  half_written.Dismiss();
}

void Writer::Append(ConstByteSpan bytes) {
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
