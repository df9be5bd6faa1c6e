/*
 * Turns the mere fact that zeros came during a read into byte ranges of a file's streams. Add and
 * AddLater advance the position in the stream and, for Windows data, pass the bytes through Parse,
 * which records as segments where file data lies. When sectors came back as zeros, Locate maps the
 * bytes through those segments and hands each all-zero sector to AddRange, which joins neighbours.
 * BeginStream drops the segments, so a Reread must come before the next stream begins.
 */
#include "imaging/archive/zeroed_bytes.h"

#include <algorithm>
#include <limits>

#include "platform/disks.h"
#include "runtime/base/byte_reader.h"

namespace Archive {
namespace {

constexpr uint64_t kSector = platform::kDiskSectorSize;
constexpr size_t kHeaderSize = sizeof(WindowsStreamHeader);
constexpr size_t kSparseOffsetSize = sizeof(le64);

bool IsFileData(uint32_t id) {
  return id == WindowsStreamHeader::kData || id == WindowsStreamHeader::kAlternateData ||
         id == WindowsStreamHeader::kSparseBlock;
}

}  // namespace

void ZeroedBytes::BeginStream(BackupStreamKind kind) {
  // What came before the stream's first bytes was read for no bytes of it.
  watch_.Take();
  kind_ = kind;
  position_ = 0;
  segments_.clear();
  head_.clear();
  head_needed_ = kHeaderSize;
  data_left_ = 0;
  lost_ = false;
  if (kind == BackupStreamKind::kData) {
    // Plain data maps one to one onto the file, so a single endless segment at 0 serves. A Windows
    // stream starts with none and gains them in Parse.
    segments_.push_back({.length = std::numeric_limits<uint64_t>::max()});
  }
}

void ZeroedBytes::Add(ConstByteSpan bytes) {
  const uint64_t zeroed = watch_.Take();
  // Parse goes first, so that a record whose data begins within these very bytes already has its
  // segment when Locate looks.
  if (kind_ == BackupStreamKind::kWindowsData) Parse(position_, bytes.data(), bytes.size());
  if (zeroed != 0) Locate(position_, bytes);
  position_ += bytes.size();
}

uint64_t ZeroedBytes::AddLater(uint64_t size) {
  // Those reads found where the bytes lie; the bytes themselves come later.
  watch_.Take();
  if (kind_ == BackupStreamKind::kWindowsData) Parse(position_, nullptr, size);
  const uint64_t start = position_;
  position_ += size;
  return start;
}

void ZeroedBytes::Reread(uint64_t stream_offset, ConstByteSpan bytes, uint64_t zeroed_sectors) {
  if (zeroed_sectors != 0) Locate(stream_offset, bytes);
}

void ZeroedBytes::Parse(uint64_t offset, const uint8_t* bytes, uint64_t size) {
  while (size != 0 && !lost_) {
    if (data_left_ != 0) {
      const uint64_t part = std::min(size, data_left_);
      data_left_ -= part;
      offset += part;
      size -= part;
      if (bytes) bytes += part;
      continue;
    }
    // A record's head is written by the producer itself, never handed over.
    if (!bytes) {
      lost_ = true;
      return;
    }
    const uint64_t part = std::min<uint64_t>(size, head_needed_ - head_.size());
    head_.insert(head_.end(), bytes, bytes + part);
    offset += part;
    size -= part;
    bytes += part;
    if (head_.size() < head_needed_) continue;

    ByteReader reader(head_);
    const auto header = reader.Read<WindowsStreamHeader>();
    const bool sparse = header.id == WindowsStreamHeader::kSparseBlock;
    const uint64_t whole_head =
        kHeaderSize + uint64_t{header.name_size} + (sparse ? kSparseOffsetSize : 0);
    // The head grows in two steps: the fixed header tells the length of the rest. With a name of
    // 14 bytes in a sparse block, the parse waits for kHeaderSize + 14 + 8 bytes, then reads the
    // header again from the start.
    if (head_needed_ < whole_head) {
      head_needed_ = whole_head;
      continue;
    }
    // A sparse record's size counts its 8 offset bytes, so a smaller size would wrap in the
    // subtraction below; 4104 leaves 4096 bytes of data.
    if (header.name_size % sizeof(char16_t) != 0 || (sparse && header.size < kSparseOffsetSize)) {
      lost_ = true;
      return;
    }
    std::u16string name(header.name_size / sizeof(char16_t), u'\0');
    for (char16_t& unit : name) unit = reader.Read<le16>();
    const uint64_t file_offset = sparse ? uint64_t{reader.Read<le64>()} : 0;
    data_left_ = header.size - (sparse ? kSparseOffsetSize : 0);
    // Past the limit the data is still skipped through `data_left_`, so the parse stays in step.
    if (IsFileData(header.id) && data_left_ != 0 && segments_.size() < kMostSegments) {
      segments_.push_back({.start = offset,
                           .length = data_left_,
                           .file_offset = file_offset,
                           .stream = std::move(name)});
    }
    head_.clear();
    head_needed_ = kHeaderSize;
  }
}

void ZeroedBytes::Locate(uint64_t stream_offset, ConstByteSpan bytes) {
  const uint64_t end = stream_offset + bytes.size();
  for (const Segment& segment : segments_) {
    // A record's size comes from the stream, so the sum is capped rather than left to wrap.
    const uint64_t segment_end =
        segment.length > std::numeric_limits<uint64_t>::max() - segment.start
            ? std::numeric_limits<uint64_t>::max()
            : segment.start + segment.length;
    const uint64_t from = std::max(stream_offset, segment.start);
    const uint64_t to = std::min(end, segment_end);
    // Each sector of the file, or the part of one, that these bytes hold.
    for (uint64_t at = from; at < to;) {
      const uint64_t file_at = segment.file_offset + (at - segment.start);
      // Sectors are counted in the file, not in the stream. With sectors of 512 bytes, `file_at`
      // 700 gives an end of 1024 and a part of at most 324 bytes.
      const uint64_t sector_end = (file_at / kSector + 1) * kSector;
      const uint64_t part = std::min(to - at, sector_end - file_at);
      const ConstByteSpan held = bytes.subspan(at - stream_offset, part);
      if (std::ranges::all_of(held, [](uint8_t byte) { return byte == 0; })) {
        AddRange(segment.stream, file_at, file_at + part - 1);
      }
      at += part;
    }
  }
}

void ZeroedBytes::AddRange(const std::u16string& stream, uint64_t first, uint64_t last) {
  if (!ranges_.empty()) {
    Range& previous = ranges_.back();
    if (previous.stream == stream && previous.last + 1 == first) {
      previous.last = last;
      return;
    }
  }
  // Checked after the join above, so the last range kept can still grow when the list is full.
  if (ranges_.size() == kMostRanges) {
    // A range beyond those kept counts once, however many sectors it spans.
    if (more_ == 0 || more_stream_ != stream || more_end_ != first) ++more_;
    more_stream_ = stream;
    more_end_ = last + 1;
    return;
  }
  ranges_.push_back({.stream = stream, .first = first, .last = last});
}

}  // namespace Archive
