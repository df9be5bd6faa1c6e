// What the generic producer and consumer of backup streams share. Inside, they work with
// exceptions; their callers get returned errors.
#pragma once

#include <new>

#include "files/layer/backup_stream.h"

namespace backup_detail {

inline constexpr size_t kPieceSize = 16 * kKiB;

struct DeviceNumbers {
  le32 major;
  le32 minor;
};
static_assert(sizeof(DeviceNumbers) == 8);

constexpr bool HasDeviceNumbers(EntryKind kind) {
  return kind == EntryKind::kCharacterDevice || kind == EntryKind::kBlockDevice;
}

constexpr bool IsNode(EntryKind kind) {
  return HasDeviceNumbers(kind) || kind == EntryKind::kFifo || kind == EntryKind::kSocket;
}

inline void ThrowIfCancelled(backup_callback* callback) {
  if (callback && callback->IsCancelled()) throw Common::Error(FileError::kCancelled);
}

// The result of an open on `owner`. A null one throws the owner's error, or else `otherwise`.
template <class Object>
Object Required(Object object, const file_object& owner, ErrorOrigin otherwise) {
  if (object) return object;
  ThrowIfFailed(owner);
  throw Common::Error(otherwise);
}

// Fills the buffer unless the stream ends first, and answers the count.
inline size_t ReadUpTo(i_file& stream, ByteSpan buffer) {
  size_t done = 0;
  while (done < buffer.size()) {
    const size_t count = stream.Read(buffer.subspan(done));
    ThrowIfFailed(stream);
    if (count == 0) break;
    done += count;
  }
  return done;
}

inline void ReadWhole(i_file& stream, ByteSpan buffer,
                      ErrorOrigin if_short = FileError::kEndOfFile) {
  if (ReadUpTo(stream, buffer) < buffer.size()) throw Common::Error(if_short);
}

template <StoredRecord Record>
Record ReadRecord(i_file& stream) {
  Record record;
  ReadWhole(stream, WritableBytesOf(record));
  return record;
}

template <class Action>
ErrorRef ReturningErrors(Action&& action) {
  try {
    action();
  } catch (const Common::Error& error) {
    return error;
  } catch (const std::bad_alloc&) {
    return make_error(FileError::kOutOfMemory);
  }
  return NoError;
}

}  // namespace backup_detail
