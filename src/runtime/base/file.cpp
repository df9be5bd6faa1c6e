/*
 * Builds whole transfers and a size query from the virtual calls of the file classes, leaving a
 * failure as the object's pending error.
 */
#include "runtime/base/file.h"

void file_object::QueryExtension(FileRequest&) {
  if (ok()) SetError(FileError::kNotSupported);
}

uint64_t raccess_file::GetSize() {
  const uint64_t position = SeekCur(0);
  const uint64_t size = SeekEnd(0);
  // Without this step a size query would move the caller's next read or write.
  SeekSet(position);
  return size;
}

ErrorRef stream_take_error(file_object& object) {
  ErrorRef error = object.last_error();
  object.ClearError();
  return error;
}

bool stream_read_exact(i_file& file, ByteSpan buffer) {
  // An error that Read stored itself is kept: 60 of 100 bytes become kEndOfFile only where nothing
  // else failed.
  if (file.Read(buffer) < buffer.size() && file.ok()) file.SetError(FileError::kEndOfFile);
  return file.ok();
}

bool stream_write_exact(o_file& file, ConstByteSpan data) {
  if (file.Write(data) < data.size() && file.ok()) file.SetError(FileError::kDiskFull);
  return file.ok();
}

Bytes stream_read_rest(i_file& file) {
  Bytes bytes;
  uint8_t chunk[16 * kKiB];
  while (const size_t count = file.Read(chunk)) bytes.insert(bytes.end(), chunk, chunk + count);
  return bytes;
}
