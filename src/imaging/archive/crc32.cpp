// The CRC-32 of the archive's streams, the one of zlib and gzip. A long run of bytes is folded 64
// at a time by carry-less multiplication where the processor has it, several times as fast as
// zlib's tables: a file backup works out the CRC-32 of every byte that it deflates. What is left of
// a run once it is folded to 16 bytes goes through zlib.
#include <immintrin.h>
#include <zlib.h>

#include <array>

#include "imaging/archive/format.h"

namespace Archive {

namespace {

// The generator, with its term x^32.
constexpr uint64_t kGenerator = 0x104C11DB7;

// x^n mod the generator, with the bits in their natural order.
constexpr uint32_t PowerOfX(unsigned n) {
  uint64_t remainder = 1;
  for (unsigned step = 0; step < n; ++step) {
    remainder <<= 1;
    if ((remainder >> 32) != 0) remainder ^= kGenerator;
  }
  return static_cast<uint32_t>(remainder);
}

constexpr uint32_t Reflected(uint32_t value) {
  uint32_t reflected = 0;
  for (int bit = 0; bit < 32; ++bit) reflected |= ((value >> bit) & 1u) << (31 - bit);
  return reflected;
}

// The CRC keeps its bits in reflected order, in which a carry-less product comes out one place
// short: each factor makes up for it.
constexpr uint64_t Factor(unsigned power) { return uint64_t{Reflected(PowerOfX(power))} << 1; }

constexpr size_t kLaneBytes = 16;
constexpr size_t kLanes = 4;
constexpr unsigned kLaneBits = 8 * kLaneBytes;

// A lane of 128 bits moved forward over `distance` bits of the message is congruent to its first
// half times x^(distance + 32) plus its second half times x^(distance - 32), both reduced.
struct FoldFactors {
  uint64_t first_half;
  uint64_t second_half;
};

constexpr FoldFactors FoldOver(unsigned distance) {
  return {Factor(distance + 32), Factor(distance - 32)};
}

constexpr FoldFactors kOverFourLanes = FoldOver(kLanes * kLaneBits);
constexpr FoldFactors kOverOneLane = FoldOver(kLaneBits);
// The factor of folding over 32 bits is the generator itself, reflected.
static_assert(Factor(32) == 0x1DB710640);

[[gnu::target("pclmul")]] __m128i Load(const uint8_t* bytes) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

[[gnu::target("pclmul")]] __m128i Folded(__m128i lane, __m128i factors, __m128i next) {
  const __m128i first = _mm_clmulepi64_si128(lane, factors, 0x00);
  const __m128i second = _mm_clmulepi64_si128(lane, factors, 0x11);
  return _mm_xor_si128(_mm_xor_si128(first, second), next);
}

[[gnu::target("pclmul")]] __m128i FactorsOf(const FoldFactors& fold) {
  return _mm_set_epi64x(static_cast<long long>(fold.second_half),
                        static_cast<long long>(fold.first_half));
}

// At least four lanes' worth of bytes.
constexpr size_t kShortestFolded = kLanes * kLaneBytes;

[[gnu::target("pclmul")]] uint32_t FoldedCrc32(uint32_t crc, const uint8_t* bytes, size_t size) {
  // zlib's register starts inverted, and taking it into the first bytes leaves a register of zero.
  __m128i lanes[kLanes];
  for (size_t lane = 0; lane < kLanes; ++lane) lanes[lane] = Load(bytes + lane * kLaneBytes);
  lanes[0] = _mm_xor_si128(lanes[0], _mm_cvtsi32_si128(static_cast<int>(~crc)));
  bytes += kShortestFolded;
  size -= kShortestFolded;

  const __m128i over_four_lanes = FactorsOf(kOverFourLanes);
  for (; size >= kShortestFolded; bytes += kShortestFolded, size -= kShortestFolded) {
    for (size_t lane = 0; lane < kLanes; ++lane) {
      lanes[lane] = Folded(lanes[lane], over_four_lanes, Load(bytes + lane * kLaneBytes));
    }
  }
  const __m128i over_one_lane = FactorsOf(kOverOneLane);
  __m128i folded = lanes[0];
  for (size_t lane = 1; lane < kLanes; ++lane) folded = Folded(folded, over_one_lane, lanes[lane]);
  for (; size >= kLaneBytes; bytes += kLaneBytes, size -= kLaneBytes) {
    folded = Folded(folded, over_one_lane, Load(bytes));
  }

  // The lane left stands for every byte so far, from a register of zero, which zlib's start value
  // of all ones gives.
  alignas(kLaneBytes) std::array<uint8_t, kLaneBytes> left;
  _mm_store_si128(reinterpret_cast<__m128i*>(left.data()), folded);
  const auto so_far = static_cast<uint32_t>(crc32_z(0xFFFFFFFFul, left.data(), left.size()));
  return size == 0 ? so_far : static_cast<uint32_t>(crc32_z(so_far, bytes, size));
}

bool CanFold() {
  static const bool can = __builtin_cpu_supports("pclmul");
  return can;
}

}  // namespace

uint32_t Crc32(ConstByteSpan bytes, uint32_t crc) {
  if (bytes.size() >= kShortestFolded && CanFold()) {
    return FoldedCrc32(crc, bytes.data(), bytes.size());
  }
  // zlib takes a null pointer as the request for a start value.
  return bytes.empty() ? crc : static_cast<uint32_t>(crc32_z(crc, bytes.data(), bytes.size()));
}

uint32_t Crc32Combine(uint32_t first, uint32_t second, uint64_t second_length) {
  return static_cast<uint32_t>(
      crc32_combine64(first, second, static_cast<z_off64_t>(second_length)));
}

}  // namespace Archive
