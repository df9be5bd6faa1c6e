// Carries a sequence of backup streams from one thread to another without storing a byte:
//
//   kind byte | the stream's bytes | close | kind byte | ... | close
//
// Either side may close instead of transferring. Inside a stream that ends or abandons the stream;
// between streams it ends the sequence.
#pragma once

#include "files/layer/backup_stream.h"
#include "runtime/scheduler/mutex.h"
#include "runtime/scheduler/semaphore.h"

// What the writer holds once the reader has gone.
inline constexpr uint32_t kChannelClosedError = 0x4FFFF;

// A meeting place of exactly two threads. Each call waits for the other side.
class BackupChannel {
 public:
  enum class Side { kReader, kWriter };

  // Fills or drains `bytes`, which shrinks to what is left. False if the other side closed first.
  bool Transfer(Side side, ByteSpan& bytes);
  void Close(Side side);

  // Why the writer gave up; valid for the reader once the sequence has ended.
  ErrorRef writer_error;

 private:
  // What the waiting side offers or wants.
  struct Pending {
    ByteSpan bytes;
    bool open;
  };

  void WakeOtherThan(Side side);
  void Wait(Side side, Pending& own);

  Mutex mutex_;
  SemaphoreRecord reader_turn_;
  SemaphoreRecord writer_turn_;
  Pending* pending_ = nullptr;
};

enum class ChannelEndState { kBetweenStreams, kInStream, kEnded };

// Its streams must be destroyed before it is closed.
class FileWriter final : public file_backup_writer {
 public:
  explicit FileWriter(BackupChannel& channel) : channel_(channel) {}
  ~FileWriter() override { Close(); }

  // What the reader no longer wants of a stream is dropped without an error.
  std::unique_ptr<file_backup_stream> CreateStream(BackupStreamKind kind) override;
  // With an error the reader fails too, and does not take the sequence for a whole one.
  void Close(const ErrorRef& error = NoError);

 private:
  class OutputFile;

  BackupChannel& channel_;
  ChannelEndState state_ = ChannelEndState::kBetweenStreams;
};

// Its streams must be destroyed before it is closed.
class FileReader final : public file_backup_reader {
 public:
  explicit FileReader(BackupChannel& channel) : channel_(channel) {}
  ~FileReader() override { Close(); }

  std::unique_ptr<i_file> NextStream(BackupStreamKind& kind) override;
  // Abandons the rest of the sequence.
  void Close();

 private:
  class InputFile;

  BackupChannel& channel_;
  ChannelEndState state_ = ChannelEndState::kBetweenStreams;
};
