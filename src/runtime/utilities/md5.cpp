#include "runtime/utilities/md5.h"

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

using State = std::array<uint32_t, 4>;

constexpr State kInitialState = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};

// The fractions of |sin 1| to |sin 64|.
constexpr std::array<uint32_t, 64> kSines = {
    0xD76AA478, 0xE8C7B756, 0x242070DB, 0xC1BDCEEE, 0xF57C0FAF, 0x4787C62A, 0xA8304613, 0xFD469501,
    0x698098D8, 0x8B44F7AF, 0xFFFF5BB1, 0x895CD7BE, 0x6B901122, 0xFD987193, 0xA679438E, 0x49B40821,
    0xF61E2562, 0xC040B340, 0x265E5A51, 0xE9B6C7AA, 0xD62F105D, 0x02441453, 0xD8A1E681, 0xE7D3FBC8,
    0x21E1CDE6, 0xC33707D6, 0xF4D50D87, 0x455A14ED, 0xA9E3E905, 0xFCEFA3F8, 0x676F02D9, 0x8D2A4C8A,
    0xFFFA3942, 0x8771F681, 0x6D9D6122, 0xFDE5380C, 0xA4BEEA44, 0x4BDECFA9, 0xF6BB4B60, 0xBEBFBC70,
    0x289B7EC6, 0xEAA127FA, 0xD4EF3085, 0x04881D05, 0xD9D4D039, 0xE6DB99E5, 0x1FA27CF8, 0xC4AC5665,
    0xF4292244, 0x432AFF97, 0xAB9423A7, 0xFC93A039, 0x655B59C3, 0x8F0CCC92, 0xFFEFF47D, 0x85845DD1,
    0x6FA87E4F, 0xFE2CE6E0, 0xA3014314, 0x4E0811A1, 0xF7537E82, 0xBD3AF235, 0x2AD7D2BB, 0xEB86D391};

// A round is sixteen steps; step n takes word `first_word + n * word_stride` of the block.
struct Round {
  int first_word;
  int word_stride;
  std::array<int, 4> rotations;
};
constexpr std::array<Round, 4> kRounds = {{
    {0, 1, {7, 12, 17, 22}},
    {1, 5, {5, 9, 14, 20}},
    {5, 3, {4, 11, 16, 23}},
    {0, 7, {6, 10, 15, 21}},
}};

// Only `b` comes from the step before, so each mixing function is arranged to need it last: the
// length of that chain is what sets the speed.
template <int kStep>
[[gnu::always_inline]] inline void Step(State& state, const uint8_t* block) {
  constexpr int kRound = kStep / 16;
  constexpr Round kPlan = kRounds[kRound];
  constexpr int kWord = (kPlan.first_word + kStep * kPlan.word_stride) % 16;

  le32 word;
  std::memcpy(static_cast<void*>(&word), block + kWord * sizeof(word), sizeof(word));
  const auto [a, b, c, d] = state;
  uint32_t sum = a + word + kSines[kStep];
  if constexpr (kRound == 1) sum += c & ~d;
  asm("" : "+r"(sum));  // Keeps the compiler from moving these additions behind `b`.

  if constexpr (kRound == 0) sum += ((c ^ d) & b) ^ d;
  if constexpr (kRound == 1) sum += b & d;
  if constexpr (kRound == 2) sum += (c ^ d) ^ b;
  if constexpr (kRound == 3) sum += (~d | b) ^ c;
  state = {d, b + std::rotl(sum, kPlan.rotations[kStep % 4]), b, c};
}

template <int... kSteps>
[[gnu::always_inline]] inline State Mix(State state, const uint8_t* block,
                                        std::integer_sequence<int, kSteps...>) {
  (Step<kSteps>(state, block), ...);
  return state;
}

// Takes in all whole blocks and returns the rest.
ConstByteSpan Absorb(State& state, ConstByteSpan data, size_t block_size) {
  State sum = state;
  for (; data.size() >= block_size; data = data.subspan(block_size)) {
    const State mixed = Mix(sum, data.data(), std::make_integer_sequence<int, kSines.size()>());
    sum = {sum[0] + mixed[0], sum[1] + mixed[1], sum[2] + mixed[2], sum[3] + mixed[3]};
  }
  state = sum;
  return data;
}

