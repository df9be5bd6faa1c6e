#include "runtime/utilities/md5.h"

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

void MD5::Update(ConstByteSpan data) {
  const size_t held = length_ % kBlockSize;
  length_ += data.size();
  if (held != 0) {
    const size_t taken = std::min(kBlockSize - held, data.size());
    std::ranges::copy(data.first(taken), pending_.begin() + held);
    if (held + taken < kBlockSize) return;
    Absorb(state_, pending_, kBlockSize);
    data = data.subspan(taken);
  }
  std::ranges::copy(Absorb(state_, data, kBlockSize), pending_.begin());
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
