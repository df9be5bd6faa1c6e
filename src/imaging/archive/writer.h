// Appends streams to an archive. They are compressed on all cores; the bytes do not depend on how
// many there are.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "files/layer/backup_stream.h"
#include "imaging/archive/deflater.h"
#include "imaging/archive/format.h"
#include "platform/compute.h"

namespace Archive {

class ZeroedBytes;

// Throws the file's errors. Nobody knows how much of a failed write has arrived, so from then on
// every call throws that error again.
//
// Streams are deflated on the compute pool, many short ones to one job and a long one in pieces;
// the jobs' output is stored in the order of the calls. So a position is known only once all that
// comes before it has been deflated: `Position` waits for that, `AtPosition` does not.
//
// A long stream may leave the reads of its bytes to the jobs (`WriteLater`), as an image backup
// does, so that the thread that feeds the pool does not pass every byte on. A read that fails in a
// job is made again here, through the way the producer would have read it, once its batch is the
// next to be stored: so the questions about bad sectors still come in order, on this thread.
class Writer {
 public:
  using PositionHandler = std::function<void(uint64_t position)>;
  using Reread = file_backup_stream::Reread;

  // The file stands at `position`. `compression` is that of a point record.
  Writer(o_file& archive, uint64_t position, uint32_t compression);

  // Ends the open stream, if there is one.
  void CreateStream(StreamKind kind);
  void Write(ConstByteSpan content);
  // Appends `size` bytes that the stream's job reads as `read` says. One that fails there is made
  // again by `reread`, on this thread; after a failure of that, the stream's next Write or
  // WriteLater throws it, and so does SettleReads, once. The stream's producer must call
  // SettleReads before whatever `reread` uses goes. Only while TakesLaterReads: otherwise this
  // fails the writer.
  void WriteLater(size_t size, const Fdisk::ConcurrentRead& read, Reread reread);
  // In a long stream: each read of a short one would cost a job more than it saves here.
  bool TakesLaterReads() const { return in_stream_ && long_stream_ && !error_ && !read_error_; }
  // Makes every read handed to the jobs so far, here where a job has not begun it, and throws the
  // failure of a read made again since the last call. After a read that failed, all that was
  // written so far is stored, so that it is made again through `reread` meanwhile. The jobs go on
  // deflating what was read.
  void SettleReads();
  void CloseStream();
  void WriteStream(StreamKind kind, ConstByteSpan content);

  // These end the open stream.
  void WriteRaw(ConstByteSpan bytes);
  // Appends streams that `packer()` packed, which `keep` holds until they are stored.
  void Place(ConstByteSpan packed, std::shared_ptr<const void> keep);
  uint64_t Position();
  // Hands the position where the next stream begins to `handler`, on this thread, once it is
  // known: at the latest in the next `Position`, `Drain` or `Close`. Whatever the handler touches
  // must live until then. After an error the handler may never be called.
  void AtPosition(PositionHandler handler);
  // Stores all that was written so far and calls the handlers that wait.
  void Drain();
  // Drains and puts all of it in the file, so that what the file holds, should the work stop here,
  // no longer depends on how the streams were cut into batches.
  void Settle();

  // Stores everything on the medium. This finishes a set of volumes, so it must come last.
  void Close();

  // A buffer for the bytes of a stream. Write copies them, so once its holder has let it go the
  // same buffer serves again, and reading many small files allocates nothing for each.
  std::shared_ptr<file_backup_stream::raw_data> LendBuffer(size_t size);

  const ErrorRef& error() const { return error_; }

  // Packs streams into the bytes that this writer stores for them, on any thread.
  const std::shared_ptr<const backup_stream_packer>& packer() const { return packer_; }

  // For the tests: after `after` more of the steps of handing a batch to a job that allocate, on
  // this thread, the next one throws std::bad_alloc as though memory had run out; -1 fails none.
  static void FailSubmitAllocation(int after);
  // For the tests: after `after` more of the jobs that read their batch's bytes have allocated, on
  // any thread, the next one's allocation throws std::bad_alloc; -1 fails none. Pending until then.
  static void FailJobAllocation(int after);
  static bool JobAllocationFailurePending();

 private:
  class StreamPacker;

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
    // kPlaced: bytes packed elsewhere, which the job copies from where they lie.
    enum class Step : uint8_t { kRaw, kPiece, kLastPiece, kCheck, kMark, kPlaced };
    struct Segment {
      Step step;
      size_t offset;
      size_t length;
      const uint8_t* placed = nullptr;
    };
    // Bytes of the input that the job reads first.
    struct LaterRead {
      const platform::ConcurrentReader* reader;
      uint64_t medium_offset;  // In bytes.
      size_t offset;
      size_t size;
      uint64_t reread_offset;  // Where `offset` lies in the bytes of the Reread.
      size_t reread = 0;       // In `rereads`.
      bool failed = false;
    };
    Buffer input;
    std::vector<Segment> segments;
    std::vector<LaterRead> later_reads;
    // For this thread only: they are kept apart while the batch is in a job.
    std::vector<std::shared_ptr<const Reread>> rereads;
    // Where there are reads: made by the job, or here should this thread need them first.
    std::shared_ptr<platform::SharedStep> reads_step;
    // What holds the placed bytes, and how many there are.
    std::vector<std::shared_ptr<const void>> kept;
    size_t placed_bytes = 0;
    // Empty, to be filled by the job. They are made here, so that the pool's threads allocate
    // nothing that lasts beyond a job, which would leave their memory full of holes.
    std::vector<Check> checks;
    std::vector<size_t> marks;
  };
  // The lists of a batch that has been stored, emptied, for the next one.
  struct Lists {
    std::vector<Batch::Segment> segments;
    std::vector<Batch::LaterRead> later_reads;
    std::vector<std::shared_ptr<const void>> kept;
    std::vector<Check> checks;
    std::vector<size_t> marks;
    std::vector<PositionHandler> handlers;
  };
  // What a job makes of a batch: its bytes, in the buffer of the batch's input, the checks of its
  // pieces and where its marks fall. The writer puts each stream's CRC-32 together from those of
  // its pieces, in order.
  struct Packed {
    Buffer output;
    std::vector<Check> checks;
    std::vector<size_t> marks;
    // A batch that the job has left as it was, since a read failed.
    std::optional<Batch> unread;
    // The batch's, let go on this thread.
    std::vector<std::shared_ptr<const void>> kept;
    // The batch's segments and reads, done with.
    Lists lists;
  };

