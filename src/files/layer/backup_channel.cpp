/*
 * Copies bytes from the writer's thread straight into the reader's buffer: whichever side comes
 * first leaves a record on its own stack and sleeps, and the other works against it. On top of
 * that, a kind byte opens each stream, its data follows, and destroying the stream object closes
 * it. Each end keeps a state that allows one open stream at a time.
 */
#include "files/layer/backup_channel.h"

using Side = BackupChannel::Side;
using enum ChannelEndState;

bool BackupChannel::Transfer(Side side, ByteSpan& bytes) {
  if (bytes.empty()) return true;
  const MutexGuard guard(mutex_);
  if (pending_ && !pending_->open) {
    WakeOtherThan(side);
    return false;
  }
  // The smaller span decides: a writer with 10 bytes that meets a reader wanting 4 wakes it after
  // 4, then waits below with the other 6.
  if (pending_) {
    ByteSpan& from = side == Side::kWriter ? bytes : pending_->bytes;
    ByteSpan& to = side == Side::kWriter ? pending_->bytes : bytes;
    const size_t count = std::min(from.size(), to.size());
    std::memcpy(to.data(), from.data(), count);
    from = from.subspan(count);
    to = to.subspan(count);
    if (pending_->bytes.empty()) WakeOtherThan(side);
    if (bytes.empty()) return true;
  }
  Pending own{bytes, true};
  Wait(side, own);
  bytes = own.bytes;
  return own.open;
}

void BackupChannel::Close(Side side) {
  const MutexGuard guard(mutex_);
  if (pending_) {
    pending_->open = false;
    return WakeOtherThan(side);
  }
  // With nobody waiting, the close itself waits until the other side's next Close or non-empty
  // Transfer takes it.
  Pending close_mark{{}, false};
  Wait(side, close_mark);
}

void BackupChannel::WakeOtherThan(Side side) {
  // Cleared before the post, since the record lies on the sleeper's stack and is gone once its
  // call returns.
  pending_ = nullptr;
  SemaphorePost(side == Side::kWriter ? reader_turn_ : writer_turn_);
}

void BackupChannel::Wait(Side side, Pending& own) {
  pending_ = &own;
  const MutexReleaseGuard release(mutex_);
  SemaphoreWait(side == Side::kWriter ? writer_turn_ : reader_turn_);
}

namespace {

// One side's hold on the present stream.
class OpenStream {
 public:
  OpenStream(BackupChannel& channel, Side side, ChannelEndState& state)
      : channel_(channel), side_(side), state_(state) {
    state_ = kInStream;
  }
  OpenStream(const OpenStream&) = delete;
  OpenStream& operator=(const OpenStream&) = delete;
  ~OpenStream() {
    // A side that has seen the other's close must not close too: the next kind byte would meet
    // that mark and end the sequence.
    if (open_) channel_.Close(side_);
    state_ = kBetweenStreams;
  }

  // The count of bytes moved; none once the other side has closed the stream.
  size_t Transfer(ByteSpan bytes) {
    ByteSpan left = bytes;
    // Bytes moved before a close still count: 30 of 100 gives 30, then 0.
    open_ = open_ && channel_.Transfer(side_, left);
    return bytes.size() - left.size();
  }

 private:
  BackupChannel& channel_;
  const Side side_;
  ChannelEndState& state_;
  bool open_ = true;
};

bool TransferKind(BackupChannel& channel, Side side, BackupStreamKind& kind) {
  ByteSpan byte = WritableBytesOf(kind);
  return channel.Transfer(side, byte);
}

}  // namespace

class FileWriter::OutputFile final : public file_backup_stream {
 public:
  explicit OutputFile(FileWriter& writer)
      : stream_(writer.channel_, Side::kWriter, writer.state_) {}

  void WriteBuffer(std::shared_ptr<raw_data> buffer) override {
    if (ok()) stream_.Transfer(buffer->valid());
  }

 private:
  OpenStream stream_;
};

std::unique_ptr<file_backup_stream> FileWriter::CreateStream(BackupStreamKind kind) {
  if (failed()) return nullptr;
  if (state_ != kBetweenStreams) {
    SetError(FileError::kNotSupported);
    return nullptr;
  }
  if (TransferKind(channel_, Side::kWriter, kind)) return std::make_unique<OutputFile>(*this);
  state_ = kEnded;
  SetError(kChannelClosedError);
  return nullptr;
}

void FileWriter::Close(const ErrorRef& error) {
  if (state_ != kBetweenStreams) return;
  state_ = kEnded;
  // Stored first, because the reader takes it as soon as it sees the close.
  channel_.writer_error = error;
  channel_.Close(Side::kWriter);
}

class FileReader::InputFile final : public i_file {
 public:
  explicit InputFile(FileReader& reader) : stream_(reader.channel_, Side::kReader, reader.state_) {}

  size_t Read(ByteSpan buffer) override { return ok() ? stream_.Transfer(buffer) : 0; }

 private:
  OpenStream stream_;
};

std::unique_ptr<i_file> FileReader::NextStream(BackupStreamKind& kind) {
  kind = BackupStreamKind::kNone;
  if (failed() || state_ == kEnded) return nullptr;
  if (state_ == kInStream) {
    SetError(FileError::kNotSupported);
    return nullptr;
  }
  if (TransferKind(channel_, Side::kReader, kind)) return std::make_unique<InputFile>(*this);
  state_ = kEnded;
  // This is NoError after a regular end, so a null result alone does not mean failure.
  SetError(channel_.writer_error);
  return nullptr;
}

void FileReader::Close() {
  if (state_ != kBetweenStreams) return;
  state_ = kEnded;
  channel_.Close(Side::kReader);
}