// Several digests side by side, one in each 32-bit lane of the registers: four in SSE2's, eight
// in AVX2's where the processor has it. No step waits for another lane, so the lanes cost little
// more than one digest alone. Where the processor has AVX-512 for AVX2's registers too, a rotation
// is one instruction instead of three and each mixing function one instead of two or three: the
// same eight lanes take about two thirds of the time.
constexpr size_t kSse2Lanes = 4;
constexpr size_t kAvx2Lanes = MD5::kMostLanes;

// The compiler turns operations on these into the instructions of the function that they end up
// in, so one template serves both widths.
using FourWords = uint32_t __attribute__((vector_size(16)));
using EightWords = uint32_t __attribute__((vector_size(32)));

template <typename Words>
constexpr size_t kLanesOf = sizeof(Words) / sizeof(uint32_t);

template <typename Words>
struct Lanes {
  Words a, b, c, d;
};

// The sixteen words of a block, one lane's in each lane. (A std::array would drop the type's
// alignment attribute.)
template <typename Words>
struct LaneWords {
  Words at[16];
};

template <int kStep, typename Words>
[[gnu::always_inline]] inline void LaneStep(Lanes<Words>& state, const LaneWords<Words>& words) {
  constexpr int kRound = kStep / 16;
  constexpr Round kPlan = kRounds[kRound];
  constexpr int kWord = (kPlan.first_word + kStep * kPlan.word_stride) % 16;
  constexpr int kRotation = kPlan.rotations[kStep % 4];

  const auto [a, b, c, d] = state;
  Words sum = a + words.at[kWord] + kSines[kStep];
  Words mixed;
  if constexpr (kRound == 0) mixed = ((c ^ d) & b) ^ d;
  if constexpr (kRound == 1) {
    sum += ~d & c;
    mixed = b & d;
  }
  if constexpr (kRound == 2) mixed = (c ^ d) ^ b;
  if constexpr (kRound == 3) mixed = (~d | b) ^ c;
  sum += mixed;
  state = {d, b + ((sum << kRotation) | (sum >> (32 - kRotation))), b, c};
}

template <typename Words, int... kSteps>
[[gnu::always_inline]] inline void MixLanes(Lanes<Words>& state, const LaneWords<Words>& words,
                                            std::integer_sequence<int, kSteps...>) {
  (LaneStep<kSteps>(state, words), ...);
}

// Word w of the block in lane l ends up in lane l of words[w].
[[gnu::always_inline]] inline LaneWords<FourWords> LoadLaneWords(
    const std::array<const uint8_t*, kSse2Lanes>& blocks) {
  LaneWords<FourWords> words;
  for (size_t quad = 0; quad < 4; ++quad) {
    __m128i rows[kSse2Lanes];
    for (size_t lane = 0; lane < kSse2Lanes; ++lane) {
      rows[lane] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks[lane] + 16 * quad));
    }
    const __m128i low01 = _mm_unpacklo_epi32(rows[0], rows[1]);
    const __m128i low23 = _mm_unpacklo_epi32(rows[2], rows[3]);
    const __m128i high01 = _mm_unpackhi_epi32(rows[0], rows[1]);
    const __m128i high23 = _mm_unpackhi_epi32(rows[2], rows[3]);
    words.at[4 * quad] = FourWords(_mm_unpacklo_epi64(low01, low23));
    words.at[4 * quad + 1] = FourWords(_mm_unpackhi_epi64(low01, low23));
    words.at[4 * quad + 2] = FourWords(_mm_unpacklo_epi64(high01, high23));
    words.at[4 * quad + 3] = FourWords(_mm_unpackhi_epi64(high01, high23));
  }
  return words;
}

