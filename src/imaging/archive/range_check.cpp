#include "imaging/archive/range_check.h"

#include <zlib.h>

#include <new>

namespace Archive {

namespace {

constexpr size_t kOutputSize = 256 * kKiB;

// zlib's `data_type` when it has stopped at the end of a block that was not the last, on a byte.
constexpr int kBetweenBlocks = 128;

class Inflater {
 public:
  enum class Stop { kEnded, kBetweenBlocks, kBroken };

  Inflater() {
    if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
  }
  ~Inflater() { inflateEnd(&stream_); }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Inflates a stream from its start, or from the start of a block, up to its end or the end of
  // `input`. `used` is what it took of `input`. It stops after each block to see whether the input
  // has ended between two.
  Stop Inflate(ConstByteSpan input, size_t& used, StreamPart& part) {
    inflateReset(&stream_);
    stream_.next_in = const_cast<uint8_t*>(input.data());
    stream_.avail_in = static_cast<uInt>(input.size());
    while (true) {
      stream_.next_out = output_.data();
      stream_.avail_out = static_cast<uInt>(output_.size());
      const int status = inflate(&stream_, Z_BLOCK);
      const size_t produced = output_.size() - stream_.avail_out;
      part.crc = Crc32(ConstByteSpan(output_).first(produced), part.crc);
      part.length += produced;
      used = input.size() - stream_.avail_in;
      if (status == Z_STREAM_END) return Stop::kEnded;
      if (status != Z_OK && status != Z_BUF_ERROR) return Stop::kBroken;
      if (stream_.avail_in == 0 && stream_.data_type == kBetweenBlocks) return Stop::kBetweenBlocks;
      if (status == Z_BUF_ERROR) return Stop::kBroken;
    }
  }

 private:
  z_stream stream_{};
  Bytes output_ = Bytes(kOutputSize);
};

bool EndsPoint(StreamKind kind) {
  return kind == StreamKind::kEnd || kind == StreamKind::kLegacyHeader;
}

bool IsHeader(StreamKind kind) {
  return kind == StreamKind::kPointRecord || kind == StreamKind::kLegacyHeader;
}

// The CRC-32 stored at `at`, if the bytes hold it.
std::optional<uint32_t> StoredCrc(ConstByteSpan bytes, size_t at) {
  if (bytes.size() - at < sizeof(le32)) return std::nullopt;
  le32 crc;
  std::memcpy(&crc, bytes.data() + at, sizeof(crc));
  return crc.value();
}

}  // namespace

RangeCheck CheckRange(ConstByteSpan bytes, uint64_t start, bool inside_stream) {
  // Each core keeps its own: making one costs more than inflating a short stream.
  thread_local Inflater inflater;
  RangeCheck check{.start = start, .inside_stream = inside_stream};
  size_t at = 0;
  size_t used = 0;
  if (inside_stream) {
    switch (inflater.Inflate(bytes, used, check.head)) {
      case Inflater::Stop::kBetweenBlocks:
        check.settled = true;
        check.end = start + bytes.size();
        return check;
      case Inflater::Stop::kBroken:
        return check;
      case Inflater::Stop::kEnded:
        check.head_stored_crc = StoredCrc(bytes, used);
        if (!check.head_stored_crc) return check;
        at = used + sizeof(le32);
        check.head_end = start + at;
        break;
    }
  }

  while (at < bytes.size()) {
    const uint64_t stream_start = start + at;
    const auto kind = static_cast<StreamKind>(bytes[at]);
    StreamPart part;
    const ConstByteSpan data = bytes.subspan(at + 1);
    const Inflater::Stop stop =
        data.empty() ? Inflater::Stop::kBroken : inflater.Inflate(data, used, part);
    if (stop == Inflater::Stop::kBroken) {
      check.end = stream_start;
      return check;
    }
    if (stop == Inflater::Stop::kEnded && StoredCrc(data, used) != part.crc) {
      check.end = stream_start;
      return check;
    }
    check.kinds.push_back(kind);
    if (IsHeader(kind) && !check.first_header_start) check.first_header_start = stream_start;
    if (stop == Inflater::Stop::kBetweenBlocks) {
      check.tail = {.start = stream_start, .part = part};
      break;
    }
    at += 1 + used + sizeof(le32);
    if (EndsPoint(kind)) {
      check.settled = true;
      check.end = start + at;
      return check;
    }
  }
  check.settled = true;
  check.end = start + bytes.size();
  return check;
}

}  // namespace Archive
