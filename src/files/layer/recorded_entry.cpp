#include "files/layer/recorded_entry.h"

#include <algorithm>

class RecordedEntry::Stream final : public file_backup_stream {
 public:
  explicit Stream(RecordedEntry& entry) : entry_(entry) { entry_.in_stream_ = true; }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  ~Stream() override { entry_.in_stream_ = false; }

  void WriteBuffer(std::shared_ptr<raw_data> buffer) override {
    if (ok() && !entry_.Append(buffer->valid())) SetError(FileError::kOutOfMemory);
  }
  void WriteBytes(ConstByteSpan bytes) override {
    if (ok() && !entry_.Append(bytes)) SetError(FileError::kOutOfMemory);
  }

 private:
  RecordedEntry& entry_;
};

std::unique_ptr<file_backup_stream> RecordedEntry::CreateStream(BackupStreamKind kind) {
  if (failed()) return nullptr;
  if (in_stream_ || closed_) {
    SetError(FileError::kNotSupported);
    return nullptr;
  }
  streams_.push_back({kind, {}});
  return std::make_unique<Stream>(*this);
}

void RecordedEntry::Close(const ErrorRef& error) {
  if (closed_) return;
  closed_ = true;
  producer_error_ = error;
}

bool RecordedEntry::Append(ConstByteSpan bytes) {
  if (overflowed_) return false;
  if (bytes.size() > limit_ - size_) {
    overflowed_ = true;
    streams_.clear();
    SetError(FileError::kOutOfMemory);
    return false;
  }
  size_ += bytes.size();
  Bytes& stream = streams_.back().bytes;
  stream.insert(stream.end(), bytes.begin(), bytes.end());
  return true;
}

class RecordedEntry::Replay::Input final : public i_file {
 public:
  explicit Input(ConstByteSpan bytes) : left_(bytes) {}

  size_t Read(ByteSpan buffer) override {
    const size_t count = std::min(buffer.size(), left_.size());
    std::copy_n(left_.begin(), count, buffer.begin());
    left_ = left_.subspan(count);
    return count;
  }

 private:
  ConstByteSpan left_;
};

std::unique_ptr<i_file> RecordedEntry::Replay::NextStream(BackupStreamKind& kind) {
  kind = BackupStreamKind::kNone;
  if (failed()) return nullptr;
  if (!entry_.closed_ || entry_.overflowed_) {
    SetError(FileError::kNotSupported);
    return nullptr;
  }
  if (next_ == entry_.streams_.size()) {
    SetError(entry_.producer_error_);
    return nullptr;
  }
  const Recorded& stream = entry_.streams_[next_++];
  kind = stream.kind;
  return std::make_unique<Input>(stream.bytes);
}
