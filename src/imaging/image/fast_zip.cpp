#include "imaging/image/fast_zip.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "imaging/image/adler32.h"

namespace resizer {
namespace {

static_assert(std::endian::native == std::endian::little, "words are compared and stored whole");

constexpr std::array<uint8_t, 2> kZlibHeader = {0x78, 0x01};
constexpr size_t kMinMatch = 3;
constexpr size_t kMaxMatch = 258;
constexpr size_t kMaxDistance = 32768;
// Further away than this, the shortest match takes more bits than its literals.
constexpr size_t kMaxShortMatchDistance = 16384;
constexpr size_t kHashTableSize = 32768;
// One entry past the table takes the stores that a group of positions does not need.
constexpr size_t kSpareEntry = kHashTableSize;
using HashTable = std::array<uint16_t, kHashTableSize + 1>;
constexpr size_t kMaxStoredBlock = 65535;
constexpr size_t kStoredBlockHeader = 5;
constexpr unsigned kEndOfBlock = 256;

// Bits in the order in which they enter the stream, lowest first.
struct Code {
  uint32_t bits = 0;
  uint32_t count = 0;

  constexpr Code Then(Code next) const { return {bits | next.bits << count, count + next.count}; }
};

// The final-block bit, then the block's type.
constexpr Code kFinalFixedBlock = {0b011, 3};
constexpr Code kFixedBlock = {0b010, 3};
// A stored block of no bytes, not final: its header, then after the padding to a whole byte its
// length 0 and that length inverted. It ends a piece on a byte and leaves the stream open.
constexpr Code kEmptyStoredBlock = {0b000, 3};
constexpr Code kEmptyStoredLengths = {0xFFFF0000, 32};

// Huffman codes go highest bit first.
constexpr Code Huffman(uint32_t value, uint32_t count) {
  Code code = {0, count};
  for (uint32_t bit = 0; bit < count; ++bit) code.bits |= (value >> bit & 1) << (count - 1 - bit);
  return code;
}

// The fixed literal/length alphabet of RFC 1951, 3.2.6.
constexpr Code SymbolCode(unsigned symbol) {
  if (symbol < 144) return Huffman(0x30 + symbol, 8);
  if (symbol < 256) return Huffman(0x190 + symbol - 144, 9);
  if (symbol < 280) return Huffman(symbol - 256, 7);
  return Huffman(0xC0 + symbol - 280, 8);
}

// Four length symbols share each count of extra bits; the longest match has a symbol of its own.
constexpr Code LengthCode(unsigned length) {
  if (length == kMaxMatch) return SymbolCode(285);
  const unsigned value = length - kMinMatch;
  const unsigned extra = std::bit_width(value | 7) - 3;
  const unsigned symbol = kEndOfBlock + 1 + 4 * extra + (value >> extra);
  return SymbolCode(symbol).Then({value & ((1U << extra) - 1), extra});
}

template <size_t kSize>
constexpr std::array<Code, kSize> Tabulate(Code (*code)(unsigned)) {
  std::array<Code, kSize> table;
  for (unsigned index = 0; index < kSize; ++index) table[index] = code(index);
  return table;
}

constexpr auto kLiteralCodes = Tabulate<256>(SymbolCode);
constexpr auto kLengthCodes = Tabulate<kMaxMatch - kMinMatch + 1>(
    [](unsigned index) { return LengthCode(index + kMinMatch); });

// Two distance symbols share each count of extra bits.
constexpr Code DistanceSymbol(unsigned value) {
  const unsigned extra = std::bit_width(value | 3) - 2;
  return {Huffman(2 * extra + (value >> extra), 5).bits, extra};
}

// The symbol and the count of extra bits of each distance - 1 below 256, then of each above by
// its bits from the eighth up, which decide both there.
constexpr auto kDistanceSymbolsByValue = Tabulate<512>(
    [](unsigned index) { return DistanceSymbol(index < 256 ? index : (index - 256) << 7); });

[[gnu::always_inline]] inline Code DistanceCode(unsigned distance) {
  const unsigned value = distance - 1;
  const Code symbol = kDistanceSymbolsByValue[value < 256 ? value : 256 + (value >> 7)];
  return {symbol.bits | (value & ((1U << symbol.count) - 1)) << 5, 5 + symbol.count};
}

class BitWriter {
 public:
  explicit BitWriter(uint8_t* output) : next_(output) {}