// The same for eight lanes: the eight words of each half of the blocks are turned around within
// halves of the registers, as AVX2's unpacks do, and the halves are then put together.
[[gnu::always_inline]] inline LaneWords<EightWords> LoadLaneWords(
    const std::array<const uint8_t*, kAvx2Lanes>& blocks) {
  LaneWords<EightWords> words;
  for (size_t half = 0; half < 2; ++half) {
    EightWords rows[kAvx2Lanes];
    for (size_t lane = 0; lane < kAvx2Lanes; ++lane) {
      std::memcpy(&rows[lane], blocks[lane] + sizeof(EightWords) * half, sizeof(EightWords));
    }
    EightWords pairs[kAvx2Lanes];  // Lanes 2k and 2k + 1, their words interleaved.
    for (size_t pair = 0; pair < kAvx2Lanes / 2; ++pair) {
      pairs[2 * pair] =
          __builtin_shufflevector(rows[2 * pair], rows[2 * pair + 1], 0, 8, 1, 9, 4, 12, 5, 13);
      pairs[2 * pair + 1] =
          __builtin_shufflevector(rows[2 * pair], rows[2 * pair + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
    // Word w of four lanes in the low half, word w + 4 of the same lanes in the high one.
    EightWords quads[kAvx2Lanes];
    for (size_t quad = 0; quad < 2; ++quad) {
      const EightWords* const from = pairs + 4 * quad;
      EightWords* const to = quads + 4 * quad;
      to[0] = __builtin_shufflevector(from[0], from[2], 0, 1, 8, 9, 4, 5, 12, 13);
      to[1] = __builtin_shufflevector(from[0], from[2], 2, 3, 10, 11, 6, 7, 14, 15);
      to[2] = __builtin_shufflevector(from[1], from[3], 0, 1, 8, 9, 4, 5, 12, 13);
      to[3] = __builtin_shufflevector(from[1], from[3], 2, 3, 10, 11, 6, 7, 14, 15);
    }
    for (size_t word = 0; word < 4; ++word) {
      words.at[8 * half + word] =
          __builtin_shufflevector(quads[word], quads[4 + word], 0, 1, 2, 3, 8, 9, 10, 11);
      words.at[8 * half + word + 4] =
          __builtin_shufflevector(quads[word], quads[4 + word], 4, 5, 6, 7, 12, 13, 14, 15);
    }
  }
  return words;
}

// Takes in `count` blocks for each state, from data that lies one block after another.
template <typename Words>
[[gnu::always_inline]] inline void AbsorbLanes(const std::array<State*, kLanesOf<Words>>& states,
                                               std::array<const uint8_t*, kLanesOf<Words>> blocks,
                                               size_t count) {
  constexpr size_t kLanes = kLanesOf<Words>;
  Lanes<Words> sum;
  Words* const words[] = {&sum.a, &sum.b, &sum.c, &sum.d};
  for (size_t word = 0; word < std::size(words); ++word) {
    for (size_t lane = 0; lane < kLanes; ++lane) (*words[word])[lane] = (*states[lane])[word];
  }
  for (; count != 0; --count) {
    Lanes<Words> mixed = sum;
    MixLanes(mixed, LoadLaneWords(blocks), std::make_integer_sequence<int, kSines.size()>());
    sum = {sum.a + mixed.a, sum.b + mixed.b, sum.c + mixed.c, sum.d + mixed.d};
    for (const uint8_t*& block : blocks) block += 64;
  }
  for (size_t word = 0; word < std::size(words); ++word) {
    for (size_t lane = 0; lane < kLanes; ++lane) (*states[lane])[word] = (*words[word])[lane];
  }
}

void AbsorbFourLanes(const std::array<State*, kSse2Lanes>& states,
                     const std::array<const uint8_t*, kSse2Lanes>& blocks, size_t count) {
  AbsorbLanes<FourWords>(states, blocks, count);
}

[[gnu::target("avx2")]] void AbsorbEightLanes(const std::array<State*, kAvx2Lanes>& states,
                                              const std::array<const uint8_t*, kAvx2Lanes>& blocks,
                                              size_t count) {
  AbsorbLanes<EightWords>(states, blocks, count);
}

[[gnu::target("avx2,avx512f,avx512vl")]] void AbsorbEightLanesAvx512(
    const std::array<State*, kAvx2Lanes>& states,
    const std::array<const uint8_t*, kAvx2Lanes>& blocks, size_t count) {
  AbsorbLanes<EightWords>(states, blocks, count);
}

// The runtime library reads the processor's features as the program starts.
bool HasAvx2() { return __builtin_cpu_supports("avx2"); }
bool HasAvx512ForAvx2Registers() {
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
}

MD5::Digest FirstCryptDigest(ConstByteSpan password, ConstByteSpan salt) {
  MD5 md5;
  for (const ConstByteSpan piece : {password, salt, password}) md5.Update(piece);
  const MD5::Digest filler = md5.Final();

  for (const ConstByteSpan piece : {password, TextBytes("$1$"), salt}) md5.Update(piece);
  for (size_t done = 0; done < password.size(); done += filler.size()) {
    md5.Update(std::span(filler).first(std::min(filler.size(), password.size() - done)));
  }
  for (size_t bits = password.size(); bits != 0; bits >>= 1) {
    const uint8_t byte = (bits & 1) != 0 ? 0 : password[0];
    md5.Update(BytesOf(byte));
  }
  return md5.Final();
}

}  // namespace

MD5::Digest MD5::Of(ConstByteSpan data) {
  MD5 md5;
  md5.Update(data);
  return md5.Final();
}

void MD5::Init() {
  state_ = kInitialState;
  length_ = 0;
  pending_ = {};
}

ConstByteSpan MD5::TopUp(ConstByteSpan data) {
  const size_t held = length_ % kBlockSize;
  if (held == 0) return data;
  const size_t taken = std::min(kBlockSize - held, data.size());
  std::copy_n(data.begin(), taken, pending_.begin() + held);
  length_ += taken;
  if (held + taken == kBlockSize) Absorb(state_, pending_, kBlockSize);
  return data.subspan(taken);
}

void MD5::Update(ConstByteSpan data) {
  data = TopUp(data);
  length_ += data.size();
  const ConstByteSpan rest = Absorb(state_, data, kBlockSize);
  std::copy(rest.begin(), rest.end(), pending_.begin());
}

// Lanes whose data ends early are left out of the next pass; the last one alone goes on by itself.
void MD5::UpdateEach(std::span<MD5> digests, std::span<const ConstByteSpan> data) {
  const size_t lanes = HasAvx2() ? kAvx2Lanes : kSse2Lanes;
  for (size_t first = 0; first < digests.size(); first += lanes) {
    const std::span<MD5> group = digests.subspan(first, std::min(lanes, digests.size() - first));
    std::array<ConstByteSpan, kAvx2Lanes> rest;
    for (size_t lane = 0; lane < group.size(); ++lane) {
      rest[lane] = group[lane].TopUp(data[first + lane]);
    }
    for (;;) {
      std::array<size_t, kAvx2Lanes> active;
      size_t active_count = 0;
      size_t blocks = SIZE_MAX;
      for (size_t lane = 0; lane < group.size(); ++lane) {
        if (rest[lane].size() < kBlockSize) continue;
        active[active_count++] = lane;
        blocks = std::min(blocks, rest[lane].size() / kBlockSize);
      }
      if (active_count < 2) break;

      // Idle lanes repeat the first lane's blocks into states of their own. Up to four lanes
      // take SSE2's registers, more take AVX2's.
      std::array<State, kAvx2Lanes> spare{};
      std::array<State*, kAvx2Lanes> states;
      std::array<const uint8_t*, kAvx2Lanes> at;
      for (size_t lane = 0; lane < kAvx2Lanes; ++lane) {
        const bool used = lane < active_count;
        states[lane] = used ? &group[active[lane]].state_ : &spare[lane];
        at[lane] = rest[active[used ? lane : 0]].data();
      }
      if (active_count <= kSse2Lanes) {
        AbsorbFourLanes({states[0], states[1], states[2], states[3]}, {at[0], at[1], at[2], at[3]},
                        blocks);
      } else if (HasAvx512ForAvx2Registers()) {
        AbsorbEightLanesAvx512(states, at, blocks);
      } else {
        AbsorbEightLanes(states, at, blocks);
      }
      for (size_t lane = 0; lane < active_count; ++lane) {
        group[active[lane]].length_ += blocks * kBlockSize;
        rest[active[lane]] = rest[active[lane]].subspan(blocks * kBlockSize);
      }
    }
    for (size_t lane = 0; lane < group.size(); ++lane) group[lane].Update(rest[lane]);
  }
}

MD5::Digest MD5::Final() {
  static constexpr std::array<uint8_t, kBlockSize> kPadding = {0x80};
  const le64 bit_count = length_ * 8;
  Update(std::span(kPadding).first(kBlockSize - (length_ + sizeof(bit_count)) % kBlockSize));
  Update(BytesOf(bit_count));

  const std::array<le32, 4> words = {state_[0], state_[1], state_[2], state_[3]};
  Init();
  return std::bit_cast<Digest>(words);
}

void md5_crypt(PasswordHash& hash, ConstByteSpan password) {
  constexpr int kCryptRounds = 1000;
  hash.digest = FirstCryptDigest(password, hash.salt);
  const ConstByteSpan digest = hash.digest;
  MD5 md5;
  for (int round = 0; round < kCryptRounds; ++round) {
    const bool odd = round % 2 != 0;
    md5.Update(odd ? password : digest);
    if (round % 3 != 0) md5.Update(hash.salt);
    if (round % 7 != 0) md5.Update(password);
    md5.Update(odd ? digest : password);
    hash.digest = md5.Final();
  }
}