  // What this thread keeps of a batch in a job. `reads` and `input` lie in the job's batch, and
  // are touched here only once `reads_step` has been claimed here.
  struct InFlight {
    std::vector<std::shared_ptr<const Reread>> rereads;
    std::shared_ptr<platform::SharedStep> reads_step;
    std::span<Batch::LaterRead> reads;
    ByteSpan input;
  };

  static Packed Pack(Batch batch, int level);
  // False when a read failed.
  static bool ReadAll(std::span<Batch::LaterRead> reads, ByteSpan input);
  static bool MakeReads(platform::SharedStep& step, std::span<Batch::LaterRead> reads,
                        ByteSpan input);
  bool MakeReadsInFlight();
  Packed ReadAgain(Batch batch, std::span<const std::shared_ptr<const Reread>> rereads);

  auto HalfWritten();
  void StartBatch(Buffer input);
  void KeepLists(Packed& packed, std::vector<PositionHandler>& handlers);
  void MakeHandOverBuffers();
  Buffer TakeSpare();
  void KeepSpare(Buffer buffer);
  void EmptyLongSpares();
  template <class Fill>
  void AddToStream(size_t size, Fill&& fill);
  void AddLaterRead(Batch::LaterRead read, const std::shared_ptr<const Reread>& reread);
  void CarryOpenPiece();
  void EndPiece(Batch::Step step);
  void AddRaw(ConstByteSpan bytes, bool may_submit = true);
  void SubmitIfFull();
  void Submit();
  void StoreOldest();
  void PutChecks(Packed& packed);
  void Append(ConstByteSpan bytes);
  void StoreOutput();

  o_file& archive_;
  const int level_;
  const std::shared_ptr<const backup_stream_packer> packer_;
  ErrorRef error_;

  bool in_stream_ = false;
  // Of the stream whose pieces are being stored.
  uint32_t stored_crc_ = 0;
  bool stored_first_piece_ = true;
  size_t piece_start_ = 0;  // In the batch's input.
  // Of the open stream: its pieces so far, whether they go to long batches, and whether its jobs
  // read its bytes.
  size_t stream_pieces_ = 0;
  bool long_stream_ = false;
  bool handing_over_ = false;
  Batch batch_;
  std::vector<PositionHandler> batch_handlers_;
  // A job for each core and two more, ready for the first to finish: the thread that feeds the
  // pool sets the pace of a file backup, and more batches would only hold more memory. More where
  // the jobs read the stream (see Depth).
  platform::OrderedResults<Packed> packed_{2 * platform::ComputeThreadCount() + 2};
  // Those of each batch in `packed_`, in the same order.
  std::deque<std::vector<PositionHandler>> waiting_handlers_;
  std::deque<InFlight> in_flight_;
  // A read made again that failed, for the open stream to throw.
  ErrorRef read_error_;

  // The buffers of batches that have been stored. Using them again keeps the host's memory from
  // filling with holes between what lasts, such as the items of the tree.
  std::vector<Buffer> spare_;
  // Those of long batches (see KeepSpare). The first `emptied_` have given their pages back.
  std::vector<Buffer> long_spares_;
  size_t emptied_ = 0;
  // After a long stream, the short batches still to go to their jobs before its spares give their
  // pages back; none where they have.
  size_t short_batches_to_empty_ = 0;
  std::vector<Lists> spare_lists_;

  std::shared_ptr<file_backup_stream::raw_data> lent_;

  Bytes output_;
  uint64_t output_position_;
};

// Takes an entry's backup streams into the archive.
class DataWriter : public file_backup_writer {
 public:
  explicit DataWriter(Writer& writer) : writer_(writer) {}

  // From now on the streams tell `zeroed` their bytes, to find where zeros went that reads passed
  // over put in place of unreadable sectors. Null: nobody asks.
  void WatchZeros(ZeroedBytes* zeroed) { zeroed_ = zeroed; }

  std::unique_ptr<file_backup_stream> CreateStream(BackupStreamKind kind) final;
  std::shared_ptr<const backup_stream_packer> Packer() override { return writer_.packer(); }
  void PlacePacked(ConstByteSpan packed, std::shared_ptr<const void> keep) final;

 protected:
  // They throw.
  virtual void BeginStream(BackupStreamKind kind);
  virtual void WriteToStream(ConstByteSpan bytes) { writer_.Write(bytes); }
  virtual bool TakesLaterReads() { return writer_.TakesLaterReads(); }
  virtual void EndStream() { writer_.CloseStream(); }

  Writer& writer_;

 private:
  class Stream;

  ZeroedBytes* zeroed_ = nullptr;
};

}  // namespace Archive
