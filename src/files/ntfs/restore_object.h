// Applies a backup (see backup_object.h) to a file or directory that exists. The pieces may be cut
// anywhere. Object ids are not restored, and encrypted data is kCreate. A stream with holes is
// written sparse, with the same holes, and the streams of a compressed file are compressed where
// the volume allows it.

#pragma once

#include "files/driver/driver_objects.h"
#include "files/ntfs/ntfs_file.h"
#include "files/ntfs/packed_stream.h"

namespace ntfs {

class RestoreObject final : public FileSystemDriver::RestoreObject {
 public:
  // `file` is the target as an open file, and null for a directory.
  RestoreObject(const NTFSFileObject& target, NTFSFile* file, const RestoreOptions& options)
      : target_(target), file_(file), options_(options) {}

  void Consume(BackupStreamKind kind, ConstByteSpan piece) override;
  // kDamaged when the backup ends inside a record.
  void Finish() override;

 private:
  // The Windows backup stream whose header has been read.
  struct Stream {
    WindowsStreamHeader header;
    Bytes name = {};
    bool begun = false;
    uint64_t position = 0;  // In its content.
    Bytes collected = {};   // Content that is needed in one piece.
  };

  void RestoreAttributes(ConstByteSpan piece);
  void CollectTimes(ConstByteSpan piece);
  void RestoreTimes();
  void RestoreWindowsStreams(ConstByteSpan piece);
  void BeginStream();
  void TakeContent(ConstByteSpan content);
  void EndStream();
  void WriteData(uint64_t offset, ConstByteSpan data);
  void WriteContents(uint64_t offset, ConstByteSpan data);
  void BeginPacked(bool sparse);
  void EndPacked();

  const NTFSFileObject target_;
  NTFSFile* const file_;
  const RestoreOptions options_;

  Bytes attributes_;
  Bytes times_;
  Bytes header_;
  std::optional<Stream> stream_;
  std::u16string data_name_;  // The attribute to which data goes.
  uint64_t plain_position_ = 0;
  uint32_t file_attributes_ = 0;        // As the backup has them.
  bool data_written_ = false;           // To the present stream, plainly.
  std::optional<PackedStream> packed_;  // Of the stream that data goes to.
};

}  // namespace ntfs