  void Put(Code code) {
    bits_ |= uint64_t{code.bits} << count_;
    count_ += code.count;
  }

  // Stores a whole word, so eight bytes must be free; only the complete bytes are kept.
  void Drain() {
    std::memcpy(next_, &bits_, sizeof bits_);
    next_ += count_ / 8;
    bits_ >>= count_ & ~7U;
    count_ %= 8;
  }

  void PadToByte() { count_ = (count_ + 7) & ~7U; }
  uint8_t* next() const { return next_; }

  // Puts the block's end code; a block that is not final is followed by an empty stored block, so
  // that the stream ends on a whole byte and stays open.
  void EndBlock(Code end, bool is_final) {
    Put(end);
    if (!is_final) Put(kEmptyStoredBlock);
    PadToByte();
    Drain();
    if (!is_final) {
      Put(kEmptyStoredLengths);
      Drain();
    }
  }

 private:
  uint8_t* next_;
  uint64_t bits_ = 0;
  unsigned count_ = 0;
};

size_t Hash(const uint8_t* at) { return (at[0] << 10 ^ at[1] << 5 ^ at[2]) % kHashTableSize; }

uint64_t WordAt(const uint8_t* at) {
  uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

size_t CommonPrefix(const uint8_t* left, const uint8_t* right, size_t limit) {
  size_t length = 0;
  for (; length + sizeof(uint64_t) <= limit; length += sizeof(uint64_t)) {
    uint64_t left_word;
    uint64_t right_word;
    std::memcpy(&left_word, left + length, sizeof left_word);
    std::memcpy(&right_word, right + length, sizeof right_word);
    if (left_word != right_word) return length + std::countr_zero(left_word ^ right_word) / 8;
  }
  while (length < limit && left[length] == right[length]) ++length;
  return length;
}

// Enters the positions from `first` to `end` in order, each over the one before it. The bytes are
// kept in registers: a store to the table could change them as far as the compiler knows.
void EnterPositions(const uint8_t* data, size_t first, size_t end, HashTable& last_seen) {
  uint32_t previous = data[first];
  uint32_t current = data[first + 1];
  for (size_t entered = first; entered < end; ++entered) {
    const uint32_t next = data[entered + 2];
    last_seen[(previous << 10 ^ current << 5 ^ next) % kHashTableSize] =
        static_cast<uint16_t>(entered);
    previous = current;
    current = next;
  }
}

// The same, eight positions a step, their hashes worked out side by side in 16-bit lanes; the
// lanes past `end` go to the spare entry. So most matches take no branch that the data decide.
// Reads up to eight bytes past `end` + 1.
void EnterPositionsByEight(const uint8_t* data, size_t first, size_t end, HashTable& last_seen) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lane_numbers = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
  const __m128i hash_mask = _mm_set1_epi16(kHashTableSize - 1);
  const __m128i spare = _mm_set1_epi16(static_cast<int16_t>(kSpareEntry));
  const auto bytes_at = [&](size_t at) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(data + at)), zero);
  };
  for (size_t group = first; group < end; group += 8) {
    const __m128i hashes =
        _mm_and_si128(_mm_xor_si128(_mm_xor_si128(_mm_slli_epi16(bytes_at(group), 10),
                                                  _mm_slli_epi16(bytes_at(group + 1), 5)),
                                    bytes_at(group + 2)),
                      hash_mask);
    const __m128i wanted = _mm_cmplt_epi16(
        lane_numbers, _mm_set1_epi16(static_cast<int16_t>(std::min<size_t>(end - group, 8))));
    const __m128i entries =
        _mm_or_si128(_mm_and_si128(wanted, hashes), _mm_andnot_si128(wanted, spare));
    const auto enter = [&]<int kLane>() {
      last_seen[static_cast<uint16_t>(_mm_extract_epi16(entries, kLane))] =
          static_cast<uint16_t>(group + kLane);
    };
    enter.operator()<0>();
    enter.operator()<1>();
    enter.operator()<2>();
    enter.operator()<3>();
    enter.operator()<4>();
    enter.operator()<5>();
    enter.operator()<6>();
    enter.operator()<7>();
  }
}

