/*
 * Reads deflate streams from an archive, each laid out as a kind byte, raw deflate data and a
 * stored CRC-32. A caller seeks, opens a stream, then reads until the count falls short; opening
 * the next one first inflates whatever is left of the last. Input comes through one bounded window
 * on the cache, and `position_` moves only by the bytes consumed. Damage throws, after `damage_`
 * is set to the bytes at fault where the inflating or the checksum shows it.
 */
#include "imaging/archive/reader.h"

#include <zlib.h>

#include <algorithm>

#include "runtime/scheduler/scheduler.h"

namespace Archive {

namespace {

constexpr size_t kPieceSize = 16 * kKiB;
constexpr size_t kLargestStep = kMiB;

}  // namespace

Reader::Reader(ri_file& archive) : cache_(archive), inflater_(std::make_unique<z_stream>()) {
  // Negative window bits mean raw deflate with no zlib wrapper, so zlib checks no checksum and
  // `crc_` has to.
  if (inflateInit2(inflater_.get(), -MAX_WBITS) != Z_OK) throw Common::Error(FileError::kCreate);
}

Reader::~Reader() { inflateEnd(inflater_.get()); }

void Reader::Seek(uint64_t position, uint64_t length) {
  position_ = position;
  // A length of 0, or one that would overflow, leaves the reader without a limit.
  limit_ = length != 0 && RangeFits(position, length, UINT64_MAX) ? position + length : UINT64_MAX;
  in_stream_ = false;
  cache_.Hint(position);
}

std::optional<StreamKind> Reader::OpenData() {
  Finish();
  if (position_ >= limit_) return std::nullopt;
  StreamKind kind{};
  ReadExact(WritableBytesOf(kind));
  inflateReset(inflater_.get());
  crc_ = 0;
  in_stream_ = true;
  data_start_ = position_;
  block_start_ = position_;
  damage_.reset();
  return kind;
}

size_t Reader::Read(ByteSpan buffer) {
  size_t done = 0;
  while (in_stream_ && done < buffer.size()) {
    InterruptPoint();
    const ConstByteSpan input = ReadWindow();
    // The step is capped so that a large buffer still comes back to the interrupt point.
    const ByteSpan output = buffer.subspan(done, std::min(buffer.size() - done, kLargestStep));
    inflater_->next_in = const_cast<uint8_t*>(input.data());
    inflater_->avail_in = static_cast<uInt>(input.size());
    inflater_->next_out = output.data();
    inflater_->avail_out = static_cast<uInt>(output.size());
    // Stopping at each block's end tells where the next begins, for damage found in it.
    const int status = inflate(inflater_.get(), Z_BLOCK);
    const size_t consumed = input.size() - inflater_->avail_in;
    if (status != Z_OK && status != Z_STREAM_END) {
      damage_ = DamagedBytes{block_start_, 1};
      ThrowDamagedData();
    }

    const size_t produced = output.size() - inflater_->avail_out;
    position_ += consumed;
    if ((inflater_->data_type & kAtBlockEnd) != 0) {
      // Where bits of the last byte are left, the next block begins in it.
      block_start_ = position_ - ((inflater_->data_type & kUnusedBits) != 0 ? 1 : 0);
    }
    crc_ = Crc32(output.first(produced), crc_);
    done += produced;
    if (status == Z_STREAM_END) EndStream();
  }
  return done;
}

Bytes Reader::ReadContent(uint64_t largest) {
  Bytes content;
  while (in_stream_) {
    if (content.size() > largest) ThrowDamagedData();
    uint8_t piece[kPieceSize];
    content.insert(content.end(), piece, piece + Read(piece));
  }
  return content;
}

// Inflates the rest instead of skipping it, since only that finds the stream's end and checks its
// CRC.
void Reader::Finish() {
  uint8_t piece[kPieceSize];
  while (in_stream_) Read(piece);
}

void Reader::ReadExact(ByteSpan buffer) {
  while (!buffer.empty()) {
    const ConstByteSpan window = ReadWindow();
    const size_t count = std::min(window.size(), buffer.size());
    std::memcpy(buffer.data(), window.data(), count);
    buffer = buffer.subspan(count);
    position_ += count;
  }
}

bool Reader::PassOver(uint64_t position, ConstByteSpan expected) {
  // The limit keeps each window within what is left of `expected`, so the `subspan` below stays in
  // range.
  Seek(position, expected.size());
  for (size_t at = 0; at < expected.size();) {
    const ConstByteSpan window = ReadWindow();
    if (!std::ranges::equal(window, expected.subspan(at, window.size()))) return false;
    at += window.size();
    position_ += window.size();
  }
  return true;
}

// Never returns an empty window, so the loops that call it always advance or throw.
ConstByteSpan Reader::ReadWindow() {
  const ConstByteSpan window = position_ < limit_ ? cache_.Window(position_) : ConstByteSpan();
  if (window.empty()) throw Common::Error(FileError::kEndOfFile);
  return window.first(std::min<uint64_t>(window.size(), limit_ - position_));
}

void Reader::EndStream() {
  in_stream_ = false;
  // Taken before the stored CRC is read, which moves `position_` on.
  const uint64_t data_end = position_;
  le32 stored_crc;
  ReadExact(WritableBytesOf(stored_crc));
  if (stored_crc != crc_) {
    // A wrong checksum can't tell which block is bad, so the whole of the deflate data is
    // reported.
    damage_ = DamagedBytes{data_start_, data_end - data_start_};
    ThrowDamagedData();
  }
}

std::optional<Trailer> ReadTrailer(Reader& reader, uint64_t end) {
  Trailer trailer;
  if (end < sizeof(trailer)) return std::nullopt;
  reader.Seek(end - sizeof(trailer));
  reader.ReadExact(WritableBytesOf(trailer));
  if (trailer.magic != Trailer::kMagic) return std::nullopt;
  return trailer;
}

uint64_t SizeOfArchive(ri_file& archive) {
  const uint64_t size = archive.GetSize();
  ThrowIfError(stream_take_error(archive));
  return size;
}

}  // namespace Archive
