#include "imaging/image/fixed_inflate.h"

#include <array>
#include <bit>
#include <cstring>

namespace resizer {
namespace {

static_assert(std::endian::native == std::endian::little, "bits are loaded eight bytes at a time");

constexpr unsigned kFinalFixedHeader = 0b011;
constexpr unsigned kHeaderBits = 3;
constexpr unsigned kEndOfBlock = 256;
constexpr unsigned kFirstLength = 257;
constexpr unsigned kLastLength = 285;
constexpr unsigned kDistanceBits = 5;
constexpr unsigned kDistanceSymbols = 30;
// The longest code of the literal/length alphabet.
constexpr unsigned kPeekBits = 9;
// Three literals, or two and the longest match with the words that its copy overwrites.
constexpr size_t kRoomForThreeSteps = 2 + 258 + sizeof(uint64_t);

struct Base {
  uint16_t base;
  uint8_t extra;  // Bits that follow the code.
};

// A literal/length code: its symbol, its bits, and for a length its base and extra bits.
struct Entry {
  uint16_t symbol;
  uint8_t bits;
  Base length;
};

// Huffman codes enter the stream highest bit first.
constexpr uint32_t Reverse(uint32_t code, unsigned bits) {
  uint32_t reversed = 0;
  for (unsigned bit = 0; bit < bits; ++bit) reversed |= (code >> bit & 1) << (bits - 1 - bit);
  return reversed;
}

// Four lengths share each count of extra bits, and the longest has a symbol of its own.
constexpr std::array<Base, kLastLength - kFirstLength + 1> kLengths = [] {
  std::array<Base, kLastLength - kFirstLength + 1> table{};
  uint16_t base = 3;
  for (unsigned index = 0; index + 1 < table.size(); ++index) {
    const auto extra = static_cast<uint8_t>(index < 8 ? 0 : (index - 4) / 4);
    table[index] = {base, extra};
    base += 1 << extra;
  }
  table.back() = {258, 0};
  return table;
}();

// Two distances share each count of extra bits.
constexpr std::array<Base, kDistanceSymbols> kDistances = [] {
  std::array<Base, kDistanceSymbols> table{};
  uint16_t base = 1;
  for (unsigned index = 0; index < table.size(); ++index) {
    const auto extra = static_cast<uint8_t>(index < 4 ? 0 : (index - 2) / 2);
    table[index] = {base, extra};
    base += 1 << extra;
  }
  return table;
}();

// The fixed literal/length alphabet of RFC 1951, 3.2.6, by the next nine bits of the stream.
constexpr std::array<Entry, 1 << kPeekBits> kLiteralTable = [] {
  std::array<Entry, 1 << kPeekBits> table{};
  const auto enter = [&](unsigned symbol, uint32_t code, unsigned bits) {
    const uint32_t reversed = Reverse(code, bits);
    for (uint32_t rest = 0; rest < (1U << (kPeekBits - bits)); ++rest) {
      const bool length = symbol > kEndOfBlock && symbol <= kLastLength;
      table[reversed | rest << bits] = {static_cast<uint16_t>(symbol), static_cast<uint8_t>(bits),
                                        length ? kLengths[symbol - kFirstLength] : Base{}};
    }
  };
  for (unsigned symbol = 0; symbol < 288; ++symbol) {
    if (symbol < 144) {
      enter(symbol, 0x30 + symbol, 8);
    } else if (symbol < 256) {
      enter(symbol, 0x190 + symbol - 144, 9);
    } else if (symbol < 280) {
      enter(symbol, symbol - 256, 7);
    } else {
      enter(symbol, 0xC0 + symbol - 280, 8);
    }
  }
  return table;
}();

// The distance codes by their five bits; the two that no distance has are marked by no base.
constexpr std::array<Base, 1 << kDistanceBits> kDistanceTable = [] {
  std::array<Base, 1 << kDistanceBits> table{};
  for (unsigned symbol = 0; symbol < kDistanceSymbols; ++symbol) {
    table[Reverse(symbol, kDistanceBits)] = kDistances[symbol];
  }
  return table;
}();

// Takes bits lowest first. Past the end of the data it reads zeros, and counts them.
class BitReader {
 public:
  explicit BitReader(ConstByteSpan data)
      : start_(data.data()), next_(data.data()), end_(data.data() + data.size()) {}

  // Afterwards at least 56 bits are ready: three literal codes take at most 27, and two with a
  // match and its extra bits at most 49.
  void Refill() {
    if (end_ - next_ >= static_cast<ptrdiff_t>(sizeof(uint64_t))) {
      // The bits above the count are already those of the bytes that follow.
      uint64_t word;
      std::memcpy(&word, next_, sizeof word);
      bits_ |= word << count_;
      next_ += (63 - count_) / 8;
      count_ |= 56;
      return;
    }
    for (; count_ < 56; count_ += 8) {
      if (next_ == end_) {
        ++beyond_;
      } else {
        bits_ |= uint64_t{*next_++} << count_;
      }
    }
  }

