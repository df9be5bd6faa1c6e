#include "imaging/image/adler32.h"

#include <emmintrin.h>

#include <algorithm>

namespace resizer {
namespace {

constexpr uint32_t kModulus = 65521;
constexpr size_t kLane = 16;
// The most bytes after which the sums, taken modulo only then, still fit in 32 bits.
constexpr size_t kMostBytesBeforeModulo = 5552;
constexpr size_t kBlocksBeforeModulo = kMostBytesBeforeModulo / kLane;

uint32_t SumOfLanes(__m128i lanes) {
  alignas(16) uint32_t values[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(values), lanes);
  return values[0] + values[1] + values[2] + values[3];
}

}  // namespace

// Over a run of blocks of sixteen bytes that begins with the sums (a, b), block j adds its byte sum
// S[j] to a, and to b sixteen times the a before it plus its bytes weighted 16 down to 1. So b
// grows by 16 * count * a + 16 * (the sum over blocks of the S before each) + the weighted sums.
uint32_t Adler32Update(uint32_t checksum, ConstByteSpan bytes) {
  uint32_t a = checksum & 0xFFFF;
  uint32_t b = checksum >> 16;
  const uint8_t* data = bytes.data();
  size_t size = bytes.size();

  const __m128i zero = _mm_setzero_si128();
  const __m128i first_weights = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
  const __m128i last_weights = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
  while (size >= kLane) {
    const size_t blocks = std::min(size / kLane, kBlocksBeforeModulo);
    __m128i sums = zero;         // S so far, in the two halves of the register.
    __m128i sums_before = zero;  // The sum over blocks of the S before each.
    __m128i weighted = zero;
    for (size_t block = 0; block < blocks; ++block, data += kLane) {
      const __m128i bytes16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
      sums_before = _mm_add_epi32(sums_before, sums);
      sums = _mm_add_epi32(sums, _mm_sad_epu8(bytes16, zero));
      weighted = _mm_add_epi32(
          weighted, _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(bytes16, zero), first_weights),
                                  _mm_madd_epi16(_mm_unpackhi_epi8(bytes16, zero), last_weights)));
    }
    size -= blocks * kLane;
    const uint64_t grown_b = b + uint64_t{kLane} * blocks * a +
                             uint64_t{kLane} * SumOfLanes(sums_before) + SumOfLanes(weighted);
    a = (a + SumOfLanes(sums)) % kModulus;
    b = static_cast<uint32_t>(grown_b % kModulus);
  }
  for (; size != 0; --size) {
    a += *data++;
    b += a;
  }
  return (b % kModulus) << 16 | a % kModulus;
}

}  // namespace resizer