// Returns the end of the block, or null once the output has reached `limit`. A block that is not
// final is followed by an empty stored block, so that it too ends on a whole byte.
uint8_t* WriteFixedBlock(std::span<const uint8_t> input, bool is_final, uint8_t* output,
                         const uint8_t* limit) {
  const uint8_t* const data = input.data();
  const size_t size = input.size();
  HashTable last_seen = {};  // Positions, modulo 65536.
  BitWriter writer(output);
  writer.Put(is_final ? kFinalFixedBlock : kFixedBlock);

  size_t position = 0;
  if (size != 0) writer.Put(kLiteralCodes[data[position++]]);
  // Far enough from the end, a match can take its longest length and the bytes after it can be
  // read whole: one word of the input tells a literal from a match, and after a literal the hash
  // rolls on to the next position.
  constexpr size_t kRoomAfter = kMaxMatch + sizeof(uint64_t) + 1;
  size_t hash = position + kRoomAfter <= size ? Hash(data + position) : 0;
  while (position + kRoomAfter <= size) {
    const uint8_t* const here = data + position;
    const uint64_t word = WordAt(here);
    uint16_t& candidate = last_seen[hash];
    const size_t distance = static_cast<uint16_t>(position - candidate);
    const bool near = distance - 1 < kMaxDistance;
    const uint64_t difference = word ^ WordAt(here - (near ? distance : 0));
    const uint64_t compared = distance > kMaxShortMatchDistance ? 0xFFFFFFFF : 0xFFFFFF;
    if (((difference & compared) | uint64_t{!near}) != 0) {
      candidate = static_cast<uint16_t>(position++);
      writer.Put(kLiteralCodes[word & 0xFF]);
      // The next position's hash drops the first byte and takes the fourth.
      hash = (hash << 5 ^ (word >> 24 & 0xFF)) % kHashTableSize;
    } else {
      const size_t length = difference != 0
                                ? std::countr_zero(difference) / 8
                                : 8 + CommonPrefix(here + 8, here + 8 - distance, kMaxMatch - 8);
      const unsigned surplus = length - kMinMatch;
      writer.Put(kLengthCodes[surplus].Then(DistanceCode(distance)));
      position += length;
      const size_t tail = kMinMatch + (surplus < distance ? surplus : surplus % distance);
      EnterPositionsByEight(data, position - tail, position, last_seen);
      hash = Hash(data + position);
    }
    writer.Drain();
    if (writer.next() >= limit) return nullptr;
  }

  while (position + kMinMatch <= size) {
    const uint8_t* const here = data + position;
    uint16_t& candidate = last_seen[Hash(here)];
    const size_t distance = static_cast<uint16_t>(position - candidate);
    size_t length = 0;
    if (distance != 0 && distance <= kMaxDistance) {
      length = CommonPrefix(here, here - distance, std::min(kMaxMatch, size - position));
    }

    if (length < kMinMatch + (distance > kMaxShortMatchDistance)) {
      candidate = static_cast<uint16_t>(position++);
      writer.Put(kLiteralCodes[*here]);
    } else {
      const unsigned surplus = length - kMinMatch;
      writer.Put(kLengthCodes[surplus].Then(DistanceCode(distance)));
      position += length;
      if (position + kMinMatch <= size) {
        // A match that overlaps itself repeats its hashes, so only its tail is entered.
        const size_t tail = kMinMatch + (surplus < distance ? surplus : surplus % distance);
        EnterPositions(data, position - tail, position, last_seen);
      }
    }
    writer.Drain();
    if (writer.next() >= limit) return nullptr;
  }

  while (position < size) writer.Put(kLiteralCodes[data[position++]]);
  writer.EndBlock(SymbolCode(kEndOfBlock), is_final);
  return writer.next();
}

uint8_t* WriteStoredBlocks(std::span<const uint8_t> input, bool is_final, uint8_t* output) {
  while (!input.empty()) {
    const auto block = input.first(std::min(input.size(), kMaxStoredBlock));
    input = input.subspan(block.size());
    *output++ = is_final && input.empty();  // The final-block bit.
    for (const size_t length : {block.size(), ~block.size()}) {
      *output++ = static_cast<uint8_t>(length);
      *output++ = static_cast<uint8_t>(length >> 8);
    }
    output = std::copy(block.begin(), block.end(), output);
  }
  return output;
}

// A fixed block, or stored blocks where the fixed block could come out larger: it is given up
// where, with its last literals, it could outgrow them.
uint8_t* WriteBlocks(std::span<const uint8_t> input, bool is_final, uint8_t* output) {
  const size_t further_blocks = input.empty() ? 0 : (input.size() - 1) / kMaxStoredBlock;
  const uint8_t* const limit = output + input.size() + 2 + kStoredBlockHeader * further_blocks;
  uint8_t* const end = WriteFixedBlock(input, is_final, output, limit);
  return end != nullptr ? end : WriteStoredBlocks(input, is_final, output);
}

