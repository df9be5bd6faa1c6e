// Reads an existing set of volumes and continues it in new ones.

#pragma once

#include "imaging/media/multi_file_reader.h"
#include "imaging/media/multi_file_writer.h"

namespace backupmedia {

// Reads, seeks and the size concern the set as it was opened; writes always go to its end, and
// Flush finishes it as MultiFileArchiveWriter does. The existing volumes are never written, so
// destroying the appender without a Flush leaves the archive as it was.
class MultiFileArchiveAppender final : public rio_file {
 public:
  MultiFileArchiveAppender(std::unique_ptr<MultiFileArchiveReader> reader,
                           std::unique_ptr<ExtendedFileSpace> space,
                           std::unique_ptr<MultiFileArchiveCallBack> callback,
                           const VolumeOptions& options);

  size_t Read(ByteSpan buffer) override;
  size_t Write(ConstByteSpan data) override;
  void Flush() override;
  uint64_t GetSize() override { return reader_->GetSize(); }
  uint64_t SeekSet(uint64_t position) override { return reader_->SeekSet(position); }
  uint64_t SeekCur(int64_t offset) override { return reader_->SeekCur(offset); }
  uint64_t SeekEnd(int64_t offset) override { return reader_->SeekEnd(offset); }
  void SetSize(uint64_t /*size*/) override { SetError(FileError::kNotSupported); }
  void QueryExtension(FileRequest& request) override;

 private:
  std::unique_ptr<MultiFileArchiveReader> reader_;
  MultiFileArchiveWriter writer_;
};

// Returns null, with `error` set, on failure. A set of format B gives kNotSupported, and with
// staged appends one whose end was cut off the error that names its file.
std::unique_ptr<MultiFileArchiveAppender> OpenMultiFileArchiveAppender(
    i_dir& root, std::u16string_view name, std::unique_ptr<MultiFileArchiveCallBack> read_callback,
    std::unique_ptr<MultiFileArchiveCallBack> write_callback, const VolumeOptions& options,
    ErrorRef& error);

}  // namespace backupmedia
