/*
 * Fills windows on a miss through Read, which also serves the direct reads and cuts each request
 * at the volume end that VolumeEndAt remembers. Window refills the front slot and Hint moves a
 * slot to the back, so their order alone decides which is lost next.
 */
#include "imaging/archive/cached_file.h"

#include "imaging/archive/errors.h"
#include "imaging/media/media_request.h"

namespace Archive {

namespace {

constexpr uint64_t kWindowSize = 64 * kKiB;
constexpr uint64_t kLargestOffset = INT64_MAX;

}  // namespace

ConstByteSpan CachedFile::Window(uint64_t position) {
  for (const CachedRange& window : windows_) {
    if (window.Holds(position)) return ConstByteSpan(window.bytes).subspan(position - window.start);
  }
  CachedRange& victim = windows_.front();
  victim.start = position;
  victim.bytes.resize(kWindowSize);
  size_t count = 0;
  try {
    count = Read(position, victim.bytes);
  } catch (...) {
    // An emptied window holds no position, so a failed fill is never served later as data.
    victim.bytes.clear();
    throw;
  }
  victim.bytes.resize(count);
  return victim.bytes;
}

size_t CachedFile::Read(uint64_t position, ByteSpan room) {
  if (position >= kLargestOffset) return 0;
  source_.SeekSet(position);
  ThrowIfError(stream_take_error(source_));
  const uint64_t volume_end = VolumeEndAt(position);
  // With the volumes ending at 100000, a read of 65536 at 90000 asks for 10000; at 100000 only the
  // room limits it.
  const uint64_t left = volume_end > position ? volume_end - position : room.size();
  const size_t count = source_.Read(room.first(std::min<uint64_t>(left, room.size())));
  const bool whole = source_.ok();
  ThrowIfError(stream_take_error(source_));
  return whole ? count : 0;
}

std::optional<size_t> CachedFile::ReadAtHand(uint64_t position, ByteSpan room) {
  const uint64_t size = source_.GetSize();
  ThrowIfError(stream_take_error(source_));
  if (position >= size) return 0;
  backupmedia::PreloadRequest preload;
  preload.start = position;
  preload.length = std::min<uint64_t>(room.size(), size - position);
  source_.QueryExtension(preload);
  const ErrorRef error = stream_take_error(source_);
  // A source that does not support the request is read the ordinary way.
  if (error && !error.Is(FileError::kNotSupported)) return std::nullopt;
  return Read(position, room.first(preload.length));
}

void CachedFile::Hint(uint64_t position) {
  const auto window = std::ranges::find_if(windows_, [&](auto& w) { return w.Holds(position); });
  // From windows A, B, C, a hint into A makes B, C, A, so B is refilled next.
  if (window != windows_.end()) std::rotate(window, window + 1, windows_.end());
}

uint64_t CachedFile::VolumeEndAt(uint64_t position) {
  // Both bounds start at 0, so the first call always asks.
  if (position < volume_start_ || position >= volume_end_) {
    backupmedia::OpenRangeRequest range;
    source_.QueryExtension(range);
    const bool has_volumes = WasAnswered(source_);
    volume_start_ = has_volumes ? range.start : 0;
    volume_end_ = has_volumes ? range.start + range.length : kLargestOffset;
  }
  return volume_end_;
}

}  // namespace Archive
