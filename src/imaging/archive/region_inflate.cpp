#include "imaging/archive/region_inflate.h"

#include <zlib.h>

#include <new>

namespace Archive {

namespace {

constexpr size_t kOutputStep = 64 * kKiB;

class RegionInflater {
 public:
  RegionInflater() {
    if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
  }
  ~RegionInflater() { inflateEnd(&stream_); }
  RegionInflater(const RegionInflater&) = delete;
  RegionInflater& operator=(const RegionInflater&) = delete;

  // Inflates the stream that begins at the start of `input`, checks the CRC-32 stored behind it,
  // and answers how many bytes of `input` the two took; nothing where the reader in order would
  // fail. The content goes to `content` if given, and must stay within `room` bytes.
  std::optional<size_t> Inflate(ConstByteSpan input, Buffer* content, size_t room) {
    inflateReset(&stream_);
    stream_.next_in = const_cast<uint8_t*>(input.data());
    stream_.avail_in = static_cast<uInt>(input.size());
    uint32_t crc = 0;
    while (true) {
      stream_.next_out = output_.data();
      stream_.avail_out = static_cast<uInt>(output_.size());
      const int status = inflate(&stream_, Z_NO_FLUSH);
      if (status != Z_OK && status != Z_STREAM_END) return std::nullopt;
      const size_t produced = output_.size() - stream_.avail_out;
      const ConstByteSpan out = ConstByteSpan(output_).first(produced);
      crc = Crc32(out, crc);
      if (content) {
        if (produced > room) return std::nullopt;
        room -= produced;
        AppendBytes(*content, out);
      }
      if (status == Z_STREAM_END) break;
      // The input ended inside the stream: in order, the read runs past the region.
      if (stream_.avail_in == 0 && produced == 0) return std::nullopt;
    }
    const size_t used = input.size() - stream_.avail_in;
    if (input.size() - used < sizeof(le32)) return std::nullopt;
    le32 stored;
    std::memcpy(&stored, input.data() + used, sizeof(stored));
    if (stored != crc) return std::nullopt;
    return used + sizeof(le32);
  }

 private:
  z_stream stream_{};
  Bytes output_ = Bytes(kOutputStep);
};

// The region's streams into `inflated`; false where anything in it would fail in order.
bool InflateRegion(RegionInflater& inflater, ConstByteSpan bytes, size_t most_content,
                   InflatedRegions& inflated) {
  size_t at = 0;
  bool first = true;
  while (at < bytes.size()) {
    const auto kind = static_cast<StreamKind>(bytes[at++]);
    // A region read ahead has its length, up to which the entry's own streams go: any other kind
    // within it is damage, as it is to the reader in order.
    if (first ? kind != StreamKind::kIdentifier : !IsEntryStream(kind)) return false;
    const size_t offset = inflated.content.size();
    const std::optional<size_t> used =
        inflater.Inflate(bytes.subspan(at), first ? nullptr : &inflated.content, most_content);
    if (!used) return false;
    at += *used;
    if (!first) {
      const size_t length = inflated.content.size() - offset;
      most_content -= length;
      inflated.streams.push_back({.kind = kind, .offset = offset, .length = length});
    }
    first = false;
  }
  return !first;
}

}  // namespace

InflatedRegions InflateRegions(ConstByteSpan bytes, std::span<const RegionToInflate> regions) {
  // Each core keeps its own: making one costs more than inflating a small file.
  thread_local RegionInflater inflater;
  InflatedRegions inflated;
  inflated.regions.reserve(regions.size());
  for (const RegionToInflate& region : regions) {
    const size_t content_size = inflated.content.size();
    const size_t stream_count = inflated.streams.size();
    InflatedRegions::Region& result = inflated.regions.emplace_back();
    result.first_stream = static_cast<uint32_t>(stream_count);
    result.sound = InflateRegion(inflater, bytes.subspan(region.offset, region.length),
                                 region.most_content, inflated);
    if (!result.sound) {
      inflated.content.resize(content_size);
      inflated.streams.resize(stream_count);
    }
    result.stream_count = static_cast<uint32_t>(inflated.streams.size() - stream_count);
  }
  return inflated;
}

}  // namespace Archive
