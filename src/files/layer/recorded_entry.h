// An entry's sequence of streams held in memory, for a copy that can let its source and its target
// take turns on one thread: a small entry then costs neither a thread nor a meeting of two for
// each of its streams (see BackupChannel).
#pragma once

#include <vector>

#include "files/layer/backup_stream.h"

// The producer's end. A sequence that grows past `limit` bytes is dropped, and the writer fails
// with kOutOfMemory: the producer stops, and the caller copies the entry another way.
class RecordedEntry final : public file_backup_writer {
 public:
  explicit RecordedEntry(size_t limit) : limit_(limit) {}

  std::unique_ptr<file_backup_stream> CreateStream(BackupStreamKind kind) override;
  // Ends the sequence. With an error the reader fails at its end too, and does not take the
  // sequence for a whole one.
  void Close(const ErrorRef& error = NoError);
  bool overflowed() const { return overflowed_; }

  // The consumer's end, which reads the sequence once it is closed.
  class Replay;

 private:
  class Stream;
  struct Recorded {
    BackupStreamKind kind;
    Bytes bytes;
  };

  // False, and all is dropped, past the limit.
  bool Append(ConstByteSpan bytes);

  const size_t limit_;
  size_t size_ = 0;
  bool overflowed_ = false;
  bool in_stream_ = false;
  bool closed_ = false;
  ErrorRef producer_error_;
  std::vector<Recorded> streams_;
};

class RecordedEntry::Replay final : public file_backup_reader {
 public:
  explicit Replay(const RecordedEntry& entry) : entry_(entry) {}

  std::unique_ptr<i_file> NextStream(BackupStreamKind& kind) override;

 private:
  class Input;

  const RecordedEntry& entry_;
  size_t next_ = 0;
};
