/*
 * Joins a reader and a writer of one volume set into a single stream: reads come from the reader,
 * and writes go to the writer, which continues the set. Each operation takes over the error of the
 * part it used, and does nothing while the stream has failed. The opening function checks the
 * existing set before it creates the space for new volumes.
 */
#include "imaging/media/multi_file_appender.h"

namespace backupmedia {

// The names come through reader_, as `reader` is already moved from; reader_ must therefore be
// declared ahead of writer_.
MultiFileArchiveAppender::MultiFileArchiveAppender(
    std::unique_ptr<MultiFileArchiveReader> reader, std::unique_ptr<ExtendedFileSpace> space,
    std::unique_ptr<MultiFileArchiveCallBack> callback, const VolumeOptions& options)
    : reader_(std::move(reader)),
      writer_(std::move(space), reader_->names(), std::move(callback), options.no_prompt) {
  writer_.ContinueSet(reader_->set().set_identifier, reader_->VolumeSizes(), options.stage_appends);
}

size_t MultiFileArchiveAppender::Read(ByteSpan buffer) {
  if (failed()) return 0;
  const size_t count = reader_->Read(buffer);
  SetError(stream_take_error(*reader_));
  return count;
}

size_t MultiFileArchiveAppender::Write(ConstByteSpan data) {
  if (failed()) return 0;
  reader_->CloseVolumes();  // The writer may ask for another medium.
  const size_t count = writer_.Write(data);
  SetError(stream_take_error(writer_));
  return count;
}

void MultiFileArchiveAppender::Flush() {
  if (failed()) return;
  reader_->CloseVolumes();
  writer_.Flush();
  SetError(stream_take_error(writer_));
}

void MultiFileArchiveAppender::QueryExtension(FileRequest& request) {
  if (failed()) return;
  reader_->QueryExtension(request);
  SetError(stream_take_error(*reader_));
  // Only kNotSupported passes the request on to the writer. Success or any other failure of the
  // reader is the final answer.
  if (!failed_with(FileError::kNotSupported)) return;
  writer_.QueryExtension(request);
  SetError(stream_take_error(writer_));
}

std::unique_ptr<MultiFileArchiveAppender> OpenMultiFileArchiveAppender(
    i_dir& root, std::u16string_view name, std::unique_ptr<MultiFileArchiveCallBack> read_callback,
    std::unique_ptr<MultiFileArchiveCallBack> write_callback, const VolumeOptions& options,
    ErrorRef& error) {
  auto reader = MultiFileArchiveReader::Open(root, name, std::move(read_callback), error);
  if (!reader) return nullptr;
  if (reader->set().magic != VolumeHeader::kFormatA) {
    error = make_error(FileError::kNotSupported);
    return nullptr;
  }
  // A point added to a set that cannot be read back would be reported as saved, and one added
  // past a cut end would write over the volume that held the newest point.
  if (options.stage_appends && (error = reader->CutEnd())) return nullptr;
  if ((error = reader->CheckEarlierVolumes())) return nullptr;
  // Narrows `name` to its last component, so the reader, which needs the whole path, has to be
  // opened before this.
  std::unique_ptr<ExtendedFileSpace> space = CreateFileSpace(root, name, options, error);
  if (!space) return nullptr;
  return std::make_unique<MultiFileArchiveAppender>(std::move(reader), std::move(space),
                                                    std::move(write_callback), options);
}

}  // namespace backupmedia