// Zeros, as in inode tables, journals and cleared free space, go into blocks of their own. A run
// of zeros is whole units of 512 bytes, so that it is found a unit at a time, and at least this
// long, so that its block's code tables cost far less than its fixed codes would.
constexpr size_t kZeroUnit = 512;
constexpr size_t kShortestZeroRun = 4096;

bool IsZeroUnit(const uint8_t* at) {
  uint64_t any = 0;
  for (size_t offset = 0; offset < kZeroUnit; offset += sizeof(uint64_t))
    any |= WordAt(at + offset);
  return any == 0;
}

// The next run of zeros at or after `from`, as [begin, end); empty where there is none.
std::pair<size_t, size_t> NextZeroRun(std::span<const uint8_t> input, size_t from) {
  const size_t units_end = input.size() - input.size() % kZeroUnit;
  size_t begin = from;
  for (size_t at = from; at < units_end; at += kZeroUnit) {
    // Data rarely begins with a zero word, so most units cost one load.
    if (WordAt(input.data() + at) != 0 || !IsZeroUnit(input.data() + at)) {
      if (at - begin >= kShortestZeroRun) return {begin, at};
      begin = at + kZeroUnit;
    }
  }
  if (units_end > begin && units_end - begin >= kShortestZeroRun) return {begin, units_end};
  return {input.size(), input.size()};
}

// The codes of the block that holds `size` zeros: a literal zero, then matches of 258 bytes at
// distance 1, then what is left, as one shorter match or as literals. The literal/length code
// gives the longest match 1 bit, the literal 2 and the end of the block 2 or 3, and the shorter
// match, where there is one, 3; both distances take 1 bit. A match of 258 is 2 bits, so the block
// holds its zeros at about 1,000 : 1, the most that deflate can.
struct ZeroBlockCodes {
  static constexpr unsigned kLongestSymbol = 285;
  static constexpr unsigned kLiteralSymbols = 286;
  static constexpr unsigned kDistanceSymbols = 2;

  explicit ZeroBlockCodes(size_t size)
      : matches((size - 1) / kMaxMatch), rest((size - 1) % kMaxMatch) {
    if (rest >= kMinMatch) {
      const unsigned value = rest - kMinMatch;
      rest_extra = std::bit_width(value | 7) - 3;
      rest_symbol = kEndOfBlock + 1 + 4 * rest_extra + (value >> rest_extra);
      rest_extra_bits = value & ((1U << rest_extra) - 1);
    }
  }

  bool has_rest_match() const { return rest_symbol != 0; }
  unsigned LengthOf(unsigned symbol) const {
    if (symbol == kLongestSymbol) return 1;
    if (symbol == 0) return 2;
    if (symbol == kEndOfBlock) return has_rest_match() ? 3 : 2;
    return symbol == rest_symbol && has_rest_match() ? 3 : 0;
  }
  // The canonical codes of those lengths.
  Code literal() const { return Huffman(0b10, 2); }
  Code end() const { return has_rest_match() ? Huffman(0b110, 3) : Huffman(0b11, 2); }
  Code rest_match() const {
    return Huffman(0b111, 3).Then({rest_extra_bits, rest_extra}).Then(distance());
  }
  static constexpr Code longest_match() { return Huffman(0, 1).Then(distance()); }
  static constexpr Code distance() { return Huffman(0, 1); }

  size_t matches;
  size_t rest;
  unsigned rest_symbol = 0;
  unsigned rest_extra = 0;
  unsigned rest_extra_bits = 0;
};

// The code lengths go in the code-length alphabet, whose eight symbols used here take 3 bits each:
// the lengths 0 to 4, and the repeats 16 to 18. They are listed in the order of RFC 1951, 3.2.7,
// as far as the last one used.
constexpr unsigned kRepeatZeros = 17;      // 3 to 10 zeros, 3 extra bits
constexpr unsigned kRepeatManyZeros = 18;  // 11 to 138 zeros, 7 extra bits
constexpr std::array<unsigned, 18> kLengthCodeOrder = {16, 17, 18, 0,  8, 7,  9, 6,  10,
                                                       5,  11, 4,  12, 3, 13, 2, 14, 1};

