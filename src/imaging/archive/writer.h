// Appends streams to an archive. Long ones are compressed on all cores; the bytes do not depend on
// how many there are.
#pragma once

#include "files/layer/backup_stream.h"
#include "imaging/archive/deflater.h"
#include "imaging/archive/format.h"
#include "platform/compute.h"

namespace Archive {

// Throws the file's errors. Nobody knows how much of a failed write has arrived, so from then on
// every call throws that error again.
class Writer {
 public:
  // The file stands at `position`. `compression` is that of a point record.
  Writer(o_file& archive, uint64_t position, uint32_t compression);

  // Ends the open stream, if there is one.
  void CreateStream(StreamKind kind);
  void Write(ConstByteSpan content);
  void CloseStream();
  void WriteStream(StreamKind kind, ConstByteSpan content);

  // These two end the open stream.
  void WriteRaw(ConstByteSpan bytes);
  uint64_t Position();

  // Stores everything on the medium. This finishes a set of volumes, so it must come last.
  void Close();

  const ErrorRef& error() const { return error_; }

 private:
  void SubmitPiece();
  void Append(ConstByteSpan bytes);
  void StoreOutput();

  o_file& archive_;
  const int level_;
  Deflater deflater_;
  ErrorRef error_;

  bool in_stream_ = false;
  uint32_t crc_ = 0;
  Bytes piece_;
  platform::OrderedResults<Bytes> compressed_;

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
