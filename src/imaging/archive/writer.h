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

  // A buffer for the bytes of a stream. Write copies them, so once its holder has let it go the
  // same buffer serves again, and reading many small files allocates nothing for each.
  std::shared_ptr<file_backup_stream::raw_data> LendBuffer(size_t size);

  const ErrorRef& error() const { return error_; }

 private:
  // The CRC-32 of a piece, or the place in the output for that of the stream that ends there.
  struct Check {
    uint32_t crc = 0;
    size_t length = 0;  // Of the piece.
    bool ends_stream = false;
    size_t place = 0;  // In the output.
  };
  // A run of streams for one job: raw bytes, pieces to deflate, the place of a stream's CRC-32
  // and marks, in order, all taken from one buffer.
  struct Batch {
    enum class Step : uint8_t { kRaw, kPiece, kLastPiece, kCheck, kMark };
    struct Segment {
      Step step;
      size_t offset;
      size_t length;
    };
    Bytes input;
    std::vector<Segment> segments;
    // Empty, to be filled by the job. They are made here, so that the pool's threads allocate
    // nothing that lasts beyond a job, which would leave their memory full of holes.
    Bytes output;
    std::vector<Check> checks;
    std::vector<size_t> marks;
  };
  // What a job makes of a batch: its bytes, the checks of its pieces and where its marks fall,
  // and the batch's input, to be used again. The writer puts each stream's CRC-32 together from
  // those of its pieces, in order.
  struct Packed {
    Bytes output;
    std::vector<Check> checks;
    std::vector<size_t> marks;
    Bytes input;
  };

  static Packed Pack(Batch batch, int level);

  void StartBatch();
  Bytes TakeSpare();
  void KeepSpare(Bytes buffer);
  void CarryOpenPiece();
  void EndPiece(Batch::Step step);
  void AddRaw(ConstByteSpan bytes);
  void SubmitIfFull();
  void Submit();
  void StoreOldest();
  void PutChecks(Packed& packed);
  void Append(ConstByteSpan bytes);
  void StoreOutput();

  o_file& archive_;
  const int level_;
  ErrorRef error_;

  bool in_stream_ = false;
  // Of the stream whose pieces are being stored.
  uint32_t stored_crc_ = 0;
  bool stored_first_piece_ = true;
  size_t piece_start_ = 0;  // In the batch's input.
  // Of the open stream: its pieces so far, and whether they go to long batches.
  size_t stream_pieces_ = 0;
  bool long_stream_ = false;
  Batch batch_;
  std::vector<PositionHandler> batch_handlers_;
  // A job for each core and two more, ready for the first to finish: the thread that feeds the
  // pool sets the pace of a file backup, and more batches would only hold more memory.
  platform::OrderedResults<Packed> packed_{platform::ComputeThreadCount() + 2};
  // Those of each batch in `packed_`, in the same order.
  std::deque<std::vector<PositionHandler>> waiting_handlers_;

  // The buffers of batches that have been stored. Using them again keeps the host's memory from
  // filling with holes between what lasts, such as the items of the tree.
  std::vector<Bytes> spare_;

  std::shared_ptr<file_backup_stream::raw_data> lent_;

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