Code LengthSymbol(unsigned symbol) {
  const unsigned value = symbol < 16 ? symbol : symbol - 16 + 5;
  return Huffman(value, 3);
}

void PutZeroLengths(BitWriter& writer, unsigned count) {
  while (count >= 11) {
    const unsigned run = std::min(count, 138U);
    writer.Put(LengthSymbol(kRepeatManyZeros).Then({run - 11, 7}));
    writer.Drain();
    count -= run;
  }
  if (count >= 3) {
    writer.Put(LengthSymbol(kRepeatZeros).Then({count - 3, 3}));
    count = 0;
  }
  for (; count != 0; --count) writer.Put(LengthSymbol(0));
  writer.Drain();
}

uint8_t* WriteZeroBlock(size_t size, bool is_final, uint8_t* output) {
  const ZeroBlockCodes codes(size);
  BitWriter writer(output);
  constexpr uint32_t kDynamicBlock = 0b10;
  writer.Put({uint32_t{is_final} | kDynamicBlock << 1, 3});
  writer.Put({ZeroBlockCodes::kLiteralSymbols - 257, 5});
  writer.Put({ZeroBlockCodes::kDistanceSymbols - 1, 5});
  writer.Put({static_cast<uint32_t>(kLengthCodeOrder.size() - 4), 4});
  writer.Drain();
  for (const unsigned symbol : kLengthCodeOrder) {
    const bool used = symbol <= 4 || symbol >= 16;
    writer.Put({used ? 3U : 0U, 3});
    writer.Drain();
  }
  unsigned zeros = 0;
  for (unsigned symbol = 0; symbol < ZeroBlockCodes::kLiteralSymbols; ++symbol) {
    const unsigned length = codes.LengthOf(symbol);
    if (length == 0) {
      ++zeros;
      continue;
    }
    PutZeroLengths(writer, std::exchange(zeros, 0));
    writer.Put(LengthSymbol(length));
  }
  for (unsigned distance = 0; distance < ZeroBlockCodes::kDistanceSymbols; ++distance) {
    writer.Put(LengthSymbol(1));
  }
  writer.Drain();

  writer.Put(codes.literal());
  // Sixteen matches of 258 are 32 bits of zeros.
  constexpr size_t kMatchesAWord = 16;
  static_assert(ZeroBlockCodes::longest_match().bits == 0 &&
                ZeroBlockCodes::longest_match().count * kMatchesAWord == 32);
  for (size_t left = codes.matches; left != 0;) {
    const size_t now = std::min(left, kMatchesAWord);
    writer.Put({0, static_cast<uint32_t>(now * ZeroBlockCodes::longest_match().count)});
    writer.Drain();
    left -= now;
  }
  if (codes.has_rest_match()) {
    writer.Put(codes.rest_match());
  } else {
    for (size_t literal = 0; literal < codes.rest; ++literal) writer.Put(codes.literal());
  }
  writer.EndBlock(codes.end(), is_final);
  return writer.next();
}

// Runs of zeros in blocks of their own, and what lies between them as before.
uint8_t* WriteBlocksAndZeros(std::span<const uint8_t> input, bool is_final, uint8_t* output) {
  size_t done = 0;
  while (true) {
    const auto [begin, end] = NextZeroRun(input, done);
    if (begin == end) break;
    if (begin > done) output = WriteBlocks(input.subspan(done, begin - done), false, output);
    output = WriteZeroBlock(end - begin, is_final && end == input.size(), output);
    done = end;
  }
  if (done < input.size() || input.empty()) {
    output = WriteBlocks(input.subspan(done), is_final, output);
  }
  return output;
}

}  // namespace

size_t FastZipEncode(std::span<const uint8_t> input, std::span<uint8_t> output) noexcept {
  uint8_t* const body = std::ranges::copy(kZlibHeader, output.data()).out;
  uint8_t* end = WriteBlocksAndZeros(input, true, body);
  const uint32_t checksum = Adler32(input);
  for (const int shift : {24, 16, 8, 0}) *end++ = static_cast<uint8_t>(checksum >> shift);
  return end - output.data();
}

size_t FastDeflatePiece(std::span<const uint8_t> piece, bool is_last,
                        std::span<uint8_t> output) noexcept {
  return WriteBlocksAndZeros(piece, is_last, output.data()) - output.data();
}

}  // namespace resizer
