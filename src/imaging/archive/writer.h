// Appends streams to an archive. They are compressed on all cores; the bytes do not depend on how
// many there are.
#pragma once

#include <deque>
#include <functional>
#include <vector>

#include "files/layer/backup_stream.h"
#include "imaging/archive/deflater.h"
#include "imaging/archive/format.h"
#include "platform/compute.h"

namespace Archive {

// Throws the file's errors. Nobody knows how much of a failed write has arrived, so from then on
// every call throws that error again.
//
// Streams are deflated on the compute pool, many short ones to one job and a long one in pieces;
// the jobs' output is stored in the order of the calls. So a position is known only once all that
// comes before it has been deflated: `Position` waits for that, `AtPosition` does not.
class Writer {
 public:
  using PositionHandler = std::function<void(uint64_t position)>;

  // The file stands at `position`. `compression` is that of a point record.
  Writer(o_file& archive, uint64_t position, uint32_t compression);

  // Ends the open stream, if there is one.
  void CreateStream(StreamKind kind);
  void Write(ConstByteSpan content);
  void CloseStream();
  void WriteStream(StreamKind kind, ConstByteSpan content);

  // These end the open stream.
  void WriteRaw(ConstByteSpan bytes);
  uint64_t Position();
  // Hands the position where the next stream begins to `handler`, on this thread, once it is
  // known: at the latest in the next `Position`, `Drain` or `Close`. Whatever the handler touches
  // must live until then. After an error the handler may never be called.
  void AtPosition(PositionHandler handler);
  // Stores all that was written so far and calls the handlers that wait.
  void Drain();

  // Stores everything on the medium. This finishes a set of volumes, so it must come last.
  void Close();

  const ErrorRef& error() const { return error_; }

 private:
  // A run of streams for one job: raw bytes, pieces to deflate and marks, in order, all taken
  // from one buffer.
  struct Batch {
    enum class Step : uint8_t { kRaw, kPiece, kLastPiece, kMark };
    struct Segment {
      Step step;
      size_t offset;
      size_t length;
    };
    Bytes input;
    std::vector<Segment> segments;
  };
  // What a job makes of a batch: its bytes, and where its marks fall in them.
  struct Packed {
    Bytes output;
    std::vector<size_t> marks;
  };

  static Packed Pack(const Batch& batch, int level);

  void EndPiece(Batch::Step step);
  void AddRaw(ConstByteSpan bytes);
  void SubmitIfFull();
  void Submit();
  void StoreOldest();
  void Append(ConstByteSpan bytes);
  void StoreOutput();

  o_file& archive_;
  const int level_;
  ErrorRef error_;

  bool in_stream_ = false;
  uint32_t crc_ = 0;
  size_t piece_start_ = 0;  // In the batch's input.
  Batch batch_;
  std::vector<PositionHandler> batch_handlers_;
  platform::OrderedResults<Packed> packed_;
  // Those of each batch in `packed_`, in the same order.
  std::deque<std::vector<PositionHandler>> waiting_handlers_;

  Bytes output_;
  uint64_t output_position_;
};

// Takes an entry's backup streams into the archive.
class DataWriter : public file_backup_writer {
 public:
  explicit DataWriter(Writer& writer) : writer_(writer) {}

  std::unique_ptr<file_backup_stream> CreateStream(BackupStreamKind kind) final;

 protected:
  // They throw.
  virtual void BeginStream(BackupStreamKind kind);
  virtual void WriteToStream(ConstByteSpan bytes) { writer_.Write(bytes); }
  virtual void EndStream() { writer_.CloseStream(); }

  Writer& writer_;

 private:
  class Stream;
};

}  // namespace Archive
