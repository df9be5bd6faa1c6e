// Where the zeros went in an entry's streams that reads passed over at the user's Skip put in
// place of sectors that could not be read.
//
// The disk says only that zeros came, not where (see disks::ZeroedReadWatch). A file's data lies on
// whole sectors from its start, so among the bytes read while zeros came, the sectors of the file
// that hold nothing but zeros are where they went. A sector of the file that held only zeros on
// the medium as well is named with them: the archive holds what the file held there, but nothing
// tells the two apart. Zeros that went into what is no file data (the records of a folder or of
// security) find no place here; the sectors passed over are named apart anyway.
//
// A Windows data stream is a row of records, each a header, a name and its data, where a sparse
// block's data begins with its offset in the file: the headers pass through here as they are
// written, so that the stream's bytes are known as bytes of the file or of one of its named
// streams.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disks/holders/zeroed_reads.h"
#include "files/layer/backup_stream.h"
#include "runtime/base/bytes.h"

namespace Archive {

class ZeroedBytes {
 public:
  // Bytes of one stream of the file: the unnamed data where `stream` is empty.
  struct Range {
    std::u16string stream;
    uint64_t first = 0;
    uint64_t last = 0;  // Inclusive.

    bool operator==(const Range&) const = default;
  };
  // The ranges kept of one entry; the rest are only counted.
  static constexpr size_t kMostRanges = 64;

  // Watches the reads of this thread from now on: it must live on the thread that reads the
  // entry, and end there.
  ZeroedBytes() = default;

  // Each stream of the entry begins here, before its bytes.
  void BeginStream(BackupStreamKind kind);
  // The stream's next bytes, read since the bytes before them.
  void Add(ConstByteSpan bytes);
  // The stream's next `size` bytes, which a read handed over brings later; the place in the stream
  // where they begin, for Reread.
  uint64_t AddLater(uint64_t size);
  // Bytes handed over that were read again at `stream_offset`, with the sectors that that read got
  // as zeros.
  void Reread(uint64_t stream_offset, ConstByteSpan bytes, uint64_t zeroed_sectors);

  const std::vector<Range>& ranges() const { return ranges_; }
  // Ranges found beyond kMostRanges.
  uint64_t more() const { return more_; }

 private:
  // Where a part of the stream lies in the file.
  struct Segment {
    uint64_t start = 0;  // In the stream.
    uint64_t length = 0;
    uint64_t file_offset = 0;
    std::u16string stream;
  };
  // Past this many a stream's later parts are no longer placed.
  static constexpr size_t kMostSegments = 4096;

  // Feeds the parse of a Windows data stream with the bytes at `offset`; null bytes are data that
  // comes later, which must lie in a record's data.
  void Parse(uint64_t offset, const uint8_t* bytes, uint64_t size);
  void Locate(uint64_t stream_offset, ConstByteSpan bytes);
  void AddRange(const std::u16string& stream, uint64_t first, uint64_t last);

  disks::ZeroedReadWatch watch_;
  BackupStreamKind kind_ = BackupStreamKind::kNone;
  uint64_t position_ = 0;  // In the stream.
  std::vector<Segment> segments_;
  // The parse of a Windows data stream: the header, name and sparse offset of the record at hand
  // are gathered in `head_` until `head_needed_` bytes are there.
  Bytes head_;
  uint64_t head_needed_ = 0;
  uint64_t data_left_ = 0;  // Of the record at hand, after its head.
  bool lost_ = false;       // The parse met what it cannot follow: nothing later is placed.
  std::vector<Range> ranges_;
  uint64_t more_ = 0;
  // Where the last range beyond those kept ends, so that the next sector of it adds no range.
  std::u16string more_stream_;
  uint64_t more_end_ = 0;
};

}  // namespace Archive
