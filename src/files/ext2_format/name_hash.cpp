#include "files/ext2_format/name_hash.h"

#include <algorithm>
#include <array>
#include <bit>
#include <span>

namespace ext2_format {
namespace {

using State = std::array<uint32_t, 4>;

constexpr State kFixedSeed = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};

State SeedOf(const Superblock& super) {
  State seed{};
  for (size_t word = 0; word < seed.size(); ++word) {
    for (size_t byte = 0; byte < 4; ++byte) {
      seed[word] |= uint32_t{super.hash_seed[word * 4 + byte]} << (8 * byte);
    }
  }
  return std::ranges::all_of(seed, [](uint32_t word) { return word == 0; }) ? kFixedSeed : seed;
}

// A byte of a name as the hash adds it: the sign of a byte of 0x80 and above is the writer's.
uint32_t ByteValue(char byte, bool signed_bytes) {
  return signed_bytes ? static_cast<uint32_t>(int32_t{static_cast<int8_t>(byte)})
                      : uint32_t{static_cast<uint8_t>(byte)};
}

uint32_t LegacyHash(std::string_view name, bool signed_bytes) {
  constexpr uint32_t kFactor = 7152373;
  uint32_t current = 0x12A3FE2D;
  uint32_t before = 0x37ABE8F9;
  for (const char byte : name) {
    uint32_t next = before + (current ^ (ByteValue(byte, signed_bytes) * kFactor));
    if ((next & 0x80000000) != 0) next -= 0x7FFFFFFF;
    before = current;
    current = next;
  }
  return current << 1;
}

// The words that one round of a hash takes from the name's bytes that are left, `rest`: four
// bytes to a word, the first one highest, each word begun with the count of those bytes in each of
// its own; the words that no byte reaches hold that count alone.
void PackName(std::string_view rest, std::span<uint32_t> words, bool signed_bytes) {
  uint32_t pad = static_cast<uint32_t>(rest.size());
  pad |= pad << 8;
  pad |= pad << 16;
  const size_t taken = std::min(rest.size(), words.size() * 4);
  std::ranges::fill(words, pad);
  uint32_t value = pad;
  for (size_t index = 0; index < taken; ++index) {
    value = (value << 8) + ByteValue(rest[index], signed_bytes);
    if (index % 4 == 3) {
      words[index / 4] = value;
      value = pad;
    }
  }
  if (taken % 4 != 0) words[taken / 4] = value;
}

// The three rounds of MD4 over a state of four words and eight of the name.
void HalfMd4Round(State& state, std::span<const uint32_t, 8> in) {
  const auto f = [](uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); };
  const auto g = [](uint32_t x, uint32_t y, uint32_t z) { return (x & y) + ((x ^ y) & z); };
  const auto h = [](uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; };
  auto [a, b, c, d] = state;
  // Each step mixes one word into the word that it changes, which moves one to the left each time.
  const auto steps = [&](auto mix, uint32_t constant, std::array<size_t, 8> order,
                         std::array<int, 4> shifts) {
    for (size_t step = 0; step < order.size(); ++step) {
      uint32_t* changed[] = {&a, &d, &c, &b};
      uint32_t& word = *changed[step % 4];
      uint32_t* others[4][3] = {{&b, &c, &d}, {&a, &b, &c}, {&d, &a, &b}, {&c, &d, &a}};
      const auto& [x, y, z] = others[step % 4];
      word = std::rotl(word + mix(*x, *y, *z) + in[order[step]] + constant, shifts[step % 4]);
    }
  };
  steps(f, 0, {0, 1, 2, 3, 4, 5, 6, 7}, {3, 7, 11, 19});
  steps(g, 0x5A827999, {1, 3, 5, 7, 0, 2, 4, 6}, {3, 5, 9, 13});
  steps(h, 0x6ED9EBA1, {3, 7, 2, 6, 1, 5, 0, 4}, {3, 9, 11, 15});
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

// Sixteen cycles of TEA with the name's four words as the key, over the state's first two.
void TeaRound(State& state, std::span<const uint32_t, 4> key) {
  constexpr uint32_t kDelta = 0x9E3779B9;
  constexpr int kCycles = 16;
  uint32_t sum = 0;
  uint32_t first = state[0];
  uint32_t second = state[1];
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    sum += kDelta;
    first += ((second << 4) + key[0]) ^ (second + sum) ^ ((second >> 5) + key[1]);
    second += ((first << 4) + key[2]) ^ (first + sum) ^ ((first >> 5) + key[3]);
  }
  state[0] += first;
  state[1] += second;
}

// One round for each `kWords` words of the name, the last one padded.
template <size_t kWords, typename Round>
void RoundsOver(std::string_view name, bool signed_bytes, State& state, Round round) {
  std::array<uint32_t, kWords> in{};
  for (size_t at = 0; at < name.size(); at += kWords * 4) {
    PackName(name.substr(at), in, signed_bytes);
    round(state, in);
  }
}

}  // namespace

uint32_t NameHash(std::string_view name, uint8_t version, const Superblock& super) {
  const bool signed_bytes = (super.flags & name_hash::kUnsignedBytes) == 0;
  State state = SeedOf(super);
  uint32_t hash = 0;
  switch (version) {
    case name_hash::kHalfMd4:
      RoundsOver<8>(name, signed_bytes, state, HalfMd4Round);
      hash = state[1];
      break;
    case name_hash::kTea:
      RoundsOver<4>(name, signed_bytes, state, TeaRound);
      hash = state[0];
      break;
    default:
      hash = LegacyHash(name, signed_bytes);
      break;
  }
  hash &= ~uint32_t{1};
  return hash == name_hash::kEndOfListing ? name_hash::kEndOfListing - 2 : hash;
}

}  // namespace ext2_format
