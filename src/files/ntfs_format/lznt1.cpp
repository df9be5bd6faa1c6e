#include "files/ntfs_format/lznt1.h"

#include "runtime/base/byte_reader.h"

namespace ntfs {
namespace {

constexpr uint16_t kCompressedChunk = 0x8000;
constexpr uint16_t kChunkSizeMask = 0x0FFF;
constexpr size_t kTokenBits = 16;
constexpr size_t kFewestDistanceBits = 4;
constexpr size_t kShortestMatch = 3;

// Expands one reference at `position` and moves that on.
bool CopyMatch(uint16_t token, ByteSpan chunk, size_t& position) {
  if (position == 0) return false;
  const size_t distance_bits = std::max<size_t>(std::bit_width(position - 1), kFewestDistanceBits);
  const size_t length_bits = kTokenBits - distance_bits;
  const size_t distance = (token >> length_bits) + 1;
  const size_t length = (token & ((1u << length_bits) - 1)) + kShortestMatch;
  if (distance > position) return false;
  // Byte by byte, because a match may overlap itself.
  for (const size_t end = std::min(position + length, chunk.size()); position < end; ++position) {
    chunk[position] = chunk[position - distance];
  }
  return true;
}

bool DecompressChunk(ConstByteSpan data, ByteSpan chunk) {
  size_t in = 0;
  size_t out = 0;
  const auto has_work = [&] { return in < data.size() && out < chunk.size(); };
  while (has_work()) {
    const uint8_t flags = data[in++];
    for (int bit = 0; bit < 8 && has_work(); ++bit) {
      if ((flags >> bit & 1) == 0) {
        chunk[out++] = data[in++];
        continue;
      }
      if (data.size() - in < sizeof(le16)) return false;
      if (!CopyMatch(LoadRecord<le16>(data, in), chunk, out)) return false;
      in += sizeof(le16);
    }
  }
  return true;
}

}  // namespace

bool DecompressLznt1(ConstByteSpan stored, ByteSpan unit) {
  std::ranges::fill(unit, 0);
  bool sound = true;
  while (!unit.empty() && stored.size() > sizeof(le16)) {
    const uint16_t header = LoadRecord<le16>(stored);
    if (header == 0) break;
    stored = stored.subspan(sizeof(le16));
    const size_t size = (header & kChunkSizeMask) + 1;
    const ConstByteSpan data = stored.first(std::min(size, stored.size()));
    const ByteSpan chunk = unit.first(std::min(kLznt1ChunkSize, unit.size()));
    if ((header & kCompressedChunk) != 0) {
      sound &= DecompressChunk(data, chunk);
    } else if (size == kLznt1ChunkSize) {
      std::copy_n(data.begin(), std::min(data.size(), chunk.size()), chunk.begin());
    } else {
      return false;
    }
    sound &= data.size() == size;
    stored = stored.subspan(data.size());
    unit = unit.subspan(chunk.size());
  }
  return sound;
}

}  // namespace ntfs
