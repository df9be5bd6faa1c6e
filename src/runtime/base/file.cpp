#include "runtime/base/file.h"

void file_object::QueryExtension(FileRequest&) {
  if (ok()) SetError(FileError::kNotSupported);
}

uint64_t raccess_file::GetSize() {
  const uint64_t position = SeekCur(0);
  const uint64_t size = SeekEnd(0);
  SeekSet(position);
  return size;
}

ErrorRef stream_take_error(file_object& object) {
  ErrorRef error = object.last_error();
  object.ClearError();
  return error;
}

bool stream_read_exact(i_file& file, ByteSpan buffer) {
  if (file.Read(buffer) < buffer.size() && file.ok()) file.SetError(FileError::kEndOfFile);
  return file.ok();
}

bool stream_write_exact(o_file& file, ConstByteSpan data) {
  if (file.Write(data) < data.size() && file.ok()) file.SetError(FileError::kDiskFull);
  return file.ok();
}