  uint32_t Peek(unsigned count) const { return bits_ & ((uint64_t{1} << count) - 1); }
  void Drop(unsigned count) {
    bits_ >>= count;
    count_ -= count;
  }
  uint32_t Take(unsigned count) {
    const uint32_t value = Peek(count);
    Drop(count);
    return value;
  }

  // Whether the bits taken end in the last byte of the data.
  bool EndsInLastByte() const {
    const uint64_t taken = 8 * uint64_t(next_ - start_ + beyond_) - count_;
    const uint64_t size = 8 * uint64_t(end_ - start_);
    return taken <= size && taken + 8 > size;
  }

 private:
  const uint8_t* const start_;
  const uint8_t* next_;
  const uint8_t* const end_;
  uint64_t bits_ = 0;
  unsigned count_ = 0;
  size_t beyond_ = 0;
};

// The match lies wholly inside the output written so far, or overlaps its own end.
void CopyMatch(uint8_t* out, size_t distance, size_t length, const uint8_t* end) {
  const uint8_t* const from = out - distance;
  if (static_cast<size_t>(end - out) < length + sizeof(uint64_t)) {
    for (size_t done = 0; done < length; ++done) out[done] = from[done];
  } else if (distance >= sizeof(uint64_t)) {
    for (size_t done = 0; done < length; done += sizeof(uint64_t)) {
      std::memcpy(out + done, from + done, sizeof(uint64_t));
    }
  } else {
    // Nearer than a word, the match repeats its last `distance` bytes. A word of repeats is
    // stored again and again, each time as many whole repeats further on as a word holds.
    uint64_t repeats;
    std::memcpy(&repeats, from, sizeof repeats);  // Bytes past `out` are not yet written.
    repeats &= (uint64_t{1} << 8 * distance) - 1;
    for (size_t filled = distance; filled < sizeof repeats; filled *= 2) {
      repeats |= repeats << 8 * filled;
    }
    const size_t step = sizeof repeats - sizeof repeats % distance;
    for (size_t done = 0; done < length; done += step) {
      std::memcpy(out + done, &repeats, sizeof repeats);
    }
  }
}

}  // namespace

bool IsFinalFixedBlock(ConstByteSpan deflate) {
  return !deflate.empty() && (deflate[0] & ((1U << kHeaderBits) - 1)) == kFinalFixedHeader;
}

CodecResult InflateFixedBlock(ConstByteSpan deflate, ByteSpan destination) noexcept {
  if (!IsFinalFixedBlock(deflate)) return CodecResult::Corrupted();
  BitReader reader(deflate);
  uint8_t* const begin = destination.data();
  uint8_t* const end = begin + destination.size();
  uint8_t* out = begin;
  reader.Refill();
  reader.Drop(kHeaderBits);
  for (;;) {
    reader.Refill();
    Entry entry = kLiteralTable[reader.Peek(kPeekBits)];
    reader.Drop(entry.bits);
    // Far from the end, a second and a third literal need no refill and no check of the room.
    const bool far = static_cast<size_t>(end - out) >= kRoomForThreeSteps;
    if (entry.symbol < kEndOfBlock) {
      if (out == end) return CodecResult::Corrupted();
      *out++ = static_cast<uint8_t>(entry.symbol);
      if (!far) continue;
      entry = kLiteralTable[reader.Peek(kPeekBits)];
      reader.Drop(entry.bits);
      if (entry.symbol < kEndOfBlock) {
        *out++ = static_cast<uint8_t>(entry.symbol);
        entry = kLiteralTable[reader.Peek(kPeekBits)];
        reader.Drop(entry.bits);
        if (entry.symbol < kEndOfBlock) {
          *out++ = static_cast<uint8_t>(entry.symbol);
          continue;
        }
      }
    }
    if (entry.symbol == kEndOfBlock) break;
    if (entry.symbol > kLastLength) return CodecResult::Corrupted();

    const size_t length = entry.length.base + reader.Take(entry.length.extra);
    const Base distance_code = kDistanceTable[reader.Take(kDistanceBits)];
    if (distance_code.base == 0) return CodecResult::Corrupted();
    const size_t distance = distance_code.base + reader.Take(distance_code.extra);
    if (distance > static_cast<size_t>(out - begin) || length > static_cast<size_t>(end - out)) {
      return CodecResult::Corrupted();
    }
    CopyMatch(out, distance, length, end);
    out += length;
  }
  if (!reader.EndsInLastByte()) return CodecResult::Corrupted();
  return static_cast<size_t>(out - begin);
}

}  // namespace resizer
