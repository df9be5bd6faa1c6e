/*
 * Packs and unpacks data in chunks that do not depend on each other. CompressLznt1 cuts its input
 * into chunks and has CompressChunk turn each into tokens with the help of a MatchFinder, or
 * stores the chunk whole where that saves nothing. DecompressLznt1 walks the chunk headers and
 * passes packed data to DecompressChunk, which expands references with CopyMatch. Both directions
 * split a token by DistanceBits, so a change there must suit both.
 */
#include "files/ntfs_format/lznt1.h"

#include "runtime/base/byte_reader.h"

namespace ntfs {
namespace {

constexpr uint16_t kCompressedChunk = 0x8000;
constexpr uint16_t kChunkSizeMask = 0x0FFF;
constexpr uint16_t kChunkSignature = 0x3000;  // Which readers may insist on.
constexpr size_t kTokenBits = 16;
constexpr size_t kFewestDistanceBits = 4;
// A reference takes two bytes, so three is the first length that saves any. Tokens store the
// length less this.
constexpr size_t kShortestMatch = 3;

// A reference at `position` splits its token so that the distance can reach the chunk's start.
size_t DistanceBits(size_t position) {
  // Distances are stored less one: at position 16, 4 bits reach back all 16 bytes, and position 17
  // needs 5. Position 0 must not come here, as the subtraction would wrap.
  return std::max<size_t>(std::bit_width(position - 1), kFewestDistanceBits);
}

// Expands one reference at `position` and moves that on.
bool CopyMatch(uint16_t token, ByteSpan chunk, size_t& position) {
  if (position == 0) return false;
  const size_t distance_bits = DistanceBits(position);
  const size_t length_bits = kTokenBits - distance_bits;
  // At position 16 the length has 12 bits, so token 0x2001 means distance 2 + 1 = 3 and length 1 +
  // 3 = 4.
  const size_t distance = (token >> length_bits) + 1;
  const size_t length = (token & ((1u << length_bits) - 1)) + kShortestMatch;
  if (distance > position) return false;
  // Byte by byte, because a match may overlap itself.
  for (const size_t end = std::min(position + length, chunk.size()); position < end; ++position) {
    // Distance 1 with length 5 repeats the preceding byte five times. A match that runs past the
    // chunk is cut at its end, not refused.
    chunk[position] = chunk[position - distance];
  }
  return true;
}

bool DecompressChunk(ConstByteSpan data, ByteSpan chunk) {
  size_t in = 0;
  size_t out = 0;
  // Asked before every token, not just every group, because the last group may hold fewer than
  // eight.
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

// Finds earlier places of the chunk where the bytes at a position occur, by their first three.
class MatchFinder {
 public:
  static constexpr size_t kMinimum = kShortestMatch;

  explicit MatchFinder(ConstByteSpan chunk) : chunk_(chunk) {
    head_.fill(kNone);
    previous_.fill(kNone);
  }

  // The longest of at most `longest` bytes; length 0 where there is none of kMinimum.
  std::pair<size_t, size_t> Find(size_t position, size_t longest) const {
    size_t best_length = 0;
    size_t best_distance = 0;
    // Hash reads three bytes, which the last two positions do not have.
    if (position + kMinimum > chunk_.size()) return {0, 0};
    int16_t candidate = head_[Hash(position)];
    // The chain runs from the newest place to older ones. The depth bounds the time spent on
    // repetitive data, so the result is the longest among the 16 newest candidates.
    for (int depth = 0; candidate != kNone && depth < kDepth; ++depth) {
      const auto from = static_cast<size_t>(candidate);
      size_t length = 0;
      while (length < longest && chunk_[from + length] == chunk_[position + length]) ++length;
      // Of equally long matches the first found stays, which is the nearest.
      if (length > best_length) {
        best_length = length;
        best_distance = position - from;
        if (length == longest) break;
      }
      candidate = previous_[from];
    }
    // Different bytes can share a hash, so a candidate may agree in fewer than three.
    return {best_length < kMinimum ? 0 : best_length, best_distance};
  }

  // Positions must be inserted in rising order, and each only after its own Find; otherwise a
  // position would find itself at distance 0.
  void Insert(size_t position) {
    if (position + kMinimum > chunk_.size()) return;
    const size_t hash = Hash(position);
    previous_[position] = head_[hash];
    head_[hash] = static_cast<int16_t>(position);
  }

 private:
  static constexpr int16_t kNone = -1;
  static constexpr int kDepth = 16;
  static constexpr size_t kHashBits = 12;

  size_t Hash(size_t position) const {
    const uint32_t key = chunk_[position] | chunk_[position + 1] << 8 | chunk_[position + 2] << 16;
    return (key * 2654435761u) >> (32 - kHashBits);
  }

  ConstByteSpan chunk_;
  // The newest position for each hash; previous_ leads from a position to the next older one with
  // the same hash.
  std::array<int16_t, size_t{1} << kHashBits> head_;
  std::array<int16_t, kLznt1ChunkSize> previous_;
};

// The tokens of one chunk; nothing when they do not fit `out`.
std::optional<size_t> CompressChunk(ConstByteSpan chunk, ByteSpan out) {
  MatchFinder matches(chunk);
  size_t in = 0;
  size_t used = 0;
  while (in < chunk.size()) {
    if (used == out.size()) return std::nullopt;
    // The flag byte precedes its tokens but is known only after them, so its place is kept free.
    const size_t flags_at = used++;
    uint8_t flags = 0;
    for (int bit = 0; bit < 8 && in < chunk.size(); ++bit) {
      const size_t length_bits = in == 0 ? 0 : kTokenBits - DistanceBits(in);
      // The length field sets the limit: from position 2049 on it has 4 bits, so a match covers at
      // most 15 + 3 = 18 bytes.
      const size_t longest =
          std::min(chunk.size() - in, (size_t{1} << length_bits) - 1 + kShortestMatch);
      const auto [length, distance] =
          in == 0 ? std::pair<size_t, size_t>{} : matches.Find(in, longest);
      if (length == 0) {
        if (used == out.size()) return std::nullopt;
        out[used++] = chunk[in];
        matches.Insert(in++);
        continue;
      }
      if (out.size() - used < sizeof(le16)) return std::nullopt;
      StoreRecord(out, used, le16((distance - 1) << length_bits | (length - kShortestMatch)));
      used += sizeof(le16);
      flags |= 1 << bit;
      // The bytes inside the match are inserted too, so that later matches can start at them.
      for (const size_t end = in + length; in < end;) matches.Insert(in++);
    }
    out[flags_at] = flags;
  }
  return used;
}

}  // namespace

std::optional<size_t> CompressLznt1(ConstByteSpan data, ByteSpan room) {
  size_t used = 0;
  for (size_t at = 0; at < data.size(); at += kLznt1ChunkSize) {
    const ConstByteSpan chunk = data.subspan(at, std::min(kLznt1ChunkSize, data.size() - at));
    if (room.size() - used < sizeof(le16)) return std::nullopt;
    const ByteSpan body = room.subspan(used + sizeof(le16));
    // Packed, a chunk must come out smaller than it is stored whole.
    const auto packed =
        CompressChunk(chunk, body.first(std::min(body.size(), kLznt1ChunkSize - 1)));
    size_t size = kLznt1ChunkSize;
    uint16_t header = kChunkSignature | (kLznt1ChunkSize - 1);
    if (packed) {
      size = *packed;
      // 100 packed bytes give 0x8000 | 0x3000 | 99 = 0xB063; a chunk stored whole has 0x3FFF.
      header = kCompressedChunk | kChunkSignature | (size - 1);
    } else {
      // A whole chunk takes 4096 bytes even when the data ends earlier, the rest being zeros. This
      // also overwrites tokens left by the failed attempt.
      if (body.size() < kLznt1ChunkSize) return std::nullopt;
      std::ranges::copy(chunk, body.begin());
      std::fill(body.begin() + chunk.size(), body.begin() + kLznt1ChunkSize, 0);
    }
    StoreRecord(room, used, le16(header));
    used += sizeof(le16) + size;
  }
  return used;
}

bool DecompressLznt1(ConstByteSpan stored, ByteSpan unit) {
  std::ranges::fill(unit, 0);
  bool sound = true;
  while (!unit.empty() && stored.size() > sizeof(le16)) {
    const uint16_t header = LoadRecord<le16>(stored);
    if (header == 0) break;
    stored = stored.subspan(sizeof(le16));
    const size_t size = (header & kChunkSizeMask) + 1;
    // Data cut short is still expanded as far as it goes; the comparison of sizes below then
    // reports it.
    const ConstByteSpan data = stored.first(std::min(size, stored.size()));
    const ByteSpan chunk = unit.first(std::min(kLznt1ChunkSize, unit.size()));
    if ((header & kCompressedChunk) != 0) {
      // A fault inside packed data does not end the loop, since the header's size still leads to
      // the next chunk.
      sound &= DecompressChunk(data, chunk);
    } else if (size == kLznt1ChunkSize) {
      std::copy_n(data.begin(), std::min(data.size(), chunk.size()), chunk.begin());
    } else {
      return false;
    }
    sound &= data.size() == size;
    stored = stored.subspan(data.size());
    // Moves by a full chunk even if less was produced, so the next one lands at its own offset and
    // the gap stays zero.
    unit = unit.subspan(chunk.size());
  }
  return sound;
}

}  // namespace ntfs
